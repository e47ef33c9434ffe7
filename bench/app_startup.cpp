// The teacher's program from launch to its main window against a local board service, and its
// memory once idle. Each run copies the program into a fresh folder with a signed-in params.dat
// (the settings live beside the executable) and a fresh home, starts it offscreen with the
// start-up trace on, and reads the trace:
//   build/release/bench/app_startup --runs 5 [--idle-seconds 5]
// Reported per phase: the time taken, the design's fixed waits inside it (the upload wait's
// sleeps, the synchronisation window's timer steps) and what is the program's own work.
#include "LoadTools.h"
#include "TConfig.h"
#include "TTVLApiClient.h"

#include <csignal>
#include <map>
#include <QCommandLineParser>
#include <QDir>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Holds one launch's readings; only when Ok is set did the trace reach a phase named "windows…",
// and only then do ShownMs and IdleRssMb hold values.
struct TRun
{
    // A phase name seen twice keeps its last figures, while Order lists it once for each time it
    // was seen.
    std::map<QString, std::pair<double, double>> Phases; // name: (ms, fixed wait ms)
    // The phases in the order the trace reported them; main prints its rows in the first run's
    // order.
    std::vector<QString> Order;
    double ShownMs = 0;    // launch to the main window shown, as the bench saw it
    double IdleRssMb = 0;  // resident memory once idle
    bool Ok = false;
};

// Copies the program as "tavlora" into exeFolder with the source's permissions, so the copy can
// still be executed, then writes a params.dat there that points at the service and holds a
// signed-in account. Returns false when the copy, the sign-in or the save fails.
bool PrepareFolder(const QString& exeFolder, const QString& home, const TServiceProcess& service,
                   const QString& email, const QString& program)
{
    if (!QFile::copy(program, exeFolder + QStringLiteral("/tavlora"))) return false;
    QFile::setPermissions(exeFolder + QStringLiteral("/tavlora"), QFile::permissions(program));
    TConfig config(exeFolder, home + QStringLiteral("/Documents"));
    config.LoadParams();
    config.setServerAddress(service.ApiBase().toString());
    TTVLApiClient client(service.ApiBase());
    client.setRegCode(service.AddAccount(email));
    // Signing in takes two calls: request a code, then confirm it with the code last mailed to
    // this email. If either call fails, no token is saved.
    if (!client.GetCodeToCheckOwner() || !client.CheckCodeConfirm(service.LatestCode(email)))
        return false;
    config.setRegCode(client.RegCode());
    config.setToken(client.Token());
    config.setActiveLanguage(QStringLiteral("en"));
    return config.SaveParams();
}

