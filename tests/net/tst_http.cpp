/*
 * Tests an HTTP client against a local stub server. Most tests start a THttpStub whose handler
 * builds the reply, call THttpClient synchronously or asynchronously, and then check both the
 * result and the requests the stub recorded. ParseMultipart and Deflated play the server's side:
 * one splits an uploaded form body into parts, the other compresses a reply body with zlib. The
 * cases cover headers and text, HEAD, form and multipart posts, failure kinds, connect and read
 * time-outs, throttled uploads, callers on several threads, async downloads with progress and
 * cancel, TLS with a self-made certificate, and decoding of compressed replies. TestNetText checks
 * the text and JSON helpers, and both classes are registered at the end.
 */
#include "HttpStub.h"
#include "NetText.h"
#include "TestRegistry.h"
#include "ThrottledProxy.h"
#include "THttpClient.h"

#include <atomic>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <thread>
#include <zlib.h>

namespace {

// One part of a multipart body as ParseMultipart reads it: the two header values without their
// names, and the raw bytes of the part.
struct TPart
{
    QByteArray Disposition;
    QByteArray ContentType;
    QByteArray Body;
};

// Splits a multipart/form-data body the way a server reads it.
QList<TPart> ParseMultipart(const TStubRequest& request)
{
    QByteArray boundary = request.Header("Content-Type");
    // Nine is the length of "boundary=", so the boundary is everything after it in the
    // Content-Type header.
    boundary = boundary.mid(boundary.indexOf("boundary=") + 9);
    // A quoted boundary loses its first and last character, the quotes.
    if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    QList<TPart> parts;
    // Trace for a body "--B\r\n<headers>\r\n\r\nu-1\r\n--B--": the first delimiter is at 0, and
    // after it come CRLF, not "--", so one part is read.
    qsizetype pos = request.Body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes right after a delimiter mark the closing delimiter, and the scan ends.
        if (request.Body.mid(pos, 2) == "--") break;
        // A part ends only where CRLF is followed by the whole delimiter, so lines inside the
        // content that merely start with dashes stay in the body.
        const QByteArray end = "\r\n" + delimiter;
        const qsizetype next = request.Body.indexOf(end, pos);
        if (next < 0) break;
        // The two skipped bytes are the CRLF after the delimiter; the part runs up to the CRLF
        // before the next one.
        const QByteArray raw = request.Body.mid(pos + 2, next - pos - 2);
        // The part's headers end at the first blank line.
        const qsizetype split = raw.indexOf("\r\n\r\n");
        TPart part;
        // Splitting on LF and trimming also removes the CR of each header line.
        for (const QByteArray& line : raw.left(split).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            // The 20 and the 13 below are the lengths of "Content-Disposition:" and
            // "Content-Type:".
            if (trimmed.startsWith("Content-Disposition:"))
                part.Disposition = trimmed.mid(20).trimmed();
            else if (trimmed.startsWith("Content-Type:"))
                part.ContentType = trimmed.mid(13).trimmed();
        }
        // Four bytes skip the blank line; in the trace the body is "u-1".
        part.Body = raw.mid(split + 4);
        parts.append(part);
        // Two bytes past the CRLF, pos points at the next delimiter again, and the loop adds its
        // length.
        pos = next + 2;
    }
    return parts;
}

// A stub reply with the given body and delay; the other fields keep TStubReply's defaults.
TStubReply Answer(const QByteArray& body, int delayMs = 0)
{
    TStubReply reply;
    reply.Body = body;
    reply.DelayMs = delayMs;
    return reply;
}

} // namespace

// Runs the client over loopback against the stub, a silent port, a throttling proxy and a TLS
// stub. Each slot ending in _data fills the rows for the slot of the same name.
class TestHttp : public QObject
{
    Q_OBJECT
private slots:
    void getSendsHeadersAndDecodesText();
    void headGivesContentLength();
    void postFormAsServerReadsIt();
    void postMultipartAsServerReadsIt();
    void failures_data();
    void failures();
    void connectTimeoutOnSilentServer_data();
    void connectTimeoutOnSilentServer();
    void readTimeout_data();
    void readTimeout();
    void slowUploadIsNotCutOff();
    void syncCallRunsNoNestedEventLoop();
    void callsFromWorkerThreads();
    void asyncProgressAndResult();
    void asyncCancelAndDelete();
    void httpsWithOwnCertificate();
    void cancelEndsSyncCalls();
    void ownAcceptEncodingIsDecoded_data();
    void ownAcceptEncodingIsDecoded();
};

