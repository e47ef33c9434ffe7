/*
 * Turns client addresses into short per-address keys and keeps hourly token buckets for those
 * keys, refilled lazily from the time passed. Take and Has both go through Refilled, which creates
 * a full bucket or tops one up from its last update time. Give returns a token, and Prune forgets
 * buckets that would be full by now. Callers pass times from SteadyMs, so every refill is measured
 * on one clock.
 */
#include "TRateLimits.h"

#include <QElapsedTimer>

namespace {
// Past this many keys the full buckets are dropped at once.
constexpr qsizetype kPruneAt = 20000;
} // namespace

QByteArray AddressKey(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) {
        QByteArray key(5, '\0');
        key[0] = '4';
        for (int i = 0; i < 4; ++i)
            key[i + 1] = char((v4 >> (24 - 8 * i)) & 0xFF);
        return key;
    }
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    // Only the first eight bytes go into the key, the /64 network, so every address in one /64
    // shares a bucket.
    QByteArray key(9, '\0');
    key[0] = '6';
    for (int i = 0; i < 8; ++i)
        key[i + 1] = char(v6[i]);
    return key;
}

QString AddressText(const QByteArray& key)
{
    if (key.size() == 5 && key[0] == '4') {
        quint32 v4 = 0;
        for (int i = 0; i < 4; ++i)
            v4 = (v4 << 8) | quint8(key[i + 1]);
        return QHostAddress(v4).toString();
    }
    if (key.size() == 9 && key[0] == '6') {
        Q_IPV6ADDR v6 = {};
        for (int i = 0; i < 8; ++i)
            v6[i] = quint8(key[i + 1]);
        return QHostAddress(v6).toString() + QStringLiteral("/64");
    }
    return QStringLiteral("?");
}

qint64 SteadyMs()
{
    // A function-local static starts once, on the first call, so all callers share one origin and
    // the times count from then.
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

TBuckets::TBucket& TBuckets::Refilled(const QByteArray& key, qint64 nowMs)
{
    auto it = FBuckets.find(key);
    if (it == FBuckets.end()) {
        // The table is pruned only when a new key is about to be added; if no bucket is full yet,
        // the insert still goes ahead.
        if (FBuckets.size() >= kPruneAt) Prune(nowMs);
        it = FBuckets.insert(key, {double(FPerHour), nowMs});
        return *it;
    }
    // Tokens return in proportion to the time passed: at 60 per hour, 30 minutes (1 800 000 ms)
    // give back 30, capped at 60. A time earlier than the last update adds nothing.
    const double refill = double(nowMs - it->AtMs) * FPerHour / 3600000.0;
    it->Tokens = qMin(double(FPerHour), it->Tokens + qMax(0.0, refill));
    it->AtMs = nowMs;
    return *it;
}

bool TBuckets::Take(const QByteArray& key, qint64 nowMs)
{
    if (FPerHour <= 0) return true;
    TBucket& bucket = Refilled(key, nowMs);
    if (bucket.Tokens < 1.0) return false;
    bucket.Tokens -= 1.0;
    return true;
}

bool TBuckets::Has(const QByteArray& key, qint64 nowMs)
{
    // A key never seen has a full bucket: it is not stored for being asked about, or the
    // table would hold every address that ever connected.
    if (FPerHour <= 0 || !FBuckets.contains(key)) return true;
    return Refilled(key, nowMs).Tokens >= 1.0;
}

void TBuckets::Give(const QByteArray& key)
{
    const auto it = FBuckets.find(key);
    if (it != FBuckets.end()) it->Tokens = qMin(double(FPerHour), it->Tokens + 1.0);
}

void TBuckets::Prune(qint64 nowMs)
{
    for (auto it = FBuckets.begin(); it != FBuckets.end();) {
        const double refill = double(nowMs - it->AtMs) * FPerHour / 3600000.0;
        if (it->Tokens + refill >= FPerHour)
            it = FBuckets.erase(it);
        else
            ++it;
    }
}
