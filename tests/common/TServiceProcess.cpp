/*
 * Runs the tavlora-service executable as a child process for tests and wraps the administration
 * commands that share its data folder. Start builds the command line, optionally through a
 * launcher and under a descriptor limit, and sends stderr to DATA/service.log. It then blocks
 * until the service's listening line on stdout gives the two ports that ApiBase and WsBase use.
 * Stop, Kill and the destructor end the child, and Restart reuses the arguments saved by Start.
 * Command, AddAccount, LatestCode and OutboxCount work on the data folder directly and do not need
 * a running service.
 */
#include "TServiceProcess.h"

#include <csignal>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <sys/resource.h>

#ifndef TAVLORA_SERVICE_BINARY
#error "TAVLORA_SERVICE_BINARY must name the tavlora-service executable"
#endif

TServiceProcess::TServiceProcess(const QString& dataDir)
{
    // Without a folder, the data folder is a "data" subfolder of a new temporary folder. Start
    // creates it later, and it goes away with FTempDir when the object is destroyed.
    if (dataDir.isEmpty()) {
        FTempDir = std::make_unique<QTemporaryDir>();
        FDataDir = FTempDir->path() + QStringLiteral("/data");
    } else {
        FDataDir = dataDir;
    }
}

TServiceProcess::~TServiceProcess()
{
    // Gives the service five seconds to end on SIGTERM. When Stop reports failure, Kill ends
    // whatever process object is left.
    if (IsRunning() && !Stop(5000)) Kill();
}

QString TServiceProcess::Binary()
{
    return QStringLiteral(TAVLORA_SERVICE_BINARY);
}

bool TServiceProcess::Start(const QStringList& extraArgs, int timeoutMs)
{
    // A second Start while the child runs is refused, so FProcess is never replaced under a live
    // process.
    if (IsRunning()) return false;
    FArgs = extraArgs;
    // TLS is assumed exactly when the certificate option is among the extra arguments, and this
    // picks the https and wss schemes of ApiBase and WsBase.
    FTls = extraArgs.contains(QStringLiteral("--tls-cert"));
    QDir().mkpath(FDataDir);
    FProcess = std::make_unique<QProcess>();
    // Port 0 for both listeners leaves the choice of port to the service, which reports it in its
    // listening line. The extra arguments come after the fixed ones.
    const QStringList args = QStringList{QStringLiteral("--data"),     FDataDir,
                                         QStringLiteral("--listen"),   QStringLiteral("127.0.0.1"),
                                         QStringLiteral("--api-port"), QStringLiteral("0"),
                                         QStringLiteral("--ws-port"),  QStringLiteral("0")} +
                             extraArgs;
    if (FLauncher.isEmpty()) {
        FProcess->setProgram(FBinary);
        FProcess->setArguments(args);
    } else {
        // With a launcher, the launcher's first entry is the program, followed by the launcher's
        // other entries, then the service binary and its arguments.
        FProcess->setProgram(FLauncher.first());
        FProcess->setArguments(FLauncher.mid(1) + QStringList{FBinary} + args);
    }
    if (FDescriptorLimit > 0) {
        const rlim_t limit = rlim_t(FDescriptorLimit);
        // The modifier runs in the child between fork and exec, so only the service gets the
        // limit. Soft and hard are set to the same value.
        FProcess->setChildProcessModifier([limit] {
            const rlimit both{limit, limit};
            ::setrlimit(RLIMIT_NOFILE, &both);
        });
    }
    // Appending keeps the log of earlier runs on the same folder, so after Restart Log shows both
    // runs.
    FProcess->setStandardErrorFile(FDataDir + QStringLiteral("/service.log"), QIODevice::Append);
    FProcess->start();
    if (!FProcess->waitForStarted(timeoutMs)) return false;

    // Only the ports are taken from stdout; lines before the listening line are read and dropped.
    static const QRegularExpression line(
        QStringLiteral("^tavlora-service listening api=(\\d+) ws=(\\d+)"));
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // When no line arrives and the child has exited, Start fails at once instead of waiting
        // out the deadline. If the child still runs, the loop tries again until the deadline
        // expires.
        if (!FProcess->canReadLine() && !FProcess->waitForReadyRead(int(deadline.remainingTime())))
            if (FProcess->state() != QProcess::Running) return false;
        while (FProcess->canReadLine()) {
            const auto match = line.match(QString::fromUtf8(FProcess->readLine()));
            if (match.hasMatch()) {
                // For example "tavlora-service listening api=40123 ws=40124" gives ApiPort 40123
                // and WsPort 40124.
                FApiPort = quint16(match.captured(1).toUInt());
                FWsPort = quint16(match.captured(2).toUInt());
                return true;
            }
        }
    }
    // The deadline ran out without a listening line; the child is left running and the earlier
    // ports stay.
    return false;
}