void TestHttp::getSendsHeadersAndDecodesText()
{
    THttpStub stub([](const TStubRequest&) {
        // The body has three bytes before the text and CRLF line ends; FirstLine must give only
        // the text of the first line.
        return Answer("\xEF\xBB\xBF"
                      "2024.6.23.39\r\nsecond line\r\n");
    });
    THttpOptions options;
    options.Headers = {{"X-Token", "abc-123"}, {"Accept-Language", "ru"}};
    const THttpResult result = THttpClient::Get(stub.Url("/addon_v3/x.php?a=1&b=%D0%B6"), options);
    QVERIFY2(result.Ok(), qPrintable(result.ErrorText));
    QCOMPARE(result.Status, 200);
    QCOMPARE(result.FirstLine(), "2024.6.23.39");
    // The lookups use other letter cases than were sent, so both Header methods must match names
    // regardless of case.
    QCOMPARE(result.Header("content-length"), QByteArray::number(result.Body.size()));

    const QList<TStubRequest> requests = stub.Requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].Method, "GET");
    QCOMPARE(requests[0].Target, "/addon_v3/x.php?a=1&b=%D0%B6");
    QCOMPARE(requests[0].Header("x-token"), "abc-123");
    QCOMPARE(requests[0].Header("Accept-Language"), "ru");
}

void TestHttp::headGivesContentLength()
{
    // A HEAD for a 123456-byte resource must give that length from the headers with no body.
    THttpStub stub([](const TStubRequest&) { return Answer(QByteArray(123456, 'x')); });
    const THttpResult result = THttpClient::Head(stub.Url("/file.bin"));
    QVERIFY2(result.Ok(), qPrintable(result.ErrorText));
    QCOMPARE(result.ContentLength, 123456);
    QVERIFY(result.Body.isEmpty());
    QCOMPARE(stub.Requests().value(0).Method, "HEAD");
}

void TestHttp::postFormAsServerReadsIt()
{
    THttpStub stub([](const TStubRequest&) { return Answer("1234567890123\r\n"); });
    // The values hold form delimiters (&, =, %, ?), non-Latin text and an empty string; each must
    // come back intact after decoding.
    const THttpFields fields = {{"user", "6f1c0e2a-0000-4000-8000-00000000abcd"},
                                {"name", QStringLiteral("Эндшпиль & ладьи = 100% ?")},
                                {"empty", QString()}};
    const THttpResult result =
        THttpClient::PostForm(stub.Url("/addon_v3/collections.php?op=new"), fields);
    QVERIFY2(result.Ok(), qPrintable(result.ErrorText));
    QCOMPARE(result.FirstLine(), "1234567890123");

    const TStubRequest request = stub.Requests().value(0);
    QCOMPARE(request.Method, "POST");
    QCOMPARE(request.Target, "/addon_v3/collections.php?op=new");
    QVERIFY(request.Header("Content-Type").startsWith("application/x-www-form-urlencoded"));
    // What a server's form decoder makes of it.
    const QUrlQuery query(QString::fromLatin1(request.Body));
    const auto items = query.queryItems(QUrl::FullyDecoded);
    QCOMPARE(items.size(), 3);
    // Pairs are compared by index, so the client must keep the fields in the given order and keep
    // the empty one.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(items[i].first, fields[i].first);
        QCOMPARE(items[i].second, fields[i].second);
    }
}

