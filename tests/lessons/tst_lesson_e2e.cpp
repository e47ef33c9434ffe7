// A lesson in the teacher's program with real students: the program's own start-up and main
// window against the real service, its engine and live link, and two students on the real
// students' page in headless Chromium. The room opens through the entry the room details will
// call; everything after that goes through the program's widgets, found by name.

#include "Lang.h"
#include "ShellFixture.h"
#include "TestRegistry.h"
#include "TextFile.h"
#include "TfrmMain.h"
#include "TfrRoom.h"
#include "TfrStudentBoard.h"
#include "TfrUserInLesson.h"
#include "TLiveLink.h"
#include "TNameValueList.h"
#include "TRegistry.h"
#include "TRoomFile.h"
#include "TShell.h"

#include <QAction>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>

using namespace ShellFixture;

namespace {

const QString kE2e = QStringLiteral(TAVLORA_E2E_DIR);

// The students' browser: tests/e2e/students.mjs, spoken to line by line.
class TStudents
{
public:
    ~TStudents()
    {
        if (FNode.state() == QProcess::NotRunning) return;
        FNode.write("quit\n");
        if (!FNode.waitForFinished(10000)) FNode.kill();
        FNode.waitForFinished(2000);
    }
    bool Start(const QString& node, const QUrl& api, const QString& room)
    {
        FNode.setWorkingDirectory(kE2e);
        FNode.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FNode.start(node, {QStringLiteral("students.mjs"), api.toString(), room});
        return FNode.waitForStarted(10000);
    }
    // Sends a command and waits for its answer, running the program's event loop meanwhile.
    QJsonObject Ask(const QString& command, const char* answer, int timeoutMs = 30000)
    {
        FNode.write((command + u'\n').toUtf8());
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            while (FNode.canReadLine()) {
                const QJsonObject object = QJsonDocument::fromJson(FNode.readLine()).object();
                if (object.contains(QLatin1String(answer)) || object.contains(u"error"))
                    return object;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            FNode.waitForReadyRead(10);
        }
        return {};
    }

private:
    QProcess FNode;
};

// The npm packages of tests/e2e (playwright-core drives Debian's Chromium; no browser is
// downloaded), installed as tests/e2e/run.sh installs them.
bool NpmPackages()
{
    const QFileInfo installed(kE2e + QStringLiteral("/node_modules/.package-lock.json"));
    const QFileInfo lock(kE2e + QStringLiteral("/package-lock.json"));
    if (installed.exists() && installed.lastModified() >= lock.lastModified()) return true;
    QProcess npm;
    npm.setWorkingDirectory(kE2e);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD"), QStringLiteral("1"));
    npm.setProcessEnvironment(env);
    npm.start(QStringLiteral("npm"), {QStringLiteral("ci"), QStringLiteral("--no-audit"),
                                      QStringLiteral("--no-fund"), QStringLiteral("--loglevel=error")});
    return npm.waitForFinished(300000) && npm.exitCode() == 0;
}

template <typename T> T* Find(QObject* parent, const QString& name)
{
    auto* object = parent->findChild<T*>(name);
    if (!object) qWarning() << "no control" << name;
    return object;
}

TfrUserInLesson* Tile(TfrRoom& room, const QString& name)
{
    for (TfrUserInLesson* tile : room.UserTiles())
        if (tile->UserName() == name) return tile;
    return nullptr;
}

} // namespace

class TestLessonEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void aLessonWithRealStudents()
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/bin/chromium")))
            QSKIP("node or Chromium is not installed");
        QVERIFY2(NpmPackages(), "npm ci failed in tests/e2e");

        TServiceProcess service;
        QVERIFY2(service.Start({QStringLiteral("--engine-movetime-ms"), QStringLiteral("100"),
                                QStringLiteral("--engine-pause-ms"), QStringLiteral("150")}),
                 qPrintable(service.Log()));
        TProgramFolders folders;
        QVERIFY(folders.Prepare(service, QStringLiteral("teacher@school.example")));
        TShell::TOptions options;
        options.ExeFolder = folders.ExeFolder();
        options.DocumentsFolder = folders.DocumentsFolder();
        TShell shell(options);
        QCOMPARE(shell.Start(), TShell::TOutcome::Run);
        shell.CreateWindows(false);
        TfrmMain* main = shell.MainWindow();
        main->resize(1600, 1000);
        // The test's service listens on free ports, not on the live link's usual one.
        shell.Config()->APIClient()->setLiveLinkBase(service.WsBase());
        main->LiveLink().WSReconnect();
        QTRY_VERIFY_WITH_TIMEOUT(main->LiveLink().Confirmed(), 10000);

        // A room with a collection of mates in one in slot 1, as the room details leave it.
        TConfig& config = *shell.Config();
        const QString room = config.APIClient()->NewRoom(QStringLiteral("Chess club"));
        QVERIFY(TTVLApiClient::Check10Digit(room));
        QVERIFY(TextFile::WriteLines(
            config.CollectionPath() + QStringLiteral("1000000000001.tvl"),
            {QStringLiteral("#Own.Beginners.Mates in one"), QStringLiteral("#EPD"),
             QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;"),
             QStringLiteral("3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - bm Rd1#;")}));
        TNameValueList params;
        params.SetValue(QStringLiteral("NameRoom"), QStringLiteral("Chess club"));
        params.SetValue(QStringLiteral("Collection1"), QStringLiteral("1000000000001"));
        QVERIFY(TRoomFile::Save(config.LessonsPath(), room, params));

        TfrRoom* live = TfrRoom::OpenRoom(room, TfrRoom::RoomTabCaption(QStringLiteral("Chess club")),
                                          TfrRoom::EnvFromConfig(config, main));
        QVERIFY(live);
        QCOMPARE(Registry().frRoom, static_cast<ILiveRoom*>(live));
        QTabWidget* tabs = main->TabWork();
        QCOMPARE(tabs->currentIndex(), int(TfrmMain::tabRoom));
        QCOMPARE(tabs->tabText(TfrmMain::tabRoom), QStringLiteral("Room\r\n \"Chess club\""));
        QVERIFY(!Find<QLabel>(main, QStringLiteral("lblEmptyLesson"))->isVisible());
        QCOMPARE(Find<QLabel>(live, QStringLiteral("lblLessonNumber"))->text(),
                 room.left(3) + u' ' + room.mid(3, 3) + u' ' + room.mid(6));

        // Two students join from the students' page.
        TStudents students;
        QVERIFY(students.Start(node, service.ApiBase(), room));
        const QJsonObject mia = students.Ask(QStringLiteral("join Mia"), "joined");
        const QJsonObject leo = students.Ask(QStringLiteral("join Leo"), "joined");
        QVERIFY2(mia.contains(u"workplace"), qPrintable(QJsonDocument(mia).toJson()));
        QVERIFY2(leo.contains(u"workplace"), qPrintable(QJsonDocument(leo).toJson()));
        QTRY_VERIFY_WITH_TIMEOUT(Tile(*live, QStringLiteral("Mia")) && Tile(*live, QStringLiteral("Leo")),
                                 10000);

        // The teacher seats both, gives Mia the first task with a one-second countdown.
        Find<QPushButton>(Tile(*live, QStringLiteral("Mia")), QStringLiteral("btnSelectUser"))->click();
        Find<QPushButton>(Tile(*live, QStringLiteral("Leo")), QStringLiteral("btnSelectUser"))->click();
        QCOMPARE(live->BoardCount(), 2);
        TfrStudentBoard* miaBoard = live->Board(0);
        TfrStudentBoard* leoBoard = live->Board(1);
        QCOMPARE(Find<QLabel>(miaBoard, QStringLiteral("lblBoardUser"))->text(), QStringLiteral("Mia"));
        Find<QAction>(miaBoard, QStringLiteral("mnu1Second"))->trigger();
        Find<QAction>(miaBoard, QStringLiteral("mnuSelCollection1"))->trigger();
        QCOMPARE(Find<QLabel>(miaBoard, QStringLiteral("lblBoardCollection"))->text(),
                 QStringLiteral("Mates in one"));
        // Her page gets the task and its caption; her board shows her page is there.
        QTRY_COMPARE_WITH_TIMEOUT(
            students.Ask(QStringLiteral("piece Mia d1"), "piece").value("is").toString(),
            QStringLiteral("R"), 10000);
        QVERIFY(students.Ask(QStringLiteral("page Mia"), "page")
                    .value("caption")
                    .toString()
                    .contains(QStringLiteral("Mates in one")));
        QTRY_VERIFY_WITH_TIMEOUT(miaBoard->State().ConnectionTag() >= 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(miaBoard->State().CurrentFEN(),
                                  QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"), 10000);

        // She mates: her board shows it, the countdown runs out, the next task reaches her page.
        students.Ask(QStringLiteral("move Mia d1d8"), "moved");
        QTRY_COMPARE_WITH_TIMEOUT(miaBoard->State().BoardStatus(), QStringLiteral("checkmate"), 10000);
        QCOMPARE(miaBoard->State().CurrentFEN(), QStringLiteral("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1"));
        QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>(miaBoard, QStringLiteral("lblSolvedCount"))->text(),
                                  QStringLiteral("1"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(
            students.Ask(QStringLiteral("piece Mia d8"), "piece").value("is").toString(),
            QStringLiteral("r"), 10000);
        QVERIFY(students.Ask(QStringLiteral("page Mia"), "page")
                    .value("caption")
                    .toString()
                    .startsWith(QStringLiteral("Black move")));

        // Leo's wrong move is answered by the engine; his board shows both moves.
        Find<QAction>(leoBoard, QStringLiteral("mnuSelCollection1"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(
            students.Ask(QStringLiteral("piece Leo d1"), "piece").value("is").toString(),
            QStringLiteral("R"), 10000);
        students.Ask(QStringLiteral("move Leo h2h3"), "moved");
        QTRY_VERIFY2_WITH_TIMEOUT(leoBoard->State().Moves().startsWith(QStringLiteral("1. h3")) &&
                                      leoBoard->State().CurrentWhiteMove(),
                                  qPrintable(leoBoard->State().CurrentFEN() + u" / " +
                                             leoBoard->State().Moves()),
                                  30000); // the engine's first answer starts the engine
        QCOMPARE(Find<QLabel>(miaBoard, QStringLiteral("lblSolvedCount"))->text(), QStringLiteral("1"));

        // The program closes: the room goes with the shutdown and keeps who sat where.
        main->close();
        QVERIFY(!Registry().frRoom);
        TNameValueList saved;
        QVERIFY(TRoomFile::Load(config.LessonsPath() + room + QStringLiteral(".room"), saved));
        QCOMPARE(saved.Value(QStringLiteral("Board1")), mia.value("workplace").toString());
        QCOMPARE(saved.Value(QStringLiteral("Board2")), leo.value("workplace").toString());
    }
};

TAVLORA_REGISTER_TEST(TestLessonEndToEnd);
#include "tst_lesson_e2e.moc"
