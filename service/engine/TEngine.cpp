/*
 * Runs one chess engine process over the UCI text protocol and answers best-move requests one at a
 * time. BestMove queues a request under its account and group, and Pump starts the process when
 * there is none. Once "uciok" and "readyok" have brought it to Ready, Pump sends the next position
 * chosen round-robin by TakeNext. OnLine catches "bestmove", and Finish passes the move to
 * Deliver, which runs the callback later on the event loop while its asker still exists. A
 * single-shot watchdog bounds both start-up and each search. When the process ends, OnProcessGone
 * answers the current request with an empty move and starts again, giving up the whole queue after
 * kStartTimeoutMs-bounded starts have failed kMaxFailedStarts times in a row.
 */
#include "TEngine.h"

#include "ServiceLog.h"
#include "TGameRules.h"

#include <algorithm>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <unistd.h>

namespace {

// Starting and answering "isready" take a few milliseconds; a process that has not done so in
// this time is taken as broken.
constexpr int kStartTimeoutMs = 10000;
// What a search may take beyond its think time before the process is ended.
constexpr int kSearchGraceMs = 5000;
// Starts that fail one after another before the queue is given up.
constexpr int kMaxFailedStarts = 3;

} // namespace

QString TEngine::FindStockfish()
{
    // With the directory list given, findExecutable searches only these three directories, not
    // PATH.
    return QStandardPaths::findExecutable(QStringLiteral("stockfish"),
                                          {QStringLiteral("/usr/games"), QStringLiteral("/usr/bin"),
                                           QStringLiteral("/usr/local/bin")});
}

TEngine::TEngine(const QString& program, int moveTimeMs, QObject* parent)
    : QObject(parent), FMoveTimeMs(qBound(10, moveTimeMs, 60000))
{
    FProgram = program.isEmpty() ? FindStockfish() : program;
    // A named program that is not executable is cleared, and an empty program is logged below as
    // no engine.
    if (!FProgram.isEmpty() && !QFileInfo(FProgram).isExecutable()) FProgram.clear();
    if (FProgram.isEmpty())
        qCWarning(lcEngine) << "no chess engine found (looked for"
                            << (program.isEmpty() ? QStringLiteral("stockfish") : program)
                            << "); engine answers are off";
    else
        qCInfo(lcEngine).noquote() << "engine" << FProgram << "with" << FMoveTimeMs << "ms a move";
    FWatchdog.setSingleShot(true);
    connect(&FWatchdog, &QTimer::timeout, this, &TEngine::OnTimeout);
}

TEngine::~TEngine()
{
    FWatchdog.stop();
    if (FProcess) {
        // Disconnected first, so the process ending here does not reach OnProcessGone during
        // destruction.
        FProcess->disconnect(this);
        if (FProcess->state() == QProcess::Running) {
            // The process is asked to quit and given a second to do so, then killed and given
            // another second.
            FProcess->write("quit\n");
            if (!FProcess->waitForFinished(1000)) {
                FProcess->kill();
                FProcess->waitForFinished(1000);
            }
        }
        delete FProcess;
    }
}

