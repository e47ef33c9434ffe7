#pragma once

#include <QLoggingCategory>

// The service's log categories: "tavlora.service" and one below it per part.
Q_DECLARE_LOGGING_CATEGORY(lcService)
Q_DECLARE_LOGGING_CATEGORY(lcApi)
Q_DECLARE_LOGGING_CATEGORY(lcLive)
Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
Q_DECLARE_LOGGING_CATEGORY(lcNet)

#include <QByteArray>
#include <QHash>

// Says what was refused, at most once per key and ten seconds with the count since: a flood
// of refusals must not become a flood of log lines.
class TLogThrottle
{
public:
    // True when a line is due now; refused then holds how many were refused since the last.
    bool Due(const QByteArray& key, qint64 nowMs, int* refused);

private:
    struct TEntry
    {
        qint64 LastMs = -1;
        int Count = 0;
    };
    QHash<QByteArray, TEntry> FEntries;
};
