// The shell's windows on real widgets, offscreen: the start-up window, the main window, the
// settings window and the update window.

#include "HttpStub.h"
#include "Lang.h"
#include "TConfig.h"
#include "TestRegistry.h"
#include "TfrCollections.h"
#include "TfrmConfig.h"
#include "TfrmLoadProcess.h"
#include "TfrmMain.h"
#include "TfrmSetAside.h"
#include "TfrmUpdateVersion.h"
#include "TLiveLink.h"
#include "TPictureList.h"
#include "TRegistry.h"
#include "TUploadThread.h"
#include "ZlibStream.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Searches all descendants of the window for a child of type T with this object name. When none is
// found it logs "no control" with the name before returning null, so a failure points at the
// missing control.
template <typename T> T* Find(QWidget* window, const char* name)
{
    auto* widget = window->findChild<T*>(QLatin1String(name));
    if (!widget) qWarning() << "no control" << name;
    return widget;
}

// The settings holder of one test, in its own folders.
struct THolder
{
    QTemporaryDir Exe;
    QTemporaryDir Documents;
    TConfig Config{Exe.path(), Documents.path()};
    THolder()
    {
        Config.LoadParams();
        // Each test's windows find this test's settings through Registry().Config. The destructor
        // clears the entry so no later test reaches a destroyed config.
        Registry().Config = &Config;
    }
    ~THolder() { Registry().Config = nullptr; }
};

// The web site's update scripts, answered from fixed bytes.
TStubReply UpdateSite(const TStubRequest& request, const QByteArray& exe, qint64 size)
{
    // SizeLastExe answers with the announced size in decimal and CRLF, for example 4096 gives
    // "4096\r\n". LastExe answers with the bytes, and any other target gets 404. Size and body are
    // passed separately, so a row can announce more bytes than it serves.
    TStubReply reply;
    if (request.Target == "/addon_v3/update_exe.php?operation=SizeLastExe")
        reply.Body = QByteArray::number(size) + "\r\n";
    else if (request.Target == "/addon_v3/update_exe.php?operation=LastExe")
        reply.Body = exe;
    else
        reply.Status = 404;
    return reply;
}

// A point inside the indicator's round mark, off the white sign drawn on it.
QColor MarkColour(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    // For a 40-pixel-high indicator this samples the middle column at row 11, which is 40 / 4 + 1.
    return image.pixelColor(image.width() / 2, image.height() / 4 + 1);
}

} // namespace

// The windows are built directly, each test in its own folders. English is loaded before the first
// test and again after each test. Several tests switch to Russian, and the text comparisons expect
// English.
class TestShellWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { LoadLanguage(QStringLiteral("en")); }
    void cleanup() { LoadLanguage(QStringLiteral("en")); }
    void loadWindowSteps();
    void pieceSetWrittenOnlyWhenMissing();
    void mainWindowTabsAndStrip();
    void indicatorDraws();
    void picturesDrawnAsTheirSvg_data();
    void picturesDrawnAsTheirSvg();
    void settingsSaveAndLanguage();
    void settingsCancelRestores();
    void settingsCancelKeepsStateOfOpening();
    void settingsUploadFolder();
    void deleteRegistrationAnsweredNo();
    void settingsFileCannotBeWritten_data();
    void settingsFileCannotBeWritten();
    void setAsideChanges();
    void updateWindow_data();
    void updateWindow();
};

