/*
 * Accepts TCP connections on bare descriptors: the peer's address is asked about through the admit
 * callback before any QTcpSocket exists, and only an admitted connection becomes a socket handed
 * to the take callback. ResetConnection ends a socket with a zero linger.
 */
#include "TGatedServer.h"

#include "TRateLimits.h"

#include <QTcpSocket>
#include <sys/socket.h>
#include <unistd.h>

void ResetConnection(QAbstractSocket* socket)
{
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor >= 0) {
        // Linger on with a zero timeout makes the close send a reset and drop queued data.
        const linger reset{1, 0};
        ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    socket->abort();
}

TGatedServer::TGatedServer(std::function<bool(const QByteArray&)> admit,
                           std::function<void(QTcpSocket*, const QByteArray&)> take, QObject* owner)
    : QTcpServer(owner), FAdmit(std::move(admit)), FTake(std::move(take)), FOwner(owner)
{
}

void TGatedServer::incomingConnection(qintptr descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // A connection whose peer address cannot be read is closed without being offered to admit.
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(int(descriptor));
        return;
    }
    const QByteArray peer = AddressKey(QHostAddress(reinterpret_cast<const sockaddr*>(&address)));
    if (!FAdmit(peer)) {
        ::close(int(descriptor));
        return;
    }
    auto* socket = new QTcpSocket(FOwner);
    // When the socket cannot take the descriptor over, both are released here.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    FTake(socket, peer);
}
