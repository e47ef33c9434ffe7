#include "TShell.h"

#include "AppUiLog.h"
#include "ILiveRoom.h"
#include "Lang.h"
#include "PendingFiles.h"
#include "TConfig.h"
#include "TfrmCollectionCountInfo.h"
#include "TfrmCollectionInfo.h"
#include "TfrmConfig.h"
#include "TfrmEditBoard.h"
#include "TfrmLessonData.h"
#include "TfrmLoadProcess.h"
#include "TfrmMain.h"
#include "TfrmNameCollection.h"
#include "TfrmSynhronize.h"
#include "TfrmUpdateVersion.h"
#include "TLiveLink.h"
#include "TRegistry.h"
#include "TSignInDialogs.h"
#include "TUploadThread.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

Q_LOGGING_CATEGORY(lcAppUi, "tavlora.app.ui")
Q_LOGGING_CATEGORY(lcStartup, "tavlora.app.startup", QtWarningMsg)

TShell::TShell() : TShell(TOptions())
{
}

TShell::TShell(TOptions options) : FOptions(std::move(options))
{
    FClock.start();
}

TShell::~TShell()
{
    Shutdown();
    // What is left goes in the reverse order of its making; the settings holder last, which
    // saves the settings once more and stops the background API thread with its client. The
    // dialogs go with the main window.
    Registry().frmEditBoard = nullptr;
    Registry().frmCollectionInfo = nullptr;
    Registry().frmLessonData = nullptr;
    Registry().frmCollectionCountInfo = nullptr;
    Registry().frmNameCollection = nullptr;
    FMain.reset();
    Registry().frmMain = nullptr;
    FLoadWindow.reset();
    Registry().frmSynhronize = nullptr;
    FSync.reset();
    Registry().frmConfig = nullptr;
    FConfigWindow.reset();
    Registry().Config = nullptr;
    FConfig.reset();
}

void TShell::Phase(const QString& name, qint64 fixedWaitMs)
{
    const qint64 now = FClock.elapsed();
    FPhases.append({name, now - FPhaseStart, fixedWaitMs});
    qCInfo(lcStartup).noquote() << "phase" << name << (now - FPhaseStart) << "ms, fixed waits"
                                << fixedWaitMs << "ms, at" << now << "ms";
    FPhaseStart = now;
}

void TShell::Step(const QString& NameStep)
{
    ++FStepCounter;
    FLoadWindow->ProcessStepBy(1, NameStep);
}

void TShell::FillTo(int count)
{
    while (FStepCounter < count) {
        ++FStepCounter;
        FLoadWindow->ProcessStep(QString());
    }
}

bool TShell::CreateSettingsWindow()
{
    FConfig = std::make_unique<TConfig>(FOptions.ExeFolder, FOptions.DocumentsFolder);
    Registry().Config = FConfig.get();
    FConfig->LoadParams(); // checks and creates the folders as well
    QStringList languages;
    FConfig->FillLanguageList(languages);
    FConfigWindow = std::make_unique<TfrmConfig>(*FConfig);
    Registry().frmConfig = FConfigWindow.get();

    TSignInUi* ui = FOptions.SignInUi;
    if (!ui) {
        FSignInDialogs = std::make_unique<TSignInDialogs>();
        ui = FSignInDialogs.get();
    }
    // Creates the API client, keeps the account code and token, saves the settings and starts
    // the background API thread with the token. The settings window fills its controls when
    // it is shown.
    if (!FConfig->SignIn(ui)) return false;

    FSync = std::make_unique<TfrmSynhronize>(*FConfig);
    Registry().frmSynhronize = FSync.get();
    return true;
}