void TestHttp::postMultipartAsServerReadsIt()
{
    THttpStub stub([](const TStubRequest&) { return Answer("{\"success\":1}"); });
    // The content holds a zero byte, a line that looks like a delimiter and non-text bytes.
    static const char raw[] = "line 1\r\n--boundary look-alike\r\n\0\x01\xFF end";
    // sizeof counts the terminating zero; minus one keeps every byte before it, the inner zero
    // included.
    const QByteArray content(raw, sizeof raw - 1);
    THttpFilePart file;
    file.FieldName = "file";
    file.FileName = QStringLiteral("Коллекция \"1\".tvl");
    file.Content = content;
    const THttpResult result = THttpClient::PostMultipart(
        stub.Url("/collection/upload/"), {{"user", "u-1"}, {"name", QStringLiteral("Имя")}}, file);
    QVERIFY2(result.Ok(), qPrintable(result.ErrorText));

    const TStubRequest request = stub.Requests().value(0);
    QVERIFY(request.Header("Content-Type").startsWith("multipart/form-data"));
    const QList<TPart> parts = ParseMultipart(request);
    // Two fields and one file make three parts, the fields first.
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts[0].Disposition, "form-data; name=\"user\"");
    QCOMPARE(parts[0].Body, "u-1");
    QCOMPARE(parts[1].Body, QStringLiteral("Имя").toUtf8());
    // The quote in the file name cannot end the header.
    QCOMPARE(parts[2].Disposition, "form-data; name=\"file\"; filename=\"" +
                                       QStringLiteral("Коллекция %221%22.tvl").toUtf8() + "\"");
    QCOMPARE(parts[2].ContentType, "application/octet-stream");
    QCOMPARE(parts[2].Body, content);
}

void TestHttp::failures_data()
{
    // "what" picks how the stub or the URL is set up; "failure" is the kind the result must
    // report.
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("failure");
    QTest::newRow("refused") << "refused" << int(THttpResult::TFailure::Network);
    // A 404 is an Http failure that still keeps the body the server sent.
    QTest::newRow("404 keeps its body") << "404" << int(THttpResult::TFailure::Http);
    // A status line, then the connection closes before the declared body is in.
    QTest::newRow("body cut short") << "cut 200" << int(THttpResult::TFailure::Network);
    QTest::newRow("error body cut short") << "cut 404" << int(THttpResult::TFailure::Network);
    QTest::newRow("unknown scheme") << "scheme" << int(THttpResult::TFailure::Network);
    QTest::newRow("empty url") << "empty" << int(THttpResult::TFailure::Network);
    // Qt would drop these segments (encoded or not) and send the request to another path.
    QTest::newRow("dot-dot segment")
        << "/rooms/../admin" << int(THttpResult::TFailure::Unavailable);
    QTest::newRow("encoded dot-dot segment")
        << "/rooms/%2E%2e/admin" << int(THttpResult::TFailure::Unavailable);
    QTest::newRow("dot segment") << "/rooms/./x" << int(THttpResult::TFailure::Unavailable);
}

void TestHttp::failures()
{
    QFETCH(QString, what);
    QFETCH(int, failure);
    THttpStub stub([what](const TStubRequest&) {
        TStubReply reply = Answer("{\"success\":0}");
        // Only the "cut 200" row answers 200; all others answer 404.
        reply.Status = what == "cut 200" ? 200 : 404;
        // The cut rows declare 100 bytes but send only the 13-byte body, then close.
        if (what.startsWith("cut")) reply.ContentLength = 100;
        return reply;
    });
    QUrl url = stub.Url("/missing");
    if (what == "refused") {
        // A port that was just free: nothing listens there.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort()));
        probe.close();
    } else if (what == "scheme") {
        url = QUrl("gopher://127.0.0.1/");
    } else if (what == "empty") {
        url = QUrl();
    } else if (what.startsWith('/')) {
        url = stub.Url(what);
    }
    QElapsedTimer clock;
    clock.start();
    const THttpResult result = THttpClient::Get(url);
    QCOMPARE(int(result.Failure), failure);
    QVERIFY(!result.Ok());
    QVERIFY(!result.ErrorText.isEmpty());
    // Every failure here must come back within 400 ms, so none of them may wait for a time-out.
    QVERIFY2(clock.elapsed() < 400, qPrintable(QString::number(clock.elapsed())));
    if (what == "404") {
        QCOMPARE(result.Status, 404);
        QCOMPARE(result.Body, "{\"success\":0}");
    }
    if (what.startsWith("cut")) {
        // The start of an answer must not pass for the answer.
        QCOMPARE(result.Status, what == "cut 200" ? 200 : 404);
        QVERIFY(result.Body.isEmpty());
    }
    if (what.startsWith('/')) {
        QCOMPARE(result.ErrorText, "bad request");
        // The stub has seen no request, so the bad path was stopped in the client.
        QVERIFY(stub.Requests().isEmpty());
        // Dots inside a name are no dot segment.
        QCOMPARE(THttpClient::Get(stub.Url("/rooms/.../a..b")).Status, 404);
        QCOMPARE(stub.Requests().value(0).Target, "/rooms/.../a..b");
    }
}

