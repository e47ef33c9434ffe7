/*
 * Settings dialog over one TConfig holder: the constructor builds four tabs (language, board
 * service and folders; the two modes; the masked LiChess fields; the account code) and a bottom
 * strip. When the dialog is shown it centres itself and fills every control from the holder. Save
 * writes the controls back, checks the folders, saves, and points the upload thread at the new
 * folders. Cancel reloads the settings file instead. A new language applies at once, with FFilling
 * keeping refills from selecting one. AskYesNo, ShowMessage and PickFolder are replaceable
 * callbacks that default to the standard Qt dialogs.
 */
#include "TfrmConfig.h"

#include "DataFolders.h"
#include "IMainWindow.h"
#include "Lang.h"
#include "LangWidgets.h"
#include "PendingFiles.h"
#include "TConfig.h"
#include "TfrmUpdateVersion.h"
#include "TPictureList.h"
#include "TRegistry.h"
#include "TUploadThread.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a T as a child of parent, so Qt's parent ownership deletes it with the dialog, and gives
// it an object name for lookup by name.
template <typename T> T* Named(QWidget* parent, const char* name)
{
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Icon from the shared button list; an index outside the list gives an empty icon rather than
// failing.
QIcon Picture(int index)
{
    return TPictureList::imgButtons().Icon(index);
}

} // namespace

