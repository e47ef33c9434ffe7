#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>

// Who a client is for the per-address limits: an IPv4 address, or the /64 network of an IPv6
// address (one household or device gets a whole /64). IPv4 mapped into IPv6 counts as IPv4.
QByteArray AddressKey(const QHostAddress& address);
// The key as an address text, for the log.
QString AddressText(const QByteArray& key);

// Token buckets by key: each key may take `perHour` in one go and gets them back evenly over
// the hour. 0 means no limit. Not thread-safe: each user keeps its own set.
class TBuckets
{
public:
    explicit TBuckets(int perHour = 0) : FPerHour(perHour) {}
    void setPerHour(int perHour) { FPerHour = perHour; }
    bool Limited() const { return FPerHour > 0; }

    // Takes one token; false (and nothing taken) when the key has none left.
    bool Take(const QByteArray& key, qint64 nowMs);
    // True when a token is there; nothing is taken, and a key that took none is not kept.
    bool Has(const QByteArray& key, qint64 nowMs);
    // Gives a token back (a request that was counted but came to nothing).
    void Give(const QByteArray& key);
    // Forgets the keys whose buckets are full again, so the table stays small.
    void Prune(qint64 nowMs);
    int Keys() const { return int(FBuckets.size()); }

private:
    struct TBucket
    {
        double Tokens = 0;
        qint64 AtMs = 0;
    };
    TBucket& Refilled(const QByteArray& key, qint64 nowMs);

    int FPerHour;
    QHash<QByteArray, TBucket> FBuckets;
};

// Milliseconds on a steady clock, for the buckets and the deadlines.
qint64 SteadyMs();
