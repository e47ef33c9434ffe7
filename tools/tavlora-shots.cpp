// Shows the program's windows one after the other on the screen it runs on and writes a
// screenshot of each into a folder: the pictures of the README. Run it under Xvfb, once at each
// scale (QT_SCALE_FACTOR) and language:
//   xvfb-run -a -s "-screen 0 1600x1000x24" tavlora-shots --lang ru --out docs/shots
// The windows are shown with sample contents; no service is needed.
#include "Lang.h"
#include "TConfig.h"
#include "TfrmConfig.h"
#include "TfrmLoadProcess.h"
#include "TfrmMain.h"
#include "TRegistry.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

namespace {

QString gOut;
QString gSuffix;

void Settle(int ms = 300)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// What the X server shows of the window, frame and all.
bool Shoot(QWidget* window, const QString& name)
{
    Settle();
    QScreen* screen = window->screen();
    const QRect area = window->frameGeometry();
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString file = QDir(gOut).filePath(name + gSuffix + QStringLiteral(".png"));
    const bool ok = shot.save(file);
    qInfo().noquote() << (ok ? "wrote" : "could not write") << file << shot.size();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption lang(QStringLiteral("lang"), QStringLiteral("en or ru"),
                                  QStringLiteral("code"), QStringLiteral("en"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder for the PNGs"),
                                 QStringLiteral("folder"), QStringLiteral("."));
    parser.addOptions({lang, out});
    parser.process(app);
    gOut = parser.value(out);
    QDir().mkpath(gOut);
    const qreal scale = qgetenv("QT_SCALE_FACTOR").toDouble();
    gSuffix = u'-' + parser.value(lang) + (scale >= 1.5 ? QStringLiteral("@2x") : QString());

    QTemporaryDir exe;
    QTemporaryDir documents;
    TConfig config(exe.path(), documents.path());
    config.LoadParams();
    QStringList languages;
    config.FillLanguageList(languages);
    for (const QString& item : languages)
        if (LanguageCodeOfItem(item) == parser.value(lang)) config.SelectLanguage(item);
    config.setRegCode(QStringLiteral("6f1c0e2a-1b2c-4d3e-8f40-00000000abcd"));
    Registry().Config = &config;

    // The start-up window halfway: the pieces are coming.
    {
        TfrmLoadProcess window; // the piece set beside this program, where boards read it
        window.show();
        for (const char* step : {"ProcessLoad_LoadConfigStart", "ProcessLoad_CurrentVersion"})
            window.ProcessStep(QLatin1String(step));
        window.ProcessStep(TConfig::VerInfo());
        window.ProcessStep(QStringLiteral("ProcessLoad_LoadConfigLoaded"));
        window.ProcessStep(QStringLiteral("ProcessLoad_CheckCollectionsToSend"));
        window.AddLine(Lang(QStringLiteral("DataToSend")).trimmed() + QStringLiteral(" 0"));
        while (window.Value() < 15)
            window.ProcessStep(QString());
        window.ProcessStep(QStringLiteral("ProcessLoad_CollectionSynchronization"));
        window.ProcessStep(QStringLiteral("ProcessLoad_CheckLastVersion"));
        window.ProcessStep(QStringLiteral("ProcessLoad_LastVersion"));
        window.ProcessStep(TConfig::VerInfo());
        while (window.Value() < 50)
            window.ProcessStep(QString());
        Shoot(&window, QStringLiteral("startup"));
    }

    TfrmMain main(config);
    TRegistered<IMainWindow> registered(Registry().frmMain, &main);
    main.FormCreate(false);
    main.ShowCountToSend(0, Lang(QStringLiteral("DataToSend")) + QStringLiteral(" 0"));
    main.resize(1000, 640);
    main.move(20, 20);
    main.show();
    Shoot(&main, QStringLiteral("main-window"));

    TfrmConfig settings(config, &main);
    Registry().frmConfig = &settings;
    settings.show();
    Shoot(&settings, QStringLiteral("settings"));
    settings.hide();
    Registry().frmConfig = nullptr;
    Registry().Config = nullptr;
    return 0;
}