void TEngine::BestMove(const QString& fen, QObject* context, std::function<void(QString)> done,
                       const TEngineOwner& owner)
{
    TRequest request{fen, context, std::move(done), owner.Account};
    auto account = std::find_if(FQueue.begin(), FQueue.end(),
                                [&](const TAccountQueue& q) { return q.Account == owner.Account; });
    const bool accountFull = account != FQueue.end() && account->Count >= FMaxPerAccount;
    // A refused request still gets its callback, with an empty move and after the call returns,
    // through Deliver.
    if (!Available() || Pending() >= kMaxPending || accountFull ||
        !TGameRules::EnginePosition(fen, nullptr)) {
        // Only the queue limits are logged, not a missing engine or a rejected position.
        if (Available() && (Pending() >= kMaxPending || accountFull))
            qCWarning(lcEngine) << "too many engine requests waiting"
                                << (accountFull ? "for one account" : "") << "; one refused";
        Deliver(std::move(request), QString());
        return;
    }
    if (account == FQueue.end()) {
        FQueue.push_back({owner.Account, 0, {}});
        account = FQueue.end() - 1;
    }
    auto group = std::find_if(account->Groups.begin(), account->Groups.end(),
                              [&](const TGroupQueue& g) { return g.Group == owner.Group; });
    if (group == account->Groups.end()) {
        account->Groups.push_back({owner.Group, {}});
        group = account->Groups.end() - 1;
    }
    group->Requests.push_back(std::move(request));
    // Count per account and FWaiting in total follow the queued requests, and TakeNext lowers
    // both.
    ++account->Count;
    ++FWaiting;
    // Later, so the caller never sees its callback run inside this call.
    QMetaObject::invokeMethod(
        this, [this] { Pump(); }, Qt::QueuedConnection);
}

std::optional<TEngine::TRequest> TEngine::TakeNext()
{
    while (!FQueue.empty()) {
        // Round-robin: with account A holding group r1 [a1, a2] and group r2 [a3], and account B
        // holding [b1], the order is a1, b1, a3, a2.
        TAccountQueue account = std::move(FQueue.front());
        FQueue.pop_front();
        TGroupQueue group = std::move(account.Groups.front());
        account.Groups.pop_front();
        TRequest request = std::move(group.Requests.front());
        group.Requests.pop_front();
        --account.Count;
        --FWaiting;
        // Both go to the back of their line: the next turn is another room's, another
        // account's.
        if (!group.Requests.empty()) account.Groups.push_back(std::move(group));
        if (!account.Groups.empty()) FQueue.push_back(std::move(account));
        // Requests whose askers are gone are dropped unseen.
        if (request.Context) return request;
    }
    return std::nullopt;
}

void TEngine::Deliver(TRequest request, const QString& move)
{
    // Held as a QPointer, so the queued call skips the callback if the asker is destroyed before
    // it runs.
    QPointer<QObject> context = request.Context;
    auto done = std::move(request.Done);
    QMetaObject::invokeMethod(
        this,
        [context, done, move] {
            if (context && done) done(move);
        },
        Qt::QueuedConnection);
}

void TEngine::Pump()
{
    // Only one search runs at a time, and nothing happens while no request waits.
    if (FCurrent || FWaiting == 0) return;
    if (FState == TState::Stopped) {
        // Pump runs again from "readyok", once the handshake is done.
        StartProcess();
        return;
    }
    if (FState != TState::Ready) return;
    FCurrent = TakeNext();
    // Every waiting asker was gone, so the state stays Ready.
    if (!FCurrent) return;
    FState = TState::Thinking;
    Send("position fen " + FCurrent->Fen.toLatin1());
    Send("go movetime " + QByteArray::number(FMoveTimeMs));
    // The search gets its think time plus grace: 1000 ms becomes a 6000 ms watchdog.
    FWatchdog.start(FMoveTimeMs + kSearchGraceMs);
}

void TEngine::StartProcess()
{
    if (FProcess) {
        FProcess->disconnect(this);
        FProcess->deleteLater();
    }
    FProcess = new QProcess(this);
    FProcess->setProgram(FProgram);
    // The engine thinks at a lower priority: the lessons' requests come first.
    FProcess->setChildProcessModifier([] { [[maybe_unused]] const int niced = ::nice(10); });
    FProcess->setStandardErrorFile(QProcess::nullDevice());
    connect(FProcess, &QProcess::readyReadStandardOutput, this, &TEngine::OnOutput);
    connect(FProcess, &QProcess::finished, this, &TEngine::OnProcessGone);
    // A process that fails to start emits no finished, so that error is routed to OnProcessGone as
    // well.
    connect(FProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) OnProcessGone();
    });
    FBuffer.clear();
    FState = TState::Starting;
    FProcess->start();
    // After start() the state is no longer NotRunning, so Send writes this line.
    Send("uci");
    // One timeout covers the whole "uci"/"isready" handshake.
    FWatchdog.start(kStartTimeoutMs);
}