// The bar starts at maximum 100. ProcessStepBy(3, key) must advance it by 3, add one translated
// line, and take at least two step pauses. ProcessStep with an empty text advances by one without
// adding a line, which is why the list still holds one item.
void TestShellWindows::loadWindowSteps()
{
    QTemporaryDir exe;
    TfrmLoadProcess window(exe.path());
    window.show();
    auto* list = Find<QListWidget>(&window, "lbProcess");
    auto* bar = Find<QProgressBar>(&window, "pbProcess");
    QCOMPARE(bar->maximum(), 100);

    QElapsedTimer clock;
    clock.start();
    window.ProcessStepBy(3, QStringLiteral("ProcessLoad_LoadConfigStart"));
    QVERIFY(clock.elapsed() >= 2 * TfrmLoadProcess::kStepPauseMs);
    QCOMPARE(bar->value(), 3);
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->currentItem()->text(), "Loading parametres");
    QVERIFY(window.Picture().isNull()); // nothing before value 6

    window.ProcessStep(QString());
    window.ProcessStep(QString());
    QVERIFY(window.Picture().isNull());
    window.ProcessStep(QString()); // value 6: the first picture, one pawn
    QCOMPARE(bar->value(), 6);
    QVERIFY(!window.Picture().isNull());
    // The picture may be at most kPictureSize logical pixels wide, scaled by the window's device
    // pixel ratio.
    QVERIFY(window.Picture().width() <=
            int(TfrmLoadProcess::kPictureSize * window.devicePixelRatioF()));
    QCOMPARE(list->count(), 1);
    // Steps to 99, so the single step after it reaches exactly 100.
    while (window.Value() < 99)
        window.ProcessStep(QString());
    const QImage last = window.Picture();
    window.ProcessStep(QString()); // 100 draws nothing new
    QCOMPARE(bar->value(), 100);
    QCOMPARE(window.Picture(), last);
}

// EnsurePieceSet copies the built-in :/pieces/0.pset into the program folder byte for byte when
// the file is missing. After the file is overwritten, constructing the load window for the same
// folder must leave the user's content as it is.
void TestShellWindows::pieceSetWrittenOnlyWhenMissing()
{
    QTemporaryDir exe;
    const QString path = exe.filePath("0.pset");
    QVERIFY(TfrmLoadProcess::EnsurePieceSet(exe.path()));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QFile builtIn(":/pieces/0.pset");
    QVERIFY(builtIn.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), builtIn.readAll());
    written.close();

    QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
    written.write("K=M0,0 L10,10\r\n");
    written.close();
    TfrmLoadProcess window(exe.path()); // the user's own set stays
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), "K=M0,0 L10,10\r\n");
}

void TestShellWindows::mainWindowTabsAndStrip()
{
    THolder holder;
    TfrmMain main(holder.Config);
    // Registers the window as the main one before FormCreate builds its tabs and panels.
    TRegistered<IMainWindow> registered(Registry().frmMain, &main);
    main.FormCreate(false);
    main.show();
    QTabWidget* tabs = main.TabWork();
    // There are four tabs. The rooms tab is current, and the students and room tabs start hidden.
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->tabText(TfrmMain::tabCollections), "Collections");
    QCOMPARE(tabs->currentIndex(), int(TfrmMain::tabRooms));
    QVERIFY(!tabs->isTabVisible(TfrmMain::tabStudents));
    QVERIFY(!tabs->isTabVisible(TfrmMain::tabRoom));
    // The collections browser and the rooms list have taken their panels' places; the room
    // details' panel says what goes there until a room is chosen.
    QVERIFY(!main.findChild<QLabel*>("lblEmptyCollections"));
    QVERIFY(main.findChild<QWidget*>("frCollections"));
    QCOMPARE(Registry().frCollections, main.Collections());
    QVERIFY(!main.findChild<QLabel*>("lblEmptyRooms"));
    QCOMPARE(Registry().frRooms, main.Rooms());
    QCOMPARE(Registry().RoomsData, main.RoomsData());
    QVERIFY(!Find<QLabel>(&main, "lblEmptyLessonInfo")->text().isEmpty());
    QCOMPARE(Find<QToolButton>(&main, "btnSettings")->text(), "Settings");

    // ShowRoomTab reveals the room tab, selects it and titles it with the room's name. HideRoomTab
    // hides it again.
    main.ShowRoomTab(QStringLiteral("Room 5B"));
    QVERIFY(tabs->isTabVisible(TfrmMain::tabRoom));
    QCOMPARE(tabs->currentIndex(), int(TfrmMain::tabRoom));
    QCOMPARE(tabs->tabText(TfrmMain::tabRoom), "Room 5B");
    main.HideRoomTab();
    QVERIFY(!tabs->isTabVisible(TfrmMain::tabRoom));

    // The count is kept for CountFilesToUpload, and the given text goes on the label unchanged.
    main.ShowCountToSend(3, QStringLiteral("Files to send - 3"));
    QCOMPARE(main.CountFilesToUpload(), 3);
    QCOMPARE(Find<QLabel>(&main, "lblCountFilesToUpload")->text(), "Files to send - 3");

    int upLevels = 0;
    main.OnCollectionsUpLevel = [&] { ++upLevels; };
    // Backspace calls OnCollectionsUpLevel only while the collections tab is current. The count
    // stays 0 on the rooms tab and becomes 1 after the switch.
    QTest::keyClick(&main, Qt::Key_Backspace); // rooms tab: nothing
    tabs->setCurrentIndex(TfrmMain::tabCollections);
    QTest::keyClick(&main, Qt::Key_Backspace);
    QCOMPARE(upLevels, 1);

    // The place of the window goes into the settings.
    main.showNormal();
    main.move(40, 30);
    main.resize(900, 700);
    main.StoreGeometry();
    QCOMPARE(holder.Config.Params().Value("MainFormWindowState"), "0");
    QCOMPARE(holder.Config.Params().Value("MainFormWidth"), "900");
    QCOMPARE(holder.Config.Params().Value("MainFormHeight"), "700");
}

