/*
 * Builds the main window: four tabs, each page named after its tab so the language table sets the
 * tab captions, and a status strip with the upload count, the set-aside button and the connection
 * indicator. Each panel starts with a placeholder label. FormCreate replaces these with the
 * collections browser and the rooms list, fills both from the server or without it, and reopens
 * the live link. The live link drives the indicator, repainting it on IndicatorChanged, and
 * refreshes the open room's boards on Restored. The upload thread reports here from FormCreate
 * until the destructor detaches it.
 */
#include "TfrmMain.h"

#include "AppUiLog.h"
#include "ILiveRoom.h"
#include "Lang.h"
#include "LangWidgets.h"
#include "TConfig.h"
#include "TfrCollections.h"
#include "TfrmConfig.h"
#include "TfrmSetAside.h"
#include "TfrmSynhronize.h"
#include "TfrRooms.h"
#include "TLiveLink.h"
#include "TPictureList.h"
#include "TRegistry.h"
#include "TRoomsData.h"
#include "TUploadThread.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

TConnectionIndicator::TConnectionIndicator(QWidget* parent) : QWidget(parent)
{
    setFixedSize(22, 22);
}

void TConnectionIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An unset Confirmed reads as disconnected.
    const bool confirmed = Confirmed && Confirmed();
    // Inset by 2 at the left and top and by 3 at the right and bottom.
    const QRectF target(2, 2, width() - 5, height() - 5);
    // For the 22 by 22 widget, the picture fills 17 by 17 starting at (2, 2).
    TPictureList::imgButtons().Draw(painter, target,
                                    confirmed ? TPictureList::Connected
                                              : TPictureList::Disconnected);
}

void TConnectionIndicator::mouseDoubleClickEvent(QMouseEvent*)
{
    emit doubleClicked();
}