void TestHttp::connectTimeoutOnSilentServer_data()
{
    // The connect time-out under test, in ms.
    QTest::addColumn<int>("timeoutMs");
    QTest::newRow("api 500 ms") << 500;
    QTest::newRow("polling 100 ms") << 100;
}

void TestHttp::connectTimeoutOnSilentServer()
{
    QFETCH(int, timeoutMs);
    TSilentPort silent;
    // TSilentPort reports port 0 when it cannot make a port that never completes a connection.
    if (silent.Port() == 0) QSKIP("this kernel does not let a listening port be saturated");
    THttpOptions options;
    options.ConnectTimeoutMs = timeoutMs;
    options.ReadTimeoutMs = 5000;
    QElapsedTimer clock;
    clock.start();
    const THttpResult result =
        THttpClient::Get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.Port())), options);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(int(result.Failure), int(THttpResult::TFailure::ConnectTimeout));
    // The failure must come at the time-out: for 500 ms, between 490 and 600 ms.
    QVERIFY2(elapsed >= timeoutMs - 10 && elapsed <= timeoutMs + 100,
             qPrintable(QStringLiteral("failed after %1 ms").arg(elapsed)));
}

void TestHttp::readTimeout_data()
{
    // delayMs is the wait before the first byte, pieces the number of chunks of the body,
    // pieceDelayMs the gap between chunks, answered whether the call must succeed.
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<int>("pieceDelayMs");
    QTest::addColumn<int>("readTimeoutMs");
    QTest::addColumn<bool>("answered");
    // Connecting is quick; the answer itself takes longer than the connect time-out.
    QTest::newRow("slow answer within the read time-out")
        << 1500 << 4000 << 1 << 150 << 3000 << true;
    QTest::newRow("trickling answer within the read time-out")
        << 100 << 4000 << 8 << 150 << 3000 << true;
    // 2000 ms of silence against a read time-out of 800 ms must fail.
    QTest::newRow("answer after the read time-out") << 2000 << 4000 << 1 << 150 << 800 << false;
    // Only silence ends an exchange: a body that keeps coming may take far longer in all.
    QTest::newRow("trickle longer in all than the read time-out")
        << 0 << 4000 << 10 << 150 << 800 << true;
    // 25 pieces 80 ms apart take about 2 s, each gap well under 600 ms.
    QTest::newRow("6 MB in 2 s with a read time-out of 0.6 s")
        << 0 << 6 * 1024 * 1024 << 25 << 80 << 600 << true;
    QTest::newRow("a pause longer than the read time-out")
        << 0 << 4000 << 3 << 1200 << 800 << false;
}

void TestHttp::readTimeout()
{
    QFETCH(int, delayMs);
    QFETCH(int, bodySize);
    QFETCH(int, pieces);
    QFETCH(int, pieceDelayMs);
    QFETCH(int, readTimeoutMs);
    QFETCH(bool, answered);
    // A repeating a-to-z pattern makes a lost or misplaced chunk show up in the compare.
    QByteArray body(bodySize, Qt::Uninitialized);
    for (int i = 0; i < bodySize; ++i)
        body[i] = char('a' + i % 26);
    THttpStub stub([=](const TStubRequest&) {
        TStubReply reply = Answer(body, delayMs);
        reply.Pieces = pieces;
        reply.PieceDelayMs = pieceDelayMs;
        return reply;
    });
    THttpOptions options;
    options.ConnectTimeoutMs = 500;
    options.ReadTimeoutMs = readTimeoutMs;
    QElapsedTimer clock;
    clock.start();
    const THttpResult result = THttpClient::Get(stub.Url("/slow"), options);
    const qint64 elapsed = clock.elapsed();
    if (answered) {
        QVERIFY2(result.Ok(), qPrintable(result.ErrorText));
        QVERIFY(result.Body == body);
    } else {
        QCOMPARE(int(result.Failure), int(THttpResult::TFailure::ReadTimeout));
        QVERIFY(result.Body.isEmpty());
        // Timed from the last bytes that came (the first piece comes at once).
        QVERIFY2(elapsed <= readTimeoutMs + 150, qPrintable(QString::number(elapsed)));
    }
}

