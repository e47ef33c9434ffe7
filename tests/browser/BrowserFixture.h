#pragma once

// A signed-in program against the real service for the browser's window tests: the settings
// holder in its own folders, the synchronisation window (its steps not spaced), the upload
// thread, the dialogs, and the browser itself.

#include "ShellFixture.h"
#include "TConfig.h"
#include "TextFile.h"
#include "TfrCollections.h"
#include "TfrmCollectionCountInfo.h"
#include "TfrmCollectionInfo.h"
#include "TfrmEditBoard.h"
#include "TfrmNameCollection.h"
#include "TfrmSynhronize.h"
#include "TRegistry.h"
#include "TUploadThread.h"

#include <functional>
#include <memory>
#include <QApplication>
#include <QTest>
#include <QTimer>

namespace BrowserFixture {

// Runs Act once the dialog shows (it is shown modally by what the caller does next).
inline void WhenShown(QWidget* Dialog, std::function<void()> Act)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [Dialog, Act, poll]() {
        if (Dialog->isVisible()) {
            Act();
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

class TProgram
{
public:
    TProgram(const TServiceProcess& service, const QString& email)
    {
        if (!Folders.Prepare(service, email)) return;
        Config = std::make_unique<TConfig>(Folders.ExeFolder(), Folders.DocumentsFolder());
        Config->LoadParams();
        Config->CreateAPIClient();
        if (!Config->SignIn(nullptr)) return;
        Registry().Config = Config.get();
        Sync = std::make_unique<TfrmSynhronize>(*Config);
        Sync->Synchronizer().setStepSpacingMs(0);
        Registry().frmSynhronize = Sync.get();
        Upload = std::make_unique<TUploadThread>(*Config->APIClient());
        Upload->setCollectionsPathToSend(Config->FolderCollections() + QStringLiteral("ToSend"));
        Upload->setRoomsPathToSend(Config->FolderRooms() + QStringLiteral("ToSend"));
        Upload->setUserUUID(Config->RegCode());
        Upload->start();
        Registry().UploadThread = Upload.get();

        Window = std::make_unique<QWidget>();
        Window->resize(1100, 700);
        Registry().frmNameCollection = new TfrmNameCollection(Window.get());
        Registry().frmCollectionCountInfo = new TfrmCollectionCountInfo(Window.get());
        Registry().frmCollectionInfo = new TfrmCollectionInfo(Window.get());
        Registry().frmEditBoard = new TfrmEditBoard(Window.get());
        Browser = new TfrCollections(*Config, Window.get());
        Browser->resize(Window->size());
        Browser->Prompts.ShowMessage = [this](const QString& text) { Messages.append(text); };
        Browser->Prompts.AskYesNo = [this](const QString& question) {
            Messages.append(question);
            return AnswerYes;
        };
        Browser->PrepareFrame();
        Window->show();
        Ok = true;
    }

    ~TProgram()
    {
        if (Browser) Browser->Shutdown();
        Window.reset();
        Registry().frmNameCollection = nullptr;
        Registry().frmCollectionCountInfo = nullptr;
        Registry().frmCollectionInfo = nullptr;
        Registry().frmEditBoard = nullptr;
        if (Upload) Upload->StopAndWait(10000);
        Registry().UploadThread = nullptr;
        Upload.reset();
        Registry().frmSynhronize = nullptr;
        Sync.reset();
        Registry().Config = nullptr;
        Config.reset();
    }

    TTVLApiClient& Client() const { return *Config->APIClient(); }
    QString CollectionsFolder() const { return Config->CollectionPath(); }

    // Puts a collection's content on the server, as an upload from another computer would.
    bool PutOnServer(const QString& id, const QStringList& lines)
    {
        QTemporaryDir dir;
        const QString file = dir.path() + u'/' + id + QStringLiteral(".tvl");
        return TextFile::WriteLines(file, lines) && Client().UploadCollection(file);
    }

    // Puts the content on the server and opens the collection in the browser.
    bool OpenFromServer(const QString& id, const QStringList& lines)
    {
        if (!PutOnServer(id, lines)) return false;
        Browser->UpdateCollections();
        Browser->SelectCollection(id);
        return true;
    }

    // A new collection in Own holding lines, opened in the browser; its id, empty when it
    // could not be made.
    QString OpenNewOwnCollection(const QString& name, const QStringList& lines)
    {
        const QString id = Client().CreateNewCollection(name, QStringLiteral("Own"));
        return !id.isEmpty() && OpenFromServer(id, lines) ? id : QString();
    }

    bool Ok = false;
    bool AnswerYes = true;
    QStringList Messages;
    ShellFixture::TProgramFolders Folders;
    std::unique_ptr<TConfig> Config;
    std::unique_ptr<TfrmSynhronize> Sync;
    std::unique_ptr<TUploadThread> Upload;
    std::unique_ptr<QWidget> Window;
    TfrCollections* Browser = nullptr;
};

} // namespace BrowserFixture
