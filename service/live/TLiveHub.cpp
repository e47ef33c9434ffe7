#include "TLiveHub.h"

#include "ApiText.h"
#include "ServiceLog.h"
#include "TConnectionGate.h"
#include "TGatedServer.h"
#include "TRateLimits.h"
#include "TSqliteStore.h"

#include <functional>
#include <memory>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSslServer>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
constexpr int kListenBacklog = 1024;
// What is read off a link's socket at a time.
constexpr qint64 kReadChunk = 64 * 1024;
// Keep-alive rounds without an answer to the ping after which a page link is taken as dead.
constexpr int kStudentMissedPongs = 3;
// A keep-alive round is spread over this many ticks, so a thousand links never get their
// messages in one burst that would hold up the notifications behind it.
constexpr int kKeepAliveSlices = 20;
// A link closed with a reason gets this long to answer before it is cut off.
constexpr qint64 kCloseGraceMs = 1000;
// A link that leaves this much unsent behind is worth giving the memory back for.
constexpr qint64 kLargeQueue = 1024 * 1024;
const QLatin1String kStudentPath("/ws/student/");

QString PeerName(const QHostAddress& address, quint16 port)
{
    return address.toString() + u'#' + QString::number(port);
}

} // namespace

// Everything of the links, on the links' thread.
class TLiveWorker : public QObject
{
public:
    TLiveWorker(const QString& databasePath, int keepAliveSeconds,
                TLiveHub::TStudentRegistry& students, TConnectionGate& gate,
                const TServiceLimits& limits)
        : FDatabasePath(databasePath), FKeepAliveMs(keepAliveSeconds * 1000), FRegistry(students),
          FGate(gate), FLimits(limits), FLinkMisses(limits.AddressLinkMissesPerHour)
    {
    }

    quint16 Listen(const QHostAddress& address, quint16 port,
                   const std::optional<QSslConfiguration>& tls, QString* errorText)
    {
        FStore = std::make_unique<TSqliteStore>(FDatabasePath);
        if (!FStore->Open(errorText)) return 0;
        FServer = new QWebSocketServer(QStringLiteral("tavlora-service"),
                                       QWebSocketServer::NonSecureMode, this);
        // The hub keeps its own time for handshakes; upgraded links are taken at once.
        FServer->setHandshakeTimeout(-1);
        FServer->setMaxPendingConnections(1 << 20);
        connect(FServer, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* socket = FServer->nextPendingConnection())
                Accept(socket);
        });
        // Our own listening socket: a long backlog for a whole school connecting at once, and
        // TLS before the WebSocket handshake when it is configured.
        if (tls) {
            auto* server = new QSslServer(this);
            server->setSslConfiguration(*tls);
            connect(server, &QSslServer::errorOccurred, this,
                    [](QSslSocket*, QAbstractSocket::SocketError error) {
                        qCDebug(lcLive) << "TLS link failed:" << error;
                    });
            connect(server, &QSslServer::startedEncryptionHandshake, this,
                    [this](QSslSocket* socket) {
                        const QByteArray peer = AddressKey(socket->peerAddress());
                        if (Admit(peer)) {
                            Pend(socket, peer);
                        } else {
                            socket->abort();
                            socket->deleteLater();
                        }
                    });
            connect(server, &QTcpServer::pendingConnectionAvailable, this, [this, server] {
                while (QTcpSocket* socket = server->nextPendingConnection()) {
                    if (FPending.contains(socket)) {
                        socket->setParent(this);
                        Handshake(socket);
                    } else {
                        socket->abort();
                        socket->deleteLater();
                    }
                }
            });
            FTcp = server;
        } else {
            FTcp = new TGatedServer([this](const QByteArray& peer) { return Admit(peer); },
                                    [this](QTcpSocket* socket, const QByteArray& peer) {
                                        Pend(socket, peer);
                                        Handshake(socket);
                                    },
                                    this);
        }
        FTcp->setMaxPendingConnections(1 << 20);
        FTcp->setListenBacklogSize(kListenBacklog);
        // Out of descriptors for a moment: Qt stops accepting for good, so start again shortly.
        connect(FTcp, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
            qCWarning(lcLive) << "cannot accept a link:" << error;
            QTimer::singleShot(100, this, [this] {
                if (FTcp && FTcp->isListening()) FTcp->resumeAccepting();
            });
        });
        if (!FTcp->listen(address, port)) {
            *errorText = FTcp->errorString();
            return 0;
        }
        FKeepAlive = new QTimer(this);
        FKeepAlive->setInterval(qMax(1, FKeepAliveMs / kKeepAliveSlices));
        connect(FKeepAlive, &QTimer::timeout, this, &TLiveWorker::KeepAlive);
        FKeepAlive->start();
        FSweep = new QTimer(this);
        FSweep->setInterval(250);
        connect(FSweep, &QTimer::timeout, this, &TLiveWorker::Sweep);
        FSweep->start();
        return FTcp->serverPort();
    }

    void Close()
    {
        if (FKeepAlive) FKeepAlive->stop();
        if (FSweep) FSweep->stop();
        const QList<QWebSocket*> sockets = FLinks.keys();
        for (QWebSocket* socket : sockets) {
            socket->disconnect(this);
            socket->close(QWebSocketProtocol::CloseCodeGoingAway);
            Forget(socket);
            delete socket;
        }
        const QList<QTcpSocket*> pending = FPending.keys();
        for (QTcpSocket* socket : pending) {
            socket->disconnect(this);
            ErasePending(socket);
            socket->abort();
            delete socket;
        }
        if (FTcp) FTcp->close();
        if (FStore) FStore->Close();
        FStore.reset();
    }

    void NotifyAccount(qint64 accountId, const QString& words)
    {
        const auto it = FByAccount.constFind(accountId);
        if (it == FByAccount.constEnd()) return;
        const QString message = TLiveHub::Encode(words);
        const QList<QWebSocket*> sockets = *it;
        for (QWebSocket* socket : sockets)
            Send(socket, message);
    }

    void NotifyStudent(const QString& workplaceId, const QByteArray& json)
    {
        const auto it = FByWorkplace.constFind(workplaceId);
        if (it == FByWorkplace.constEnd()) return;
        const QString message = QString::fromUtf8(json);
        const QList<QWebSocket*> sockets = *it;
        for (QWebSocket* socket : sockets)
            Send(socket, message);
    }

    void ConfirmConnection(const QString& connectionId)
    {
        QList<QWebSocket*> sockets;
        for (auto it = FLinks.cbegin(); it != FLinks.cend(); ++it)
            if (it->Teacher && it->Id == connectionId) sockets.append(it.key());
        for (QWebSocket* socket : sockets)
            Send(socket, TLiveHub::Encode(QStringLiteral("active ") + connectionId));
    }

