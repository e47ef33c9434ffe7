// The application shell: the start-up window halfway, the main window, the settings window.
#include "IMainWindow.h"
#include "Lang.h"
#include "TConfig.h"
#include "TfrmConfig.h"
#include "TfrmLoadProcess.h"
#include "TfrmMain.h"
#include "TRegistry.h"
#include "TShots.h"

namespace {

// Drives the load-progress window through a fixed run of steps so the shot shows it partway
// through; the context is not used here.
void StartupWindow(const Shots::TContext&)
{
    TfrmLoadProcess window; // the piece set beside this program, where boards read it
    window.show();
    for (const char* step : {"ProcessLoad_LoadConfigStart", "ProcessLoad_CurrentVersion"})
        window.ProcessStep(QLatin1String(step));
    window.ProcessStep(TConfig::VerInfo());
    window.ProcessStep(QStringLiteral("ProcessLoad_LoadConfigLoaded"));
    window.ProcessStep(QStringLiteral("ProcessLoad_CheckCollectionsToSend"));
    window.AddLine(Lang(QStringLiteral("DataToSend")).trimmed() + QStringLiteral(" 0"));
    // Blank steps only push Value() on, first to 15 and later to 50, without adding named lines.
    while (window.Value() < 15)
        window.ProcessStep(QString());
    window.ProcessStep(QStringLiteral("ProcessLoad_CollectionSynchronization"));
    window.ProcessStep(QStringLiteral("ProcessLoad_CheckLastVersion"));
    window.ProcessStep(QStringLiteral("ProcessLoad_LastVersion"));
    window.ProcessStep(TConfig::VerInfo());
    while (window.Value() < 50)
        window.ProcessStep(QString());
    Shots::Shoot(&window, QStringLiteral("startup"));
}

void MainAndSettings(const Shots::TContext& context)
{
    TfrmMain main(*context.Config);
    // Declared after main, so it is destroyed before main is.
    TRegistered<IMainWindow> registered(Registry().frmMain, &main);
    main.FormCreate(false);
    main.ShowCountToSend(0, Lang(QStringLiteral("DataToSend")) + QStringLiteral(" 0"));
    // A fixed size and place keep the picture the same from run to run.
    main.resize(1000, 640);
    main.move(20, 20);
    main.show();
    Shots::Shoot(&main, QStringLiteral("main-window"));

    // The settings window is made with the main window as its parent.
    TfrmConfig settings(*context.Config, &main);
    TRegistered<TfrmConfig> settingsRegistered(Registry().frmConfig, &settings);
    settings.show();
    Shots::Shoot(&settings, QStringLiteral("settings"));
    settings.hide();
}

} // namespace

TAVLORA_SHOT_SCENE("startup", StartupWindow);
// This one scene writes two pictures: main-window and settings.
TAVLORA_SHOT_SCENE("main-window", MainAndSettings);
