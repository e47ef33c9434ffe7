// Load program for the students' side of tavlora-service: rooms of students who play moves
// through the page's own protocol (the page's live link open, moves as /student/move/…) while
// each room's teacher listens on the live notifications. Measures the time from sending a
// student's move to the teacher's "updated" for that workplace, and to the move's reply.
//
//   webboard_load [--rooms 1] [--students 16] [--seconds 20] [--interval-ms 2000]
//
// Every student plays the knights out and back (Ng1-f3, Ng8-f6, Nf3-g1, Nf6-g8, …) with no
// answer set, so every move is a real move checked by the chess rules, with markers on
// (LoadTools.h: TMovingStudents).

#include "LoadTools.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <vector>

namespace {

class TLoad : public TMovingStudents
{
public:
    TLoadService Service;
    std::vector<TLoadRoom> Rooms;

    TLoad() : TMovingStudents(4) {}
    ~TLoad() { ClosePages(); }

    bool AddRooms(int count, int students)
    {
        for (int n = 0; n < count; ++n) {
            const int index = int(Rooms.size());
            const bool added = Service.AddRoom(
                Rooms, students,
                [&](const TLoadRoom& room, const QJsonObject& join) {
                    return AddStudent(join, index) &&
                           SetKnightsTask(Service, room.Token, Students.back().Workplace);
                },
                [this](const QString& text) { OnNotice(text); });
            if (!added) return false;
        }
        OpenPages(Service.Process.WsBase());
        return WaitFor(
            [this] {
                return TLoadService::LinksOpen(Rooms) && PagesReady() == int(Students.size());
            },
            30000);
    }

    // Every student moves once per interval, spread evenly over it.
    void Run(double seconds, int intervalMs)
    {
        RunPaced(seconds, double(Students.size()) * 1000.0 / intervalMs, Students.size(), 1,
                 [this](int index) { Move(index); });
    }

    // Seconds of processor time the service used so far.
    double ServiceCpuSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(Service.Process.ProcessId()));
        if (!stat.open(QIODevice::ReadOnly)) return -1;
        const QList<QByteArray> fields = stat.readAll().split(')').value(1).split(' ');
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        return (fields.value(12).toDouble() + fields.value(13).toDouble()) / 100.0;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Load program for the students' side of tavlora-service.");
    parser.addHelpOption();
    parser.addOptions({{"rooms", "Rooms.", "N", "1"},
                       {"students", "Students per room.", "N", "16"},
                       {"seconds", "Measured seconds.", "S", "20"},
                       {"interval-ms", "Each student moves once in this time.", "MS", "2000"},
                       {"service", "The service binary.", "FILE", TServiceProcess::Binary()}});
    parser.process(app);
    const int rooms = parser.value("rooms").toInt();
    const int students = parser.value("students").toInt();
    const int interval = std::max(10, parser.value("interval-ms").toInt());
    if (rooms < 1 || students < 1) return std::fprintf(stderr, "bad --rooms or --students\n"), 2;

    TLoad load;
    if (!load.Service.Start(parser.value("service"), {"--engine", "none"}))
        return std::fprintf(stderr, "the service did not start\n"), 1;
    load.Connections = OpenConnections(load.Service.Process.ApiBase(), 16,
                                       [&load](int index, bool ok) { load.OnReply(index, ok); });
    std::fprintf(stderr, "setting up %d rooms of %d students…\n", rooms, students);
    if (!load.AddRooms(rooms, students)) return std::fprintf(stderr, "setting up failed\n"), 1;

    load.Run(3, interval); // warm-up
    load.NoticeMs.clear();
    load.ReplyMs.clear();
    load.Sent = load.Ok = load.Refused = load.Missed = 0;
    const qint64 statesBefore = load.PageStates();
    const double cpuBefore = load.ServiceCpuSeconds();
    const double seconds = parser.value("seconds").toDouble();
    load.Measuring = true;
    load.Run(seconds, interval);
    load.Measuring = false;
    WaitFor([] { return false; }, 1000);
    const double cpu = load.ServiceCpuSeconds() - cpuBefore;

    std::printf("rooms students moves/s   sent     ok refused missed page_states "
                "updated_p50_ms p90_ms p99_ms max_ms reply_p50_ms reply_p99_ms service_cpu_%% "
                "service_rss_mb\n");
    std::printf("%5d %8zu %7.1f %6lld %6lld %7lld %6lld %11lld %14.2f %6.2f %6.2f %6.2f %12.2f "
                "%12.2f %13.0f %14.1f\n",
                rooms, load.Students.size(), load.Sent / seconds, load.Sent, load.Ok, load.Refused,
                load.Missed, load.PageStates() - statesBefore, Percentile(load.NoticeMs, 50),
                Percentile(load.NoticeMs, 90), Percentile(load.NoticeMs, 99),
                Percentile(load.NoticeMs, 100), Percentile(load.ReplyMs, 50),
                Percentile(load.ReplyMs, 99), 100.0 * cpu / seconds,
                StatusKb(load.Service.Process.ProcessId(), "VmRSS:") / 1024.0);
    std::fflush(stdout);
    const bool clean = load.Service.Process.Stop();
    const bool passed = load.Refused == 0 && load.Missed == 0 && load.Ok == load.Sent;
    std::printf("service stopped %s; %s\n", clean ? "cleanly" : "with a failure",
                passed ? "every move taken and announced" : "SOME MOVES FAILED");
    return clean && passed ? 0 : 1;
}
