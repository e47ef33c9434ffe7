#include "TConnectionGate.h"

#include <QtGlobal>

TConnectionGate::TAdmit TConnectionGate::Admit(const QByteArray& addressKey)
{
    QMutexLocker lock(&FMutex);
    if (FStrikes.Limited() && !FStrikes.Has(addressKey, SteadyMs())) return TAdmit::Barred;
    int& count = FByAddress[addressKey];
    if (FPerAddress > 0 && count >= FPerAddress) {
        if (count == 0) FByAddress.remove(addressKey);
        return TAdmit::AddressFull;
    }
    if (FOpen >= FTotal) {
        if (count == 0) FByAddress.remove(addressKey);
        return TAdmit::Full;
    }
    ++count;
    ++FOpen;
    return TAdmit::Ok;
}

void TConnectionGate::Release(const QByteArray& addressKey)
{
    QMutexLocker lock(&FMutex);
    const auto it = FByAddress.find(addressKey);
    if (it == FByAddress.end()) return;
    if (--*it <= 0) FByAddress.erase(it);
    --FOpen;
}

void TConnectionGate::Strike(const QByteArray& addressKey)
{
    QMutexLocker lock(&FMutex);
    FStrikes.Take(addressKey, SteadyMs());
}

int TConnectionGate::Open() const
{
    QMutexLocker lock(&FMutex);
    return FOpen;
}

int TConnectionGate::UsableDescriptors(qint64 limit)
{
    // Database connections with their journals, the log, the listening sockets, the engine,
    // Qt's own pipes: a few dozen; the rest of the reserve lets a full service still accept a
    // connection in order to close it.
    const qint64 reserve = qMax<qint64>(64, limit / 8);
    return int(qBound(qint64(16), limit - reserve, qint64(1000000)));
}