void TestHttp::slowUploadIsNotCutOff()
{
    // A large body leaves through a link of 12 MB/s: the whole exchange takes about twice the
    // read time-out, yet bytes keep moving all along. (Sent bytes count when the kernel takes
    // them, and on loopback it takes up to 4 MB at once: the body is far larger, so that the
    // last of it drains well within the read time-out.)
    THttpStub stub([](const TStubRequest& request) {
        return Answer(QByteArray::number(request.Body.size()));
    });
    // The proxy sits between client and stub and passes at most 12 MB per second; 24 MB then takes
    // about 2 s against a read time-out of 1 s.
    TThrottledProxy link(stub.Port(), 12 * 1024 * 1024);
    THttpFilePart file;
    file.FieldName = "file";
    file.FileName = "1700000000001.tvl";
    file.Content = QByteArray(24 * 1024 * 1024, 'x');
    THttpOptions options;
    options.ReadTimeoutMs = 1000;
    QElapsedTimer clock;
    clock.start();
    const THttpResult result =
        THttpClient::PostMultipart(link.Url("/collection/save/1"), {}, file, options);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(result.Ok(), qPrintable(result.ErrorText + " after " + QString::number(elapsed) +
                                     " ms, " + QString::number(link.BytesUp()) + " bytes up"));
    // The stub answers with the size of the body it got, which exceeds the file by the part
    // headers and delimiters.
    QVERIFY(result.Body.toLongLong() > file.Content.size());
    // More than 1500 ms shows the exchange really outlasted the read time-out.
    QVERIFY2(elapsed > options.ReadTimeoutMs * 3 / 2, qPrintable(QString::number(elapsed)));
}

void TestHttp::syncCallRunsNoNestedEventLoop()
{
    THttpStub stub([](const TStubRequest&) { return Answer("ok", 300); });
    bool timerRan = false;
    // A zero-delay timer runs only when the event loop of this thread gets control.
    QTimer::singleShot(0, this, [&timerRan] { timerRan = true; });
    const THttpResult result = THttpClient::Get(stub.Url("/"));
    QVERIFY(result.Ok());
    // A nested event loop would have run the timer during the call.
    QVERIFY(!timerRan);
    // Once the test's own loop spins, the timer does run.
    QTRY_VERIFY(timerRan);
}

void TestHttp::callsFromWorkerThreads()
{
    THttpStub stub([](const TStubRequest& request) { return Answer(request.Target, 100); });
    // The calls below then race to start the network thread, as workers do at start-up.
    THttpClient::Shutdown();
    // Counts the calls that got their own path back; the stub echoes the target.
    std::atomic<int> good{0};
    const auto call = [&](int n) {
        const QString path = QStringLiteral("/n/%1").arg(n);
        const THttpResult result = THttpClient::Get(stub.Url(path));
        if (result.Ok() && result.Text() == path) ++good;
    };
    // Plain threads without an event loop, a QThread with one, and the main thread, together.
    std::vector<std::thread> plain;
    for (int i = 0; i < 4; ++i)
        plain.emplace_back(call, i);
    QThread looping;
    // The context object lives on the looping thread, so the queued call below runs there; it is
    // deleted when that thread finishes.
    auto* context = new QObject;
    context->moveToThread(&looping);
    connect(&looping, &QThread::finished, context, &QObject::deleteLater);
    looping.start();
    std::atomic<bool> loopDone{false};
    QMetaObject::invokeMethod(
        context,
        [&] {
            call(10);
            loopDone = true;
        },
        Qt::QueuedConnection);
    call(20);
    for (auto& thread : plain)
        thread.join();
    QTRY_VERIFY_WITH_TIMEOUT(loopDone, 10000);
    looping.quit();
    QVERIFY(looping.wait(10000));
    QCOMPARE(good.load(), 6);
    QCOMPARE(stub.Requests().size(), 6);
}

