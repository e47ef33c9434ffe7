#pragma once

#include <functional>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One request of the JSON API as the HTTP layer hands it over.
struct TApiRequest
{
    QByteArray Method = "GET";
    QByteArray RawPath; // percent-encoded, without the query
    QByteArray RawQuery;
    QByteArray Token;      // header "TVLToken"
    QByteArray StudentKey; // header "TVLStudent"
    QByteArray ContentType;
    QByteArray IfNoneMatch;
    QByteArray Body;
    // Who asked, for the per-address limits (AddressKey); empty in tests that do not care.
    QByteArray Peer;
};

struct TApiReply
{
    int Status = 200;
    QByteArray ContentType = "application/json";
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Headers;
    // The reply comes later through the handler's callback; this one is not sent.
    bool Deferred = false;
    // Held back this long before it is sent (a client that keeps trying waits for it).
    int DelayMs = 0;
};

using TLaterReply = std::function<void(const TApiReply&)>;

// Replies that every handler shares.
namespace ApiReply {
TApiReply Success();
TApiReply Json(const QByteArray& json);
// The failure envelope: "success" 0 and the description.
TApiReply Failure(const QString& description);
TApiReply Text(const QByteArray& text, const QByteArray& contentType = "text/plain; charset=utf-8");
// A reply that comes later.
TApiReply Deferred();
} // namespace ApiReply
