/*
 * Reads params.dat into the settings list, copies it into the folder, language, account and server
 * fields, and falls back to default folders under the data folder for any path that cannot be
 * used. SaveParams goes the other way: fields into the list, then the list into the file. The API
 * client is made once from the server address and the stored token. SignIn connects it, keeps the
 * account code and token only on success, and replaces the background polling thread. The
 * destructor saves only after a LoadParams, then releases the client before the other members go.
 */
#include "TConfig.h"

#include "AppStoreLog.h"
#include "DataFolders.h"
#include "Lang.h"
#include "TAPIGetThread.h"
#include "TextFile.h"
#include "TWebScripts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

// The category behind the qCWarning and qCInfo calls here and in the live link, so their messages
// can be filtered as tavlora.app.store.
Q_LOGGING_CATEGORY(lcAppStore, "tavlora.app.store")

using DataFolders::CheckFolder;
using DataFolders::IncludeTrailingPathDelimiter;

namespace {

// Text that is not valid JSON, or whose top level is not an object, gives an empty QJsonObject
// rather than an error.
QJsonObject ParseObject(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// An empty path stays empty instead of becoming a lone delimiter, so it still reads as unset.
QString WithDelimiter(const QString& path)
{
    return path.isEmpty() ? path : IncludeTrailingPathDelimiter(path);
}

} // namespace

TConfig::TConfig(const QString& exeFolder, const QString& documentsFolder)
    : FJSSchool(ParseObject(DefaultJSSchool())), FJSRooms(ParseObject(DefaultJSRooms())),
      FServerAddress(TServerUrls::DefaultAddress())
{
    // applicationDirPath needs a QCoreApplication, so it is asked only when one exists; TConfig()
    // without an application leaves the folder empty, and ParamsPath is then the bare
    // "params.dat".
    FExeFolder = WithDelimiter(exeFolder.isEmpty() && QCoreApplication::instance()
                                   ? QCoreApplication::applicationDirPath()
                                   : exeFolder);
    FDocumentsFolder =
        WithDelimiter(documentsFolder.isEmpty()
                          ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                          : documentsFolder);
}

TConfig::~TConfig()
{
    // Only a holder that has read its settings writes them back, so a holder that never loaded
    // does not replace params.dat with its defaults.
    if (FLoaded) SaveParams();
    // The client stops its background thread before it goes.
    FAPIClient.reset();
}

TTVLApiClient& TConfig::CreateAPIClient()
{
    // Made once: later changes to the address, the token or the account code do not reach the
    // client already made.
    if (!FAPIClient) {
        FAPIClient = std::make_unique<TTVLApiClient>(ApiBaseUrl());
        FAPIClient->setLiveLinkBase(LiveLinkBaseUrl());
        FAPIClient->setToken(Token());
        FAPIClient->setRegCode(FRegCode);
    }
    return *FAPIClient;
}

bool TConfig::SignIn(TSignInUi* ui)
{
    TTVLApiClient& client = CreateAPIClient();
    client.setSignInUi(ui);
    const bool connected = client.Connect();
    client.setSignInUi(nullptr); // the dialogs may not outlive this call
    if (!connected) return false;

    // Kept only now, so a sign-in that failed leaves the stored identity alone.
    FRegCode = client.RegCode();
    setToken(client.Token());
    // A failed save is only logged; the sign-in still succeeds for this run.
    if (!SaveParams()) qCWarning(lcAppStore) << "the account could not be saved in" << ParamsPath();

    // A thread from an earlier sign-in is stopped and waited for before the new one starts, so
    // only one polls with this client.
    if (TAPIGetThread* old = client.ThreadAPIGet()) {
        old->StopAndWait();
        delete old;
    }
    auto* thread = new TAPIGetThread(client);
    client.setThreadAPIGet(thread);
    thread->setToken(client.Token());
    thread->setFreeOnTerminate(true);
    thread->start();
    return true;
}

QString TConfig::DefaultJSSchool()
{
    // Parsed into FJSSchool by the constructor: one own school, id 0, with admin rights.
    return QStringLiteral("{\"success\":1,\"count\":1,\"0\":{\"school_id\":0,\"school_code\":"
                          "\"Own\",\"school_name\":\"Own\",\"is_admin\":1}}");
}

QString TConfig::DefaultJSRooms()
{
    // Parsed into FJSRooms by the constructor: no rooms, with loaded set to 0.
    return QStringLiteral("{\"success\":1,\"count\":0, \"loaded\":0}");
}

QString TConfig::DefaultDataFolder() const
{
    return FDocumentsFolder + QStringLiteral("Tavlora/");
}

QString TConfig::ParamsPath() const
{
    return FExeFolder + QStringLiteral("params.dat");
}

QString TConfig::VerInfo()
{
    QString text;
    TextFile::ReadText(QStringLiteral(":/app/VER_INFO"), text);
    // When nothing could be read, value(0) gives an empty string instead of failing.
    return TextFile::SplitLines(text).value(0).trimmed();
}

QString TConfig::ActualVersion()
{
    const QString version = TWebScripts(WebSiteBaseUrl()).LastVersion();
    const bool differs = version != VerInfo();
    // The callbacks are optional; each one is called only when the settings window has set it.
    if (OnUpdateButtonVisible) OnUpdateButtonVisible(differs);
    if (OnVersionLabelUnderlined) OnVersionLabelUnderlined(differs);
    return version;
}

void TConfig::setFolderData(const QString& path)
{
    FFolderData = WithDelimiter(path);
}

void TConfig::setFolderLanguage(const QString& path)
{
    FFolderLanguage = WithDelimiter(path);
}

void TConfig::setFolderCollections(const QString& path)
{
    FFolderCollections = WithDelimiter(path);
}

void TConfig::setFolderRooms(const QString& path)
{
    FFolderRooms = WithDelimiter(path);
}

void TConfig::setFolderUsers(const QString& path)
{
    FFolderUsers = WithDelimiter(path);
}

void TConfig::setFolderSounds(const QString& path)
{
    FFolderSounds = WithDelimiter(path);
}

void TConfig::setServerAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    // Blank or whitespace-only input, for example "  ", gives the default address, so the address
    // is never empty.
    FServerAddress = trimmed.isEmpty() ? TServerUrls::DefaultAddress() : trimmed;
}