void TEngine::Send(const QByteArray& line)
{
    if (FProcess && FProcess->state() != QProcess::NotRunning) FProcess->write(line + '\n');
}

void TEngine::OnOutput()
{
    FBuffer += FProcess->readAllStandardOutput();
    qsizetype end;
    // Only complete lines are handled; a partial tail waits in FBuffer for the next read.
    while ((end = FBuffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromLatin1(FBuffer.left(end)).trimmed();
        FBuffer.remove(0, end + 1);
        OnLine(line);
    }
    // An engine that writes without end is broken; its output is not kept.
    if (FBuffer.size() > 64 * 1024) FBuffer.clear();
}

void TEngine::OnLine(const QString& line)
{
    // Lines the current state does not expect, such as output during a search other than
    // "bestmove", are ignored.
    switch (FState) {
    case TState::Starting:
        if (line == u"uciok") {
            FState = TState::Readying;
            Send("isready");
        }
        break;
    case TState::Readying:
        if (line == u"readyok") {
            FWatchdog.stop();
            FState = TState::Ready;
            // A finished handshake resets the run of failed starts.
            FFailedStarts = 0;
            Pump();
        }
        break;
    case TState::Thinking:
        if (line.startsWith(QLatin1String("bestmove"))) {
            FWatchdog.stop();
            // "bestmove e2e4 ponder e7e5" gives "e2e4"; SectionSkipEmpty tolerates repeated
            // blanks.
            const QString move = line.section(u' ', 1, 1, QString::SectionSkipEmpty);
            FState = TState::Ready;
            // Any text that ParseCoordinates rejects is delivered as an empty move.
            Finish(TGameRules::ParseCoordinates(move) ? move : QString());
            Pump();
        }
        break;
    default:
        break;
    }
}

void TEngine::Finish(const QString& move)
{
    // Nothing happens when no search is running, for example when the process ends while starting.
    if (!FCurrent) return;
    TRequest request = std::move(*FCurrent);
    FCurrent.reset();
    Deliver(std::move(request), move);
}

void TEngine::OnProcessGone()
{
    // A second report of the same end, such as an error followed by finished, is ignored.
    if (FState == TState::Stopped) return;
    // Only ends during the handshake count toward giving up.
    const bool starting = FState == TState::Starting || FState == TState::Readying;
    FWatchdog.stop();
    FState = TState::Stopped;
    if (FProcess) {
        FProcess->disconnect(this);
        FProcess->deleteLater();
        FProcess = nullptr;
    }
    qCWarning(lcEngine) << "the engine ended" << (starting ? "while starting" : "unexpectedly")
                        << "; it is started again for the next request";
    // The request being searched is answered empty, not retried.
    Finish(QString());
    // On the third failed start in a row, every queued request is answered empty and the count
    // resets, so a later request tries to start the engine again.
    if (starting && ++FFailedStarts >= kMaxFailedStarts) {
        qCWarning(lcEngine) << "the engine does not start; the waiting requests get no move";
        while (auto request = TakeNext())
            Deliver(std::move(*request), QString());
        FFailedStarts = 0;
        return;
    }
    // Queued, so the restart happens after this signal handler has returned.
    QMetaObject::invokeMethod(
        this, [this] { Pump(); }, Qt::QueuedConnection);
}

void TEngine::OnTimeout()
{
    qCWarning(lcEngine) << "the engine did not answer in time; it is ended";
    // Without a process there is no finished signal, so OnProcessGone is called directly.
    if (FProcess)
        FProcess->kill(); // finished() follows and starts it again when needed
    else
        OnProcessGone();
}
