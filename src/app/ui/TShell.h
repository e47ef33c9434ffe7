#pragma once

#include <functional>
#include <memory>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class TConfig;
class TfrmConfig;
class TfrmLoadProcess;
class TfrmMain;
class TfrmSynhronize;
class TSignInUi;
class TUploadThread;

// The program's main line: the start-up sequence from the start-up window to the windows of
// the UI loop, and the shutdown when the main window closes. Everything runs on the UI thread;
// the event queue is pumped after every step so that the start-up window repaints.
class TShell : public QObject
{
    Q_OBJECT
public:
    struct TOptions
    {
        // Empty: the running program's folder and the user's documents folder.
        QString ExeFolder;
        QString DocumentsFolder;
        // The sign-in's dialogs; none: the real ones.
        TSignInUi* SignInUi = nullptr;
        // Shows the update window modally and tells whether a new version was put in place;
        // none: the real window.
        std::function<bool()> ShowUpdateWindow;
        // The message after an installed update; none: an information box.
        std::function<void(const QString&)> ShowMessage;
        // The pause between two readings of the pending-upload count.
        int UploadWaitMs = 500;
    };

    enum class TOutcome
    {
        NoConnection,    // no sign-in: the program ends without a further word
        UpdateInstalled, // a new version is in place: the program ends for a restart
        Run,             // the windows are registered; the UI loop goes on
    };

    TShell();
    explicit TShell(TOptions options);
    ~TShell() override;

    // The start-up sequence up to the UI loop.
    TOutcome Start();
    // At the start of the UI loop: the registered windows in their order, the first being the
    // main window, which is then shown. syncWithServer off skips the synchronisation and the
    // live link (for tests of the windows).
    void CreateWindows(bool syncWithServer = true);
    // When the main window closes: every worker stopped before what it uses goes, the
    // settings saved.
    void Shutdown();

    TConfig* Config() const { return FConfig.get(); }
    TfrmConfig* ConfigWindow() const { return FConfigWindow.get(); }
    TfrmLoadProcess* LoadWindow() const { return FLoadWindow.get(); }
    TfrmMain* MainWindow() const { return FMain.get(); }
    TUploadThread* UploadThread() const { return FUpload.get(); }
    int StepCounter() const { return FStepCounter; }
    // The lines the start-up window showed, in order, as last shown.
    QStringList LoadLines() const { return FLoadLines; }
    // The windows registered for creation, by class name.
    QStringList Registered() const;

    // Start-up's phases with their times, for the start-up figures: what is the program's own
    // work and what are the design's fixed waits.
    struct TPhase
    {
        QString Name;
        qint64 Ms = 0;
        qint64 FixedWaitMs = 0;
    };
    QList<TPhase> Phases() const { return FPhases; }

private:
    bool CreateSettingsWindow();
    void Step(const QString& NameStep);
    void FillTo(int count);
    void WaitForUploads();
    bool OfferUpdate();
    void Phase(const QString& name, qint64 fixedWaitMs = 0);
    void Register(const QString& name, std::function<void()> create);

    TOptions FOptions;
    std::unique_ptr<TConfig> FConfig;
    std::unique_ptr<TfrmConfig> FConfigWindow;
    std::unique_ptr<TfrmSynhronize> FSync;
    std::unique_ptr<TfrmLoadProcess> FLoadWindow;
    std::unique_ptr<TUploadThread> FUpload;
    std::unique_ptr<TfrmMain> FMain;
    std::unique_ptr<TSignInUi> FSignInDialogs;
    int FStepCounter = 0;
    QStringList FLoadLines;
    struct TRegistration
    {
        QString Name;
        std::function<void()> Create;
    };
    QList<TRegistration> FRegistered;
    bool FSyncWithServer = true;
    bool FShutDown = false;

    QElapsedTimer FClock;
    qint64 FPhaseStart = 0;
    QList<TPhase> FPhases;
};
