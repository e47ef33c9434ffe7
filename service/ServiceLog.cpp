/*
 * Defines the service's log categories, each logging info and above by default, and a per-key
 * throttle that lets a line through at most once every ten seconds, with the count gathered since.
 */
#include "ServiceLog.h"

Q_LOGGING_CATEGORY(lcService, "tavlora.service", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApi, "tavlora.service.api", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLive, "tavlora.service.live", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, "tavlora.service.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEngine, "tavlora.service.engine", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNet, "tavlora.service.net", QtInfoMsg)

bool TLogThrottle::Due(const QByteArray& key, qint64 nowMs, int* refused)
{
    constexpr qint64 kEveryMs = 10000;
    // Past 1000 keys, every key's count and time restart together.
    if (FEntries.size() > 1000) FEntries.clear();
    TEntry& entry = FEntries[key];
    ++entry.Count;
    if (entry.LastMs >= 0 && nowMs - entry.LastMs < kEveryMs) return false;
    *refused = entry.Count;
    entry.Count = 0;
    entry.LastMs = nowMs;
    return true;
}