TShell::TOutcome TShell::Start()
{
    FStepCounter = 0;
    FLoadWindow = std::make_unique<TfrmLoadProcess>(FOptions.ExeFolder);
    const bool signedIn = CreateSettingsWindow();
    Phase(QStringLiteral("settings and sign-in"));
    if (!signedIn || !FConfig->APIClient() || !FConfig->APIClient()->CheckConnected()) {
        FLoadWindow.reset();
        return TOutcome::NoConnection;
    }

    FLoadWindow->show();
    Step(QStringLiteral("ProcessLoad_LoadConfigStart"));
    Step(QStringLiteral("ProcessLoad_CurrentVersion"));
    Step(TConfig::VerInfo());
    // The settings were loaded before the sign-in, which kept the account in them: reading the
    // file again would bring back an older account if its saving had failed.
    Step(QStringLiteral("ProcessLoad_LoadConfigLoaded"));

    ++FStepCounter;
    FUpload = std::make_unique<TUploadThread>(*FConfig->APIClient());
    Registry().UploadThread = FUpload.get();
    // The folders and their ToSend were made when the settings were loaded.
    FUpload->setCollectionsPathToSend(PendingFiles::ToSendFolder(FConfig->FolderCollections()));
    FUpload->setRoomsPathToSend(PendingFiles::ToSendFolder(FConfig->FolderRooms()));
    FUpload->setUserUUID(FConfig->RegCode());
    FLoadWindow->ProcessStepBy(1, QStringLiteral("ProcessLoad_CheckCollectionsToSend"));
    FUpload->start();
    Phase(QStringLiteral("first steps"));

    WaitForUploads();

    FillTo(15);
    Step(QStringLiteral("ProcessLoad_CollectionSynchronization"));
    Step(QStringLiteral("ProcessLoad_CheckLastVersion"));
    Step(QStringLiteral("ProcessLoad_LastVersion"));
    // An empty answer means nothing is published (or the site is away): no update to offer.
    const QString published = FConfig->ActualVersion();
    Step(published);
    Phase(QStringLiteral("version check"));
    if (!published.isEmpty() && published != TConfig::VerInfo() && OfferUpdate()) {
        FLoadLines = FLoadWindow->Lines();
        FLoadWindow.reset();
        return TOutcome::UpdateInstalled;
    }

    FillTo(40);
    Step(QStringLiteral("ProcessLoad_CreateMainForm"));
    Register(QStringLiteral("TfrmMain"), [this] {
        FMain = std::make_unique<TfrmMain>(*FConfig);
        Registry().frmMain = FMain.get();
        FMain->OnClose = [this] { Shutdown(); };
        FMain->FormCreate(FSyncWithServer);
    });
    // The dialogs live as long as the main window, which owns them.
    Register(QStringLiteral("TfrmNameCollection"),
             [this] { Registry().frmNameCollection = new TfrmNameCollection(FMain.get()); });
    Register(QStringLiteral("TfrmCollectionCountInfo"), [this] {
        Registry().frmCollectionCountInfo = new TfrmCollectionCountInfo(FMain.get());
    });
    FillTo(60);
    Step(QStringLiteral("ProcessLoad_CreateAdditionalForms"));
    Register(QStringLiteral("TfrmLessonData"),
             [this] { Registry().frmLessonData = new TfrmLessonData(FMain.get()); });
    Register(QStringLiteral("TfrmCollectionInfo"),
             [this] { Registry().frmCollectionInfo = new TfrmCollectionInfo(FMain.get()); });
    Step(QStringLiteral("ProcessLoad_MainFormCreated"));
    FillTo(80);
    Register(QStringLiteral("TfrmEditBoard"),
             [this] { Registry().frmEditBoard = new TfrmEditBoard(FMain.get()); });
    FillTo(100);
    FLoadLines = FLoadWindow->Lines();
    FLoadWindow->hide();
    FLoadWindow.reset();
    Phase(QStringLiteral("last steps"));
    return TOutcome::Run;
}

void TShell::WaitForUploads()
{
    const QString text = Lang(QStringLiteral("DataToSend"));
    const int line = FLoadWindow->AddLine(text);
    QCoreApplication::processEvents();
    qint64 waited = 0;
    auto show = [&] {
        FLoadWindow->ReplaceLine(line, text.trimmed() + u' ' +
                                           QString::number(FUpload->CountToSend()));
        QCoreApplication::processEvents();
    };
    // Before its first pass the thread's count reads 0 whatever is pending: only a finished
    // pass makes the count mean something, so the line shows none until then.
    while (FUpload->PassCount() == 0 || FUpload->CountToSend() > 0) {
        if (FUpload->PassCount() > 0)
            show();
        else
            QCoreApplication::processEvents();
        const int pause = FUpload->CountToSend() > 0 ? FOptions.UploadWaitMs : 5;
        QThread::msleep(pause);
        waited += pause;
    }
    show();
    Phase(QStringLiteral("upload wait"), waited);
}

bool TShell::OfferUpdate()
{
    FLoadWindow->hide();
    bool installed = false;
    if (FOptions.ShowUpdateWindow) {
        installed = FOptions.ShowUpdateWindow();
    } else {
        TfrmUpdateVersion window(FConfig->WebSiteBaseUrl());
        TRegistered<TfrmUpdateVersion> registered(Registry().frmUpdateVersion, &window);
        window.exec();
        installed = window.Installed();
    }
    if (installed) {
        const QString message = Lang(QStringLiteral("Restart_Application"));
        if (FOptions.ShowMessage)
            FOptions.ShowMessage(message);
        else
            QMessageBox::information(nullptr, QString(), message);
        return true;
    }
    FLoadWindow->show();
    return false;
}

void TShell::Register(const QString& name, std::function<void()> create)
{
    FRegistered.append({name, std::move(create)});
}

QStringList TShell::Registered() const
{
    QStringList names;
    for (const TRegistration& registration : FRegistered)
        names.append(registration.Name);
    return names;
}

void TShell::CreateWindows(bool syncWithServer)
{
    FSyncWithServer = syncWithServer;
    const qint64 waitedBefore = FSync ? FSync->WaitedMs() : 0;
    for (const TRegistration& registration : std::as_const(FRegistered))
        registration.Create();
    FRegistered.clear();
    if (FMain) FMain->ShowAtStoredPlace();
    // The synchronisation window's steps are spaced by its timer: fixed waits of the design.
    Phase(QStringLiteral("windows and synchronisation"),
          FSync ? FSync->WaitedMs() - waitedBefore : 0);
}

void TShell::Shutdown()
{
    if (FShutDown || !FConfig) return;
    FShutDown = true;
    if (FMain) FMain->LiveLink().Disconnect();
    if (ILiveRoom* room = Registry().frRoom) room->TakeDown();
    // The room details save their rooms while the upload thread still runs.
    if (FMain) FMain->TakeDownRooms();
    if (FUpload) {
        FUpload->setShowInMain(false);
        FUpload->setReport(nullptr);
        // The event loop runs on meanwhile, so a hand-off the thread waits for still comes.
        if (!FUpload->StopAndWait(10000))
            qCWarning(lcAppUi) << "the upload thread did not end in time";
        Registry().UploadThread = nullptr;
        FUpload.reset();
    }
    if (FMain) FMain->StoreGeometry();
    if (!FConfig->SaveParams()) qCWarning(lcAppUi) << "the settings could not be saved";
    // The browser: its open collection's drawing stops and its items go, then the browser.
    if (FMain) FMain->TakeDownCollections();
}