bool TServiceProcess::Restart()
{
    // Restart does not start again when the old process fails to end cleanly within Stop's default
    // time. The new start uses Start's default timeout.
    if (IsRunning() && !Stop()) return false;
    return Start(FArgs);
}

bool TServiceProcess::Stop(int timeoutMs)
{
    // No process object means nothing to stop, which counts as success.
    if (!FProcess) return true;
    if (FProcess->state() == QProcess::Running) {
        ::kill(pid_t(FProcess->processId()), SIGTERM);
        // On timeout the process object is kept, so a later Kill or the destructor can still end
        // it.
        if (!FProcess->waitForFinished(timeoutMs)) return false;
    }
    // A child that crashed or exited non-zero before Stop was called also gives false here, but it
    // is cleared all the same.
    const bool clean = FProcess->exitStatus() == QProcess::NormalExit && FProcess->exitCode() == 0;
    FProcess.reset();
    return clean;
}

void TServiceProcess::Kill()
{
    if (!FProcess) return;
    if (FProcess->state() == QProcess::Running) {
        ::kill(pid_t(FProcess->processId()), SIGKILL);
        // SIGKILL cannot be caught, so the wait of up to ten seconds only collects the exit.
        FProcess->waitForFinished(10000);
    }
    FProcess.reset();
}

bool TServiceProcess::IsRunning() const
{
    return FProcess && FProcess->state() == QProcess::Running;
}

qint64 TServiceProcess::ProcessId() const
{
    return IsRunning() ? FProcess->processId() : 0;
}

QUrl TServiceProcess::ApiBase() const
{
    // Uses the ports of the last successful Start; Stop and Kill do not reset them.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                    .arg(FTls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(FApiPort));
}

QUrl TServiceProcess::WsBase() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                    .arg(FTls ? QStringLiteral("wss") : QStringLiteral("ws"))
                    .arg(FWsPort));
}

QString TServiceProcess::Log() const
{
    QFile file(FDataDir + QStringLiteral("/service.log"));
    // Reads the whole file on each call, and gives an empty string while the file does not exist
    // yet.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int TServiceProcess::Command(const QStringList& args, QString* output) const
{
    QProcess process;
    // Runs the binary directly on the same data folder, without the launcher or the descriptor
    // limit.
    process.start(FBinary, QStringList{QStringLiteral("--data"), FDataDir} + args);
    // A command that runs longer than 15 seconds is killed and reported as -1, as is one that
    // crashes.
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString TServiceProcess::AddAccount(const QString& email) const
{
    QString output;
    // Any non-zero exit gives an empty code; otherwise stdout without its surrounding white space
    // is the code.
    if (Command({QStringLiteral("account"), QStringLiteral("add"), email}, &output) != 0) return {};
    return output.trimmed();
}

QString TServiceProcess::LatestCode(const QString& email) const
{
    const QDir outbox(FDataDir + QStringLiteral("/outbox"));
    // Names sort in the order the mails were written.
    QStringList names = outbox.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    // The header must be a whole line of exactly six digits. MultilineOption lets ^ and $ match at
    // each line, and \r? accepts CR LF mail lines.
    static const QRegularExpression codeHeader(QStringLiteral("^X-Tavlora-Code: (\\d{6})\\r?$"),
                                               QRegularExpression::MultilineOption);
    // Walks from the last name back, so the newest matching mail wins.
    for (auto it = names.crbegin(); it != names.crend(); ++it) {
        QFile file(outbox.filePath(*it));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString mail = QString::fromUtf8(file.readAll());
        // The address filter compares only the mail's first line, without regard to case. A mail
        // that does not open with "To: " and that address is skipped.
        if (!email.isEmpty() &&
            !mail.startsWith(QStringLiteral("To: ") + email + QStringLiteral("\r\n"),
                             Qt::CaseInsensitive))
            continue;
        const auto match = codeHeader.match(mail);
        if (match.hasMatch()) return match.captured(1);
    }
    return {};
}

int TServiceProcess::OutboxCount() const
{
    // Counts every .eml file, whatever its address.
    return int(QDir(FDataDir + QStringLiteral("/outbox"))
                   .entryList({QStringLiteral("*.eml")}, QDir::Files)
                   .size());
}
