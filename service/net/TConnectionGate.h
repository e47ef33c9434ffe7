#pragma once

#include "TRateLimits.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>

// Counts the connections of both ports, in total and per address, so that one client cannot
// take every descriptor the service has. Safe from any thread.
class TConnectionGate
{
public:
    enum class TAdmit
    {
        Ok,
        AddressFull, // this address holds its share already
        Full,        // the service holds all it may
        Barred       // this address misbehaved too often lately
    };

    // perAddress 0: no per-address cap; strikesPerHour 0: nobody is barred.
    TConnectionGate(int total, int perAddress, int strikesPerHour = 0)
        : FTotal(total), FPerAddress(perAddress), FStrikes(strikesPerHour)
    {
    }

    // Counts a new connection when it may open; it must be released once.
    TAdmit Admit(const QByteArray& addressKey);
    void Release(const QByteArray& addressKey);
    int Open() const;
    // The address broke a rule (a flood, a head that never ended, a body it may not send):
    // past its strikes for the hour it may open no connection until one has run out.
    void Strike(const QByteArray& addressKey);
    int Total() const { return FTotal; }

    // The connections the descriptor limit leaves room for once the service's own files,
    // the engine's pipes and a reserve for accepting and closing are set aside.
    static int UsableDescriptors(qint64 limit);

private:
    mutable QMutex FMutex;
    const int FTotal;
    const int FPerAddress;
    int FOpen = 0;
    QHash<QByteArray, int> FByAddress;
    TBuckets FStrikes;
};
