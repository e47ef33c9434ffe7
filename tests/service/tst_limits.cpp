// What one misbehaving client can do to the real service, and what it cannot: floods on the
// live links, connections that never finish, requests that announce more than they may bring,
// guessed codes, rooms and links, storage that cannot be written. The attacker speaks from
// 127.0.0.2 and up; the teachers and students it must not disturb from 127.0.0.1.

#include "ApiText.h"
#include "RawPeer.h"
#include "ServiceClient.h"
#include "TestRegistry.h"
#include "TServiceProcess.h"

#include <memory>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <unistd.h>
#include <vector>

namespace {

struct TTeacher
{
    QString Email;
    QByteArray RegCode;
    QByteArray Token;
    QString ConnectionId;
    QByteArray Room;
};

TTeacher SignIn(TServiceProcess& service, const QString& email)
{
    TTeacher t;
    t.Email = email;
    t.RegCode = service.AddAccount(email).toLatin1();
    TClient client(service.ApiBase());
    client.Get("/user/code/new/" + t.RegCode);
    t.Token =
        client.Get("/user/code/check/" + t.RegCode + "/" + service.LatestCode(email).toLatin1())
            .Member("token")
            .toLatin1();
    client.setToken(t.Token);
    t.ConnectionId = client.Get("/user/token/" + t.RegCode).Member("connection_id");
    t.Room = client.Get("/room/new/Lesson").Member("RoomId").toLatin1();
    return t;
}

// A GET from a chosen address, answered on a connection of its own.
QJsonObject GetFrom(const TServiceProcess& service, const QString& source, const QByteArray& path,
                    const QByteArray& headers = {})
{
    TRawPeer peer(source);
    if (!peer.Connect(service.ApiPort())) return {};
    peer.Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
    peer.ReadStatus();
    return QJsonDocument::fromJson(peer.Body()).object();
}

QString Description(const QJsonObject& reply)
{
    return reply.value("errorDescription").toString();
}

bool Succeeded(const QJsonObject& reply)
{
    return reply.value("success").toInt() == 1;
}

// The service refuses files it cannot write; as root it must be made to see that, by starting
// it without the capabilities that ignore file permissions.
QStringList WithoutRootsOverride()
{
    if (::geteuid() != 0) return {};
    return {"setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"};
}

} // namespace

class TestLimits : public QObject
{
    Q_OBJECT

    TServiceProcess FShared;

private slots:
    // ------------------------------------------------------------ the live links

    void aPingFloodIsCutAndItsMemoryReturned()
    {
        TServiceProcess service;
        QVERIFY(service.Start());
        const double before = ResidentMb(service.ProcessId());
        // No key needed to open a page link: pings as fast as the socket takes them, and the
        // pongs never read.
        TRawPeer flood;
        QVERIFY(flood.Connect(service.WsPort()));
        QVERIFY(flood.Upgrade("/ws/student/1234567890"));
        flood.StopReading();
        const QByteArray ping = TRawPeer::Frame(0x9, QByteArray(125, 'p'));
        const QByteArray burst = ping.repeated(2000);
        QElapsedTimer clock;
        clock.start();
        double peak = 0;
        while (flood.Open() && clock.elapsed() < 8000) {
            if (flood.Socket.bytesToWrite() < 4 * burst.size()) flood.Socket.write(burst);
            flood.Socket.waitForBytesWritten(20);
            peak = qMax(peak, ResidentMb(service.ProcessId()));
        }
        QVERIFY2(!flood.Open(), "the flooding link is still open");
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(
            !MemoryMeasurable() || peak < before + 60,
            qPrintable(QStringLiteral("%1 MB before, %2 MB at the peak").arg(before).arg(peak)));
        // The service still serves.
        TClient client(service.ApiBase());
        QVERIFY(client.Get("/").Success());
    }

    void aPageWithoutItsKeyIsClosedWhateverItSends()
    {
        TServiceProcess service;
        QVERIFY(service.Start({"--limit", "head-seconds=2"}));
        TRawPeer page;
        QVERIFY(page.Connect(service.WsPort()));
        QVERIFY(page.Upgrade("/ws/student/1234567890"));
        page.StopReading();
        // A ping now and then, well within the rate a page may send, and never a key.
        QElapsedTimer clock;
        clock.start();
        while (page.Open() && clock.elapsed() < 8000) {
            page.Send(TRawPeer::Frame(0x9, "alive?"));
            QTest::qWait(200);
        }
        QVERIFY(!page.Open());
        QVERIFY2(clock.elapsed() < 4500, qPrintable(QString::number(clock.elapsed())));
    }