void TestShellWindows::indicatorDraws()
{
    THolder holder;
    // The connection ID is set before the window exists, so the indicator starts from this
    // connection.
    holder.Config.CreateAPIClient().setConnectionID(QStringLiteral("4000000001"));
    TfrmMain main(holder.Config);
    main.show();
    auto* indicator = Find<QWidget>(&main, "pbConnectionInfo");
    // Waits until the window is exposed, so grab() returns drawn pixels and not an empty buffer.
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QColor before = MarkColour(indicator);
    QVERIFY2(before.red() > 150 && before.green() < 100, qPrintable(before.name()));
    main.LiveLink().HandleMessage(QString::fromLatin1(QByteArray("active 4000000001").toBase64()));
    const QColor after = MarkColour(indicator);
    QVERIFY2(after.green() > 120 && after.red() < 100, qPrintable(after.name()));
}

// The columns are the image's device pixel ratio, the painter's scale and the target rectangle in
// the painter's units.
void TestShellWindows::picturesDrawnAsTheirSvg_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<qreal>("scale"); // the painter's own scaling
    QTest::addColumn<QRectF>("target");
    QTest::newRow("plain") << 1.0 << 1.0 << QRectF(4, 6, 22, 22);
    // With ratio 1.5, the rectangle (4, 6, 22, 22) becomes 6, 9, 33, 33 device pixels, all whole.
    QTest::newRow("pixel ratio 1.5") << 1.5 << 1.0 << QRectF(4, 6, 22, 22);
    // Here 8 × 1.25 × 2 = 20 and 32 × 1.25 × 2 = 80, so the target still falls on whole device
    // pixels.
    QTest::newRow("pixel ratio 2, scaled") << 2.0 << 1.25 << QRectF(8, 8, 32, 32);
    // A target that is not square. KeepAspectRatio on the direct SVG path must place the picture
    // where Draw does.
    QTest::newRow("wider than high") << 1.0 << 1.0 << QRectF(0, 10, 40, 20);
}