void TConfig::LoadParams()
{
    // Without the file, Load is not called and FParams keeps whatever it already held.
    if (QFile::exists(ParamsPath()))
        FLastLoad = ParamsFile::Load(ParamsPath(), FParams);
    else
        FLastLoad = ParamsFile::TLoad::Missing;

    // PathLessons is the rooms folder's earlier name: PathRooms, read after it, wins.
    const std::pair<const char*, QString TConfig::*> folders[] = {
        {"PathToData", &TConfig::FFolderData},
        {"PathTranslate", &TConfig::FFolderLanguage},
        {"PathCollections", &TConfig::FFolderCollections},
        {"PathLessons", &TConfig::FFolderRooms},
        {"PathRooms", &TConfig::FFolderRooms},
        {"PathUsers", &TConfig::FFolderUsers},
        {"PathSounds", &TConfig::FFolderSounds},
    };
    for (const auto& [key, folder] : folders) {
        const QString value = FParams.Value(QLatin1String(key));
        // A blank value keeps the folder's current value. With PathLessons "D:/Old" and no
        // PathRooms, the rooms folder becomes "D:/Old/".
        if (!value.trimmed().isEmpty()) this->*folder = IncludeTrailingPathDelimiter(value);
    }

    // The folders are checked before the sound folder is seeded, so seeding goes into a folder
    // that was checked or replaced by its default.
    CheckFolders();
    DataFolders::SeedSoundFolder(FFolderSounds);

    FActiveLanguage = FParams.Value(QStringLiteral("ActiveLanguage"));
    FRegCode = FParams.Value(QStringLiteral("RegCode"));
    FLiChessUserName = FParams.Value(QStringLiteral("LiChessUserName"));
    FLiChessUserClub = FParams.Value(QStringLiteral("LiChessUserClub"));
    FLiChessToken = FParams.Value(QStringLiteral("LiChessToken"));
    FSelectedCollection = FParams.Value(QStringLiteral("SelectedCollection"));
    // Passed through the setter, so a missing key gives the default address.
    setServerAddress(FParams.Value(QStringLiteral("ServerAddress")));

    // The language folder is set before the table is loaded, so the table is read from the folder
    // just checked.
    SetLanguageFolder(FFolderLanguage);
    LoadLanguage(FActiveLanguage);
    // From here on the destructor saves the settings.
    FLoaded = true;
}