// A modal, always-on-top dialog with only a title bar and a close button. Tab titles and labels
// are left empty here; each non-spontaneous show runs ApplyForm on the dialog.
TfrmConfig::TfrmConfig(TConfig& Holder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      FHolder(Holder)
{
    setObjectName(QStringLiteral("frmConfig"));
    setModal(true);
    resize(kClientWidth, kClientHeight);

    // Each caller checks these callbacks for empty before use. Clearing ShowMessage silences
    // save-failure and update messages, clearing PickFolder makes folder picking do nothing, and
    // clearing AskYesNo counts as a No.
    AskYesNo = [](QWidget* owner, const QString& text) {
        return QMessageBox::question(owner, QString(), text) == QMessageBox::Yes;
    };
    ShowMessage = [](QWidget* owner, const QString& text) {
        QMessageBox::information(owner, QString(), text);
    };
    PickFolder = [](QWidget* owner, const QString& caption, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, caption, start);
    };

    tcConfig = Named<QTabWidget>(this, "tcConfig");

    // Main: language, board service, folders.
    auto* tabMain = Named<QWidget>(tcConfig, "tabMain");
    auto* main = new QGridLayout(tabMain);
    main->setColumnStretch(1, 1);
    lblLanguage = Named<QLabel>(tabMain, "lblLanguage");
    cmbActiveLanguage = Named<QComboBox>(tabMain, "cmbActiveLanguage");
    SpeedButton6 = Named<QToolButton>(tabMain, "SpeedButton6");
    SpeedButton6->setIcon(Picture(TPictureList::update));
    SpeedButton6->setIconSize(QSize(20, 20));
    SpeedButton6->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    main->addWidget(lblLanguage, 0, 0);
    main->addWidget(cmbActiveLanguage, 0, 1, 1, 2);
    lblServerAddress = Named<QLabel>(tabMain, "lblServerAddress");
    edtServerAddress = Named<QLineEdit>(tabMain, "edtServerAddress");
    lblServerInUse = Named<QLabel>(tabMain, "lblServerInUse");
    lblServerInUse->setWordWrap(true);
    lblServerInUse->setForegroundRole(QPalette::PlaceholderText);
    main->addWidget(lblServerAddress, 1, 0);
    main->addWidget(edtServerAddress, 1, 1, 1, 2);
    main->addWidget(lblServerInUse, 2, 1, 1, 2);
    // AddFolderRow parents the widgets to the dialog; adding them to the grid below moves them
    // into tabMain.
    FData = AddFolderRow("lblFolderData", "edtFolderData", "sbSelectDataFolder", "Data");
    FCollections =
        AddFolderRow("lblFolderCollections", "edtFolderCollections", "SpeedButton1", "Collections");
    FLanguage =
        AddFolderRow("lblFolderLanguage", "edtFolderLanguage", "SpeedButton3", "LanguageData");
    FRooms = AddFolderRow("lblFolderRooms", "edtFolderRooms", "SpeedButton4", "FolderRooms");
    FUsers = AddFolderRow("lblFolderUsers", "edtFolderUsers", "SpeedButton5", "FolderUsers");
    FSounds = AddFolderRow("lblFolderSounds", "edtFolderSounds", "sbSelectSoundFolder", "Sounds");
    // Rows 0 to 2 hold the language, the server address and the server-in-use line. The six
    // folders take rows 3 to 8, the stretch row 9 and the update button row 10.
    int row = 3;
    for (const TFolderRow* folder : {&FData, &FCollections, &FLanguage, &FRooms, &FUsers, &FSounds}) {
        main->addWidget(folder->Label, row, 0);
        main->addWidget(folder->Edit, row, 1);
        main->addWidget(folder->Picker, row, 2);
        ++row;
    }
    main->setRowStretch(row, 1);
    main->addWidget(SpeedButton6, row + 1, 1, 1, 2, Qt::AlignRight);
    tcConfig->addTab(tabMain, QString());

    // Modes: the two fixed rows of the modes table.
    auto* tabModes = Named<QWidget>(tcConfig, "tabModes");
    lbModes = Named<QListWidget>(tabModes, "lbModes");
    lbModes->setIconSize(QSize(24, 24));
    // Two items with empty text; ShowValues and a language change name them from the keys
    // Modes_Mode1_Name and Modes_Mode2_Name.
    for (int mode = 1; mode <= 2; ++mode)
        lbModes->addItem(new QListWidgetItem(Picture(TPictureList::view_information), QString()));
    (new QVBoxLayout(tabModes))->addWidget(lbModes);
    tcConfig->addTab(tabModes, QString());

    // LiChess: kept, masked.
    auto* tabLiChess = Named<QWidget>(tcConfig, "tabLiChess");
    auto* lichess = new QGridLayout(tabLiChess);
    lichess->setColumnStretch(1, 1);
    const std::pair<const char*, QLineEdit**> lichessRows[] = {
        {"lblLiChessUserName", &edtLiChessUserName},
        {"lblLiChessClub", &edtLiChessUserClub},
        {"lblTokenLiChess", &edtLiChessToken},
    };
    // Indexed by row, so it must list the edits in the same order as lichessRows: row 0 is the
    // user name, 1 the club, 2 the token.
    const char* editNames[] = {"edtLiChessUserName", "edtLiChessUserClub", "edtLiChessToken"};
    row = 0;
    for (const auto& [label, edit] : lichessRows) {
        lichess->addWidget(Named<QLabel>(tabLiChess, label), row, 0);
        *edit = Named<QLineEdit>(tabLiChess, editNames[row]);
        (*edit)->setEchoMode(QLineEdit::Password);
        lichess->addWidget(*edit, row, 1);
        ++row;
    }
    lichess->setRowStretch(row, 1);
    tcConfig->addTab(tabLiChess, QString());

    // Registration: the account code and its removal.
    auto* tabRegistration = Named<QWidget>(tcConfig, "tabRegistration");
    grpRegistration = Named<QGroupBox>(tabRegistration, "grpRegistration");
    lblRegCode = Named<QLabel>(grpRegistration, "lblRegCode");
    lblRegCode->setAlignment(Qt::AlignCenter);
    lblRegCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = lblRegCode->font();
    bold.setBold(true);
    lblRegCode->setFont(bold);
    sbDeleteRegisteration = Named<QPushButton>(grpRegistration, "sbDeleteRegisteration");
    sbDeleteRegisteration->setIcon(Picture(TPictureList::cancel));
    auto* registration = new QVBoxLayout(grpRegistration);
    registration->addWidget(lblRegCode);
    registration->addWidget(sbDeleteRegisteration, 0, Qt::AlignCenter);
    auto* registrationPage = new QVBoxLayout(tabRegistration);
    registrationPage->addWidget(grpRegistration);
    registrationPage->addStretch(1);
    tcConfig->addTab(tabRegistration, QString());

    // The bottom strip.
    btnCancelChange = Named<QPushButton>(this, "btnCancelChange");
    btnCancelChange->setIcon(Picture(TPictureList::text));
    btnSaveChange = Named<QPushButton>(this, "btnSaveChange");
    btnSaveChange->setIcon(Picture(TPictureList::add));
    btnSaveChange->setDefault(true);
    lblVerInfo = Named<QLabel>(this, "lblVerInfo");
    lblVerInfo->setAlignment(Qt::AlignCenter);
    sbUpdateExe = Named<QToolButton>(this, "sbUpdateExe");
    sbUpdateExe->setIcon(Picture(TPictureList::update));
    // Hidden until the holder reports a newer published version through ShowVersion(true).
    sbUpdateExe->setVisible(false);
    auto* strip = new QHBoxLayout;
    strip->addWidget(btnCancelChange);
    strip->addStretch(1);
    strip->addWidget(lblVerInfo);
    strip->addWidget(sbUpdateExe);
    strip->addStretch(1);
    strip->addWidget(btnSaveChange);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tcConfig, 1);
    layout->addLayout(strip);

    connect(btnSaveChange, &QPushButton::clicked, this, &TfrmConfig::btnSaveChangeClick);
    connect(btnCancelChange, &QPushButton::clicked, this, &TfrmConfig::btnCancelChangeClick);
    connect(cmbActiveLanguage, &QComboBox::currentIndexChanged, this,
            &TfrmConfig::cmbActiveLanguageChange);
    connect(sbDeleteRegisteration, &QPushButton::clicked, this,
            &TfrmConfig::sbDeleteRegisterationClick);
    connect(sbUpdateExe, &QToolButton::clicked, this, &TfrmConfig::sbUpdateExeClick);
    connect(SpeedButton6, &QToolButton::clicked, this, &TfrmConfig::SpeedButton6Click);
    connect(edtServerAddress, &QLineEdit::textChanged, this, &TfrmConfig::ShowServerInUse);

    // Every reading of the newest version tells the window whether it differs.
    FHolder.OnUpdateButtonVisible = [this](bool differs) { ShowVersion(differs); };
    FHolder.OnVersionLabelUnderlined = [this](bool differs) { ShowVersion(differs); };
    // Starts bold, not underlined, with the update button hidden, until a version reading arrives
    // through the two callbacks set above.
    ShowVersion(false);
    tcConfig->setCurrentIndex(0);
}