private:
    // A connection that has not finished its WebSocket handshake yet.
    struct TPending
    {
        QByteArray Peer;
        qint64 SinceMs = 0;
        QString Name; // address and port, by which the upgraded link is found again
    };

    void ErasePending(QTcpSocket* socket)
    {
        const auto it = FPending.find(socket);
        if (it == FPending.end()) return;
        FGate.Release(it->Peer);
        if (!it->Name.isEmpty()) FByPeerName.remove(it->Name);
        FPending.erase(it);
    }

    // An open link: a teacher's, or a student's page (whose key may still be to come).
    struct TLink
    {
        bool Teacher = false;
        QString Id; // connection id, or the workplace id once the page named its key
        bool Keyed = false;
        qint64 AccountId = 0;
        QByteArray Peer;
        QTcpSocket* Tcp = nullptr;
        qint64 SinceMs = 0;
        qint64 WindowStartMs = 0;
        qint64 Received = 0; // in the current minute
        qint64 ClosingSinceMs = -1;
        int MissedPongs = 0;
        int Slice = 0;
    };

    void Log(const QByteArray& what, const QByteArray& peer)
    {
        int count = 0;
        if (FLogThrottle.Due(what + peer, SteadyMs(), &count))
            qCInfo(lcLive).noquote()
                << what << "from" << AddressText(peer)
                << (count > 1 ? QStringLiteral("(%1 times)").arg(count) : QString());
    }

    // Counts a new connection from the address with the gate; false when it may not open.
    bool Admit(const QByteArray& peer)
    {
        TConnectionGate::TAdmit admit = FGate.Admit(peer);
        if (admit == TConnectionGate::TAdmit::Full && Shed()) admit = FGate.Admit(peer);
        if (admit == TConnectionGate::TAdmit::Ok) return true;
        Log(admit == TConnectionGate::TAdmit::Full     ? "link refused: the service is full"
            : admit == TConnectionGate::TAdmit::Barred ? "link refused: too many broken rules"
                                                       : "link refused: too many connections",
            peer);
        return false;
    }

    // An admitted connection, until its handshake is done.
    void Pend(QTcpSocket* socket, const QByteArray& peer)
    {
        FPending.insert(socket, {peer, SteadyMs(), QString()});
        // Qt deletes a TLS socket whose handshake failed; only its address is looked at.
        connect(socket, &QObject::destroyed, this, [this, socket] { ErasePending(socket); });
    }

    void Handshake(QTcpSocket* socket)
    {
        // A notification is one small frame: it goes out at once.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setReadBufferSize(kReadChunk);
        // Connected before the WebSocket's own handling, so it sees every byte first.
        connect(socket, &QIODevice::readyRead, this, [this, socket] { OnBytes(socket); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            if (!FPending.contains(socket)) return;
            ErasePending(socket);
            socket->deleteLater();
        });
        const QString name = PeerName(socket->peerAddress(), socket->peerPort());
        FPending[socket].Name = name;
        FByPeerName.insert(name, socket);
        FServer->handleConnection(socket);
    }

    // What a connection sent: a handshake that grows past the head size, or a link that
    // sends more than its share, is cut off.
    void OnBytes(QTcpSocket* socket)
    {
        const qint64 available = socket->bytesAvailable();
        const auto pending = FPending.constFind(socket);
        if (pending != FPending.constEnd()) {
            if (available > qint64(FLimits.HeadKb) * 1024) {
                Log("link refused: handshake too large", pending->Peer);
                FGate.Strike(pending->Peer);
                DropPending(socket);
            }
            return;
        }
        QWebSocket* link = FByTcp.value(socket);
        const auto it = FLinks.find(link);
        if (it == FLinks.end()) return;
        const qint64 now = SteadyMs();
        if (now - it->WindowStartMs >= 60000) {
            it->WindowStartMs = now;
            it->Received = 0;
        }
        it->Received += available;
        if (it->Received > qint64(FLimits.LinkKbPerMinute) * 1024) {
            Log("link closed: it sends too much", it->Peer);
            FGate.Strike(it->Peer);
            Cut(link);
            return;
        }
        // The answers to its pings wait here when it does not read them.
        CheckQueue(link);
    }

    void DropPending(QTcpSocket* socket)
    {
        if (!FPending.contains(socket)) return;
        ErasePending(socket);
        socket->disconnect(this);
        ResetConnection(socket);
        socket->deleteLater();
    }

    // Closes the link at once, without a closing handshake.
    void Cut(QWebSocket* socket)
    {
        const auto it = FLinks.constFind(socket);
        if (it != FLinks.constEnd()) {
            if (socket->bytesToWrite() > kLargeQueue) FTrim = true;
            if (it->Tcp) ResetConnection(it->Tcp);
        }
        socket->abort();
        Drop(socket);
    }

    bool CheckQueue(QWebSocket* socket)
    {
        if (socket->bytesToWrite() <= qint64(FLimits.LinkQueueKb) * 1024) return true;
        Log("link closed: it does not read what it is sent", FLinks.value(socket).Peer);
        FGate.Strike(FLinks.value(socket).Peer);
        Cut(socket);
        return false;
    }

    void Send(QWebSocket* socket, const QString& message)
    {
        if (!FLinks.contains(socket)) return;
        socket->sendTextMessage(message);
        CheckQueue(socket);
    }

    // Takes the handshake's connection over as a link.
    bool Take(QWebSocket* socket, TLink& link)
    {
        const QString name = PeerName(socket->peerAddress(), socket->peerPort());
        QTcpSocket* tcp = FByPeerName.take(name);
        const auto pending = FPending.find(tcp);
        socket->setParent(this);
        if (!tcp || pending == FPending.end()) {
            socket->abort();
            socket->deleteLater();
            return false;
        }
        link.Peer = pending->Peer;
        link.Tcp = tcp;
        link.SinceMs = link.WindowStartMs = SteadyMs();
        link.Slice = FNextSlice++ % kKeepAliveSlices;
        // The gate's count goes on with the link.
        FPending.erase(pending);
        FByTcp.insert(tcp, socket);
        return true;
    }

    void Accept(QWebSocket* socket)
    {
        TLink link;
        if (!Take(socket, link)) return;
        const QString path = socket->requestUrl().path();
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { Drop(socket); });
        if (path.startsWith(kStudentPath)) {
            AcceptPage(socket, link, path.mid(kStudentPath.size()));
            return;
        }
        // A teacher's program only listens; nothing large ever comes from it.
        socket->setMaxAllowedIncomingMessageSize(4096);
        socket->setMaxAllowedIncomingFrameSize(4096);
        // Not "keyed" until its token is taken: until then it hears nothing.
        link.Teacher = true;
        FLinks.insert(socket, link);
        const qint64 ms = SteadyMs();
        // An address that keeps naming links it has no right to is not even looked up, and
        // its refusals, like those of every unknown link, come slowly.
        if (!FLinkMisses.Has(link.Peer, ms)) {
            Log("link refused: too many unknown links", link.Peer);
            RefuseLater(socket, QStringLiteral("Too many unknown links"));
            return;
        }
        const QString id = path.startsWith(QLatin1String("/ws/")) ? path.mid(4) : QString();
        const QString token =
            QString::fromLatin1(socket->request().rawHeader("TVLToken")).trimmed();
        std::optional<qint64> account;
        if (ApiText::Check10Digit(id) && ApiText::CheckUUID(token)) {
            account = FStore->ConnectionOwner(id);
            const auto holder = FStore->AccountByToken(ApiText::HashSecret(token),
                                                       QDateTime::currentSecsSinceEpoch());
            if (!holder || holder != account) account.reset();
        }
        if (!account) {
            FLinkMisses.Take(link.Peer, ms);
            qCInfo(lcLive).noquote() << "link refused for" << path.left(64);
            RefuseLater(socket, QStringLiteral("Unknown connection"));
            return;
        }
        auto& stored = FLinks[socket];
        stored.Id = id;
        stored.AccountId = *account;
        stored.Keyed = true;
        FByAccount[*account].append(socket);
        qCDebug(lcLive) << "link open for connection" << id;
        Send(socket, TLiveHub::Encode(QStringLiteral("active ") + id));
    }

    // A student's page: it names its key first; until then it is only a candidate.
    void AcceptPage(QWebSocket* socket, TLink& link, const QString& id)
    {
        socket->setMaxAllowedIncomingMessageSize(512);
        socket->setMaxAllowedIncomingFrameSize(512);
        FLinks.insert(socket, link);
        if (!ApiText::Check10Digit(id)) {
            Refuse(socket, QStringLiteral("Unknown workplace"));
            return;
        }
        connect(socket, &QWebSocket::pong, this, [this, socket] {
            const auto it = FLinks.find(socket);
            if (it != FLinks.end()) it->MissedPongs = 0;
        });
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket, id](const QString& text) { OnPageText(socket, id, text); });
    }

    void OnPageText(QWebSocket* socket, const QString& id, const QString& text)
    {
        const auto it = FLinks.find(socket);
        if (it == FLinks.end() || it->ClosingSinceMs >= 0) return;
        if (it->Keyed) {
            // The page says nothing after its key but a ping of its own.
            if (text == u"ping") Send(socket, QStringLiteral("{\"type\":\"pong\"}"));
            return;
        }
        const QString key =
            text.startsWith(QLatin1String("key ")) ? text.mid(4).trimmed() : QString();
        const auto workplace = FStore->Workplace(id);
        if (!ApiText::CheckUUID(key) || !workplace ||
            ApiText::HashSecret(key) != workplace->KeyHash) {
            qCInfo(lcLive).noquote() << "page link refused for workplace" << id;
            Refuse(socket, QStringLiteral("Unknown workplace"));
            return;
        }
        it->Id = id;
        it->Keyed = true;
        FByWorkplace[id].append(socket);
        {
            QMutexLocker lock(&FRegistry.Mutex);
            ++FRegistry.Links[id];
        }
        qCDebug(lcLive) << "page link open for workplace" << id;
        // The version is read once the link counts as linked: every change after it is pushed,
        // so a page holding a state at least this new need not ask for it.
        const auto linked = FStore->Workplace(id);
        Send(socket, QStringLiteral("{\"type\":\"welcome\",\"alive_seconds\":%1,\"version\":%2}")
                         .arg(FKeepAliveMs / 1000)
                         .arg((linked ? linked : workplace)->Version));
    }

    // Refuses after the refusal delay; the link is held meanwhile and reads nothing.
    void RefuseLater(QWebSocket* socket, const QString& reason)
    {
        if (FLimits.RefusalDelayMs <= 0) {
            Refuse(socket, reason);
            return;
        }
        QTimer::singleShot(FLimits.RefusalDelayMs, socket, [this, socket, reason] {
            if (FLinks.contains(socket)) Refuse(socket, reason);
        });
    }

    // Closes with a reason; a peer that does not answer the close is cut off shortly.
    void Refuse(QWebSocket* socket, const QString& reason)
    {
        const auto it = FLinks.find(socket);
        if (it == FLinks.end()) return;
        if (it->ClosingSinceMs < 0) it->ClosingSinceMs = SteadyMs();
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
    }

    void Drop(QWebSocket* socket)
    {
        Forget(socket);
        socket->disconnect(this);
        socket->deleteLater();
    }

    // Takes the link out of every table and gives its place back to the gate.
    void Forget(QWebSocket* socket)
    {
        const auto it = FLinks.find(socket);
        if (it == FLinks.end()) return;
        const TLink link = *it;
        FLinks.erase(it);
        FByTcp.remove(link.Tcp);
        FGate.Release(link.Peer);
        if (link.Teacher && link.AccountId != 0) {
            auto& list = FByAccount[link.AccountId];
            list.removeAll(socket);
            if (list.isEmpty()) FByAccount.remove(link.AccountId);
        } else if (!link.Teacher && link.Keyed) {
            auto& list = FByWorkplace[link.Id];
            list.removeAll(socket);
            if (list.isEmpty()) FByWorkplace.remove(link.Id);
            QMutexLocker lock(&FRegistry.Mutex);
            if (--FRegistry.Links[link.Id] <= 0) FRegistry.Links.remove(link.Id);
        }
    }

    // Makes room by closing the connection that has done least: a handshake, or a page that
    // has not named its key, the oldest first.
    bool Shed()
    {
        QTcpSocket* oldestPending = nullptr;
        qint64 pendingSince = 0;
        for (auto it = FPending.cbegin(); it != FPending.cend(); ++it)
            if (!oldestPending || it->SinceMs < pendingSince) {
                oldestPending = it.key();
                pendingSince = it->SinceMs;
            }
        QWebSocket* oldestLink = nullptr;
        qint64 linkSince = 0;
        for (auto it = FLinks.cbegin(); it != FLinks.cend(); ++it)
            if (!it->Keyed && (!oldestLink || it->SinceMs < linkSince)) {
                oldestLink = it.key();
                linkSince = it->SinceMs;
            }
        if (oldestPending && (!oldestLink || pendingSince <= linkSince)) {
            Log("handshake closed to make room", FPending.value(oldestPending).Peer);
            DropPending(oldestPending);
            return true;
        }
        if (oldestLink) {
            Log("page link closed to make room", FLinks.value(oldestLink).Peer);
            Cut(oldestLink);
            return true;
        }
        return false;
    }

    // Deadlines: the handshake, the page's key, the answer to a close; and the queues.
    void Sweep()
    {
        const qint64 now = SteadyMs();
        const qint64 headMs = qint64(FLimits.HeadSeconds) * 1000;
        QList<QTcpSocket*> late;
        for (auto it = FPending.cbegin(); it != FPending.cend(); ++it)
            if (now - it->SinceMs > headMs) late.append(it.key());
        for (QTcpSocket* socket : late) {
            Log("handshake not finished in time", FPending.value(socket).Peer);
            FGate.Strike(FPending.value(socket).Peer);
            DropPending(socket);
        }
        QList<QWebSocket*> cut;
        for (auto it = FLinks.cbegin(); it != FLinks.cend(); ++it) {
            const bool keyLate = !it->Keyed && now - it->SinceMs > headMs;
            const bool closeLate =
                it->ClosingSinceMs >= 0 && now - it->ClosingSinceMs > kCloseGraceMs;
            const bool queued = it.key()->bytesToWrite() > qint64(FLimits.LinkQueueKb) * 1024;
            if (keyLate || closeLate || queued) cut.append(it.key());
        }
        for (QWebSocket* socket : cut) {
            const TLink link = FLinks.value(socket);
            if (!link.Keyed && link.ClosingSinceMs < 0) {
                Log("page link closed: no key in time", link.Peer);
                FGate.Strike(link.Peer);
            }
            Cut(socket);
        }
        if (FTrim) {
            FTrim = false;
            // The memory of a flood's queue goes back to the system, not only to the heap.
            QTimer::singleShot(0, this, [] {
#if defined(__GLIBC__)
                malloc_trim(0);
#endif
            });
        }
        if (++FSweeps % 240 == 0) FLinkMisses.Prune(now);
    }

    // One slice of the links per tick: every link hears once per keep-alive interval.
    void KeepAlive()
    {
        const int slice = FTick++ % kKeepAliveSlices;
        // Pages hear that their link lives; a page that stopped answering pings is gone.
        const QString alive = QStringLiteral("{\"type\":\"alive\"}");
        QList<QWebSocket*> teachers, pages, dead;
        for (auto it = FLinks.begin(); it != FLinks.end(); ++it) {
            if (it->Slice != slice || !it->Keyed || it->ClosingSinceMs >= 0) continue;
            if (it->Teacher) {
                teachers.append(it.key());
            } else if (++it->MissedPongs > kStudentMissedPongs) {
                dead.append(it.key());
            } else {
                pages.append(it.key());
            }
        }
        for (QWebSocket* socket : teachers)
            Send(socket, TLiveHub::Encode(QStringLiteral("active ") + FLinks.value(socket).Id));
        for (QWebSocket* socket : pages) {
            Send(socket, alive);
            if (FLinks.contains(socket)) socket->ping();
        }
        for (QWebSocket* socket : dead) {
            qCInfo(lcLive) << "page link of workplace" << FLinks.value(socket).Id
                           << "stopped answering";
            Cut(socket);
        }
    }

    QString FDatabasePath;
    int FKeepAliveMs;
    std::unique_ptr<TSqliteStore> FStore;
    QTcpServer* FTcp = nullptr;
    QWebSocketServer* FServer = nullptr;
    QTimer* FKeepAlive = nullptr;
    QTimer* FSweep = nullptr;
    TLiveHub::TStudentRegistry& FRegistry;
    TConnectionGate& FGate;
    const TServiceLimits FLimits;
    TBuckets FLinkMisses;
    TLogThrottle FLogThrottle;
    QHash<QTcpSocket*, TPending> FPending;
    QHash<QString, QTcpSocket*> FByPeerName;
    QHash<QWebSocket*, TLink> FLinks;
    QHash<QTcpSocket*, QWebSocket*> FByTcp;
    QHash<qint64, QList<QWebSocket*>> FByAccount;
    QHash<QString, QList<QWebSocket*>> FByWorkplace;
    int FNextSlice = 0;
    int FTick = 0;
    int FSweeps = 0;
    bool FTrim = false;
};