void TestHttp::asyncProgressAndResult()
{
    // Bytes i * 7 wrap within a char, so the 64 KB payload is not one repeated value.
    QByteArray payload(64 * 1024, Qt::Uninitialized);
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7);
    THttpStub stub([payload](const TStubRequest&) {
        TStubReply reply = Answer(payload);
        // Eight pieces 60 ms apart give several progress steps before the end.
        reply.Pieces = 8;
        reply.PieceDelayMs = 60;
        return reply;
    });
    THttpDownload* download = THttpClient::GetAsync(stub.Url("/LastExe"));
    QSignalSpy progress(download, &THttpDownload::progress);
    QSignalSpy finished(download, &THttpDownload::finished);
    QVERIFY(download->IsRunning());
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.size(), 1);
    QVERIFY(!download->IsRunning());
    QVERIFY2(download->Result().Ok(), qPrintable(download->Result().ErrorText));
    QCOMPARE(download->Result().Body, payload);
    // Several steps, growing, the last one complete.
    QVERIFY(progress.size() >= 3);
    qint64 last = -1;
    for (const QList<QVariant>& step : progress) {
        // Received counts must never go down from one step to the next.
        QVERIFY(step[0].toLongLong() >= last);
        last = step[0].toLongLong();
    }
    // Both values of the last step equal the payload size, 65536.
    QCOMPARE(progress.last()[0].toLongLong(), payload.size());
    QCOMPARE(progress.last()[1].toLongLong(), payload.size());
    // The caller owns the download and deletes it after it has finished.
    delete download;
}

void TestHttp::asyncCancelAndDelete()
{
    THttpStub stub([](const TStubRequest&) {
        TStubReply reply = Answer(QByteArray(100000, 'z'));
        // Twenty pieces 200 ms apart take about 4 s, so the cancel below lands mid-transfer.
        reply.Pieces = 20;
        reply.PieceDelayMs = 200;
        return reply;
    });
    THttpDownload* download = THttpClient::GetAsync(stub.Url("/big"));
    QSignalSpy finished(download, &THttpDownload::finished);
    QSignalSpy progress(download, &THttpDownload::progress);
    // The first progress step shows the transfer is under way before it is cancelled.
    QVERIFY(progress.wait(3000));
    QElapsedTimer clock;
    clock.start();
    download->Cancel();
    QVERIFY(finished.wait(2000));
    // Cancelling must end the download within 500 ms, not at the end of the transfer.
    QVERIFY(clock.elapsed() < 500);
    QCOMPARE(int(download->Result().Failure), int(THttpResult::TFailure::Cancelled));
    QVERIFY(download->Result().Body.isEmpty());
    delete download;

    // A download dropped while it runs ends quietly; the next one still works.
    delete THttpClient::GetAsync(stub.Url("/big"));
    QTest::qWait(100);
    THttpStub quick([](const TStubRequest&) { return Answer("fine"); });
    QCOMPARE(THttpClient::Get(quick.Url("/")).Text(), "fine");
}

void TestHttp::httpsWithOwnCertificate()
{
    // A certificate of our own for 127.0.0.1, as a school's service may have.
    QTemporaryDir dir;
    QProcess openssl;
    // Asks openssl for an EC key and a self-signed certificate for localhost and 127.0.0.1.
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-days", "2", "-subj", "/CN=localhost", "-addext",
                   "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", dir.filePath("key.pem"),
                   "-out", dir.filePath("cert.pem")});
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0)
        QSKIP("openssl cannot make a test certificate here");
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(dir.filePath("cert.pem"));
    QFile keyFile(dir.filePath("key.pem"));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificates.value(0));
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    // The TLS stub answers after 300 ms, three times the connect time-out set below.
    THttpStub stub([](const TStubRequest&) { return Answer("secure", 300); }, tls);

    // The handshake is part of connecting; the answer after it may take longer than that.
    THttpOptions options;
    // The call succeeds only if the connect time-out covers the handshake but not the wait for the
    // answer.
    options.ConnectTimeoutMs = 100;
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    // The default trust plus the test certificate.
    trusting.addCaCertificates(certificates);
    options.Ssl = trusting;
    const THttpResult result = THttpClient::Get(stub.Url("/"), options);
    QVERIFY2(result.Ok(), qPrintable(result.ErrorText));
    QCOMPARE(result.Text(), "secure");

    // Without trust in that certificate the exchange is refused.
    THttpClient::ClearConnections();
    // Back to default trust, which does not include the test certificate.
    options.Ssl.reset();
    const THttpResult refused = THttpClient::Get(stub.Url("/"), options);
    QCOMPARE(int(refused.Failure), int(THttpResult::TFailure::Network));
    QCOMPARE(refused.Error, QNetworkReply::SslHandshakeFailedError);
}