// The click lambda captures the row by value, a copy of the three pointers and the caption key. It
// stays valid after this local is returned and copied into the member.
TfrmConfig::TFolderRow TfrmConfig::AddFolderRow(const char* label, const char* edit,
                                                 const char* picker, const char* captionKey)
{
    TFolderRow row{Named<QLabel>(this, label), Named<QLineEdit>(this, edit),
                   Named<QToolButton>(this, picker), captionKey};
    row.Picker->setIcon(Picture(TPictureList::folder_open));
    row.Picker->setIconSize(QSize(20, 20));
    connect(row.Picker, &QToolButton::clicked, this, [this, row] { PickFolderFor(row); });
    return row;
}

// Spontaneous show events come from the window system, for example on restoring from minimised.
// They are skipped so that a re-show does not overwrite values still being edited.
void TfrmConfig::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    // Centres on the owner's top-level window. With its frame centre at (800,500) and a 400x300
    // dialog, rect().center() is (199,149), so the dialog moves to (601,351).
    if (QWidget* owner = parentWidget())
        move(owner->window()->frameGeometry().center() - rect().center());
    ApplyForm(this);
    ShowValues();
}

// FFilling stays set while the combo is cleared, refilled and set to the holder's index. The
// currentIndexChanged signals this raises then return early in cmbActiveLanguageChange and do not
// select a language.
void TfrmConfig::ShowValues()
{
    FFilling = true;
    FData.Edit->setText(FHolder.FolderData());
    FCollections.Edit->setText(FHolder.FolderCollections());
    FLanguage.Edit->setText(FHolder.FolderLanguage());
    FRooms.Edit->setText(FHolder.FolderRooms());
    FUsers.Edit->setText(FHolder.FolderUsers());
    FSounds.Edit->setText(FHolder.FolderSounds());
    edtServerAddress->setText(FHolder.ServerAddress());
    edtLiChessUserName->setText(FHolder.LiChessUserName());
    edtLiChessUserClub->setText(FHolder.LiChessUserClub());
    edtLiChessToken->setText(FHolder.LiChessToken());
    lblRegCode->setText(FHolder.RegCode());

    FLanguageItems.clear();
    const int index = FHolder.FillLanguageList(FLanguageItems);
    cmbActiveLanguage->clear();
    cmbActiveLanguage->addItems(FLanguageItems);
    cmbActiveLanguage->setCurrentIndex(index);
    for (int mode = 0; mode < lbModes->count(); ++mode)
        lbModes->item(mode)->setText(Lang(QStringLiteral("Modes_Mode%1_Name").arg(mode + 1)));
    lblVerInfo->setText(TConfig::VerInfo());
    ShowServerInUse();
    FFilling = false;
}

