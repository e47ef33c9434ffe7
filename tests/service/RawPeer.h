#pragma once

// A client that speaks raw bytes from a loopback address of its choice (127.0.0.2 and up are
// the machine itself too), for the tests of what one misbehaving address can and cannot do.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTest>

class TRawPeer
{
public:
    explicit TRawPeer(const QString& source = QStringLiteral("127.0.0.2")) : FSource(source) {}

    // Connects from the source address; false when the connection did not open.
    bool Connect(quint16 port, int timeoutMs = 5000)
    {
        if (!Socket.bind(QHostAddress(FSource), 0)) return false;
        Socket.connectToHost(QHostAddress::LocalHost, port);
        return Socket.waitForConnected(timeoutMs);
    }
    // A client that stops reading: what it is sent piles up on the sender's side.
    void StopReading()
    {
        Socket.setReadBufferSize(1);
        Socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    }
    void Send(const QByteArray& bytes)
    {
        Socket.write(bytes);
        Socket.flush();
    }
    // Waits until the peer closed the connection (or it broke); true when it did in time.
    bool WaitClosed(int timeoutMs)
    {
        return QTest::qWaitFor(
            [this] {
                Received += Socket.readAll();
                return Socket.state() != QAbstractSocket::ConnectedState;
            },
            timeoutMs);
    }
    bool Open() const { return Socket.state() == QAbstractSocket::ConnectedState; }
    // Reads until the bytes hold a whole reply head (and the body as long as it says);
    // returns the status, 0 when none came in time.
    int ReadStatus(int timeoutMs = 5000)
    {
        (void)QTest::qWaitFor(
            [this] {
                Received += Socket.readAll();
                const qsizetype end = Received.indexOf("\r\n\r\n");
                if (end < 0) return Socket.state() != QAbstractSocket::ConnectedState;
                qsizetype length = 0;
                for (const QByteArray& line : Received.left(end).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                return Received.size() >= end + 4 + length ||
                       Socket.state() != QAbstractSocket::ConnectedState;
            },
            timeoutMs);
        if (!Received.startsWith("HTTP/1.")) return 0;
        return Received.mid(9, 3).toInt();
    }
    QByteArray Body() const
    {
        const qsizetype end = Received.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : Received.mid(end + 4);
    }

    // The opening handshake of a WebSocket; true when the service upgraded the connection.
    bool Upgrade(const QByteArray& path, const QByteArray& extraHeaders = {})
    {
        Send("GET " + path +
             " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
             extraHeaders + "\r\n");
        (void)QTest::qWaitFor(
            [this] {
                Received += Socket.readAll();
                return Received.contains("\r\n\r\n") ||
                       Socket.state() != QAbstractSocket::ConnectedState;
            },
            5000);
        const bool upgraded = Received.startsWith("HTTP/1.1 101");
        Received.remove(0, Received.indexOf("\r\n\r\n") + 4);
        return upgraded;
    }
    // One client frame (masked, as a client must send it).
    static QByteArray Frame(quint8 opcode, const QByteArray& payload)
    {
        QByteArray frame;
        frame += char(0x80 | opcode);
        if (payload.size() < 126) {
            frame += char(0x80 | payload.size());
        } else {
            frame += char(0x80 | 126);
            frame += char((payload.size() >> 8) & 0xFF);
            frame += char(payload.size() & 0xFF);
        }
        const quint32 mask = QRandomGenerator::global()->generate();
        QByteArray key(4, '\0');
        for (int i = 0; i < 4; ++i)
            key[i] = char((mask >> (8 * i)) & 0xFF);
        frame += key;
        for (qsizetype i = 0; i < payload.size(); ++i)
            frame += char(payload[i] ^ key[i % 4]);
        return frame;
    }

    QTcpSocket Socket;
    QByteArray Received;

private:
    QString FSource;
};

// Whether resident memory says anything: under the address sanitizer its own bookkeeping
// (shadow memory, the quarantine of freed blocks) outweighs what the service holds.
inline bool MemoryMeasurable()
{
    return !qEnvironmentVariableIsSet("ASAN_OPTIONS");
}

// The resident memory of a process in MB, -1 when it cannot be read.
inline double ResidentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}