void TestHttp::cancelEndsSyncCalls()
{
    // The stub holds each answer for 3000 ms, far beyond the time the check below allows.
    THttpStub stub([](const TStubRequest&) { return Answer("late", 3000); });
    THttpOptions options;
    // Both callers share one cancel handle.
    options.Cancel = std::make_shared<THttpCancel>();
    std::atomic<int> cancelled{0};
    QElapsedTimer clock;
    {
        // jthread: joined on every way out, also when a check below fails.
        std::vector<std::jthread> callers;
        for (int i = 0; i < 2; ++i)
            callers.emplace_back([&] {
                const THttpResult result = THttpClient::Get(stub.Url("/slow"), options);
                if (result.Failure == THttpResult::TFailure::Cancelled) ++cancelled;
            });
        // Both requests have reached the stub, so the cancel hits calls in flight.
        QTRY_COMPARE(stub.Requests().size(), 2);
        clock.start();
        options.Cancel->Cancel();
    }
    // Both calls returned within 300 ms of the cancel rather than after the 3000 ms delay.
    QVERIFY2(clock.elapsed() < 300, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(cancelled.load(), 2);
    // A cancelled handle stops later calls before they are sent.
    QCOMPARE(int(THttpClient::Get(stub.Url("/again"), options).Failure),
             int(THttpResult::TFailure::Cancelled));
    // Still two requests: the call on the cancelled handle never reached the stub.
    QCOMPARE(stub.Requests().size(), 2);
}

namespace {

// Compresses with zlib; windowBits picks the format: 15 gives the zlib wrapper, 15 + 16 gzip, -15
// raw deflate.
QByteArray Deflated(const QByteArray& data, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // A buffer of deflateBound size lets one Z_FINISH call write the whole stream; it is then cut
    // to total_out.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

void TestHttp::ownAcceptEncodingIsDecoded_data()
{
    const QByteArray text = QStringLiteral("{\"success\":1, \"name\":\"Ладья\"}\r\n").toUtf8();
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("gzip") << QByteArray("gzip") << Deflated(text, 15 + 16) << true << text;
    QTest::newRow("deflate, zlib") << QByteArray("deflate") << Deflated(text, 15) << true << text;
    QTest::newRow("deflate, raw") << QByteArray("deflate") << Deflated(text, -15) << true << text;
    QTest::newRow("none") << QByteArray() << text << true << text;
    // The first 12 bytes of a gzip stream must fail with an empty body, not give partial text.
    QTest::newRow("cut gzip") << QByteArray("gzip") << Deflated(text, 15 + 16).left(12) << false
                              << QByteArray();
    // An encoding the client does not handle must fail rather than pass the bytes through.
    QTest::newRow("unknown encoding") << QByteArray("br") << text << false << QByteArray();
}

void TestHttp::ownAcceptEncodingIsDecoded()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QByteArray, expected);
    THttpStub stub([=](const TStubRequest&) {
        TStubReply reply = Answer(body);
        // The "none" row sends no Content-Encoding header at all.
        if (!encoding.isEmpty()) reply.Headers = {{"Content-Encoding", encoding}};
        return reply;
    });
    THttpOptions options;
    options.Headers = {{"Accept-Encoding", "gzip,deflate"}};
    const THttpResult result = THttpClient::Get(stub.Url("/"), options);
    QCOMPARE(stub.Requests().value(0).Header("Accept-Encoding"), "gzip,deflate");
    QCOMPARE(result.Ok(), ok);
    QCOMPARE(result.Body, expected);
}

class TestNetText : public QObject
{
    Q_OBJECT
private slots:
    void encodePathSegment();
    void jsonText_data();
    void jsonText();
    void parseJsonObject();
    void memberNamesInOrder_data();
    void memberNamesInOrder();
};

void TestNetText::encodePathSegment()
{
    // Slash, ?, #, %, space and non-ASCII text are percent-encoded; letters and ~ stay as they
    // are.
    QCOMPARE(NetText::EncodePathSegment(QStringLiteral("rnbqkbnr~pp/p?#%1 ж")),
             "rnbqkbnr~pp%2Fp%3F%23%251%20%D0%B6");
    // FirstLine cuts at the first CRLF and gives the whole text when there is none.
    QCOMPARE(NetText::FirstLine(QStringLiteral("a b\r\nc")), "a b");
    QCOMPARE(NetText::FirstLine(QStringLiteral("only")), "only");
}

void TestNetText::jsonText_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << QByteArray("{\"v\":1}") << "1";
    // Thirteen digits must come out as an integer, with no exponent or fraction.
    QTest::newRow("13 digits") << QByteArray("{\"v\":1718000000001}") << "1718000000001";
    QTest::newRow("fraction") << QByteArray("{\"v\":0.5}") << "0.5";
    QTest::newRow("string") << QByteArray("{\"v\":\"1\"}") << "1";
    QTest::newRow("bool") << QByteArray("{\"v\":true}") << "true";
    // Null and an object both give an empty text.
    QTest::newRow("null") << QByteArray("{\"v\":null}") << "";
    QTest::newRow("object") << QByteArray("{\"v\":{}}") << "";
}