    // A page that takes its key but never reads what it is sent: its queue is bounded, the
    // link is closed once the queue passes the bound.
    void aPageThatDoesNotReadIsClosed()
    {
        TServiceProcess service;
        QVERIFY(service.Start());
        const TTeacher t = SignIn(service, "reader@school.example");
        TClient teacher(service.ApiBase(), t.Token);
        const TReply join = teacher.Get("/student/join/" + t.Room + "/Sleepy");
        const QByteArray workplace = join.Member("workplace_id").toLatin1();
        TRawPeer page;
        QVERIFY(page.Connect(service.WsPort()));
        QVERIFY(page.Upgrade("/ws/student/" + workplace));
        page.Send(TRawPeer::Frame(0x1, "key " + join.Member("student_key").toLatin1()));
        QVERIFY(QTest::qWaitFor([&] { return page.Socket.bytesAvailable() > 0; }, 3000));
        page.StopReading();
        // Every state the page is sent carries all parameters: large ones make large states.
        const QByteArray large(8000, 'x');
        for (int i = 0; i < 100; ++i)
            QVERIFY(teacher
                        .Get("/workplace/setParameter/" + workplace + "/p" + QByteArray::number(i) +
                             "/" + large)
                        .Success());
        for (int i = 0; i < 40; ++i) {
            QVERIFY(
                teacher.Get("/workplace/setParameter/" + workplace + "/p0/" + QByteArray::number(i))
                    .Success());
            QTest::qWait(15);
        }
        if (MemoryMeasurable()) QVERIFY(ResidentMb(service.ProcessId()) < 150);
        // Reading again, the page finds its link closed behind what had reached it.
        page.Socket.setReadBufferSize(0);
        QVERIFY2(page.WaitClosed(5000), "the page that read nothing is still linked");
    }

    void unknownLinksFromOneAddressAreRefusedForAWhile()
    {
        TServiceProcess service;
        QVERIFY(service.Start({"--limit", "address-link-misses-per-hour=3"}));
        const TTeacher t = SignIn(service, "links@school.example");
        const auto link = [&](const QByteArray& id, const QByteArray& token) {
            TRawPeer peer;
            if (!peer.Connect(service.WsPort()) ||
                !peer.Upgrade("/ws/" + id,
                              token.isEmpty() ? QByteArray() : "TVLToken: " + token + "\r\n"))
                return false;
            // An accepted link hears "active" at once (a text frame); a refused one gets a
            // close frame.
            (void)QTest::qWaitFor(
                [&] {
                    peer.Received += peer.Socket.readAll();
                    return !peer.Open() || !peer.Received.isEmpty();
                },
                3000);
            return !peer.Received.isEmpty() && quint8(peer.Received[0]) == 0x81;
        };
        QVERIFY(link(t.ConnectionId.toLatin1(), t.Token));
        for (const char* guess : {"1000000001", "1000000002", "1000000003"})
            QVERIFY(!link(guess, t.Token));
        // Guessed out: even a right id is not looked at from there any more.
        QVERIFY(!link(t.ConnectionId.toLatin1(), t.Token));
        TLiveClient teacher;
        QVERIFY(teacher.Open(QUrl(service.WsBase().toString() + "/ws/" + t.ConnectionId), t.Token));
        QVERIFY(teacher.WaitFor("active " + t.ConnectionId));
    }

    // ------------------------------------------------------------ connections