bool TConfig::SaveParams()
{
    // Only the new key PathRooms is written. The token is not listed because it already lives in
    // FParams.
    const std::pair<const char*, const QString*> values[] = {
        {"PathToData", &FFolderData},
        {"PathTranslate", &FFolderLanguage},
        {"PathCollections", &FFolderCollections},
        {"PathRooms", &FFolderRooms},
        {"PathUsers", &FFolderUsers},
        {"PathSounds", &FFolderSounds},
        {"ActiveLanguage", &FActiveLanguage},
        {"SelectedCollection", &FSelectedCollection},
        {"RegCode", &FRegCode},
        {"LiChessUserName", &FLiChessUserName},
        {"LiChessUserClub", &FLiChessUserClub},
        {"LiChessToken", &FLiChessToken},
        {"ServerAddress", &FServerAddress},
    };
    for (const auto& [key, value] : values)
        FParams.SetValue(QLatin1String(key), *value); // an empty value removes its line
    return ParamsFile::Save(ParamsPath(), FParams);
}

void TConfig::CheckFolderOrDefault(QString& folder, const QString& name)
{
    if (CheckFolder(folder, true)) return;
    // The default sits under the data folder: with FFolderData "C:/Data/" and name "Users" it
    // becomes "C:/Data/Users" plus the delimiter.
    folder = FFolderData + name + DataFolders::kDelimiter;
    CheckFolder(folder, true); // a default that cannot be made stays all the same
}

void TConfig::CheckFolders()
{
    // The data folder comes first because every other default is built on it.
    if (!CheckFolder(FFolderData, true)) {
        FFolderData = DefaultDataFolder();
        // A new account may have no documents folder yet; the data folder goes inside it.
        QDir().mkpath(FDocumentsFolder);
        CheckFolder(FFolderData, true);
    }
    CheckFolderOrDefault(FFolderLanguage, QStringLiteral("Translate"));
    CheckFolderOrDefault(FFolderCollections, QStringLiteral("Collections"));
    // Changed files are copied into ToSend at once, so it has to exist whenever its folder does.
    if (CheckFolder(FFolderCollections, false))
        CheckFolder(FFolderCollections + QStringLiteral("ToSend/"), true);
    // The check below sees the path that MigrateLessonsFolder returns, not the stored one.
    FFolderRooms = DataFolders::MigrateLessonsFolder(FFolderRooms);
    CheckFolderOrDefault(FFolderRooms, QStringLiteral("Rooms"));
    if (CheckFolder(FFolderRooms, false))
        CheckFolder(FFolderRooms + QStringLiteral("ToSend/"), true);
    CheckFolderOrDefault(FFolderUsers, QStringLiteral("Users"));
    CheckFolderOrDefault(FFolderSounds, QStringLiteral("Sounds"));
}

int TConfig::FillLanguageList(QStringList& items)
{
    // The folder is set first, so the built-in language files are written into the current
    // language folder.
    SetLanguageFolder(FFolderLanguage);
    ::FillLanguageList(items);
    // The tag takes the language that is loaded now (a code without a table became "en").
    FActiveLanguage = ActiveLanguageCode();
    const int index = FindLanguageItem(items, FActiveLanguage);
    // FActiveLanguage already holds the code here, so this usually returns false without loading;
    // that is why the load below runs regardless.
    if (index >= 0) SelectLanguage(items[index]);
    LoadLanguage(FActiveLanguage); // now from the files just written
    return index;
}

bool TConfig::SelectLanguage(const QString& displayName)
{
    const QString code = LanguageCodeOfItem(displayName);
    // Picking the language already active reloads nothing and reports no change.
    if (code == FActiveLanguage) return false;
    FActiveLanguage = code;
    LoadLanguage(code);
    return true;
}
