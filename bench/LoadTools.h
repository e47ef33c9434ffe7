#pragma once

// Small pieces shared by the load programs: the service under load and its rooms, a raw
// kept-alive HTTP connection, a paced sending loop, students who play moves through the
// page's protocol, the service's memory and percentiles.
#include "TServiceProcess.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <utility>
#include <vector>

// Nanoseconds on a steady clock; only differences mean something.
inline qint64 NowNs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.nsecsElapsed();
}

// One kept-alive HTTP/1.1 connection with one request in flight at a time: far lighter than a
// network access manager, so a load program measures the service and not itself.
class TRawConnection
{
public:
    // Called with the request's tag and whether the reply was the success envelope.
    std::function<void(int tag, bool ok)> Done;

    TRawConnection(const QString& host, quint16 port) : FHost(host), FPort(port)
    {
        QObject::connect(&FSocket, &QTcpSocket::readyRead, &FSocket, [this] { OnRead(); });
        QObject::connect(&FSocket, &QTcpSocket::disconnected, &FSocket, [this] { OnLost(); });
        FSocket.connectToHost(FHost, FPort);
        FSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    ~TRawConnection()
    {
        // No reconnection from the socket's own teardown.
        FSocket.disconnect();
        FSocket.abort();
    }
    TRawConnection(const TRawConnection&) = delete;
    TRawConnection& operator=(const TRawConnection&) = delete;

    int Pending() const { return int(FQueue.size()) + (FBusy ? 1 : 0); }
    // A GET with one extra header ("TVLToken: ..." or "TVLStudent: ...").
    void Request(const QByteArray& path, const QByteArray& header, int tag)
    {
        FQueue.push_back({"GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + header +
                              "\r\nAccept-Charset: UTF-8\r\n\r\n",
                          tag});
        Pump();
    }

private:
    void Pump()
    {
        if (FBusy || FQueue.empty()) return;
        FBusy = true;
        FCurrent = FQueue.front();
        FQueue.pop_front();
        FSocket.write(FCurrent.first);
    }
    void OnRead()
    {
        FBuffer += FSocket.readAll();
        while (FBusy) {
            const qsizetype end = FBuffer.indexOf("\r\n\r\n");
            if (end < 0) return;
            qsizetype length = 0;
            for (const QByteArray& line : FBuffer.left(end).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (FBuffer.size() < end + 4 + length) return;
            const QByteArray body = FBuffer.mid(end + 4, length);
            FBuffer.remove(0, end + 4 + length);
            FBusy = false;
            Done(FCurrent.second, body.startsWith("{\"success\":1"));
            Pump();
        }
    }
    void OnLost()
    {
        // A dropped connection fails its request; the next one reconnects.
        if (FBusy) {
            FBusy = false;
            Done(FCurrent.second, false);
        }
        FBuffer.clear();
        FSocket.connectToHost(FHost, FPort);
    }

    QString FHost;
    quint16 FPort;
    QTcpSocket FSocket;
    std::deque<std::pair<QByteArray, int>> FQueue;
    std::pair<QByteArray, int> FCurrent;
    bool FBusy = false;
    QByteArray FBuffer;
};

// The value below which `percent` per cent of the values lie (nearest rank); -1 for none.
inline double Percentile(std::vector<double> values, double percent)
{
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(percent / 100.0 * double(values.size()));
    return values[std::min(values.size() - 1, rank)];
}

// A kB figure of /proc/PID/status ("VmRSS:", "VmHWM:"); -1 when there is none.
inline qint64 StatusKb(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

using TConnections = std::vector<std::unique_ptr<TRawConnection>>;

// `count` connections to the service's HTTP port, all reporting to done.
inline TConnections OpenConnections(const QUrl& api, int count,
                                    const std::function<void(int tag, bool ok)>& done)
{
    TConnections connections;
    for (int i = 0; i < count; ++i) {
        auto connection = std::make_unique<TRawConnection>(api.host(), quint16(api.port()));
        connection->Done = done;
        connections.push_back(std::move(connection));
    }
    return connections;
}

// The connection with the fewest requests waiting: it takes the next one.
inline TRawConnection* LeastBusy(const TConnections& connections)
{
    TRawConnection* best = connections.front().get();
    for (const auto& connection : connections)
        if (connection->Pending() < best->Pending()) best = connection.get();
    return best;
}

// Calls send(0), send(1), ... send(count - 1), send(0), ... at `rate` calls a second for
// `seconds`, caught up on every tick of tickMs so that a late tick does not lower the rate.
inline void RunPaced(double seconds, double rate, size_t count, int tickMs,
                     const std::function<void(int index)>& send)
{
    const qint64 start = NowNs();
    qint64 issued = 0;
    size_t next = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(tickMs);
    QEventLoop loop;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const double elapsed = double(NowNs() - start) / 1e9;
        if (elapsed >= seconds) {
            loop.quit();
            return;
        }
        for (const qint64 due = qint64(elapsed * rate); issued < due; ++issued) {
            send(int(next));
            next = (next + 1) % count;
        }
    });
    tick.start();
    loop.exec();
}

// Runs the event loop until done() holds (true) or timeoutMs pass (false).
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < timeoutMs) {
        if (done()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
}

// One teacher's room: signed in, the room made, the teacher's live link.
struct TLoadRoom
{
    QByteArray Token;
    QString ConnectionId;
    QByteArray RoomId;
    std::unique_ptr<QWebSocket> Link;
};

// The service under load, started as the tests start it but with open registration, and the
// blocking requests that set its rooms up.
class TLoadService
{
public:
    TServiceProcess Process;

    // The service binary `binary` with extraArgs. All of a load program's clients come from
    // one address, where a school has one per device: the per-address limits are lifted
    // (for a service that has them).
    bool Start(const QString& binary, const QStringList& extraArgs = {})
    {
        Process.SetBinary(binary);
        QStringList args{QStringLiteral("--open-registration")};
        if (HasLimits(binary))
            for (const char* limit :
                 {"connections-per-address=0", "address-codes-per-hour=0",
                  "address-wrong-codes-per-hour=0", "address-joins-per-hour=0",
                  "address-room-misses-per-hour=0", "address-link-misses-per-hour=0"})
                args << QStringLiteral("--limit") << QString::fromLatin1(limit);
        return Process.Start(args + extraArgs);
    }

    // Whether the service knows "--limit" (an older one, measured for comparison, does not).
    static bool HasLimits(const QString& binary)
    {
        QProcess help;
        help.start(binary, {QStringLiteral("--help")});
        return help.waitForFinished(10000) && help.readAllStandardOutput().contains("--limit");
    }

    // A GET through an event loop of its own; the reply's JSON object (empty for none).
    QJsonObject Get(const QByteArray& path, const QByteArray& token = {})
    {
        QNetworkRequest request(QUrl::fromEncoded(Process.ApiBase().toEncoded() + path));
        if (!token.isEmpty()) request.setRawHeader("TVLToken", token);
        QNetworkReply* reply = FNam.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    // Adds room number rooms.size(): its teacher signs in with the mailed code and makes the
    // room, students "S0" ... join it, each join's reply handed to seated (false ends the
    // set-up), and the teacher's live link opens with its messages to onMessage. False when a
    // step failed.
    bool AddRoom(std::vector<TLoadRoom>& rooms, int students,
                 const std::function<bool(const TLoadRoom&, const QJsonObject& join)>& seated,
                 const std::function<void(const QString&)>& onMessage)
    {
        const QByteArray number = QByteArray::number(qsizetype(rooms.size()));
        TLoadRoom room;
        const QByteArray email = "teacher" + number + "%40load.example";
        if (Get("/user/code/new_by_email/" + email).value("success").toInt() != 1) return false;
        const QJsonObject signIn =
            Get("/user/reg_code_by_email/" + email + "/" + Process.LatestCode().toLatin1());
        room.Token = signIn.value("token").toString().toLatin1();
        room.ConnectionId =
            Get("/user/token/" + signIn.value("reg_code").toString().toLatin1(), room.Token)
                .value("connection_id")
                .toString();
        room.RoomId =
            Get("/room/new/Room" + number, room.Token).value("RoomId").toString().toLatin1();
        if (room.RoomId.isEmpty() || room.ConnectionId.isEmpty()) return false;
        for (int s = 0; s < students; ++s)
            if (!seated(room, Get("/student/join/" + room.RoomId + "/S" + QByteArray::number(s))))
                return false;
        room.Link = std::make_unique<QWebSocket>();
        QObject::connect(room.Link.get(), &QWebSocket::textMessageReceived, room.Link.get(),
                         onMessage);
        // The application's link: its token goes with the handshake.
        QNetworkRequest link(QUrl(Process.WsBase().toString() + "/ws/" + room.ConnectionId));
        link.setRawHeader("TVLToken", room.Token);
        room.Link->open(link);
        rooms.push_back(std::move(room));
        return true;
    }

    static bool LinksOpen(const std::vector<TLoadRoom>& rooms)
    {
        return std::all_of(rooms.begin(), rooms.end(), [](const TLoadRoom& room) {
            return room.Link->state() == QAbstractSocket::ConnectedState;
        });
    }

private:
    QNetworkAccessManager FNam;
};

// ---------------------------------------------------------------- students who move

// Every student plays the knights out and back, so every move is a real move checked by the
// chess rules and the position is the start again after four.
inline const char* const kKnightMoves[] = {"g1f3", "g8f6", "f3g1", "f6g8"};

// Gives the workplace the start position with moves on, markers shown and no answer, as the
// teacher's board pushes a task: its parameters, the reload last. False when a step failed.
inline bool SetKnightsTask(TLoadService& service, const QByteArray& token,
                           const QByteArray& workplace)
{
    for (const auto& [name, value] : std::initializer_list<std::pair<QByteArray, QByteArray>>{
             {"answer", "none"},
             {"count_max_moves", "999"},
             {"en_moves", "1"},
             {"markers", "1"},
             {"orientation", "w"},
             {"position", "rnbqkbnr~pppppppp~8~8~8~8~PPPPPPPP~RNBQKBNR%20w%20KQkq%20-%200%201"}})
        if (service.Get("/workplace/setParameter/" + workplace + "/" + name + "/" + value, token)
                .value("success")
                .toInt() != 1)
            return false;
    return service.Get("/workplace/reloadPosition/" + workplace, token)
               .value("success")
               .toInt() == 1;
}

struct TLoadStudent
{
    QByteArray Workplace;
    QByteArray Key;
    int Room = 0;
    int Next = 0; // index into kKnightMoves
    bool InFlight = false;
    bool Measured = false;
    bool Noticed = false; // the teacher heard of the move in flight
    bool Replied = false;
    qint64 SentNs = 0;
};

// Students' pages' live links, living on the thread the object is moved to.
class TLoadPages : public QObject
{
public:
    std::atomic<int> Ready{0};
    std::atomic<qint64> States{0};

    void Open(const QUrl& ws, const QList<QPair<QByteArray, QByteArray>>& seats)
    {
        for (const auto& [workplace, key] : seats) {
            auto* page = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            const QString hello = "key " + QString::fromLatin1(key);
            connect(page, &QWebSocket::connected, page,
                    [page, hello] { page->sendTextMessage(hello); });
            connect(page, &QWebSocket::textMessageReceived, page, [this](const QString& text) {
                if (text.startsWith(QLatin1String("{\"type\":\"welcome\"")))
                    ++Ready;
                else if (text.startsWith(QLatin1String("{\"type\":\"state\"")))
                    ++States;
            });
            page->open(QUrl(ws.toString() + "/ws/student/" + QString::fromLatin1(workplace)));
        }
    }
};

// Students who move through the page's protocol (/student/move/… over the raw connections,
// their pages' links open) while their teachers listen: the time from a move to its reply
// and to the teacher's "updated" for the workplace.
class TMovingStudents
{
public:
    std::vector<TLoadStudent> Students;
    QHash<QByteArray, int> ByWorkplace;
    TConnections Connections;
    bool Measuring = false;
    std::vector<double> NoticeMs, ReplyMs;
    qint64 Sent = 0, Ok = 0, Refused = 0, Missed = 0;

    // The pages' links go on pageThreads threads of their own, so that hundreds of idle links
    // do not slow the loop that sends the moves and hears the teachers.
    explicit TMovingStudents(int pageThreads) : FPageThreads(pageThreads) {}
    ~TMovingStudents() { ClosePages(); }
    TMovingStudents(const TMovingStudents&) = delete;
    TMovingStudents& operator=(const TMovingStudents&) = delete;

    // A student who joined: false when the join gave no workplace.
    bool AddStudent(const QJsonObject& join, int room)
    {
        TLoadStudent student;
        student.Workplace = join.value("workplace_id").toString().toLatin1();
        student.Key = join.value("student_key").toString().toLatin1();
        student.Room = room;
        if (student.Workplace.isEmpty()) return false;
        ByWorkplace.insert(student.Workplace, int(Students.size()));
        Students.push_back(std::move(student));
        return true;
    }

    // Every student's page opens its live link, as the page does.
    void OpenPages(const QUrl& ws)
    {
        std::vector<QList<QPair<QByteArray, QByteArray>>> seats(static_cast<size_t>(FPageThreads));
        for (size_t i = 0; i < Students.size(); ++i)
            seats[i % seats.size()].append({Students[i].Workplace, Students[i].Key});
        for (const auto& list : seats) {
            auto thread = std::make_unique<QThread>();
            auto* pages = new TLoadPages;
            pages->moveToThread(thread.get());
            thread->start();
            QMetaObject::invokeMethod(pages, [pages, ws, list] { pages->Open(ws, list); });
            FThreads.push_back(std::move(thread));
            FPages.push_back(pages);
        }
    }
    void ClosePages()
    {
        for (size_t i = 0; i < FPages.size(); ++i) {
            QMetaObject::invokeMethod(
                FPages[i], [p = FPages[i]] { delete p; }, Qt::BlockingQueuedConnection);
            FThreads[i]->quit();
            FThreads[i]->wait();
        }
        FPages.clear();
        FThreads.clear();
    }
    int PagesReady() const
    {
        int n = 0;
        for (const TLoadPages* p : FPages)
            n += p->Ready.load();
        return n;
    }
    qint64 PageStates() const
    {
        qint64 n = 0;
        for (const TLoadPages* p : FPages)
            n += p->States.load();
        return n;
    }

    // A teacher's live message.
    void OnNotice(const QString& text)
    {
        const QByteArray words = QByteArray::fromBase64(text.toLatin1());
        if (!words.startsWith("updated ")) return;
        const auto it = ByWorkplace.constFind(words.mid(8));
        if (it == ByWorkplace.constEnd()) return;
        TLoadStudent& s = Students[size_t(*it)];
        if (!s.InFlight || s.Noticed) return;
        s.Noticed = true;
        if (Measuring && s.Measured) NoticeMs.push_back((NowNs() - s.SentNs) / 1e6);
        Finish(s);
    }

    // The reply to student index's move.
    void OnReply(int index, bool ok)
    {
        TLoadStudent& s = Students[size_t(index)];
        if (s.Measured) ok ? ++Ok : ++Refused;
        if (Measuring && s.Measured) ReplyMs.push_back((NowNs() - s.SentNs) / 1e6);
        s.Replied = true;
        if (ok)
            s.Next = (s.Next + 1) % 4;
        else
            s.Noticed = true; // a refused move is not announced
        Finish(s);
    }

    // Student index plays the next move.
    void Move(int index)
    {
        TLoadStudent& s = Students[size_t(index)];
        if (s.InFlight) {
            // The previous move is still under way; after 2 s its notice counts as missed.
            if (NowNs() - s.SentNs < 2000000000LL) return;
            if (s.Measured && !s.Noticed) ++Missed;
        }
        s.InFlight = true;
        s.Noticed = s.Replied = false;
        s.Measured = Measuring;
        s.SentNs = NowNs();
        if (Measuring) ++Sent;
        LeastBusy(Connections)
            ->Request("/student/move/" + s.Workplace + "/" + kKnightMoves[s.Next],
                      "TVLStudent: " + s.Key, index);
    }

private:
    static void Finish(TLoadStudent& s)
    {
        if (s.Noticed && s.Replied) s.InFlight = false;
    }

    int FPageThreads;
    std::vector<std::unique_ptr<QThread>> FThreads;
    std::vector<TLoadPages*> FPages;
};