TRun RunOnce(const TServiceProcess& service, const QString& program, int index, int idleSeconds)
{
    TRun run;
    QTemporaryDir exe, home;
    if (!PrepareFolder(exe.path(), home.path(), service,
                       QStringLiteral("bench%1@school.example").arg(index), program)) {
        qWarning() << "could not prepare run" << index;
        return run;
    }
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home.path() + QStringLiteral("/Documents"));
    // The offscreen platform and logging rules leave only the start-up trace category's info lines
    // in the merged output that the loop below parses.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("*.debug=false;*.info=false;tavlora.app.startup.info=true"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    // Taken just before start, so ShownMs also includes the process's own start, which the trace's
    // phases do not cover.
    const qint64 launched = NowNs();
    app.start(exe.path() + QStringLiteral("/tavlora"), {});
    // For a line such as "phase load 12 ms, fixed waits 3 ms, at 40 ms", the captures are name
    // "load", 12 and 3; the "at" figure is not used.
    static const QRegularExpression phase(
        QStringLiteral("phase (.+) (\\d+) ms, fixed waits (\\d+) ms, at (\\d+) ms"));
    QElapsedTimer deadline;
    deadline.start();
    // The loop stops at 60 s, when the process exits, or once the main window is seen; the 200 ms
    // read wait lets the deadline be checked even when no output arrives.
    while (deadline.elapsed() < 60000 && app.state() != QProcess::NotRunning) {
        if (!app.canReadLine() && !app.waitForReadyRead(200)) continue;
        while (app.canReadLine()) {
            const QString line = QString::fromUtf8(app.readLine()).trimmed();
            const auto match = phase.match(line);
            if (!match.hasMatch()) continue;
            const QString name = match.captured(1);
            run.Phases[name] = {match.captured(2).toDouble(), match.captured(3).toDouble()};
            run.Order.push_back(name);
            // Lines that arrived in the same batch as this one are still parsed before the break
            // below.
            if (name.startsWith(QLatin1String("windows"))) {
                run.ShownMs = double(NowNs() - launched) / 1e6;
                run.Ok = true;
            }
        }
        if (run.Ok) break;
    }
    if (run.Ok) {
        // Only the bench sleeps here; the program runs as a separate process and settles during
        // the wait before its memory is read.
        QThread::sleep(idleSeconds);
        QCoreApplication::processEvents();
        // Converts kB to MB; when there is no VmRSS line, StatusKb's -1 becomes about -0.001.
        run.IdleRssMb = double(StatusKb(app.processId(), "VmRSS:")) / 1024.0;
    }
    ::kill(pid_t(app.processId()), SIGTERM); // ends through the main window's shutdown
    if (!app.waitForFinished(15000)) app.kill();
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Launches"),
                                  QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption idle(QStringLiteral("idle-seconds"),
                                  QStringLiteral("Wait before reading the memory"),
                                  QStringLiteral("s"), QStringLiteral("5"));
    const QCommandLineOption program(QStringLiteral("program"), QStringLiteral("The tavlora binary"),
                                     QStringLiteral("file"),
                                     QCoreApplication::applicationDirPath() +
                                         QStringLiteral("/../tavlora"));
    parser.addOptions({runs, idle, program});
    parser.process(app);

    TServiceProcess service;
    if (!service.Start({QStringLiteral("--engine"), QStringLiteral("none")})) {
        qCritical().noquote() << "the service did not start:" << service.Log();
        return 1;
    }
    std::vector<TRun> results;
    // The first failed run ends the program with exit code 1, so results holds only runs that
    // reached the main window.
    for (int i = 0; i < parser.value(runs).toInt(); ++i) {
        TRun run = RunOnce(service, parser.value(program), i, parser.value(idle).toInt());
        if (!run.Ok) {
            qCritical() << "run" << i << "did not reach the main window";
            return 1;
        }
        results.push_back(run);
    }

    std::printf("%d launches to the main window, medians (ms):\n", int(results.size()));
    std::printf("  %-30s %10s %12s %10s\n", "phase", "total", "fixed waits", "own work");
    double ownSum = 0;
    // Each later run must contain every phase of the first run, because at() throws on a missing
    // name.
    for (const QString& name : results.front().Order) {
        std::vector<double> total, fixed, own;
        for (const TRun& run : results) {
            const auto [ms, wait] = run.Phases.at(name);
            total.push_back(ms);
            fixed.push_back(wait);
            own.push_back(ms - wait);
        }
        // Own work is computed per run, then its median is taken, and the medians are summed. For
        // example, own times of 30, 32 and 35 give 32.
        const double ownMedian = Percentile(own, 50);
        ownSum += ownMedian;
        std::printf("  %-30s %10.1f %12.1f %10.1f\n", qPrintable(name), Percentile(total, 50),
                    Percentile(fixed, 50), ownMedian);
    }
    std::vector<double> shown, rss;
    for (const TRun& run : results) {
        shown.push_back(run.ShownMs);
        rss.push_back(run.IdleRssMb);
    }
    // With 5 runs, the nearest-rank median is at rank 2, the middle value; with 4 runs, rank 2 is
    // the upper of the two middle values.
    std::printf("  %-30s %10.1f\n", "launch to main window (seen)", Percentile(shown, 50));
    std::printf("  %-30s %10.1f  (sum of the phases' own work; the process's own start is\n"
                "  %-30s %10s   the difference between the seen total and the phases)\n",
                "own work", ownSum, "", "");
    std::printf("idle resident memory after %s s: median %.1f MB, max %.1f MB\n",
                qPrintable(parser.value(idle)), Percentile(rss, 50),
                *std::max_element(rss.begin(), rss.end()));
    return 0;
}