// Only the folder paths are trimmed; the server address and the LiChess fields go to the holder
// exactly as typed.
void TfrmConfig::WriteValues()
{
    FHolder.setFolderData(FData.Edit->text().trimmed());
    FHolder.setFolderCollections(FCollections.Edit->text().trimmed());
    FHolder.setFolderLanguage(FLanguage.Edit->text().trimmed());
    FHolder.setFolderRooms(FRooms.Edit->text().trimmed());
    FHolder.setFolderUsers(FUsers.Edit->text().trimmed());
    FHolder.setFolderSounds(FSounds.Edit->text().trimmed());
    FHolder.setServerAddress(edtServerAddress->text());
    FHolder.setLiChessUserName(edtLiChessUserName->text());
    FHolder.setLiChessUserClub(edtLiChessUserClub->text());
    FHolder.setLiChessToken(edtLiChessToken->text());
}

// Two lines appear only when the typed address maps to a different API URL than the one in use.
// Typing the current service's address gives just the in-use line.
void TfrmConfig::ShowServerInUse()
{
    // The program keeps the service it signed in to; a new address counts from the next start.
    const QString inUse = FHolder.APIClient() ? FHolder.APIClient()->ApiBase().toString()
                                              : FHolder.ApiBaseUrl().toString();
    QString text = Lang(QStringLiteral("ServerInUse")) + u' ' + inUse;
    if (TServerUrls::FromAddress(edtServerAddress->text()).Api.toString() != inUse)
        text += u'\n' + Lang(QStringLiteral("ServerNextStart")) + u' ' +
                TServerUrls::FromAddress(edtServerAddress->text()).Api.toString();
    lblServerInUse->setText(text);
}

// Bold is reapplied every time, so only the underline and the button follow differs.
void TfrmConfig::ShowVersion(bool differs)
{
    QFont font = lblVerInfo->font();
    font.setBold(true);
    font.setUnderline(differs);
    lblVerInfo->setFont(font);
    sbUpdateExe->setVisible(differs);
}

// Order matters here. The holder gets the values first, so CheckFolders and SaveParams work on the
// new ones. The upload thread then gets the ToSend subfolders of the new collections and rooms
// folders. Finally the controls are refilled so they show what the holder kept.
void TfrmConfig::btnSaveChangeClick()
{
    WriteValues();
    FHolder.CheckFolders();
    // The values are in use all the same; the teacher learns that they will not last.
    if (!FHolder.SaveParams()) TellSaveFailed();

    if (TUploadThread* upload = Registry().UploadThread) {
        // The thread takes its folders at the start of a pass, so the change is safe at once.
        upload->setCollectionsPathToSend(PendingFiles::ToSendFolder(FHolder.FolderCollections()));
        upload->setRoomsPathToSend(PendingFiles::ToSendFolder(FHolder.FolderRooms()));
    }
    if (IMainWindow* main = Registry().frmMain) main->ApplyLanguage();
    ApplyForm(this);
    ShowValues();
    accept();
}

