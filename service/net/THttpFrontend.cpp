#include "THttpFrontend.h"

#include "TApiHandler.h"
#include "TConnectionGate.h"
#include "TGatedServer.h"
#include "TRateLimits.h"

#include <functional>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

constexpr int kListenBacklog = 1024;
// What is read off a socket at a time: a client that is not being read is held up by TCP.
constexpr qint64 kReadChunk = 64 * 1024;
// Further requests of a connection wait while this much of its replies is still unsent.
constexpr qint64 kMaxUnsent = 256 * 1024;
// The slowest upload taken: a body must arrive at least this fast after its head.
constexpr qint64 kMinBodyBytesPerSecond = 16 * 1024;
// After a refusal the rest of what the client sends is read and dropped for a moment, so the
// refusal reaches it before the connection closes.
constexpr qint64 kLingerMs = 1000;
constexpr qint64 kLingerBytes = 1024 * 1024;
// The largest teacher's upload beyond the limit that is read past to answer it properly.
constexpr qint64 kSkipBytes = qint64(64) * 1024 * 1024;
// Replies that large are refused rather than held beyond the byte budget.
constexpr qint64 kLargeReply = 64 * 1024;

QByteArray ReasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray ReplyBytes(const TApiReply& reply, bool head, bool close)
{
    // The whole reply in one write, so it leaves in as few segments as the size allows.
    QByteArray out;
    out.reserve(256 + reply.Body.size());
    out += "HTTP/1.1 " + QByteArray::number(reply.Status) + ' ' + ReasonPhrase(reply.Status) +
           "\r\nContent-Type: " + reply.ContentType + "\r\n";
    bool cacheControl = false;
    for (const auto& header : reply.Headers) {
        out += header.first + ": " + header.second + "\r\n";
        cacheControl =
            cacheControl || header.first.compare("Cache-Control", Qt::CaseInsensitive) == 0;
    }
    if (!cacheControl) out += "Cache-Control: no-store\r\n";
    if (close) out += "Connection: close\r\n";
    out += "Content-Length: " + QByteArray::number(reply.Body.size()) + "\r\n\r\n";
    if (!head) out += reply.Body;
    return out;
}

} // namespace

struct THttpFrontend::TConnection
{
    enum class TState
    {
        Head, // waiting for, or reading, the head of the next request
        Body,
        Skip, // a teacher's upload beyond the limit: read and dropped, then answered
    };
    QTcpSocket* Socket = nullptr;
    QByteArray Peer;
    bool Started = false; // TLS: once the handshake is done
    bool Gone = false;
    bool Closing = false;     // refused or last reply written: nothing more is read
    bool Finishing = false;   // closing in order; cut off at the next deadline
    bool Waiting = false;     // the handler answers later
    bool HeadStarted = false; // the next request's first byte is here
    bool InHandler = false;
    std::optional<TApiReply> Early; // a later reply that came before the handler returned
    TState State = TState::Head;
    QByteArray In;        // read, not yet taken into a request
    HttpText::THead Head; // of the request being read
    TApiRequest Request;
    QByteArray Body;
    qint64 BodyLength = 0;
    qint64 SkipLeft = 0; // of a body read and dropped
    qint64 Reserved = 0; // of the byte budget, for the announced body
    qint64 Unsent = 0;   // of the byte budget, for replies not yet written out
    qint64 Discarded = 0;
    qint64 Counted = 0;  // what of the byte budget it holds: In, Reserved and Unsent
    qint64 WaitSinceMs = 0; // since when it waits for its next request
    qint64 DeadlineMs = 0;
    qint64 LastWriteMs = 0;
    quint64 Serial = 0;
};

THttpFrontend::THttpFrontend(TApiHandler& handler, TConnectionGate& gate,
                             const TServiceOptions& options, QObject* parent)
    : QObject(parent), FHandler(handler), FGate(gate), FLimits(options.Limits),
      FIdleMs(qint64(options.IdleSeconds) * 1000)
{
    FSweep.setInterval(250);
    connect(&FSweep, &QTimer::timeout, this, &THttpFrontend::Sweep);
}

THttpFrontend::~THttpFrontend()
{
    Close();
    FDead.clear();
}

