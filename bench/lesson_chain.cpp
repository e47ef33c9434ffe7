// The road of a student's move through the whole product: a student types a move on the real
// students' page in headless Chromium, the real service takes it and announces it, and the
// teacher's program (its own start-up, main window, rooms tab and live room, 16 students
// seated) redraws the student's board with it. One board changes at a time, the students in
// turn, at least 100 moves:
//   xvfb-run -a -s "-screen 0 2000x2000x24" build/release/bench/lesson_chain [--moves 160]
// (offscreen when there is no display). The screen is tall enough for all 16 boards: only what
// is on screen is painted. Reported, p50 and p95 in ms, wall clock on both sides:
//   total          the Enter key on the page -> the teacher's board shows the new position
//   page->service  the Enter key -> the page's move request sent (loopback: the service has it)
//   service->note  request sent -> the program's live link has the "updated" notification
//   note->queue    notification -> the workplace on the room's board queue
//   polling pause  queued -> taken by the polling thread (its pause between passes included)
//   snapshot       taken -> the snapshot fetched and applied to the board
//   apply+draw     applied -> the new picture on screen
// and the page's own round trip of the move request for comparison.
#include "LoadTools.h"
#include "ShellFixture.h"
#include "StudentsFixture.h"
#include "TConfig.h"
#include "TextFile.h"
#include "TFENData.h"
#include "TfrmMain.h"
#include "TfrmSynhronize.h"
#include "TfrRoom.h"
#include "TfrRoomInfo.h"
#include "TfrRooms.h"
#include "TfrStudentBoard.h"
#include "TfrUserInLesson.h"
#include "TLiveLink.h"
#include "TRegistry.h"
#include "TRoomsData.h"
#include "TShell.h"

#include <chrono>
#include <cstdio>
#include <QApplication>
#include <QCommandLineParser>
#include <QHash>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace ShellFixture;
using namespace StudentsFixture;

