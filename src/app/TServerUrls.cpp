/*
 * Turns the one ServerAddress setting into the API, live-link and web-site URLs. The address is
 * parsed strictly and given a scheme when it has none, and it is refused unless it is http or
 * https with a host; a refused address is replaced by the default.
 */
#include "TServerUrls.h"

#include "AppStoreLog.h"

#include <QHostAddress>

namespace {

QUrl ParseAddress(const QString& address)
{
    QString text = address.trimmed();
    const bool bare = !text.contains(QLatin1String("://"));
    if (bare) text.prepend(QLatin1String("http://"));
    QUrl url(text, QUrl::StrictMode);
    // The account code and the token travel with every request: a bare host means TLS, except
    // on this machine, where nothing crosses a network.
    if (bare && url.isValid() && !TServerUrls::IsLoopbackHost(url.host()))
        url.setScheme(QStringLiteral("https"));
    const QString scheme = url.scheme().toLower();
    // Port 0 is refused, while an address without a port gives -1 and passes.
    if (!url.isValid() || url.host().isEmpty() || url.port() == 0 ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    return url;
}

} // namespace

bool TServerUrls::IsLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress ip(host);
    return !ip.isNull() && ip.isLoopback();
}

bool TServerUrls::IsValidAddress(const QString& address)
{
    return ParseAddress(address).isValid();
}

TServerUrls TServerUrls::FromAddress(const QString& address)
{
    QUrl url = ParseAddress(address);
    if (!url.isValid()) {
        if (!address.trimmed().isEmpty())
            qCWarning(lcAppStore) << "not a server address:" << address << "- using"
                                  << DefaultAddress();
        url = ParseAddress(DefaultAddress());
    }
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;

    TServerUrls urls;
    urls.Api.setScheme(secure ? QStringLiteral("https") : QStringLiteral("http"));
    urls.Api.setHost(url.host());
    // The API keeps a port written in the address, but the live link always uses 13207, so
    // "host:8443" gives API port 8443 and live-link port 13207.
    urls.Api.setPort(url.port(kApiPort));
    urls.LiveLink.setScheme(secure ? QStringLiteral("wss") : QStringLiteral("ws"));
    urls.LiveLink.setHost(url.host());
    urls.LiveLink.setPort(kLiveLinkPort);
    urls.LiveLink.setPath(QStringLiteral("/ws/"));
    urls.WebSite = urls.Api;
    urls.WebSite.setPath(QStringLiteral("/addon_v3/"));
    return urls;
}