void TestShellWindows::picturesDrawnAsTheirSvg()
{
    QFETCH(qreal, ratio);
    QFETCH(qreal, scale);
    QFETCH(QRectF, target);
    const TPictureList& pictures = TPictureList::imgButtons();
    const int picture = TPictureList::add_green;
    auto paint = [&](bool fromList) {
        // The image is always 64×64 logical pixels. Ratio 1.5 gives 96×96 physical pixels, and
        // setDevicePixelRatio scales them back.
        QImage image(QSize(64, 64) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(scale, scale);
        if (fromList) {
            pictures.Draw(painter, target, picture, 0.5);
        } else {
            QSvgRenderer svg(pictures.File(picture));
            svg.setAspectRatioMode(Qt::KeepAspectRatio);
            painter.setOpacity(0.5);
            svg.render(&painter, target);
        }
        return image;
    };
    const QImage drawn = paint(true);
    // Comparing against a transparent image shows Draw really painted something. Otherwise two
    // blank images would pass the last comparison.
    QImage empty(drawn.size(), drawn.format());
    empty.fill(Qt::transparent);
    QVERIFY(drawn != empty);
    QCOMPARE(paint(true), drawn); // the second time from the kept pixmap
    // Where the target lies on whole device pixels, the picture is what the SVG draws there.
    QCOMPARE(drawn, paint(false));
}

// Choosing Russian relabels the settings window at once. The main window's tab changes only after
// Save accepts the dialog, and a fresh TConfig then reads "ru" from the file.
void TestShellWindows::settingsSaveAndLanguage()
{
    THolder holder;
    TfrmMain main(holder.Config);
    TRegistered<IMainWindow> registered(Registry().frmMain, &main);
    main.FormCreate(false);
    TfrmConfig settings(holder.Config);
    settings.show();
    auto* save = Find<QPushButton>(&settings, "btnSaveChange");
    QCOMPARE(save->text(), "Save");
    auto* languages = Find<QComboBox>(&settings, "cmbActiveLanguage");
    // Matches the item whose text begins with the language's own name.
    const int russian = languages->findText("Русский", Qt::MatchStartsWith);
    QVERIFY(russian >= 0);

    // The settings window speaks Russian at once; the main window only after saving.
    languages->setCurrentIndex(russian);
    QCOMPARE(save->text(), "Сохранить");
    QCOMPARE(main.TabWork()->tabText(TfrmMain::tabCollections), "Collections");
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(settings.result(), int(QDialog::Accepted));
    QCOMPARE(main.TabWork()->tabText(TfrmMain::tabCollections), "Коллекции");
    QCOMPARE(Find<QWidget>(&settings, "tabModes")->isVisible(), false);

    TConfig stored(holder.Exe.path(), holder.Documents.path());
    stored.LoadParams();
    QCOMPARE(stored.ActiveLanguage(), "ru");
}

// "kept" is saved first. The language and the name are then changed in the window. Cancel must
// reject the dialog, reload the stored English and relabel the window, and leave both the config
// and the field at "kept".
void TestShellWindows::settingsCancelRestores()
{
    THolder holder;
    holder.Config.setLiChessUserName(QStringLiteral("kept"));
    QVERIFY(holder.Config.SaveParams());
    TfrmConfig settings(holder.Config);
    settings.show();
    auto* languages = Find<QComboBox>(&settings, "cmbActiveLanguage");
    languages->setCurrentIndex(languages->findText("Русский", Qt::MatchStartsWith));
    auto* cancel = Find<QPushButton>(&settings, "btnCancelChange");
    QCOMPARE(cancel->text(), "Отмена");
    auto* name = Find<QLineEdit>(&settings, "edtLiChessUserName");
    // The name field is masked as a password.
    QCOMPARE(name->echoMode(), QLineEdit::Password);
    name->setText(QStringLiteral("changed"));

    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(settings.result(), int(QDialog::Rejected));
    // The stored language is back and applied to the window.
    QCOMPARE(ActiveLanguageCode(), "en");
    QCOMPARE(cancel->text(), "Cancel");
    QCOMPARE(holder.Config.LiChessUserName(), "kept");
    QCOMPARE(name->text(), "kept");
}

// The file holds "Own" while memory holds "X". Opening settings from the main window and
// cancelling must leave "X" in memory rather than reloading "Own" from the file.
void TestShellWindows::settingsCancelKeepsStateOfOpening()
{
    THolder holder;
    holder.Config.setSelectedCollection(QStringLiteral("Own"));
    QVERIFY(holder.Config.SaveParams());
    TfrmMain main(holder.Config);
    TfrmConfig settings(holder.Config);
    TRegistered<TfrmConfig> registered(Registry().frmConfig, &settings);
    // The browser keeps its choice in memory only.
    holder.Config.setSelectedCollection(QStringLiteral("X"));
    // Queued with zero delay, so the click runs once the dialog opened by btnSettingsClick is
    // processing events.
    QTimer::singleShot(0, &settings, [&] {
        QTest::mouseClick(Find<QPushButton>(&settings, "btnCancelChange"), Qt::LeftButton);
    });
    main.btnSettingsClick();
    QCOMPARE(settings.result(), int(QDialog::Rejected));
    QCOMPARE(holder.Config.SelectedCollection(), "X");
}

// The upload thread is registered so that saving the settings can update its ToSend paths. Saving
// unchanged folders keeps them. New folders make each path <folder>ToSend/ and create that folder.
// An unusable collections folder falls back to FolderData() + "Collections/".
void TestShellWindows::settingsUploadFolder()
{
    THolder holder;
    TUploadThread upload(holder.Config.CreateAPIClient()); // never started
    TRegistered<TUploadThread> registered(Registry().UploadThread, &upload);
    const QString first = holder.Config.FolderCollections() + QStringLiteral("ToSend/");
    const QString firstRooms = holder.Config.FolderRooms() + QStringLiteral("ToSend/");
    upload.setCollectionsPathToSend(first);
    upload.setRoomsPathToSend(firstRooms);
    TfrmConfig settings(holder.Config);
    settings.show();
    QTest::mouseClick(Find<QPushButton>(&settings, "btnSaveChange"), Qt::LeftButton);
    QCOMPARE(upload.CollectionsPathToSend(), first);
    QCOMPARE(upload.RoomsPathToSend(), firstRooms);

    // Other collections and rooms folders: the upload thread takes their ToSend at once.
    const QString other = holder.Config.FolderData() + QStringLiteral("Elsewhere/");
    const QString otherRooms = holder.Config.FolderData() + QStringLiteral("OtherRooms/");
    QVERIFY(QDir().mkpath(other));
    QVERIFY(QDir().mkpath(otherRooms));
    settings.show();
    Find<QLineEdit>(&settings, "edtFolderCollections")->setText(other);
    Find<QLineEdit>(&settings, "edtFolderRooms")->setText(otherRooms);
    QTest::mouseClick(Find<QPushButton>(&settings, "btnSaveChange"), Qt::LeftButton);
    QCOMPARE(upload.CollectionsPathToSend(), other + QStringLiteral("ToSend/"));
    QVERIFY(QDir(other + QStringLiteral("ToSend")).exists());
    QCOMPARE(upload.RoomsPathToSend(), otherRooms + QStringLiteral("ToSend/"));
    QVERIFY(QDir(otherRooms + QStringLiteral("ToSend")).exists());

    // A folder that cannot be used falls back to the default, which the window then shows.
    settings.show();
    Find<QLineEdit>(&settings, "edtFolderCollections")->setText(QStringLiteral("x:"));
    QTest::mouseClick(Find<QPushButton>(&settings, "btnSaveChange"), Qt::LeftButton);
    QCOMPARE(holder.Config.FolderCollections(),
             holder.Config.FolderData() + QStringLiteral("Collections/"));
}

// The delete button asks once, with the "ClearRegCode" text. Answering no leaves the code on the
// label, in memory and in the file.
void TestShellWindows::deleteRegistrationAnsweredNo()
{
    THolder holder;
    holder.Config.setRegCode(QStringLiteral("6f1c0e2a-1b2c-4d3e-8f40-00000000abcd"));
    QVERIFY(holder.Config.SaveParams());
    TfrmConfig settings(holder.Config);
    QStringList asked;
    settings.AskYesNo = [&](QWidget*, const QString& text) {
        asked.append(text);
        return false;
    };
    settings.show();
    QTest::mouseClick(Find<QPushButton>(&settings, "sbDeleteRegisteration"), Qt::LeftButton);
    QCOMPARE(asked, QStringList{Lang("ClearRegCode")});
    QCOMPARE(Find<QLabel>(&settings, "lblRegCode")->text(), holder.Config.RegCode());
    TConfig stored(holder.Exe.path(), holder.Documents.path());
    stored.LoadParams();
    QCOMPARE(stored.RegCode(), "6f1c0e2a-1b2c-4d3e-8f40-00000000abcd");
}

// The columns are the button to click and whether the window must still be open after the failed
// write.
void TestShellWindows::settingsFileCannotBeWritten_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("staysOpen");
    QTest::newRow("save") << QByteArray("btnSaveChange") << false;
    // The code stays in use: deleting it only here would sign in with it at the next start.
    QTest::newRow("delete registration") << QByteArray("sbDeleteRegisteration") << true;
}