namespace {

// Wall-clock milliseconds with a fraction: what the page's clock says too.
double WallMs()
{
    return double(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count()) /
           1000.0;
}

// Knights out and back: a student who plays both sides can do it for ever.
const char* const kMoves[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};

struct TStamps
{
    double Received = 0, Queued = 0, Taken = 0, Applied = 0, Shown = 0;
};

// The tree's first item whose text is name, depth first.
QModelIndex ItemNamed(const QAbstractItemModel& tree, const QString& name)
{
    return tree.match(tree.index(0, 0), Qt::DisplayRole, name, 1,
                      Qt::MatchFixedString | Qt::MatchCaseSensitive | Qt::MatchRecursive)
        .value(0);
}

int Fail(const char* what, const TServiceProcess* service = nullptr)
{
    fprintf(stderr, "lesson_chain: %s\n", what);
    if (service) fprintf(stderr, "%s\n", qPrintable(service->Log().right(3000)));
    return 1;
}

void Row(const char* name, const std::vector<double>& values)
{
    printf("  %-15s p50 %7.1f   p95 %7.1f   max %7.1f\n", name, Percentile(values, 50),
           Percentile(values, 95),
           values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption movesOption(QStringLiteral("moves"), QStringLiteral("Moves to time"),
                                         QStringLiteral("n"), QStringLiteral("160"));
    parser.addOption(movesOption);
    parser.process(app);
    const int moves = std::max(16, parser.value(movesOption).toInt());
    constexpr int kStudents = 16;

    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/bin/chromium")))
        return Fail("node or Chromium is not installed");
    if (!NpmPackages()) return Fail("npm ci failed in tests/e2e");

    // All sixteen students come from this machine's one address, where a school has one per
    // device: the per-address limits are lifted, as for the other load programs.
    TServiceProcess service;
    if (!service.Start({QStringLiteral("--engine"), QStringLiteral("none"),
                        QStringLiteral("--limit"), QStringLiteral("connections-per-address=0"),
                        QStringLiteral("--limit"), QStringLiteral("address-joins-per-hour=0")}))
        return Fail("the service did not start", &service);
    TProgramFolders folders;
    if (!folders.Prepare(service, QStringLiteral("teacher@school.example")))
        return Fail("no teacher account", &service);
    TShell::TOptions options;
    options.ExeFolder = folders.ExeFolder();
    options.DocumentsFolder = folders.DocumentsFolder();
    TShell shell(options);
    if (shell.Start() != TShell::TOutcome::Run) return Fail("the program did not start", &service);
    TTVLApiClient& client = *shell.Config()->APIClient();

    // On the service: a collection holding the start position, and a room.
    const QString freePlay =
        client.CreateNewCollection(QStringLiteral("Free play"), QStringLiteral("Own"));
    QTemporaryDir upload;
    const QString file = upload.filePath(freePlay + QStringLiteral(".tvl"));
    if (!TextFile::WriteLines(file, {QStringLiteral("#Free play"), QStringLiteral("#EPD"),
                                     QString::fromLatin1(TFENData::kStartFEN)}) ||
        !client.UploadCollection(file))
        return Fail("no collection on the service", &service);
    const QString room = client.NewRoom(QStringLiteral("Chess club"));
    if (!TTVLApiClient::Check10Digit(room)) return Fail("no room on the service", &service);

    Registry().frmSynhronize->Synchronizer().setStepSpacingMs(0);
    shell.CreateWindows(true);
    TfrmMain* main = shell.MainWindow();
    main->showNormal();
    main->move(0, 0);
    main->resize(1920, 1900);
    client.setLiveLinkBase(service.WsBase());
    main->LiveLink().WSReconnect();
    if (!WaitFor([&] { return main->LiveLink().Confirmed(); }, 10000))
        return Fail("the live link was not confirmed", &service);

    // The teacher chooses the room, puts the collection into slot 1 and starts the lesson.
    TfrRooms* rooms = main->Rooms();
    rooms->ListView()->setCurrentIndex(rooms->Table().index(rooms->Table().Find(room)));
    if (!WaitFor(
            [&] {
                TfrRoomInfo* details = main->RoomsData()->ActiveRoom();
                return details && details->Room_Id() == room;
            },
            5000))
        return Fail("the room's details did not show");
    TfrRoomInfo* details = main->RoomsData()->ActiveRoom();
    details->SelectCollection(ItemNamed(details->Tree(), QStringLiteral("Free play")));
    details->findChild<QPushButton*>(QStringLiteral("btnOpenRoom"))->click();
    auto* live = dynamic_cast<TfrRoom*>(Registry().frRoom);
    if (!live) return Fail("the lesson did not open");

    // Sixteen students join on their pages and are seated; nobody answers their moves.
    TStudents students;
    if (!students.Start(node, service.ApiBase(), room)) return Fail("node did not start");
    QStringList workplaces;
    for (int i = 0; i < kStudents; ++i) {
        const QJsonObject joined = students.Ask(QStringLiteral("join S%1").arg(i), "joined");
        if (!joined.contains(u"workplace")) return Fail("a student could not join", &service);
        workplaces.append(joined.value(u"workplace").toString());
    }
    if (!WaitFor([&] { return live->UserTiles().size() >= kStudents + 1; }, 15000))
        return Fail("the students did not reach the room");
    QList<TfrStudentBoard*> boards;
    for (int i = 0; i < kStudents; ++i) {
        TfrStudentBoard* board = live->AddUserBoard(workplaces[i], QStringLiteral("S%1").arg(i));
        if (!board) return Fail("a student could not be seated");
        board->State().setAnswerType(QStringLiteral("none"));
        board->State().SelectCollection(1);
        boards.append(board);
    }
    if (live->UsersPanelShown()) live->pbViewConnectionsClick();
    if (!WaitFor(
            [&] {
                for (TfrStudentBoard* board : boards)
                    if (board->State().CurrentFEN() != QLatin1String(TFENData::kStartFEN))
                        return false;
                return true;
            },
            20000))
        return Fail("the boards did not get the task", &service);
    WaitFor([] { return false; }, 1000);

    QHash<QString, int> index;
    for (int i = 0; i < kStudents; ++i)
        index.insert(workplaces[i], i);
    std::vector<TStamps> open(kStudents);
    // Heard on the live link's reading thread: stamped there, under a lock of its own.
    QMutex stamps;
    QObject::connect(&main->LiveLink(), &TLiveLink::messageReceived, [&](const TLiveMessage& m) {
        QMutexLocker lock(&stamps);
        if (m.Kind == TLiveMessage::TKind::Updated && index.contains(m.Id) &&
            !open[index[m.Id]].Received)
            open[index[m.Id]].Received = WallMs();
    });
    QObject::connect(live, &TfrRoom::boardQueued, [&](const QString& id) {
        QMutexLocker lock(&stamps);
        if (index.contains(id) && open[index[id]].Received && !open[index[id]].Queued)
            open[index[id]].Queued = WallMs();
    });
    QObject::connect(live, &TfrRoom::boardTaken, [&](const QString& id) {
        QMutexLocker lock(&stamps);
        if (index.contains(id) && open[index[id]].Queued && !open[index[id]].Taken)
            open[index[id]].Taken = WallMs();
    });
    for (int i = 0; i < kStudents; ++i) {
        QObject::connect(boards[i], &TfrStudentBoard::snapshotApplied, [&, i] {
            if (open[i].Taken && !open[i].Applied) open[i].Applied = WallMs();
        });
        QObject::connect(boards[i], &TfrStudentBoard::pictureShown, [&, i] {
            if (open[i].Applied && !open[i].Shown) open[i].Shown = WallMs();
        });
    }

    std::vector<double> total, pageToService, serviceToNote, noteToQueue, pause, snapshot, draw,
        roundTrip;
    int ply[kStudents] = {};
    int lost = 0;
    for (int round = 0; round < moves; ++round) {
        const int i = round % kStudents;
        // Away from the last move's traffic.
        WaitFor([] { return false; }, 150);
        {
            QMutexLocker lock(&stamps);
            open[i] = TStamps();
        }
        const QString move = QLatin1String(kMoves[ply[i]++ % 4]);
        const QJsonObject page =
            students.Ask(QStringLiteral("tmove S%1 %2").arg(i).arg(move), "tmoved");
        const TStamps& s = open[i];
        if (!page.contains(u"key") || !WaitFor([&] { return open[i].Shown > 0; }, 10000)) {
            ++lost;
            continue;
        }
        const double key = page.value(u"key").toDouble(), sent = page.value(u"sent").toDouble();
        total.push_back(s.Shown - key);
        pageToService.push_back(sent - key);
        serviceToNote.push_back(s.Received - sent);
        noteToQueue.push_back(s.Queued - s.Received);
        pause.push_back(s.Taken - s.Queued);
        snapshot.push_back(s.Applied - s.Taken);
        draw.push_back(s.Shown - s.Applied);
        roundTrip.push_back(page.value(u"answered").toDouble() - sent);
    }

    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    printf("lesson_chain: %zu moves timed (%d lost), %d students seated, board side %d px, "
           "platform %s, load average %s\n",
           total.size(), lost, kStudents, live->BoardSide().width(),
           qPrintable(QGuiApplication::platformName()), loadavg.readAll().trimmed().constData());
    Row("total", total);
    Row("page->service", pageToService);
    Row("service->note", serviceToNote);
    Row("note->queue", noteToQueue);
    Row("polling pause", pause);
    Row("snapshot", snapshot);
    Row("apply+draw", draw);
    Row("page round trip", roundTrip);
    main->close();
    return lost == 0 ? 0 : 2;
}
