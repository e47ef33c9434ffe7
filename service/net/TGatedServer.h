#pragma once

#include <functional>
#include <QByteArray>
#include <QTcpServer>

class QAbstractSocket;
class QTcpSocket;

// Closes a connection that broke the rules at once, with a reset: what still waits to be sent
// to it is dropped by the system too, instead of being offered to a peer that never reads.
void ResetConnection(QAbstractSocket* socket);

// A plain listening socket that asks before it makes a socket of a connection: a refused one
// is closed on its bare descriptor, so an address that is turned away costs next to nothing.
class TGatedServer : public QTcpServer
{
public:
    // admit: whether the address (AddressKey) may open a connection; take: the new socket,
    // made a child of owner.
    TGatedServer(std::function<bool(const QByteArray& peer)> admit,
                 std::function<void(QTcpSocket* socket, const QByteArray& peer)> take,
                 QObject* owner);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    std::function<bool(const QByteArray&)> FAdmit;
    std::function<void(QTcpSocket*, const QByteArray&)> FTake;
    QObject* FOwner;
};