// params.dat is replaced by a folder after the code has been saved. AskYesNo answers yes, so
// deletion reaches its write. Either button must show exactly one message and keep the code in
// memory and on the label.
void TestShellWindows::settingsFileCannotBeWritten()
{
    QFETCH(QByteArray, button);
    QFETCH(bool, staysOpen);
    const QString code = QStringLiteral("6f1c0e2a-1b2c-4d3e-8f40-00000000abcd");
    THolder holder;
    holder.Config.setRegCode(code);
    QVERIFY(holder.Config.SaveParams());
    // A folder in the file's place: nothing can be written there, even as root.
    const QString params = holder.Config.ParamsPath();
    QVERIFY(QFile::remove(params) && QDir().mkdir(params));

    TfrmConfig settings(holder.Config);
    settings.AskYesNo = [](QWidget*, const QString&) { return true; };
    QStringList messages;
    settings.ShowMessage = [&](QWidget*, const QString& text) { messages.append(text); };
    settings.show();
    QTest::mouseClick(Find<QPushButton>(&settings, button.constData()), Qt::LeftButton);
    QCOMPARE(messages, QStringList{"The settings could not be saved."});
    QCOMPARE(settings.isVisible(), staysOpen);
    QCOMPARE(holder.Config.RegCode(), code);
    QCOMPARE(Find<QLabel>(&settings, "lblRegCode")->text(), code);
}

