// The teacher's program: the start-up window and sequence, then the UI loop with the main
// window until it closes.
#include "TfrmMain.h"
#include "TShell.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavlora"));
    // The main window decides when the program ends, after its shutdown has run.
    QApplication::setQuitOnLastWindowClosed(false);

    TShell shell;
    if (shell.Start() != TShell::TOutcome::Run) return 0;
    // The registered windows come into being when the UI loop starts.
    QTimer::singleShot(0, &app, [&shell] {
        shell.CreateWindows();
        if (TfrmMain* main = shell.MainWindow())
            QObject::connect(main, &TfrmMain::closed, qApp, &QCoreApplication::quit,
                             Qt::QueuedConnection);
    });
    return app.exec();
}