quint16 THttpFrontend::Listen(const QHostAddress& address, quint16 port,
                              const std::optional<QSslConfiguration>& tls)
{
    if (tls) {
        auto* server = new QSslServer(this);
        server->setSslConfiguration(*tls);
        // The handshake is a connection too: it is counted from its first byte.
        connect(server, &QSslServer::startedEncryptionHandshake, this, [this](QSslSocket* socket) {
            const QByteArray peer = AddressKey(socket->peerAddress());
            if (Admit(peer)) {
                Accept(socket, peer);
            } else {
                socket->abort();
                socket->deleteLater();
            }
        });
        connect(server, &QTcpServer::pendingConnectionAvailable, this, [this, server] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                if (TConnection* c = FConnections.value(socket)) {
                    socket->setParent(this);
                    Start(c);
                } else {
                    socket->abort();
                    socket->deleteLater();
                }
            }
        });
        FTcp = server;
    } else {
        FTcp = new TGatedServer(
            [this](const QByteArray& peer) { return Admit(peer); },
            [this](QTcpSocket* socket, const QByteArray& peer) { Accept(socket, peer); }, this);
    }
    // The gate counts connections; Qt's own count of waiting ones must not stop accepting.
    FTcp->setMaxPendingConnections(1 << 20);
    FTcp->setListenBacklogSize(kListenBacklog);
    // Out of descriptors for a moment: Qt stops accepting for good, so start again shortly.
    connect(FTcp, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        qCWarning(lcNet) << "cannot accept a connection:" << error;
        QTimer::singleShot(100, this, [this] {
            if (FTcp && FTcp->isListening()) FTcp->resumeAccepting();
        });
    });
    if (!FTcp->listen(address, port)) return 0;
    FSweep.start();
    return FTcp->serverPort();
}

void THttpFrontend::Close()
{
    FSweep.stop();
    if (FTcp) FTcp->close();
    const QList<TConnection*> all = FConnections.values();
    for (TConnection* c : all)
        Drop(c);
}

void THttpFrontend::Log(const QByteArray& what, const QByteArray& peer)
{
    int count = 0;
    if (FLogThrottle.Due(what + peer, SteadyMs(), &count))
        qCInfo(lcNet).noquote() << what << "from" << AddressText(peer)
                                << (count > 1 ? QStringLiteral("(%1 times)").arg(count)
                                              : QString());
}

bool THttpFrontend::Admit(const QByteArray& peer)
{
    TConnectionGate::TAdmit admit = FGate.Admit(peer);
    if (admit == TConnectionGate::TAdmit::Full && Shed()) admit = FGate.Admit(peer);
    if (admit == TConnectionGate::TAdmit::Ok) return true;
    Log(admit == TConnectionGate::TAdmit::Full     ? "connection refused: the service is full"
        : admit == TConnectionGate::TAdmit::Barred ? "connection refused: too many broken rules"
                                                   : "connection refused: too many connections",
        peer);
    return false;
}

void THttpFrontend::Accept(QTcpSocket* socket, const QByteArray& peer)
{
    auto* c = new TConnection;
    c->Socket = socket;
    c->Peer = peer;
    c->WaitSinceMs = c->LastWriteMs = SteadyMs();
    // A connection that says nothing is idle (browsers open some ahead); the oldest of those
    // make room first when all are taken.
    c->DeadlineMs = c->WaitSinceMs + FIdleMs;
    FConnections.insert(socket, c);
    socket->setReadBufferSize(kReadChunk);
    connect(socket, &QObject::destroyed, this, [this, socket] { Forget(socket); });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
        if (TConnection* gone = FConnections.value(socket)) Drop(gone);
    });
    if (!qobject_cast<QSslSocket*>(socket)) Start(c);
}

void THttpFrontend::Start(TConnection* c)
{
    c->Started = true;
    QTcpSocket* socket = c->Socket;
    // Replies are small and written whole: no waiting for the peer's acknowledgement.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QIODevice::readyRead, this, [this, socket] {
        if (TConnection* reading = FConnections.value(socket)) Process(reading);
    });
    connect(socket, &QIODevice::bytesWritten, this, [this, socket](qint64 written) {
        TConnection* writing = FConnections.value(socket);
        if (!writing) return;
        writing->Unsent -= qMin(written, writing->Unsent);
        Recount(writing);
        writing->LastWriteMs = SteadyMs();
        if (socket->bytesToWrite() <= kMaxUnsent) Process(writing);
    });
    Process(c);
}

