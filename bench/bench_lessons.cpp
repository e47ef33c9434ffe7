// The live room's hot paths, offscreen with real widgets and the room's drawing threads:
//   BM_SnapshotApply     one snapshot applied on the UI thread to its board, with 16 boards in
//                        the room: the UI thread's part (ui_ms) and until the new picture is on
//                        screen (shown_ms), p50/p95.
//   BM_RedrawAfterResize all 16 boards drawn anew after the room's size changed, until the last
//                        picture is on screen; serial_ms: the same 16 pictures drawn one after
//                        the other on the UI thread, the baseline of the same run.
//   BM_RoomMemory        the process's resident memory before the room and with 16 boards drawn.
//   BM_UpdatedToScreen   against the real service and its live link: a student's move through
//                        the students' endpoint until the teacher's board shows it, with the
//                        breakdown (move -> "updated" queued, queued -> taken by the polling
//                        pass, taken -> applied: the request and the hand-off, applied -> on
//                        screen: drawing).
//       /single   one board changing at a time
//       /burst16  all 16 students moving at the same moment: the spread of their boards
//
//   bench_lessons [--benchmark_filter=...]

#include "ILessonApi.h"
#include "LiveFixture.h"
#include "LoadTools.h"
#include "TBoardRenderer.h"
#include "TFENData.h"
#include "TfrRoom.h"
#include "TfrStudentBoard.h"
#include "TThreadGetBoards.h"

#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

using namespace LiveFixture;

namespace {

double Ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// Resident memory of this process in MB.
double ResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// The service as the room sees it, without one: every call taken.
struct TQuietService : ILessonApi
{
    bool SetBoardParameter(const QString&, const QString&, const QString&, bool) override
    {
        return true;
    }
    bool ReloadBoard(const QString&, bool) override { return true; }
    bool UpdateBoard(const QString&, bool) override { return true; }
    bool SetUserName(const QString&, const QString&) override { return true; }
    bool SendManualMove(const QString&, const QString&, const QString&, bool, bool) override
    {
        return true;
    }
    QString GetMove(const QString&) override { return QString(); }
    int GetTimeoutConnection(const QString&) override { return 1; }
    bool GetStudentsInRoom(const QString&, TNameValueList&) override { return false; }
    bool OpenRoom(const QString&) override { return true; }
};

const char* const kPositions[4] = {
    "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1",
    "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 2",
    "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 3 2",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 4 3",
};
// Knights out and back: a student who plays both sides can do it for ever.
const char* const kMoves[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};

// A room of 16 boards in a main window, without a service.
struct TOfflineRoom
{
    TQuietService Service;
    TMainWindow Main;
    TfrRoom* Room = nullptr;
    double BeforeMb = 0;