void TestShellWindows::setAsideChanges()
{
    THolder holder;
    TfrmMain main(holder.Config);
    main.show();
    auto* strip = Find<QToolButton>(&main, "btnSetAside");
    QVERIFY(!strip->isVisible()); // nothing set aside, nothing said
    main.ShowCountSetAside(2, QStringLiteral("Files set aside -  2"));
    QVERIFY(strip->isVisible());
    // The text passed has two spaces before the number; the strip shows it with one.
    QCOMPARE(strip->text(), "Files set aside - 2");

    // Two changes the service refused, as the upload thread leaves them.
    const QString error = holder.Config.CollectionPath() + QStringLiteral("ToSend/Error/");
    QVERIFY(QDir().mkpath(error));
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(error + "1000000000001.130426101500000", "\xEF\xBB\xBF#Endgames\r\n#EPD\r\n"));
    QVERIFY(write(error + "1000000000001.130426101500000.reason", "The file is too large\r\n"));
    QVERIFY(write(error + "1000000000002.130426101600000", "\xEF\xBB\xBF#Openings\r\n#EPD\r\n"));

    TfrmSetAside window(TSetAside(holder.Config.CollectionPath(), holder.Config.LessonsPath()));
    QStringList asked;
    window.AskYesNo = [&](QWidget*, const QString& text) {
        asked.append(text);
        return true;
    };
    window.show();
    auto* list = Find<QTreeWidget>(&window, "lvSetAside");
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), "Openings"); // newest first
    QCOMPARE(list->topLevelItem(1)->text(2), "The file is too large");

    // Send the newest again: it goes back into ToSend for the upload thread.
    QTest::mouseClick(Find<QPushButton>(&window, "btnSendAgain"), Qt::LeftButton);
    QVERIFY(QFile::exists(holder.Config.CollectionPath() + "ToSend/1000000000002.tvl"));
    QCOMPARE(list->topLevelItemCount(), 1);
    // Discard the other after the question.
    QTest::mouseClick(Find<QPushButton>(&window, "btnDiscard"), Qt::LeftButton);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(list->topLevelItemCount(), 0);
    QVERIFY(!QFile::exists(error + "1000000000001.130426101500000"));
    QVERIFY(!Find<QPushButton>(&window, "btnDiscard")->isEnabled());
}