void THttpFrontend::Recount(TConnection* c)
{
    const qint64 now = c->Gone ? 0 : c->In.size() + c->Reserved + c->Unsent;
    FBuffered += now - c->Counted;
    c->Counted = now;
}

qint64 THttpFrontend::Budget() const
{
    return qint64(FLimits.BufferMb) * 1024 * 1024;
}

void THttpFrontend::Process(TConnection* c)
{
    QTcpSocket* socket = c->Socket;
    if (c->Closing) {
        // Read and dropped, so that the refusal is not lost to a reset.
        const qint64 available = socket->bytesAvailable();
        if (available > 0) c->Discarded += socket->skip(available);
        if (c->Discarded > kLingerBytes) Drop(c);
        return;
    }
    while (!c->Gone && !c->Closing && !c->Waiting && socket->bytesToWrite() <= kMaxUnsent) {
        if (c->State == TConnection::TState::Head && !ReadHead(c)) return;
        if (c->Gone || c->Closing) return;
        if (c->State == TConnection::TState::Skip) {
            if (!SkipBody(c)) return;
            continue;
        }
        if (c->State == TConnection::TState::Body && !ReadBody(c)) return;
        Answer(c);
    }
}

bool THttpFrontend::ReadHead(TConnection* c)
{
    const qint64 now = SteadyMs();
    const qint64 cap = qint64(FLimits.HeadKb) * 1024;
    const qint64 room = cap + 4 - c->In.size();
    if (room > 0 && c->Socket->bytesAvailable() > 0) {
        const QByteArray chunk = c->Socket->read(qMin(room, c->Socket->bytesAvailable()));
        if (FBuffered + chunk.size() > Budget()) {
            Log("request refused: the byte budget is spent", c->Peer);
            Refuse(c, 503, QStringLiteral("The service is busy; try again in a moment"), true);
            return false;
        }
        c->In += chunk;
        Recount(c);
    }
    if (c->In.isEmpty()) return false;
    // A head is due in the head time from its first byte; trickling it in byte by byte does
    // not buy more.
    if (!c->HeadStarted) {
        c->HeadStarted = true;
        c->DeadlineMs = now + qint64(FLimits.HeadSeconds) * 1000;
    }

    const qsizetype end = HttpText::HeadEnd(c->In);
    const qsizetype headBytes = end < 0 ? c->In.size() : end;
    if (headBytes > cap ||
        QByteArrayView(c->In).first(headBytes).count('\n') > FLimits.HeaderLines + 2) {
        Log("request refused: head too large", c->Peer);
        Refuse(c, 431, QStringLiteral("The request head is too large"), false);
        return false;
    }
    if (end < 0) return false;

    HttpText::THead& head = c->Head;
    const bool parsed = HttpText::ParseHead(QByteArrayView(c->In).first(end), head);
    c->In.remove(0, end);
    Recount(c);
    if (!parsed) {
        Refuse(c, 400, QStringLiteral("Bad request"), true);
        return false;
    }
    if (head.Has("Transfer-Encoding")) {
        Refuse(c, 411, QStringLiteral("A body needs its length"), true);
        return false;
    }
    const qint64 length = HttpText::ContentLength(head);
    if (length < 0) {
        Refuse(c, 400, QStringLiteral("Bad request"), true);
        return false;
    }
    TApiRequest& request = c->Request;
    request = TApiRequest();
    const QByteArray& method = head.Method;
    request.Method =
        method == "GET" || method == "POST" || method == "HEAD" ? method : QByteArray("OTHER");
    request.RawPath = head.Path;
    request.RawQuery = head.Query;
    request.Token = head.Header("TVLToken");
    request.StudentKey = head.Header("TVLStudent");
    request.ContentType = head.Header("Content-Type");
    request.IfNoneMatch = head.Header("If-None-Match");
    request.Peer = c->Peer;

    // The body is refused before it is read: by its route (and, for uploads, its token), and
    // by what all connections hold together.
    const TApiHandler::TBodyRule rule = length > 0 ? FHandler.BodyRule(request)
                                                   : TApiHandler::TBodyRule();
    if (length > rule.Limit) {
        // A signed-in teacher's file that is too large is no attack: its bytes are read past,
        // holding no memory, so that the program hears why the file was not taken.
        if (rule.TeacherUpload && length <= kSkipBytes) {
            const qint64 take = qMin<qint64>(c->In.size(), length);
            c->In.remove(0, take);
            Recount(c);
            c->SkipLeft = length - take;
            c->State = TConnection::TState::Skip;
            c->DeadlineMs = SteadyMs() + qint64(FLimits.HeadSeconds) * 1000 +
                            length * 1000 / kMinBodyBytesPerSecond;
            return true;
        }
        Log("request refused: body too large", c->Peer);
        Refuse(c, 413, QStringLiteral("The request is too large"), true);
        return false;
    }
    if (length > 0 && FBuffered + length > Budget()) {
        Log("request refused: the byte budget is spent", c->Peer);
        Refuse(c, 503, QStringLiteral("The service is busy; try again in a moment"), true);
        return false;
    }
    c->BodyLength = length;
    c->Reserved = length;
    c->Body.clear();
    if (length > 0 && head.Header("Expect").toLower() == "100-continue") {
        const QByteArray go = "HTTP/1.1 100 Continue\r\n\r\n";
        c->Unsent += go.size();
        c->Socket->write(go);
    }
    // What came with the head belongs to the body, up to its length: it is then part of
    // the reservation.
    const qint64 take = qMin<qint64>(c->In.size(), length);
    if (take > 0) {
        c->Body = c->In.left(take);
        c->In.remove(0, take);
    }
    Recount(c);
    c->State = TConnection::TState::Body;
    c->DeadlineMs =
        SteadyMs() + qint64(FLimits.HeadSeconds) * 1000 + length * 1000 / kMinBodyBytesPerSecond;
    return true;
}

