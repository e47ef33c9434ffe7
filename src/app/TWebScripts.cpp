/*
 * Makes each script call one request, resolving a relative script path against the base URL and
 * reading the first line of a successful answer, or the whole body for the executable. Answers not
 * in the expected shape are logged and treated as none, so callers see a well-formed value or an
 * empty one.
 */
#include "TWebScripts.h"

#include "AppStoreLog.h"

#include <QRegularExpression>

TWebScripts::TWebScripts(const QUrl& base, int connectTimeoutMs, int readTimeoutMs) : FBase(base)
{
    FOptions.ConnectTimeoutMs = connectTimeoutMs;
    FOptions.ReadTimeoutMs = readTimeoutMs;
}

QUrl TWebScripts::ScriptUrl(const QString& scriptAndQuery) const
{
    // Resolution keeps the base's path because it ends in a slash: "/addon_v3/" with
    // "update_exe.php?..." gives "/addon_v3/update_exe.php?...".
    return FBase.resolved(QUrl(scriptAndQuery));
}

QString TWebScripts::FirstLine(const QString& scriptAndQuery) const
{
    const THttpResult result = THttpClient::Get(ScriptUrl(scriptAndQuery), FOptions);
    // A failed request and an empty first line both give an empty string.
    return result.Ok() ? result.FirstLine().trimmed() : QString();
}

QString TWebScripts::LastVersion() const
{
    // Anything else (an error page, say) is no version.
    static const QRegularExpression version(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"));
    const QString line = FirstLine(QStringLiteral("update_exe.php?operation=LastVersion"));
    // An empty line passes through unlogged as no answer.
    if (!line.isEmpty() && !version.match(line).hasMatch()) {
        qCInfo(lcAppStore) << "the version script answered no version:" << line.left(80);
        return QString();
    }
    return line;
}

qint64 TWebScripts::SizeLastExe() const
{
    bool ok = false;
    const qint64 size =
        FirstLine(QStringLiteral("update_exe.php?operation=SizeLastExe")).toLongLong(&ok);
    // A zero, negative or non-numeric answer gives 0, which TSelfUpdate::Install reports as
    // SizeUnknown.
    return ok && size > 0 ? size : 0;
}

QByteArray TWebScripts::LastExe(int readTimeoutMs) const
{
    // A copy of the options, so the long time-out applies to this request only.
    THttpOptions options = FOptions;
    options.ReadTimeoutMs = readTimeoutMs;
    const THttpResult result =
        THttpClient::Get(ScriptUrl(QStringLiteral("update_exe.php?operation=LastExe")), options);
    return result.Ok() ? result.Body : QByteArray();
}

THttpDownload* TWebScripts::LastExeAsync(QObject* parent) const
{
    // For a download the read time-out is the longest silence, not the whole transfer.
    THttpOptions options = FOptions;
    // A configured read time-out longer than 30 seconds is kept; the default 5000 ms becomes
    // 30000.
    options.ReadTimeoutMs = std::max(FOptions.ReadTimeoutMs, 30000);
    return THttpClient::GetAsync(ScriptUrl(QStringLiteral("update_exe.php?operation=LastExe")),
                                 options, parent);
}

QString TWebScripts::NewCollectionId(const QString& user, const QString& name,
                                     const QString& token) const
{
    // The identifier names a file in the collections folder, so it must be just the digits.
    static const QRegularExpression id(QStringLiteral("^\\d{13}$"));
    THttpOptions options = FOptions;
    // Added to the copy only, and only for a non-empty token.
    if (!token.isEmpty()) options.Headers.append({QByteArrayLiteral("TVLToken"), token.toUtf8()});
    const THttpResult result =
        THttpClient::PostForm(ScriptUrl(QStringLiteral("collections.php?op=new")),
                              {{"user", user}, {"name", name}}, options);
    const QString line = result.Ok() ? result.FirstLine().trimmed() : QString();
    if (!line.isEmpty() && !id.match(line).hasMatch()) {
        qCInfo(lcAppStore) << "the collection script answered no identifier:" << line.left(80);
        return QString();
    }
    return line;
}