TLiveHub::TLiveHub(const QString& databasePath, int keepAliveSeconds, TConnectionGate& gate,
                   const TServiceLimits& limits)
{
    FThread.setObjectName(QStringLiteral("live"));
    FWorker = new TLiveWorker(databasePath, keepAliveSeconds, FStudents, gate, limits);
    FWorker->moveToThread(&FThread);
    QObject::connect(&FThread, &QThread::finished, FWorker, &QObject::deleteLater);
    FThread.start();
}

TLiveHub::~TLiveHub()
{
    Close();
    FThread.quit();
    FThread.wait();
}

quint16 TLiveHub::Listen(const QHostAddress& address, quint16 port,
                         const std::optional<QSslConfiguration>& tls, QString* errorText)
{
    quint16 result = 0;
    QMetaObject::invokeMethod(
        FWorker, [&] { result = FWorker->Listen(address, port, tls, errorText); },
        Qt::BlockingQueuedConnection);
    return result;
}

void TLiveHub::Close()
{
    if (FThread.isRunning())
        QMetaObject::invokeMethod(
            FWorker, [this] { FWorker->Close(); }, Qt::BlockingQueuedConnection);
}

void TLiveHub::NotifyAccount(qint64 accountId, const QString& words)
{
    TLiveWorker* worker = FWorker;
    QMetaObject::invokeMethod(
        worker, [worker, accountId, words] { worker->NotifyAccount(accountId, words); },
        Qt::QueuedConnection);
}

void TLiveHub::ConfirmConnection(const QString& connectionId)
{
    TLiveWorker* worker = FWorker;
    QMetaObject::invokeMethod(
        worker, [worker, connectionId] { worker->ConfirmConnection(connectionId); },
        Qt::QueuedConnection);
}

void TLiveHub::NotifyStudent(const QString& workplaceId, const QByteArray& json)
{
    TLiveWorker* worker = FWorker;
    QMetaObject::invokeMethod(
        worker, [worker, workplaceId, json] { worker->NotifyStudent(workplaceId, json); },
        Qt::QueuedConnection);
}

bool TLiveHub::StudentLinked(const QString& workplaceId) const
{
    QMutexLocker lock(&FStudents.Mutex);
    return FStudents.Links.contains(workplaceId);
}

QStringList TLiveHub::LinkedWorkplaces() const
{
    QMutexLocker lock(&FStudents.Mutex);
    return FStudents.Links.keys();
}

QString TLiveHub::Encode(const QString& words)
{
    return QString::fromLatin1(words.toUtf8().toBase64());
}