    // Tall enough for all 16 boards to be on screen (only what is shown is painted).
    TOfflineRoom()
    {
        Main.resize(1920, 1800);
        Main.show();
        RunUntil([] { return false; }, 200);
        BeforeMb = ResidentMb();
        TfrRoom::TEnv env;
        env.Api = &Service;
        env.Polling = false;
        env.Main = &Main;
        env.Player = [](const QString&) {};
        Room = TfrRoom::OpenRoom(QStringLiteral("1234567890"), QStringLiteral("Room"), env);
        for (int i = 0; i < 16; ++i)
            Room->AddUserBoard(QStringLiteral("90000000%1").arg(10 + i), QStringLiteral("S%1").arg(i));
        Room->pbViewConnectionsClick();
        RunUntil([this] { return AllShown(1); }, 10000);
    }
    ~TOfflineRoom()
    {
        Room->TakeDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool AllShown(int atLeast) const
    {
        for (int i = 0; i < Room->BoardCount(); ++i)
            if (Room->Board(i)->PicturesShown() < atLeast) return false;
        return true;
    }
};

void BM_SnapshotApply(benchmark::State& state)
{
    TOfflineRoom offline;
    std::vector<double> ui, shown;
    int round = 0;
    for (auto _ : state) {
        ++round;
        TfrStudentBoard* board = offline.Room->Board(round % 16);
        TBoardSnapshot snapshot;
        snapshot.HasData = true;
        snapshot.CurrentFEN = QLatin1String(kPositions[(round / 16) % 4]);
        snapshot.Moves = QStringLiteral("1. Nf3 Nf6 %1").arg(round);
        const int before = board->PicturesShown();
        const qint64 start = NowNs();
        snapshot.ApplyTo(*board, QDateTime::currentDateTime());
        const qint64 applied = NowNs();
        RunUntil([&] { return board->PicturesShown() > before; }, 5000);
        const qint64 end = NowNs();
        ui.push_back(Ms(applied - start));
        shown.push_back(Ms(end - start));
        state.SetIterationTime(double(end - start) / 1e9);
    }
    state.counters["ui_ms_p50"] = Percentile(ui, 50);
    state.counters["ui_ms_p95"] = Percentile(ui, 95);
    state.counters["shown_ms_p50"] = Percentile(shown, 50);
    state.counters["shown_ms_p95"] = Percentile(shown, 95);
    state.counters["side_px"] = offline.Room->BoardSide().width();
}

void BM_RedrawAfterResize(benchmark::State& state)
{
    TOfflineRoom offline;
    // Tall enough that a board's side follows the height: every resize draws all 16 anew.
    const QSize sizes[2] = {QSize(1920, 1900), QSize(1920, 1800)};
    int delivered = 0;
    qint64 lastDelivered = 0;
    QObject::connect(&offline.Room->Renderer(), &TBoardRenderer::delivered, [&] {
        ++delivered;
        lastDelivered = NowNs();
    });
    // Warm-up: both sizes once, so every later resize changes the boards' side.
    for (const QSize& size : sizes) {
        offline.Main.resize(size);
        RunUntil([] { return false; }, 300);
    }
    std::vector<double> all, serial, layout, drawn;
    int round = 0;
    for (auto _ : state) {
        int before[16];
        for (int i = 0; i < 16; ++i)
            before[i] = offline.Room->Board(i)->PicturesShown();
        const int sideBefore = offline.Room->BoardSide().width();
        const int halfBefore = offline.Room->Board(0)->HalfSquare();
        const qint64 start = NowNs();
        delivered = 0;
        offline.Main.resize(sizes[round++ % 2]);
        // The window system may have kept the size asked for last time, or the squares keep
        // their size: nothing to draw, no sample.
        if (!RunUntil([&] { return offline.Room->Board(0)->HalfSquare() != halfBefore; }, 1000)) {
            state.SetIterationTime(0);
            continue;
        }
        if (!RunUntil([&] {
                for (int i = 0; i < 16; ++i)
                    if (offline.Room->Board(i)->PicturesShown() <= before[i]) return false;
                return true;
            }, 10000)) {
            QStringList late;
            for (int i = 0; i < 16; ++i)
                if (offline.Room->Board(i)->PicturesShown() <= before[i])
                    late.append(QStringLiteral("%1 (half %2, picture %3)")
                                    .arg(i)
                                    .arg(offline.Room->Board(i)->HalfSquare())
                                    .arg(offline.Room->Board(i)->Picture().width()));
            fprintf(stderr, "round %d: %s not shown, %d delivered, side %d -> %d\n", round,
                    qPrintable(late.join(u", ")), delivered, sideBefore,
                    offline.Room->BoardSide().width());
        }
        const qint64 end = NowNs();
        all.push_back(Ms(end - start));
        drawn.push_back(Ms(lastDelivered - start));
        state.SetIterationTime(double(end - start) / 1e9);

        // The baseline: the same pictures one after the other on this thread.
        const qint64 serialStart = NowNs();
        for (int i = 0; i < 16; ++i)
            offline.Room->Board(i)->DrawNow();
        serial.push_back(Ms(NowNs() - serialStart));
        RunUntil([] { return false; }, 50);
    }
    state.counters["all16_ms_p50"] = Percentile(all, 50);
    state.counters["all16_ms_max"] = *std::max_element(all.begin(), all.end());
    state.counters["pictures16_ms_p50"] = Percentile(drawn, 50);
    state.counters["serial_ms_p50"] = Percentile(serial, 50);
    state.counters["side_px"] = offline.Room->BoardSide().width();
    state.counters["threads"] = offline.Room->Renderer().ThreadCount();
}

void BM_RoomMemory(benchmark::State& state)
{
    for (auto _ : state) {
        TOfflineRoom offline;
        const double with = ResidentMb();
        state.counters["rss_before_mb"] = offline.BeforeMb;
        state.counters["rss_16_boards_mb"] = with;
        state.counters["room_mb"] = with - offline.BeforeMb;
    }
}

// --- against the real service ---

struct TStamps
{
    qint64 Move = 0, Queued = 0, Taken = 0, Applied = 0, Shown = 0;
};

std::unique_ptr<TLesson> gLesson;
QList<TStudent> gStudents;
QList<TfrStudentBoard*> gBoards;
int gPly[16] = {};

bool SeatSixteen(TLesson& lesson)
{
    // A slot holding the start position, answered by nobody: the students play both sides.
    TextFile::WriteLines(lesson.Folder("Collections") + u"1000000000002.tvl",
                         {QStringLiteral("#Free play"), QStringLiteral("#EPD"),
                          QString::fromLatin1(TFENData::kStartFEN)});
    lesson.Room->Data().LessonParams.SetValue(QStringLiteral("Collection2"),
                                               QStringLiteral("1000000000002"));
    lesson.Room->LoadSlotTasks(QStringLiteral("1000000000002"), 2);
    // Every board on screen: only what is shown is painted.
    lesson.Main->resize(1920, 1800);
    lesson.Room->pbViewConnectionsClick();
    for (int i = 0; i < 16; ++i) {
        const TStudent student = lesson.Join(QStringLiteral("Student %1").arg(i));
        TfrStudentBoard* board = lesson.Seat(student, QStringLiteral("Student %1").arg(i));
        if (!board) return false;
        board->State().setAnswerType(QStringLiteral("none"));
        board->State().SelectCollection(2);
        gStudents.append(student);
        gBoards.append(board);
    }
    return RunUntil([] {
        for (TfrStudentBoard* board : gBoards)
            if (board->State().CurrentFEN() != QLatin1String(TFENData::kStartFEN)) return false;
        return true;
    }, 20000);
}

// The live lesson with 16 seated students, opened once.
bool EnsureLesson()
{
    static bool tried = false, open = false;
    if (tried) return open;
    tried = true;
    gLesson = std::make_unique<TLesson>();
    open = gLesson->Open({QStringLiteral("--engine"), QStringLiteral("none")}) &&
           SeatSixteen(*gLesson);
    if (!open)
        fprintf(stderr, "no live lesson: %s\n", qPrintable(gLesson->Service.Log().right(2000)));
    return open;
}

void BM_UpdatedToScreen(benchmark::State& state)
{
    if (!EnsureLesson()) {
        state.SkipWithError("the service could not be started or signed in to");
        return;
    }
    const bool burst = state.range(0) == 1;
    TfrRoom& room = *gLesson->Room;
    QHash<QString, int> index;
    for (int i = 0; i < 16; ++i)
        index.insert(gStudents[i].WorkplaceId, i);
    std::vector<TStamps> open(16);
    // "Queued" is said on the live link's socket thread: its stamps are atomics, the rest
    // stays on the UI thread.
    std::array<std::atomic<qint64>, 16> queued{};
    const QHash<QString, int>& ids = index;
    auto connection1 = QObject::connect(&room, &TfrRoom::boardQueued, [&](const QString& id) {
        const int i = ids.value(id, -1);
        qint64 none = 0;
        if (i >= 0) queued[i].compare_exchange_strong(none, NowNs());
    });
    auto connection2 = QObject::connect(&room, &TfrRoom::boardTaken, [&](const QString& id) {
        if (index.contains(id) && !open[index[id]].Taken) open[index[id]].Taken = NowNs();
    });
    QList<QMetaObject::Connection> boards;
    for (int i = 0; i < 16; ++i) {
        boards.append(QObject::connect(gBoards[i], &TfrStudentBoard::snapshotApplied, [&, i] {
            if (open[i].Taken && !open[i].Applied) open[i].Applied = NowNs();
        }));
        boards.append(QObject::connect(gBoards[i], &TfrStudentBoard::pictureShown, [&, i] {
            if (open[i].Applied && !open[i].Shown) open[i].Shown = NowNs();
        }));
    }
    std::vector<double> total, notify, wait, request, draw, spread;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const int first = burst ? 0 : round % 16;
        const int count = burst ? 16 : 1;
        // Away from the last round's notifications.
        RunUntil([] { return false; }, 150);
        for (int k = 0; k < count; ++k) {
            const int i = first + k;
            open[i] = TStamps();
            queued[i] = 0;
            open[i].Move = NowNs();
            gLesson->Move(gStudents[i], QLatin1String(kMoves[gPly[i]++ % 4]));
        }
        const qint64 start = NowNs();
        RunUntil([&] {
            for (int k = 0; k < count; ++k)
                if (!open[first + k].Shown) return false;
            return true;
        }, 10000);
        state.SetIterationTime(double(NowNs() - start) / 1e9);
        for (int k = 0; k < count; ++k)
            open[first + k].Queued = queued[first + k];
        qint64 earliest = LLONG_MAX, latest = 0;
        for (int k = 0; k < count; ++k) {
            const TStamps& s = open[first + k];
            if (!s.Shown) continue;
            total.push_back(Ms(s.Shown - s.Queued));
            notify.push_back(Ms(s.Queued - s.Move));
            wait.push_back(Ms(s.Taken - s.Queued));
            request.push_back(Ms(s.Applied - s.Taken));
            draw.push_back(Ms(s.Shown - s.Applied));
            earliest = std::min(earliest, s.Shown);
            latest = std::max(latest, s.Shown);
        }
        if (burst && latest) spread.push_back(Ms(latest - earliest));
    }
    QObject::disconnect(connection1);
    QObject::disconnect(connection2);
    for (const auto& c : boards)
        QObject::disconnect(c);
    state.counters["updated_to_shown_p50"] = Percentile(total, 50);
    state.counters["updated_to_shown_p95"] = Percentile(total, 95);
    state.counters["move_to_updated_p50"] = Percentile(notify, 50);
    state.counters["queued_to_taken_p50"] = Percentile(wait, 50);
    state.counters["taken_to_applied_p50"] = Percentile(request, 50);
    state.counters["applied_to_shown_p50"] = Percentile(draw, 50);
    state.counters["applied_to_shown_p95"] = Percentile(draw, 95);
    if (burst) {
        state.counters["spread_ms_p50"] = Percentile(spread, 50);
        state.counters["spread_ms_max"] = *std::max_element(spread.begin(), spread.end());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // First, while the process has drawn nothing yet.
    benchmark::RegisterBenchmark("BM_RoomMemory", BM_RoomMemory)->Iterations(1);
    benchmark::RegisterBenchmark("BM_SnapshotApply", BM_SnapshotApply)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(200);
    benchmark::RegisterBenchmark("BM_RedrawAfterResize", BM_RedrawAfterResize)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(30);

    // After the rooms without a service: the live lesson opens at its first benchmark, since
    // opening a room takes down the room that is open.
    benchmark::RegisterBenchmark("BM_UpdatedToScreen/single", BM_UpdatedToScreen)
        ->Arg(0)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(100);
    benchmark::RegisterBenchmark("BM_UpdatedToScreen/burst16", BM_UpdatedToScreen)
        ->Arg(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gLesson.reset();
    return 0;
}