TfrmMain::TfrmMain(TConfig& Holder, QWidget* parent) : QMainWindow(parent), FHolder(Holder)
{
    setObjectName(QStringLiteral("frmMain"));
    resize(kClientWidth, kClientHeight);
    setWindowIcon(TPictureList::imgButtons().Icon(TPictureList::ChessBoard));

    tabWork = new QTabWidget(this);
    tabWork->setObjectName(QStringLiteral("tabWork"));
    tabWork->setIconSize(QSize(32, 32));
    tabWork->setDocumentMode(true);
    const TPictureList& pictures = TPictureList::imgButtons();

    // Each tab's page is named after the tab, so the language table gives the tab its text.
    auto addPage = [this, &pictures](const char* name, QWidget* content, int picture) {
        auto* page = new QWidget(tabWork);
        page->setObjectName(QLatin1String(name));
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        tabWork->addTab(page, pictures.Icon(picture), QString());
    };
    // Tabs are added in TTab order (collections 0, rooms 1, students 2, room 3), so the enum
    // values work as tab indexes.
    pnlCollections = MakePanel("pnlCollections", "lblEmptyCollections");
    addPage("tabCollections", pnlCollections, TPictureList::board);

    splitRooms = new QSplitter(Qt::Horizontal, this);
    splitRooms->setObjectName(QStringLiteral("splitRooms"));
    splitRooms->setHandleWidth(5);
    splitRooms->setChildrenCollapsible(false);
    pnlWorkRooms = MakePanel("pnlWorkRooms", "lblEmptyRooms");
    pnlWorkRooms->setMinimumWidth(20);
    pnlLessonInfo = MakePanel("pnlLessonInfo", "lblEmptyLessonInfo");
    splitRooms->addWidget(pnlWorkRooms);
    splitRooms->addWidget(pnlLessonInfo);
    // Only the details panel stretches when the window widens. The sizes start the list at 297 px
    // and the details at 846 - 297 = 549 px.
    splitRooms->setStretchFactor(1, 1);
    splitRooms->setSizes({297, kClientWidth - 297});
    addPage("tabRooms", splitRooms, TPictureList::Lessons);

    pnlStudents = new QWidget(this);
    pnlStudents->setObjectName(QStringLiteral("pnlStudents"));
    addPage("tabStudents", pnlStudents, TPictureList::users);
    // The students tab is added but hidden, so it keeps index 2 and the room tab stays at 3.
    tabWork->setTabVisible(tabStudents, false);

    pnlLesson = MakePanel("pnlLesson", "lblEmptyLesson");
    addPage("tabRoom", pnlLesson, TPictureList::start_board);

    btnSettings = new QToolButton(this);
    btnSettings->setObjectName(QStringLiteral("btnSettings"));
    btnSettings->setIcon(pictures.Icon(TPictureList::configuration));
    btnSettings->setIconSize(QSize(24, 24));
    btnSettings->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnSettings->setAutoRaise(true);
    // The corner keeps the button at the window's right end whatever the width.
    tabWork->setCornerWidget(btnSettings, Qt::TopRightCorner);
    setCentralWidget(tabWork);

    auto* gridInfo = new QStatusBar(this);
    gridInfo->setObjectName(QStringLiteral("gridInfo"));
    gridInfo->setSizeGripEnabled(false);
    lblCountFilesToUpload = new QLabel(gridInfo);
    lblCountFilesToUpload->setObjectName(QStringLiteral("lblCountFilesToUpload"));
    // The second cell: the changes the service did not take, shown only while there are some.
    btnSetAside = new QToolButton(gridInfo);
    btnSetAside->setObjectName(QStringLiteral("btnSetAside"));
    btnSetAside->setIcon(pictures.Icon(TPictureList::information));
    btnSetAside->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnSetAside->setAutoRaise(true);
    btnSetAside->setStyleSheet(QStringLiteral("QToolButton { color: #a51d2d; }"));
    btnSetAside->setVisible(false);
    pbConnectionInfo = new TConnectionIndicator(gridInfo);
    pbConnectionInfo->setObjectName(QStringLiteral("pbConnectionInfo"));
    // The strip's free width is split between the upload count and the set-aside button in the
    // ratio 37 to 63.
    gridInfo->addWidget(lblCountFilesToUpload, 37);
    gridInfo->addWidget(btnSetAside, 63);
    gridInfo->addPermanentWidget(pbConnectionInfo);
    setStatusBar(gridInfo);

    FLiveLink = new TLiveLink(FHolder.CreateAPIClient(), FBestMoves, this);
    // The registry is read on every call, so the link always reaches whichever room is open at
    // that moment.
    FLiveLink->Room = [] { return Registry().frRoom; };
    pbConnectionInfo->Confirmed = [this] { return FLiveLink->Confirmed(); };
    // qOverload picks the no-argument QWidget::update among its overloads.
    connect(FLiveLink, &TLiveLink::IndicatorChanged, pbConnectionInfo,
            qOverload<>(&QWidget::update));
    connect(FLiveLink, &TLiveLink::Restored, this, [] {
        if (ILiveRoom* room = Registry().frRoom) room->RefreshAllBoards();
    });
    connect(pbConnectionInfo, &TConnectionIndicator::doubleClicked, FLiveLink,
            &TLiveLink::WSReconnect);
    connect(btnSettings, &QToolButton::clicked, this, &TfrmMain::btnSettingsClick);
    connect(btnSetAside, &QToolButton::clicked, this, &TfrmMain::btnSetAsideClick);
    connect(tabWork, &QTabWidget::currentChanged, this, &TfrmMain::tabWorkChange);
}

TfrmMain::~TfrmMain()
{
    TakeDownRooms();
    // Detaches the upload thread that FormCreate attached, so it stops reporting to this window
    // while the window goes.
    if (TUploadThread* upload = Registry().UploadThread) {
        upload->setShowInMain(false);
        upload->setReport(nullptr);
    }
}

QWidget* TfrmMain::MakePanel(const char* name, const char* emptyKey)
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // Until the panel's frame is made, it says what will be there.
    auto* empty = new QLabel(panel);
    empty->setObjectName(QLatin1String(emptyKey));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    empty->setMargin(24);
    empty->setForegroundRole(QPalette::PlaceholderText);
    QFont font = empty->font();
    // The placeholder text is 1.2 times the normal size; for example, 10 pt becomes 12 pt.
    font.setPointSizeF(font.pointSizeF() * 1.2);
    empty->setFont(font);
    layout->addWidget(empty);
    return panel;
}

