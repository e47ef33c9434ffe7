#pragma once

#include "HttpText.h"
#include "ServiceLog.h"
#include "TApiReply.h"
#include "TServiceOptions.h"

#include <memory>
#include <optional>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>
#include <vector>

class QTcpServer;
class QTcpSocket;
class TApiHandler;
class TConnectionGate;

// The HTTP side of the API: reads requests off the connections, hands each to the handler and
// writes its reply. It reads a request only as far as the limits allow: the head within its
// size and time, a body only as large as its route takes (a file only for a signed-in upload),
// all connections together within one byte budget, and a client that does not read its
// replies is not sent more. Connections are counted with the live links' port, per address
// and in total; when all are taken, the one that waited longest for its next request makes
// room.
class THttpFrontend : public QObject
{
public:
    THttpFrontend(TApiHandler& handler, TConnectionGate& gate, const TServiceOptions& options,
                  QObject* parent = nullptr);
    ~THttpFrontend() override;

    // Port listened on, 0 on failure. With a TLS configuration the API is HTTPS.
    quint16 Listen(const QHostAddress& address, quint16 port,
                   const std::optional<QSslConfiguration>& tls);
    void Close();

private:
    struct TConnection;

    // Counts a new connection from the address with the gate; false when it may not open.
    bool Admit(const QByteArray& peer);
    void Accept(QTcpSocket* socket, const QByteArray& peer);
    void Start(TConnection* c);
    // Reads and answers what the connection has sent, as far as its state allows.
    void Process(TConnection* c);
    bool ReadHead(TConnection* c);
    bool ReadBody(TConnection* c);
    // Drops what remains of an upload beyond the limit; true once it is all read and answered.
    bool SkipBody(TConnection* c);
    void Answer(TConnection* c);
    void Reply(TConnection* c, const TApiReply& reply);
    // Answers with status and closes; json: the failure envelope, otherwise plain text.
    void Refuse(TConnection* c, int status, const QString& description, bool json);
    void Drop(TConnection* c);
    void Forget(QTcpSocket* socket);
    // Makes room by closing the connection that has waited longest for its next request.
    bool Shed();
    void Sweep();
    // Brings the byte budget's total up to date with what the connection holds now.
    void Recount(TConnection* c);
    qint64 Budget() const;
    void Log(const QByteArray& what, const QByteArray& peer);

    TApiHandler& FHandler;
    TConnectionGate& FGate;
    const TServiceLimits FLimits;
    const qint64 FIdleMs;
    QTcpServer* FTcp = nullptr;
    QHash<QTcpSocket*, TConnection*> FConnections;
    std::vector<std::unique_ptr<TConnection>> FDead;
    qint64 FBuffered = 0; // request and reply bytes held for all connections
    quint64 FNextSerial = 0;
    QTimer FSweep;
    TLogThrottle FLogThrottle;
};