    // Half-sent requests from one address fill what a small descriptor limit allows; the
    // oldest make room, the deadline ends them, and everybody else is served meanwhile.
    void halfSentRequestsStopNobody()
    {
        TServiceProcess service;
        service.SetDescriptorLimit(256);
        QVERIFY(service.Start({"--limit", "head-seconds=3"}));
        const TTeacher t = SignIn(service, "slow@school.example");
        std::vector<std::unique_ptr<TRawPeer>> slow;
        for (int i = 0; i < 300; ++i) {
            auto peer = std::make_unique<TRawPeer>();
            const bool api = i % 6 != 0;
            if (!peer->Connect(api ? service.ApiPort() : service.WsPort(), 1000)) continue;
            peer->Send(api ? QByteArray("GET /room/list HTTP/1.1\r\nHost: 127.0.0.1\r\n")
                           : QByteArray("GET /ws/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
            slow.push_back(std::move(peer));
        }
        QTest::qWait(200);
        TClient teacher(service.ApiBase(), t.Token);
        QVERIFY(teacher.Get("/room/list").Success());
        TLiveClient link;
        QVERIFY(link.Open(QUrl(service.WsBase().toString() + "/ws/" + t.ConnectionId), t.Token));
        QVERIFY(link.WaitFor("active " + t.ConnectionId));
        // None of them outlives its deadline.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::none_of(slow.begin(), slow.end(),
                                    [](const auto& peer) { return peer->Open(); });
            },
            8000));
        QVERIFY(teacher.Get("/room/list").Success());
    }

    void aTrickledHeadGetsNoMoreTime_data()
    {
        QTest::addColumn<bool>("api");
        QTest::newRow("request head") << true;
        QTest::newRow("websocket handshake") << false;
    }
    void aTrickledHeadGetsNoMoreTime()
    {
        QFETCH(bool, api);
        TServiceProcess service;
        QVERIFY(service.Start({"--limit", "head-seconds=2", "--idle-seconds", "60"}));
        TRawPeer peer;
        QVERIFY(peer.Connect(api ? service.ApiPort() : service.WsPort()));
        const QByteArray head =
            "GET /ws/1234567890 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + QByteArray(100, 'x');
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < head.size() && peer.Open() && clock.elapsed() < 8000; ++i) {
            peer.Send(head.mid(i, 1));
            QTest::qWait(250);
        }
        QVERIFY(!peer.Open());
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    }

    void oneAddressHasItsShareOfConnections()
    {
        TServiceProcess service;
        QVERIFY(service.Start({"--limit", "connections-per-address=10"}));
        std::vector<std::unique_ptr<TRawPeer>> held;
        for (int i = 0; i < 10; ++i) {
            held.push_back(std::make_unique<TRawPeer>());
            QVERIFY(held.back()->Connect(i % 2 ? service.ApiPort() : service.WsPort()));
        }
        QTest::qWait(200);
        QVERIFY(std::all_of(held.begin(), held.end(), [](const auto& p) { return p->Open(); }));
        TRawPeer one_more;
        QVERIFY(one_more.Connect(service.ApiPort()));
        QVERIFY(one_more.WaitClosed(3000));
        // Another address is served as ever.
        QVERIFY(TClient(service.ApiBase()).Get("/").Success());
        TRawPeer neighbour(QStringLiteral("127.0.0.3"));
        QVERIFY(neighbour.Connect(service.ApiPort()));
        neighbour.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QCOMPARE(neighbour.ReadStatus(), 200);
    }

    // ------------------------------------------------------------ memory per request

    void announcedBodiesAreRefusedBeforeTheyCome_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        QTest::newRow("a body on a call that takes none")
            << QByteArray("POST /room/list HTTP/1.1\r\nContent-Length: 9000000\r\n") << 413;
        QTest::newRow("an upload without a token")
            << QByteArray("POST /room/save/1234567890/d41d8cd98f00b204e9800998ecf8427e HTTP/1.1\r\n"
                          "Content-Type: multipart/form-data; boundary=x\r\n"
                          "Content-Length: 9000000\r\n")
            << 413;
        QTest::newRow("a form too large")
            << QByteArray("POST /addon_v3/collections.php?op=new HTTP/1.1\r\n"
                          "Content-Length: 100000\r\n")
            << 413;
        QTest::newRow("a body of unknown length")
            << QByteArray("POST /room/list HTTP/1.1\r\nTransfer-Encoding: chunked\r\n") << 411;
        QTest::newRow("a head too large")
            << QByteArray("GET / HTTP/1.1\r\nX-Big: " + QByteArray(17000, 'x') + "\r\n") << 431;
        QByteArray lines;
        for (int i = 0; i < 150; ++i)
            lines += "X-" + QByteArray::number(i) + ": 1\r\n";
        QTest::newRow("too many header lines") << QByteArray("GET / HTTP/1.1\r\n" + lines) << 431;
    }
    void announcedBodiesAreRefusedBeforeTheyCome()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        // Every refusal here is a broken rule; the address is not to be barred in the middle.
        TServiceProcess& service = FShared;
        if (!service.IsRunning()) QVERIFY(service.Start({"--limit", "address-strikes-per-hour=0"}));
        // Thirty of them at once, the body never sent.
        std::vector<std::unique_ptr<TRawPeer>> peers;
        for (int i = 0; i < 30; ++i) {
            peers.push_back(std::make_unique<TRawPeer>());
            QVERIFY(peers.back()->Connect(service.ApiPort()));
            peers.back()->Send(head + "Host: 127.0.0.1\r\n\r\n");
        }
        for (const auto& peer : peers) {
            QCOMPARE(peer->ReadStatus(2000), status);
            QVERIFY(peer->WaitClosed(3000));
        }
        if (status == 413)
            QCOMPARE(
                QJsonDocument::fromJson(peers.front()->Body()).object().value("success").toInt(-1),
                0);
        if (MemoryMeasurable()) QVERIFY(ResidentMb(service.ProcessId()) < 100);
    }

    // An address that keeps breaking the rules opens no connection for a while.
    void anAddressThatKeepsBreakingRulesIsBarred()
    {
        TServiceProcess service;
        QVERIFY(service.Start({"--limit", "address-strikes-per-hour=5"}));
        for (int i = 0; i < 5; ++i) {
            TRawPeer peer;
            QVERIFY(peer.Connect(service.ApiPort()));
            peer.Send(
                "POST /room/list HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 9000000\r\n\r\n");
            QCOMPARE(peer.ReadStatus(), 413);
        }
        TRawPeer barred;
        QVERIFY(barred.Connect(service.ApiPort()));
        barred.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QCOMPARE(barred.ReadStatus(2000), 0);
        QVERIFY(!barred.Open());
        TRawPeer link;
        QVERIFY(link.Connect(service.WsPort()));
        QVERIFY(link.WaitClosed(2000));
        QVERIFY(TClient(service.ApiBase()).Get("/").Success());
    }

    void uploadsShareOneByteBudget()
    {
        TServiceProcess service;
        QVERIFY(service.Start({"--limit", "buffer-mb=8"}));
        const TTeacher t = SignIn(service, "budget@school.example");
        const QByteArray head = "POST /room/save/" + t.Room +
                                "/d41d8cd98f00b204e9800998ecf8427e HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "TVLToken: " +
                                t.Token +
                                "\r\nContent-Type: multipart/form-data; boundary=x\r\n"
                                "Content-Length: 4000000\r\n\r\n";
        TRawPeer first, second, third;
        for (TRawPeer* peer : {&first, &second, &third}) {
            QVERIFY(peer->Connect(service.ApiPort()));
            peer->Send(head);
            QTest::qWait(100);
        }
        // Two signed-in uploads of 4 MB fit into 8 MB and wait for their bodies; the third
        // does not.
        QCOMPARE(third.ReadStatus(2000), 503);
        QVERIFY(first.Open() && second.Open());
        QCOMPARE(first.ReadStatus(300), 0);
        // Once they are gone, the budget is free again.
        first.Socket.abort();
        second.Socket.abort();
        QTest::qWait(200);
        const QByteArray file = "\xEF\xBB\xBFNameRoom=Lesson\r\n";
        TClient teacher(service.ApiBase(), t.Token);
        const TReply saved =
            teacher.PostFile("/room/save/" + t.Room + "/" +
                                 QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex(),
                             file, "r.room");
        QVERIFY2(saved.Success(), saved.Body);
    }

    // A file over the limit whose connection already holds the requests sent behind it: those
    // bytes are counted out once, so the budget stays what it is however often it happens.
    void skippedFilesLeaveTheByteBudgetAsItWas()
    {
        TServiceProcess service;
        QVERIFY(service.Start({"--max-upload-kb", "1", "--limit", "buffer-mb=8", "--limit",
                               "head-kb=1024", "--limit", "refusal-delay-ms=1"}));
        const TTeacher t = SignIn(service, "skipped@school.example");
        const QByteArray upload = "POST /room/save/" + t.Room +
                                  "/d41d8cd98f00b204e9800998ecf8427e HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "TVLToken: " +
                                  t.Token +
                                  "\r\nContent-Type: multipart/form-data; boundary=x\r\n"
                                  "Content-Length: ";
        // Refusals held back keep the connection from reading its requests, so what follows
        // them piles up unread: the file and a large request behind it come in one piece.
        const QByteArray round =
            QByteArray("GET /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").repeated(20) +
            upload + "70000\r\n\r\n" + QByteArray(70000, 'x') +
            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + QByteArray(900 * 1024, 'p') +
            "\r\n\r\n";
        TRawPeer peer;
        QVERIFY(peer.Connect(service.ApiPort()));
        for (int i = 1; i <= 12; ++i) {
            peer.Send(round);
            QVERIFY(QTest::qWaitFor(
                [&] {
                    peer.Received += peer.Socket.readAll();
                    return peer.Received.count("HTTP/1.1 ") >= 22 * i || !peer.Open();
                },
                10000));
            QVERIFY(peer.Open());
        }
        QCOMPARE(peer.Received.count("The file is too large"), 12);
        // 8 MB hold at most 139 uploads of 60,000 bytes waiting for their bodies.
        std::vector<std::unique_ptr<TRawPeer>> waiting;
        for (int i = 0; i < 150; ++i) {
            waiting.push_back(std::make_unique<TRawPeer>());
            QVERIFY(waiting.back()->Connect(service.ApiPort()));
            waiting.back()->Send(upload + "60000\r\n\r\n");
        }
        QTest::qWait(500);
        int busy = 0;
        for (const auto& w : waiting)
            busy += w->ReadStatus(0) == 503;
        QVERIFY2(busy >= 10, qPrintable(QString::number(busy)));
    }

    // A teacher's file over the limit is no attack: the program hears why it was not taken,
    // and the connection serves on. One far beyond is refused before it comes.
    void aTeachersTooLargeFileIsToldWhy()
    {
        TServiceProcess service;
        QVERIFY(service.Start({"--max-upload-kb", "64"}));
        const TTeacher t = SignIn(service, "large@school.example");
        TClient teacher(service.ApiBase(), t.Token);
        const QByteArray file = "\xEF\xBB\xBFNameRoom=" + QByteArray(300 * 1024, 'x') + "\r\n";
        const TReply refused =
            teacher.PostFile("/room/save/" + t.Room + "/" +
                                 QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex(),
                             file, "r.room");
        QVERIFY(refused.Exchanged);
        QCOMPARE(refused.Member("errorDescription"), "The file is too large");
        QVERIFY(teacher.Get("/room/list").Success());

        TRawPeer far;
        QVERIFY(far.Connect(service.ApiPort()));
        far.Send("POST /room/save/" + t.Room +
                 "/d41d8cd98f00b204e9800998ecf8427e HTTP/1.1\r\nHost: 127.0.0.1\r\nTVLToken: " +
                 t.Token + "\r\nContent-Length: 900000000\r\n\r\n");
        QCOMPARE(far.ReadStatus(2000), 413);
    }

    // ------------------------------------------------------------ sign-in

    void strangersAskingForCodesDoNotLockTheTeacherOut()
    {
        TServiceProcess service;
        QVERIFY(service.Start({"--limit", "address-codes-per-hour=3"}));
        const QByteArray reg = service.AddAccount("locked@school.example").toLatin1();
        // Twelve codes from four addresses, three each, then the fourth of one address.
        for (int a = 2; a <= 5; ++a)
            for (int i = 0; i < 3; ++i)
                QVERIFY(Succeeded(GetFrom(service, QStringLiteral("127.0.0.%1").arg(a),
                                          "/user/code/new/" + reg)));
        QVERIFY(Description(GetFrom(service, "127.0.0.2", "/user/code/new/" + reg))
                    .contains("Too many"));
        // The teacher asks from their own address and signs in with the newest code.
        TClient teacher(service.ApiBase());
        QVERIFY(teacher.Get("/user/code/new/" + reg).Success());
        const TReply signedIn =
            teacher.Get("/user/code/check/" + reg + "/" + service.LatestCode().toLatin1());
        QVERIFY2(signedIn.Success(), signedIn.Body);
    }

    void wrongCodesSlowStrangersDownButNotTheTeacher()
    {
        TServiceProcess service;
        QVERIFY(service.Start(
            {"--limit", "account-wrong-codes=3", "--limit", "account-wait-seconds=120"}));
        const QString email = "guessed@school.example";
        const QByteArray reg = service.AddAccount(email).toLatin1();
        TClient teacher(service.ApiBase());
        QVERIFY(teacher.Get("/user/code/new/" + reg).Success());
        const QByteArray code = service.LatestCode(email).toLatin1();
        const QByteArray wrong = code == "000000" ? "000001" : "000000";
        // Both ways in count against the one account.
        QCOMPARE(
            Description(GetFrom(service, "127.0.0.2", "/user/code/check/" + reg + "/" + wrong)),
            QString("Wrong code"));
        QCOMPARE(Description(GetFrom(service, "127.0.0.3",
                                     "/user/reg_code_by_email/" + Seg(email) + "/" + wrong)),
                 QString("Wrong code"));
        QCOMPARE(
            Description(GetFrom(service, "127.0.0.4", "/user/code/check/" + reg + "/" + wrong)),
            QString("Wrong code"));
        // From now on strangers wait, whatever code they bring.
        for (const QByteArray& guess : {wrong, code})
            QVERIFY(
                Description(GetFrom(service, "127.0.0.5", "/user/code/check/" + reg + "/" + guess))
                    .contains("try again in"));
        // The teacher, who asked for the code, is not held up.
        const TReply signedIn = teacher.Get("/user/code/check/" + reg + "/" + code);
        QVERIFY2(signedIn.Success(), signedIn.Body);
    }

    void wrongCodesFromOneAddressAreLimited()
    {
        TServiceProcess service;
        QVERIFY(service.Start({"--limit", "address-wrong-codes-per-hour=3"}));
        const QByteArray reg = service.AddAccount("address@school.example").toLatin1();
        QVERIFY(Succeeded(GetFrom(service, "127.0.0.2", "/user/code/new/" + reg)));
        const QByteArray code = service.LatestCode().toLatin1();
        const QByteArray wrong = code == "000000" ? "000001" : "000000";
        for (int i = 0; i < 3; ++i) {
            // One who keeps trying gets the answers slowly.
            QElapsedTimer clock;
            clock.start();
            QCOMPARE(
                Description(GetFrom(service, "127.0.0.2", "/user/code/check/" + reg + "/" + wrong)),
                QString("Wrong code"));
            QVERIFY(clock.elapsed() >= 900);
        }
        QVERIFY(Description(GetFrom(service, "127.0.0.2", "/user/code/check/" + reg + "/" + code))
                    .contains("from this address"));
        QVERIFY(TClient(service.ApiBase()).Get("/user/code/check/" + reg + "/" + code).Success());
    }

    // A code that could not be mailed is not stored, costs no budget and does not end the
    // code mailed before.
    void onlyDeliveredCodesCount()
    {
        TServiceProcess service;
        QVERIFY(service.Start({"--limit", "address-codes-per-hour=2"}));
        const QByteArray reg = service.AddAccount("mail@school.example").toLatin1();
        TClient client(service.ApiBase());
        QVERIFY(client.Get("/user/code/new/" + reg).Success());
        const QByteArray first = service.LatestCode().toLatin1();
        const QString outbox = service.DataDir() + "/outbox";
        QVERIFY(QDir().rename(outbox, outbox + ".away"));
        QFile blocker(outbox);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(client.Get("/user/code/new/" + reg).Member("errorDescription"),
                     QString("The code could not be delivered"));
        QVERIFY(QFile::remove(outbox));
        QVERIFY(QDir().rename(outbox + ".away", outbox));
        QVERIFY(client.Get("/user/code/check/" + reg + "/" + first).Success());
        QVERIFY(client.Get("/user/code/new/" + reg).Success());
    }

    // ------------------------------------------------------------ rooms

    void roomCodesAreNotFoundByTrying()
    {
        TServiceProcess service;
        QVERIFY(service.Start(
            {"--limit", "address-room-misses-per-hour=5", "--limit", "address-joins-per-hour=3"}));
        const TTeacher t = SignIn(service, "rooms@school.example");
        for (int i = 0; i < 5; ++i)
            QCOMPARE(
                Description(GetFrom(service, "127.0.0.2",
                                    "/student/join/" + QByteArray::number(1000000000 + i) + "/X")),
                QString("Not found"));
        // Guessed out: the right code does not help from there for a while.
        QVERIFY(Description(GetFrom(service, "127.0.0.2", "/student/join/" + t.Room + "/X"))
                    .contains("wrong room codes"));
        // Elsewhere students join, three from one address at most.
        for (int i = 0; i < 3; ++i)
            QVERIFY(Succeeded(GetFrom(service, "127.0.0.3", "/student/join/" + t.Room + "/Y")));
        QVERIFY(Description(GetFrom(service, "127.0.0.3", "/student/join/" + t.Room + "/Y"))
                    .contains("joined from this address"));
        QVERIFY(TClient(service.ApiBase()).Get("/student/join/" + t.Room + "/Z").Success());
    }

    void leavingAndComingBackDoesNotGrowARoom()
    {
        TServiceProcess service;
        QVERIFY(service.Start({"--limit", "address-joins-per-hour=0"}));
        const TTeacher t = SignIn(service, "full@school.example");
        TClient student(service.ApiBase());
        QByteArray leaver, key;
        for (int i = 0; i < 200; ++i) {
            const TReply join =
                student.Get("/student/join/" + t.Room + "/S" + QByteArray::number(i));
            QVERIFY2(join.Success(), join.Body);
            leaver = join.Member("workplace_id").toLatin1();
            key = join.Member("student_key").toLatin1();
        }
        QCOMPARE(student.Get("/student/join/" + t.Room + "/Late").Member("errorDescription"),
                 QString("The room is full"));
        QVERIFY(student.Get("/student/leave/" + leaver, {{"TVLStudent", key}}).Success());
        // The place of who left stays taken until it is cleaned up.
        QCOMPARE(student.Get("/student/join/" + t.Room + "/Late").Member("errorDescription"),
                 QString("The room is full"));
        QVERIFY(student.Get("/student/alive/" + leaver, {{"TVLStudent", key}}).Success());
        TClient teacher(service.ApiBase(), t.Token);
        // "success", the room's own board and the 200 students.
        QCOMPARE(teacher.Get("/room/users/" + t.Room).Json.size(), 202);
    }

    // ------------------------------------------------------------ storage

    void storageThatCannotBeWrittenIsRefusedAtStart_data()
    {
        QTest::addColumn<QString>("readOnly"); // relative to the data folder
        QTest::addColumn<QString>("message");
        QTest::newRow("database") << "tavlora.sqlite"
                                  << "cannot be written";
        QTest::newRow("outbox") << "outbox"
                                << "outbox";
        QTest::newRow("data folder") << ""
                                     << "cannot";
    }
    void storageThatCannotBeWrittenIsRefusedAtStart()
    {
        QFETCH(QString, readOnly);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        {
            TServiceProcess first(data);
            QVERIFY(first.Start());
            QVERIFY(first.Stop());
        }
        QFile::remove(data + "/service.log");
        const QString target = readOnly.isEmpty() ? data : data + "/" + readOnly;
        const bool folder = QFileInfo(target).isDir();
        QVERIFY(QFile::setPermissions(target, folder ? QFile::ReadOwner | QFile::ExeOwner
                                                     : QFile::ReadOwner));
        QProcess service;
        const QStringList launcher = WithoutRootsOverride();
        const QStringList args = {"--data", data,        "--listen", "127.0.0.1", "--api-port",
                                  "0",      "--ws-port", "0",        "--engine",  "none"};
        if (launcher.isEmpty())
            service.start(TServiceProcess::Binary(), args);
        else
            service.start(launcher.first(),
                          launcher.mid(1) + QStringList{TServiceProcess::Binary()} + args);
        const bool ended = service.waitForFinished(10000);
        const QString error = QString::fromUtf8(service.readAllStandardError());
        if (!ended) {
            service.kill();
            service.waitForFinished();
        }
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(ended, "the service started on storage it cannot write");
        QCOMPARE(service.exitCode(), 1);
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY(!QString::fromUtf8(service.readAllStandardOutput()).contains("listening"));
    }

    void theFirstCommandMakesOwnerOnlyFiles()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath("new/data");
        TServiceProcess service(data);
        QVERIFY(ApiText::CheckUUID(service.AddAccount("first@school.example")));
        const auto mode = [](const QString& path) {
            return QFileInfo(path).permissions() &
                   (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                    QFile::WriteOther | QFile::ExeOther);
        };
        QCOMPARE(mode(data), QFile::Permissions());
        QVERIFY(QFile::exists(data + "/tavlora.sqlite"));
        for (const QString& file :
             QDir(data).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            QVERIFY2(mode(data + "/" + file) == QFile::Permissions(), qPrintable(file));
    }
};

TAVLORA_REGISTER_TEST(TestLimits);
#include "tst_limits.moc"
