// The teacher's program: the start-up window and sequence, then the UI loop with the main
// window until it closes.
#include "IMainWindow.h"
#include "TfrmMain.h"
#include "TRegistry.h"
#include "TShell.h"

#include <csignal>
#include <QApplication>
#include <QDialog>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Ctrl+C in the terminal or a polite kill ends the program the usual way, through the main
// window's shutdown, so nothing pending is cut off and the settings are saved.
int gSignalPipe[2] = {-1, -1};
bool gStopRequested = false;

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(gSignalPipe[0], &byte, 1);
}

void Stop()
{
    gStopRequested = true;
    if (IMainWindow* main = Registry().frmMain) {
        main->Window()->close();
        return;
    }
    // Still starting: the dialogs on screen are left, which ends the sequence.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            dialog->reject();
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavlora"));
    // The main window decides when the program ends, after its shutdown has run.
    QApplication::setQuitOnLastWindowClosed(false);
    // The terminal hears warnings only; QT_LOGGING_RULES still opens the rest.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));

    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) == 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(gSignalPipe[1], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &app, [] {
            char byte = 0;
            [[maybe_unused]] const auto got = ::read(gSignalPipe[1], &byte, 1);
            Stop();
        });
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }

    TShell shell;
    if (shell.Start() != TShell::TOutcome::Run || gStopRequested) return 0;
    // The registered windows come into being when the UI loop starts.
    QTimer::singleShot(0, &app, [&shell] {
        shell.CreateWindows();
        if (TfrmMain* main = shell.MainWindow())
            QObject::connect(main, &TfrmMain::closed, qApp, &QCoreApplication::quit,
                             Qt::QueuedConnection);
        if (gStopRequested) QCoreApplication::quit();
    });
    return app.exec();
}