void TfrmMain::FormCreate(bool syncWithServer)
{
    // Clears the best-move table and the count label so that each FormCreate run starts empty.
    FBestMoves.Clear();
    lblCountFilesToUpload->clear();
    if (TUploadThread* upload = Registry().UploadThread) {
        upload->setReport(this);
        upload->setShowInMain(true);
    }
    // The collections browser and the rooms list fill themselves through the synchronisation
    // window, one after the other.
    if (!frCollections) {
        frCollections = new TfrCollections(FHolder, pnlCollections);
        // Only a direct child is searched and deleted, so the panel ends up showing just the
        // frame. A same-named widget deeper down is left alone.
        if (QWidget* empty = pnlCollections->findChild<QWidget*>(
                QStringLiteral("lblEmptyCollections"), Qt::FindDirectChildrenOnly))
            delete empty;
        pnlCollections->layout()->addWidget(frCollections);
        frCollections->PrepareFrame();
        // The Backspace handler is set only once the browser exists, and the handler checks again
        // that the browser still exists before using it.
        OnCollectionsUpLevel = [this] {
            if (frCollections) frCollections->sbUpLevelPathClick();
        };
    }
    // With syncWithServer the browser updates from the service; without it, it fills without
    // contacting the service.
    if (syncWithServer)
        frCollections->UpdateCollections();
    else
        frCollections->actFillCollectionsExecute();
    if (!frRooms) {
        // The details of the room chosen in the list go into pnlLessonInfo.
        FRoomsData = std::make_unique<TRoomsData>(pnlLessonInfo);
        frRooms = new TfrRooms(FHolder, pnlWorkRooms);
        if (QWidget* empty = pnlWorkRooms->findChild<QWidget*>(QStringLiteral("lblEmptyRooms"),
                                                               Qt::FindDirectChildrenOnly))
            delete empty;
        pnlWorkRooms->layout()->addWidget(frRooms);
        frRooms->PrepareFrame();
    }
    if (syncWithServer)
        frRooms->actUpdateRoomsExecute();
    else
        frRooms->FillRooms();
    // The room tab stays hidden until a room opens through ShowRoomTab.
    tabWork->setCurrentIndex(tabRooms);
    tabWork->setTabVisible(tabRoom, false);
    // The language is applied after the frames exist, so they receive their texts too.
    ApplyLanguage();
    // Without syncWithServer, the live link is not reconnected.
    if (syncWithServer) FLiveLink->WSReconnect();
}

void TfrmMain::TakeDownRooms()
{
    if (FRoomsData) FRoomsData->DeleteAll();
}

void TfrmMain::TakeDownCollections()
{
    if (!frCollections) return;
    frCollections->Shutdown();
    delete frCollections;
    frCollections = nullptr;
}

void TfrmMain::ApplyLanguage()
{
    // The caption is read before ApplyForm replaces it with the table's word.
    const QString roomCaption = tabWork->tabText(tabRoom);
    ApplyForm(this);
    // The live room's frames (the room, its boards and tiles) take their own keys.
    static const QRegularExpression frameName(QStringLiteral("^fr[A-Z]"));
    for (QWidget* frame : pnlLesson->findChildren<QWidget*>())
        if (frameName.match(frame->objectName()).hasMatch()) {
            ApplyFrame(frame);
            // A frame that shows a text elsewhere than in its control hears of the change.
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(frame, &change);
        }
    if (frCollections) frCollections->ApplyLanguage();
    if (frRooms) frRooms->ApplyLanguage();
    if (FRoomsData) FRoomsData->ApplyLanguage();
    // The room tab carries the open room's name, not the table's word.
    if (Registry().frRoom) tabWork->setTabText(tabRoom, roomCaption);
}

void TfrmMain::ShowAtStoredPlace()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, a 1280 by 800 area is used when the stored geometry is read.
    const QSize screenSize = screen ? screen->availableGeometry().size() : QSize(1280, 800);
    const TMainGeometry geometry = TMainGeometry::Read(FHolder.Params(), screenSize);
    // Only the Normal state uses the stored rectangle. It is moved and resized before showNormal
    // so that the window appears at its stored place.
    switch (geometry.State) {
    case TMainGeometry::Normal:
        move(geometry.Rect.topLeft());
        resize(geometry.Rect.size());
        showNormal();
        break;
    case TMainGeometry::Minimised: showMinimized(); break;
    case TMainGeometry::Maximised: showMaximized(); break;
    default: show(); break;
    }
}