// Reloading the file also undoes a language already applied through the combo, since that change
// went straight to the holder. The reloaded settings are then checked and saved again.
void TfrmConfig::btnCancelChangeClick()
{
    FHolder.LoadParams();
    FHolder.CheckFolders();
    if (!FHolder.SaveParams()) TellSaveFailed();
    ApplyForm(this);
    ShowValues();
    reject();
}

void TfrmConfig::TellSaveFailed()
{
    if (ShowMessage) ShowMessage(this, Lang(QStringLiteral("ErrorSaveSettings")));
}

// Rejects the -1 index the combo reports when cleared. If SelectLanguage refuses the item, nothing
// is retranslated and the combo keeps the new selection.
void TfrmConfig::cmbActiveLanguageChange(int index)
{
    if (FFilling || index < 0 || index >= FLanguageItems.size()) return;
    if (!FHolder.SelectLanguage(FLanguageItems[index])) return;
    ApplyForm(this);
    for (int mode = 0; mode < lbModes->count(); ++mode)
        lbModes->item(mode)->setText(Lang(QStringLiteral("Modes_Mode%1_Name").arg(mode + 1)));
    ShowServerInUse();
}

// Opens the picker at the edit's current path with a trailing delimiter. A cancelled dialog (empty
// result) or a folder failing CheckFolder leaves the edit unchanged. Only the edit changes; the
// holder gets the folder on Save.
void TfrmConfig::PickFolderFor(const TFolderRow& row)
{
    const QString caption =
        Lang(QStringLiteral("SelectDirectory")) + u' ' + Lang(QLatin1String(row.CaptionKey));
    const QString start = DataFolders::IncludeTrailingPathDelimiter(row.Edit->text().trimmed());
    const QString chosen = PickFolder ? PickFolder(this, caption, start) : QString();
    if (chosen.isEmpty() || !DataFolders::CheckFolder(chosen, false)) return;
    row.Edit->setText(DataFolders::IncludeTrailingPathDelimiter(chosen));
}

void TfrmConfig::sbDeleteRegisterationClick()
{
    // Asks before clearing; an empty AskYesNo or a No leaves the account untouched.
    if (!AskYesNo || !AskYesNo(this, Lang(QStringLiteral("ClearRegCode")))) return;
    const QString code = FHolder.RegCode();
    FHolder.setRegCode(QString());
    if (!FHolder.SaveParams()) {
        // The file still holds the code and the next start would sign in with it: the
        // program goes on with the registration it has.
        FHolder.setRegCode(code);
        TellSaveFailed();
        return;
    }
    lblRegCode->clear();
    accept();
    // The program ends the usual way, so that everything is stopped and saved in order.
    QTimer::singleShot(0, qApp, [] {
        if (IMainWindow* main = Registry().frmMain)
            main->Window()->close();
        else
            QCoreApplication::quit();
    });
}

// Runs the update with no window and shows the text the update returns.
void TfrmConfig::sbUpdateExeClick()
{
    const QString message = TfrmUpdateVersion::UpdateWithoutWindow(FHolder.WebSiteBaseUrl());
    if (ShowMessage) ShowMessage(this, message);
}

// Shows the update window modally as a child of this dialog, held in the registry by a TRegistered
// alongside it. The restart notice appears only when a new version was put in place.
void TfrmConfig::SpeedButton6Click()
{
    TfrmUpdateVersion window(FHolder.WebSiteBaseUrl(), QString(), this);
    TRegistered<TfrmUpdateVersion> registered(Registry().frmUpdateVersion, &window);
    window.exec();
    if (window.Installed() && ShowMessage)
        ShowMessage(this, Lang(QStringLiteral("Restart_Application")));
}
