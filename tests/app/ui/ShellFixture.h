#pragma once

// What the shell's window tests share: a signed-in program folder against the real service.

#include "TConfig.h"
#include "TServiceProcess.h"
#include "TSignInUi.h"
#include "TTVLApiClient.h"

#include <QString>
#include <QTemporaryDir>

namespace ShellFixture {

// A sign-in with no dialogs to show: the user closes the registration at once.
struct TNoSignIn : TSignInUi
{
    int RegisterShown = 0;
    std::unique_ptr<TCheckCodePrompt> CreateCheckCode(TTVLApiClient&, const QString&) override
    {
        return nullptr;
    }
    void ShowRegister(TTVLApiClient&) override { ++RegisterShown; }
};

// A program folder and a documents folder for one run: params.dat holds the service's address
// and, when signed in, an account code and token of the service.
struct TProgramFolders
{
    QTemporaryDir Exe;
    QTemporaryDir Documents;

    QString ExeFolder() const { return Exe.path() + u'/'; }
    QString DocumentsFolder() const { return Documents.path() + u'/'; }
    QString DataFolder() const { return DocumentsFolder() + QStringLiteral("Tavlora/"); }

    // Writes params.dat; with an e-mail the account is made and signed in first.
    bool Prepare(const TServiceProcess& service, const QString& email = QString())
    {
        TConfig config(ExeFolder(), DocumentsFolder());
        config.LoadParams();
        config.setServerAddress(service.ApiBase().toString());
        if (!email.isEmpty()) {
            const QString code = service.AddAccount(email);
            TTVLApiClient client(service.ApiBase());
            client.setRegCode(code);
            if (!client.GetCodeToCheckOwner() ||
                !client.CheckCodeConfirm(service.LatestCode(email)))
                return false;
            config.setRegCode(client.RegCode());
            config.setToken(client.Token());
        }
        return config.SaveParams();
    }
};

} // namespace ShellFixture