bool THttpFrontend::SkipBody(TConnection* c)
{
    if (c->SkipLeft > 0 && c->Socket->bytesAvailable() > 0)
        c->SkipLeft -= c->Socket->skip(qMin(c->SkipLeft, c->Socket->bytesAvailable()));
    if (c->SkipLeft > 0) return false;
    c->State = TConnection::TState::Head;
    c->HeadStarted = false;
    Reply(c, ApiReply::Failure(FHandler.TooLargeText()));
    return true;
}

bool THttpFrontend::ReadBody(TConnection* c)
{
    const qint64 need = c->BodyLength - c->Body.size();
    if (need > 0 && c->Socket->bytesAvailable() > 0)
        c->Body += c->Socket->read(qMin(need, c->Socket->bytesAvailable()));
    return c->Body.size() >= c->BodyLength;
}

void THttpFrontend::Answer(TConnection* c)
{
    TApiRequest request = std::move(c->Request);
    request.Body = std::move(c->Body);
    c->Body.clear();
    c->State = TConnection::TState::Head;
    c->HeadStarted = false;
    c->Waiting = true;
    c->InHandler = true;
    const quint64 serial = ++FNextSerial;
    c->Serial = serial;
    QTcpSocket* socket = c->Socket;
    // An engine call answers later; the connection may be gone by then, or busy with the
    // next request.
    const TLaterReply deliver = [this, socket, serial](const TApiReply& later) {
        TConnection* waiting = FConnections.value(socket);
        if (!waiting || waiting->Gone || waiting->Serial != serial || !waiting->Waiting) return;
        if (waiting->InHandler) {
            waiting->Early = later;
            return;
        }
        Reply(waiting, later);
        Process(waiting);
    };
    const TApiReply reply = FHandler.Handle(request, deliver);
    c->InHandler = false;
    c->Reserved = 0;
    Recount(c);
    if (reply.Deferred) {
        if (c->Early) Reply(c, *std::exchange(c->Early, std::nullopt));
    } else if (reply.DelayMs > 0) {
        // Held back: the connection waits for it and reads nothing meanwhile.
        TApiReply held = reply;
        held.DelayMs = 0;
        QTimer::singleShot(reply.DelayMs, this, [deliver, held] { deliver(held); });
    } else {
        Reply(c, reply);
    }
}

