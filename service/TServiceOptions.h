#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

// What one client may take of the service. Every value can be changed with
// "--limit NAME=VALUE"; the names, their defaults and their meaning are in Fields().
struct TServiceLimits
{
    // Connections held open at once, both ports together; the descriptor limit lowers it.
    int Connections = 4096;
    // Connections from one address (IPv6: one /64 network), both ports together.
    int ConnectionsPerAddress = 256;
    // Seconds for a whole request head from its first byte, and for a WebSocket handshake
    // from the connection's start; a page's key is due in the same time.
    int HeadSeconds = 10;
    int HeadKb = 16;
    int HeaderLines = 100;
    // The largest body of every request but the uploads.
    int BodyKb = 16;
    // Bytes of requests and replies the service holds for all connections together.
    int BufferMb = 64;
    // What one live link may send in a minute (pings included), and what may wait to be sent
    // to it before it is closed.
    int LinkKbPerMinute = 64;
    int LinkQueueKb = 512;
    // Per address and hour.
    int AddressCodesPerHour = 30;
    int AddressWrongCodesPerHour = 30;
    int AddressJoinsPerHour = 120;
    int AddressRoomMissesPerHour = 30;
    int AddressLinkMissesPerHour = 30;
    // Broken rules (floods, heads that never end, bodies a route does not take) after which an
    // address may open no connection for a while.
    int AddressStrikesPerHour = 60;
    // Wrong codes for one account in an hour after which every further try waits, 5 s and
    // twice as long after every further wrong one, up to AccountWaitSeconds; the address that
    // asked for the newest code does not wait.
    int AccountWrongCodes = 10;
    int AccountWaitSeconds = 300;
    // How long a refusal is held back (a spent per-address limit, a wrong code or room code,
    // no valid token or key, an unknown call, a refused link): one who keeps trying gets
    // answers slowly.
    int RefusalDelayMs = 1000;
    // Engine requests waiting for one account.
    int EnginePerAccount = 64;

    struct TField
    {
        const char* Name;
        int TServiceLimits::*Value;
        int Min;
        int Max;
        const char* Meaning;
    };
    // Every limit an administrator may change. 0 switches a per-address or per-account limit
    // off (a load program on one address stands for a whole school).
    static const QList<TField>& Fields();
    // "name=value"; false with a reason when the name is unknown or the value out of range.
    bool Set(const QString& assignment, QString* errorText);
};

// How the service runs; filled from the command line.
struct TServiceOptions
{
    QHostAddress Listen = QHostAddress::LocalHost;
    quint16 ApiPort = 13208;
    quint16 WsPort = 13207;
    QString DataDir;
    QString TlsCert;
    QString TlsKey;
    bool LogCodes = false;
    // Lets the e-mail way create an account for an address that has none.
    bool OpenRegistration = false;
    qint64 CodeTtlSeconds = 600;
    qint64 MaxUploadBytes = 4 * 1024 * 1024;
    // Seconds between the "active" confirmations on every open live link.
    int KeepAliveSeconds = 15;
    // An HTTP connection that waits this long for its next request is closed.
    int IdleSeconds = 120;
    // The chess engine: empty finds stockfish, "none" runs without one.
    QString EngineProgram;
    // The engine's think time per move, and the pause before it answers a student.
    int EngineMoveTimeMs = 300;
    int EnginePauseMs = 400;
    TServiceLimits Limits;
};
