#pragma once

// Students in headless Chromium for the program's own tests and load programs: the real
// students' page of the service, driven by tests/e2e/students.mjs. The includer defines
// TAVLORA_E2E_DIR, the folder of tests/e2e.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace StudentsFixture {

// tests/e2e, where students.mjs and its npm packages are.
inline const QString kE2e = QStringLiteral(TAVLORA_E2E_DIR);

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
inline bool NpmPackages()
{
    const QFileInfo installed(kE2e + QStringLiteral("/node_modules/.package-lock.json"));
    const QFileInfo lock(kE2e + QStringLiteral("/package-lock.json"));
    if (installed.exists() && installed.lastModified() >= lock.lastModified()) return true;
    QProcess npm;
    npm.setWorkingDirectory(kE2e);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD"), QStringLiteral("1"));
    npm.setProcessEnvironment(env);
    npm.start(QStringLiteral("npm"),
              {QStringLiteral("ci"), QStringLiteral("--no-audit"), QStringLiteral("--no-fund"),
               QStringLiteral("--loglevel=error")});
    return npm.waitForFinished(300000) && npm.exitCode() == 0;
}

} // namespace StudentsFixture