void TestShellWindows::updateWindow_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<bool>("installed");
    const QByteArray good = ZlibStream::Compress(QByteArray(200000, 'x') + "new build");
    QTest::newRow("good") << good << qint64(good.size()) << true;
    // Only the first half of the stream is served while the full size is announced.
    QTest::newRow("short") << good.left(good.size() / 2) << qint64(good.size()) << false;
    QByteArray corrupt = good;
    // Changes one byte inside the compressed stream but keeps its length, so the announced size
    // still matches what is served.
    corrupt[10] = char(corrupt[10] ^ 0x77);
    QTest::newRow("corrupt") << corrupt << qint64(corrupt.size()) << false;
}

// The program on disk starts as "running build". The window shows the announced size on opening,
// and Update downloads from the stub site. On success the dialog closes with Accepted and the old
// program is kept as tavlora.old. On failure it stays open with the reason, and Cancel closes it
// with Rejected.
void TestShellWindows::updateWindow()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, announced);
    QFETCH(bool, installed);
    THttpStub site([&](const TStubRequest& r) { return UpdateSite(r, body, announced); });
    QTemporaryDir folder;
    const QString exe = folder.filePath("tavlora");
    QFile file(exe);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("running build");
    file.close();

    TfrmUpdateVersion window(site.Url("/addon_v3/"), exe);
    QSignalSpy finished(&window, &QDialog::finished);
    window.show();
    QCOMPARE(window.FileSize(), announced);
    QTest::mouseClick(Find<QPushButton>(&window, "btnUpdate"), Qt::LeftButton);
    QElapsedTimer clock;
    clock.start();
    if (installed) {
        // Closes by itself with OK a little after the download.
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        // The dialog must not close before about kEndDelayMs after the click, with 50 ms allowed.
        QVERIFY(clock.elapsed() >= TfrmUpdateVersion::kEndDelayMs - 50);
        QVERIFY(QFile::exists(folder.filePath("tavlora.old")));
    } else {
        // Stays open with the reason; the program on disk is untouched.
        QTRY_VERIFY_WITH_TIMEOUT(!window.Downloading(), 5000);
        QVERIFY(!finished.wait(1000));
        QVERIFY(!window.Installed());
        QVERIFY(Find<QLabel>(&window, "lblDownloading")->text().contains("nothing was installed"));
        QVERIFY(!QFile::exists(folder.filePath("tavlora.old")));
        // Cancel closes it half a second later.
        QTest::mouseClick(Find<QPushButton>(&window, "btnCancelUpdate"), Qt::LeftButton);
        QVERIFY(finished.wait(3000));
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    }
    QFile now(exe);
    QVERIFY(now.open(QIODevice::ReadOnly));
    // The file ends with "new build" only when the download replaced it.
    QCOMPARE(now.readAll().endsWith("new build"), installed);
}

TAVLORA_REGISTER_TEST(TestShellWindows);
#include "tst_windows.moc"
