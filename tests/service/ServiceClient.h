/*
 * Sends synchronous HTTP requests and holds WebSocket links to the service under test. Each HTTP
 * answer comes back as a TReply holding the status, the headers, the raw body and the body parsed
 * as a JSON object. TClient builds every request from a base URL plus an already encoded path,
 * adds the token header when a token is set, and blocks in a local event loop until the reply
 * finishes. TLiveClient decodes each base64 text frame into Words and keeps the undecoded frame in
 * Raw, so a test can wait for a given word. The token, base and SSL settings of one TClient apply
 * to every later request, so set them before the calls that need them.
 */
#pragma once

// A plain Qt HTTP and WebSocket client for the service tests, speaking as the application does.

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

// Everything a test checks of one HTTP answer, copied out of the reply before the reply is
// deleted.
struct TReply
{
    QByteArray Body;
    QJsonObject Json;
    bool Exchanged = false; // false when no reply came at all
    int Status = 0;
    QList<QNetworkReply::RawHeaderPair> Headers;
    // Header names are matched case-insensitively and the first match wins; an absent header gives
    // an empty array.
    QByteArray Header(const QByteArray& name) const
    {
        for (const auto& h : Headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
        return {};
    }
    // A missing or non-numeric "success" reads as 0, so any body that is not a JSON object with
    // success 1 counts as a failure.
    bool Success() const { return Json.value(QStringLiteral("success")).toInt() == 1; }
    QString Member(const char* name) const
    {
        // Goes through QVariant so numeric and string members both come back as text; a missing
        // member gives an empty string.
        return Json.value(QLatin1String(name)).toVariant().toString();
    }
};

// Percent-encodes one path segment (UTF-8), as the application's client does for names.
inline QByteArray Seg(const QString& text)
{
    // Every byte outside the unreserved set is escaped, "/" included, so a name stays one segment;
    // for example "Šach klub" becomes "%C5%A0ach%20klub".
    return QUrl::toPercentEncoding(text);
}

class TClient
{
public:
    // The path is appended to the encoded base as it stands, so the base should carry no trailing
    // slash.
    TClient(const QUrl& base, const QByteArray& token = {}) : FBase(base), FToken(token) {}
    void setToken(const QByteArray& token) { FToken = token; }
    void setBase(const QUrl& base) { FBase = base; }
    void setSsl(const QSslConfiguration& ssl)
    {
        FSsl = ssl;
        FHasSsl = true;
    }
    QNetworkAccessManager& Manager() { return FManager; }

    // path: already percent-encoded, starting with "/".
    TReply Get(const QByteArray& path) { return Run(Request(path), nullptr, {}); }
    // With extra headers, such as a student's "TVLStudent".
    TReply Get(const QByteArray& path, const QList<QPair<QByteArray, QByteArray>>& headers)
    {
        QNetworkRequest request = Request(path);
        for (const auto& h : headers)
            request.setRawHeader(h.first, h.second);
        return Run(request, nullptr, {});
    }
    TReply PostFile(const QByteArray& path, const QByteArray& bytes, const QString& fileName)
    {
        // Created on the heap because Run makes the reply its parent, which deletes it together
        // with the reply.
        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(fileName));
        part.setBody(bytes);
        multi->append(part);
        // The form is left null so that Run chooses the multipart post.
        return Run(Request(path), multi, {});
    }
    TReply PostForm(const QByteArray& path, const QByteArray& form)
    {
        QNetworkRequest request = Request(path);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        // A non-null form, even an empty one, makes Run post instead of get.
        return Run(request, nullptr, form);
    }

private:
    QNetworkRequest Request(const QByteArray& path)
    {
        // fromEncoded keeps the path's escapes as sent instead of encoding them a second time.
        QNetworkRequest request(QUrl::fromEncoded(FBase.toEncoded() + path));
        if (!FToken.isEmpty()) request.setRawHeader("TVLToken", FToken);
        request.setRawHeader("Accept-Charset", "UTF-8");
        if (FHasSsl) request.setSslConfiguration(FSsl);
        // A transfer stalled for 10 s is aborted; that abort is a network-level error, so its
        // TReply has Exchanged false.
        request.setTransferTimeout(10000);
        // Redirects are looked at, not followed.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        return request;
    }

    TReply Run(const QNetworkRequest& request, QHttpMultiPart* multi, const QByteArray& form)
    {
        // Multipart wins over a form, and a null form means GET.
        QNetworkReply* reply = multi            ? FManager.post(request, multi)
                               : !form.isNull() ? FManager.post(request, form)
                                                : FManager.get(request);
        // Ties the multipart's lifetime to the reply, so both go at deleteLater.
        if (multi) multi->setParent(reply);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Blocks here, still processing events, until finished fires; the transfer timeout bounds
        // the wait.
        loop.exec();
        TReply result;
        // Qt numbers the errors from ContentAccessDenied upwards for answers the server did send,
        // such as 404 or 413. Those still count as exchanged, while refused connections and
        // timeouts do not.
        result.Exchanged = reply->error() == QNetworkReply::NoError ||
                           reply->error() >= QNetworkReply::ContentAccessDenied;
        result.Body = reply->readAll();
        result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.Headers = reply->rawHeaderPairs();
        // A body that is not a JSON object yields an empty Json.
        result.Json = QJsonDocument::fromJson(result.Body).object();
        reply->deleteLater();
        return result;
    }

    QNetworkAccessManager FManager;
    QUrl FBase;
    QByteArray FToken;
    QSslConfiguration FSsl;
    bool FHasSsl = false;
};

// A teacher's live link: collects the decoded event words.
class TLiveClient
{
public:
    TLiveClient()
    {
        // Each frame is base64 text: the decoded UTF-8 goes to Words and the frame itself to Raw,
        // index for index.
        QObject::connect(&FSocket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            Words.append(QString::fromUtf8(QByteArray::fromBase64(text.toLatin1())));
            Raw.append(text);
        });
        // Also fires when the handshake fails, which lets Open stop waiting early.
        QObject::connect(&FSocket, &QWebSocket::disconnected, [this] { Closed = true; });
    }
    void setSsl(const QSslConfiguration& ssl) { FSocket.setSslConfiguration(ssl); }
    // The application's link: its token goes with the handshake.
    bool Open(const QUrl& url, const QByteArray& token = {})
    {
        QNetworkRequest request(url);
        if (!token.isEmpty()) request.setRawHeader("TVLToken", token);
        FSocket.open(request);
        // Waits up to 10 s for either a connection or a disconnect, then reports true only if the
        // socket is connected.
        return QTest::qWaitFor(
                   [this] { return FSocket.state() == QAbstractSocket::ConnectedState || Closed; },
                   10000) &&
               FSocket.state() == QAbstractSocket::ConnectedState;
    }
    // Waits until the words have arrived (after the ones already seen); true when they did.
    bool WaitFor(const QString& words, int timeoutMs = 5000)
    {
        // contains matches a whole entry anywhere in Words, including entries already there, so
        // call Clear first when only a later arrival should count.
        return QTest::qWaitFor([&] { return Words.contains(words); }, timeoutMs);
    }
    void Clear()
    {
        Words.clear();
        Raw.clear();
    }
    QWebSocket& Socket() { return FSocket; }

    QStringList Words;
    QStringList Raw;
    // Set by the disconnected signal and not reset by Clear.
    bool Closed = false;

private:
    QWebSocket FSocket;
};