void TestNetText::jsonText()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    QJsonObject object;
    QVERIFY(NetText::ParseJsonObject(json, object));
    QCOMPARE(NetText::JsonText(object.value("v")), text);
}

void TestNetText::parseJsonObject()
{
    QJsonObject object;
    QString error;
    for (const QByteArray& bad :
         {QByteArray("[1,2]"), QByteArray("{\"a\":"), QByteArray(""), QByteArray("\xFF\xFE{}")}) {
        // The stale key shows that a failed parse clears the object it was handed.
        object.insert("stale", 1);
        QVERIFY(!NetText::ParseJsonObject(bad, object, &error));
        QVERIFY(object.isEmpty());
        QVERIFY(!error.isEmpty());
    }
}

// Only the top level's names, in the text's order; names and strings holding quotes, braces,
// commas and escapes do not confuse the scan.
void TestNetText::memberNamesInOrder_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty") << "{}" << QStringList();
    QTest::newRow("text order") << "{\"b\":1,\"a\":2, \"c\" : 3}" << QStringList{"b", "a", "c"};
    QTest::newRow("nested")
        << "{\"2\":{\"x\":1,\"y\":[{\"z\":2},3]},\"1\":[\"w\",{\"v\":\"u\"}],\"0\":\"t\"}"
        << QStringList{"2", "1", "0"};
    QTest::newRow("strings")
        << "{\"a\\\"b\":\"{,\\\"c\\\":\",\"d}\":\"[\",\"\\u00e9\\\\\":null}"
        << QStringList{"a\"b", "d}", QString::fromUtf8("\u00e9\\")};
    // Both copies of a repeated name are listed, in text order.
    QTest::newRow("duplicate") << "{\"a\":1,\"a\":2}" << QStringList{"a", "a"};
}

void TestNetText::memberNamesInOrder()
{
    QFETCH(QString, json);
    QFETCH(QStringList, names);
    QJsonObject object;
    // Each row must first parse as a JSON object, so the scan is only checked on valid input.
    QVERIFY(NetText::ParseJsonObject(json.toUtf8(), object));
    QCOMPARE(NetText::JsonMemberNamesInOrder(json), names);
}

// Both test classes are registered with the project's test registry.
TAVLORA_REGISTER_TEST(TestHttp);
TAVLORA_REGISTER_TEST(TestNetText);
#include "tst_http.moc"