void THttpFrontend::Reply(TConnection* c, const TApiReply& reply)
{
    c->Waiting = false;
    const bool keep = HttpText::KeepAlive(c->Head);
    QByteArray out = ReplyBytes(reply, c->Head.Method == "HEAD", !keep);
    if (out.size() > kLargeReply && FBuffered + out.size() > Budget()) {
        Log("reply refused: the byte budget is spent", c->Peer);
        Refuse(c, 503, QStringLiteral("The service is busy; try again in a moment"), true);
        return;
    }
    const qint64 now = SteadyMs();
    c->Unsent += out.size();
    Recount(c);
    c->Socket->write(out);
    c->WaitSinceMs = c->LastWriteMs = now;
    c->DeadlineMs = now + FIdleMs;
    if (!keep) {
        c->Closing = true;
        c->Socket->disconnectFromHost();
    }
}

void THttpFrontend::Refuse(TConnection* c, int status, const QString& description, bool json)
{
    // A client that breaks the rules of the protocol: too many of those bar its address.
    if (status != 503) FGate.Strike(c->Peer);
    TApiReply reply =
        json ? ApiReply::Failure(description) : ApiReply::Text(description.toUtf8() + '\n');
    reply.Status = status;
    const QByteArray out = ReplyBytes(reply, false, true);
    c->In.clear();
    c->Reserved = 0;
    c->Body.clear();
    c->Unsent += out.size();
    Recount(c);
    c->Socket->write(out);
    c->Closing = true;
    c->Waiting = false;
    c->DeadlineMs = SteadyMs() + kLingerMs;
    // Whatever else the client sends is dropped from now on.
    const qint64 available = c->Socket->bytesAvailable();
    if (available > 0) c->Discarded += c->Socket->skip(available);
}

void THttpFrontend::Drop(TConnection* c)
{
    if (c->Gone) return;
    c->Gone = true;
    FConnections.remove(c->Socket);
    FGate.Release(c->Peer);
    Recount(c);
    QTcpSocket* socket = c->Socket;
    socket->disconnect(this);
    // One that is cut off gets a reset; one that finished had its last reply written.
    ResetConnection(socket);
    socket->deleteLater();
    // Callers up the stack may still hold it: it goes at the next sweep.
    FDead.emplace_back(c);
}

void THttpFrontend::Forget(QTcpSocket* socket)
{
    // A socket Qt itself deleted (a TLS handshake that failed).
    TConnection* c = FConnections.take(socket);
    if (!c) return;
    c->Gone = true;
    FGate.Release(c->Peer);
    Recount(c);
    FDead.emplace_back(c);
}

bool THttpFrontend::Shed()
{
    TConnection* oldest = nullptr;
    for (TConnection* c : std::as_const(FConnections)) {
        // Only one that has no request under way: idle, or still sending its head.
        if (c->Waiting || c->Closing || c->State != TConnection::TState::Head) continue;
        if (!oldest || c->WaitSinceMs < oldest->WaitSinceMs) oldest = c;
    }
    if (!oldest) return false;
    Log("connection closed to make room", oldest->Peer);
    Drop(oldest);
    return true;
}

void THttpFrontend::Sweep()
{
    FDead.clear();
    const qint64 now = SteadyMs();
    QList<TConnection*> late;
    for (TConnection* c : std::as_const(FConnections)) {
        if (c->Waiting) continue; // the engine's own time-outs bound that
        const bool stuck = c->Socket->bytesToWrite() > 0 && now - c->LastWriteMs > FIdleMs;
        if (now > c->DeadlineMs || stuck) late.append(c);
    }
    for (TConnection* c : late) {
        if (c->Closing) {
            // The refusal had its moment: the connection is closed in order, and cut off when
            // even that does not end it.
            if (c->Finishing) {
                Drop(c);
            } else {
                c->Finishing = true;
                c->DeadlineMs = now + kLingerMs;
                c->Socket->disconnectFromHost();
            }
            continue;
        }
        // One that never sent a byte was only idle (a browser opens connections ahead);
        // one that began a request and did not finish it broke a rule.
        if (c->State != TConnection::TState::Head || c->HeadStarted) {
            Log("connection closed: request not finished in time", c->Peer);
            FGate.Strike(c->Peer);
        }
        Drop(c);
    }
}