TMainGeometry TfrmMain::CurrentGeometry() const
{
    TMainGeometry geometry;
    // Minimised is checked first, so a maximised window that is minimised is recorded as
    // Minimised.
    geometry.State = isMinimized()   ? TMainGeometry::Minimised
                     : isMaximized() ? TMainGeometry::Maximised
                                     : TMainGeometry::Normal;
    // pos() and move() both use the frame's top-left corner, so a stored place comes back where it
    // was.
    geometry.Rect = QRect(pos(), size());
    return geometry;
}

void TfrmMain::StoreGeometry()
{
    CurrentGeometry().Write(FHolder.Params());
}

void TfrmMain::btnSettingsClick()
{
    // The window's Cancel reads the file back: it has to hold what is in use now, such as the
    // collection chosen in the browser, not what the last save left.
    FHolder.SaveParams();
    // Opens the settings window modally. Nothing happens when the registry holds no settings
    // window.
    if (TfrmConfig* settings = Registry().frmConfig) settings->exec();
}

void TfrmMain::tabWorkChange(int index)
{
    ILiveRoom* room = Registry().frRoom;
    if (!room) return;
    // The index is the newly current tab: leaving for the rooms tab saves the room's data, and
    // entering the room tab loads it. Going to any other tab does neither.
    if (index == tabRooms) room->SaveDataRoom();
    if (index == tabRoom) room->LoadDataRoom();
}

void TfrmMain::ShowRoomTab(const QString& caption)
{
    tabWork->setTabVisible(tabRoom, true);
    tabWork->setTabText(tabRoom, caption);
    tabWork->setCurrentIndex(tabRoom);
}

void TfrmMain::HideRoomTab()
{
    // The current tab is moved away from the room tab before it is hidden, so a hidden tab is
    // never left current.
    if (tabWork->currentIndex() == tabRoom) tabWork->setCurrentIndex(tabRooms);
    tabWork->setTabVisible(tabRoom, false);
}

void TfrmMain::ShowCountToSend(int Count, const QString& Text)
{
    FCountFilesToUpload = Count;
    // simplified() turns line breaks and runs of spaces into single spaces, so the text fits on
    // the single-line label.
    lblCountFilesToUpload->setText(Text.simplified());
}

void TfrmMain::ShowCountSetAside(int Count, const QString& Text)
{
    btnSetAside->setText(Text.simplified());
    // The button shows only while the count is above zero.
    btnSetAside->setVisible(Count > 0);
}

void TfrmMain::FileSetAside(const TSetAsideCopy& Copy)
{
    // The newest reason shows at once; the list has them all.
    if (!Copy.Reason.isEmpty()) btnSetAside->setToolTip(Copy.Reason);
}

void TfrmMain::btnSetAsideClick()
{
    // The window works on its own TSetAside built from the same two folders.
    const TSetAside model(FHolder.CollectionPath(), FHolder.LessonsPath());
    TfrmSetAside window(model, this);
    window.exec();
    // The count is read after the window closes. With 2 copies, for example, the button reads the
    // "DataSetAside" word followed by " 2".
    const int count = model.Count();
    ShowCountSetAside(count, Lang(QStringLiteral("DataSetAside")) + u' ' + QString::number(count));
}

void TfrmMain::keyReleaseEvent(QKeyEvent* event)
{
    // Backspace acts only in the collections tab, and only once the handler is set. The key event
    // is passed on in every case.
    if (event->key() == Qt::Key_Backspace && tabWork->currentIndex() == tabCollections &&
        OnCollectionsUpLevel)
        OnCollectionsUpLevel();
    QMainWindow::keyReleaseEvent(event);
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // FClosed makes the shutdown in OnClose run only once, even if close events repeat. The closed
    // signal is emitted on every close event.
    if (!FClosed) {
        FClosed = true;
        if (OnClose) OnClose();
    }
    QMainWindow::closeEvent(event);
    emit closed();
}
