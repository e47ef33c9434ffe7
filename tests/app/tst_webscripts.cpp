/*
 * Tests TWebScripts, the client for the web site's scripts, and TConfig's version check against an
 * HTTP stub that answers from a table or with one fixed reply, and finally against the real board
 * service process. The stub records each request, so a test can inspect what a script sent, such
 * as the token header and form fields of a new collection. Malformed, error and non-200 replies
 * must come out as an empty string or a zero size. The version check is called twice to show that
 * it asks the site on every call and reports the result through the update-button and label
 * callbacks.
 */
#include "HttpStub.h"
#include "TConfig.h"
#include "TestRegistry.h"
#include "TServiceProcess.h"
#include "TWebScripts.h"
#include "ZlibStream.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUrlQuery>

namespace {

// The scripts of the web site answered from a table, for answers the board service never gives.
TStubReply SiteAnswer(const TStubRequest& request, const QByteArray& version, const QByteArray& exe)
{
    TStubReply reply;
    // Targets must match exactly, query included, and only a POST to collections yields an id;
    // anything else gets 404. Each text answer ends in CRLF, so the client must drop the line end.
    if (request.Target == "/addon_v3/update_exe.php?operation=LastVersion")
        reply.Body = version + "\r\n";
    else if (request.Target == "/addon_v3/update_exe.php?operation=SizeLastExe")
        reply.Body = QByteArray::number(exe.size()) + "\r\n";
    else if (request.Target == "/addon_v3/update_exe.php?operation=LastExe")
        reply.Body = exe;
    else if (request.Target == "/addon_v3/collections.php?op=new" && request.Method == "POST")
        reply.Body = "1718000000042\r\n";
    else
        reply.Status = 404;
    return reply;
}

} // namespace

class TestWebScripts : public QObject
{
    Q_OBJECT
private slots:
    void scriptsAsTheSiteSeesThem();
    void badAnswers_data();
    void badAnswers();
    void actualVersionAsksEveryTime();
    void againstTheBoardService();
};

void TestWebScripts::scriptsAsTheSiteSeesThem()
{
    const QByteArray exe = ZlibStream::Compress(QByteArray(50000, 'E'));
    THttpStub site([&](const TStubRequest& r) { return SiteAnswer(r, "2024.6.23.39", exe); });
    const TWebScripts scripts(site.Url("/addon_v3/"));
    QCOMPARE(scripts.LastVersion(), "2024.6.23.39");
    QCOMPARE(scripts.SizeLastExe(), exe.size());
    QCOMPARE(scripts.LastExe(), exe);
    // The name mixes Cyrillic letters with "&", so the form has to encode it; the trailing CRLF of
    // the answer is gone from the returned id.
    QCOMPARE(scripts.NewCollectionId("6f1c0e2a-0000-4000-8000-00000000abcd",
                                     QStringLiteral("Эндшпиль & ладьи"),
                                     "8d65ce80-972b-4e49-b78c-82e7a943f5cf"),
             "1718000000042");

    // The last recorded request is the collection POST: the token travels as the TVLToken header,
    // and user and name travel as form fields, with the name decoding back in full.
    const TStubRequest post = site.Requests().last();
    QCOMPARE(post.Header("TVLToken"), "8d65ce80-972b-4e49-b78c-82e7a943f5cf");
    const QUrlQuery form(QString::fromLatin1(post.Body));
    QCOMPARE(form.queryItemValue("user"), "6f1c0e2a-0000-4000-8000-00000000abcd");
    QCOMPARE(form.queryItemValue("name", QUrl::FullyDecoded), QStringLiteral("Эндшпиль & ладьи"));

    // LastExeAsync hands back a download that the caller owns and must delete once finished has
    // been signalled.
    THttpDownload* download = scripts.LastExeAsync();
    QSignalSpy finished(download, &THttpDownload::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(download->Result().Body, exe);
    delete download;
}

void TestWebScripts::badAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("size");
    // In every row LastVersion and NewCollectionId come back empty; the size column is what
    // SizeLastExe gives, so only a line of digits with status 200 counts, as the 12-digit row
    // shows, while a 500 gives 0 despite valid lines.
    QTest::newRow("empty") << 200 << QByteArray() << qint64(0);
    QTest::newRow("blank first line") << 200 << QByteArray("\r\n2024.6.23.39\r\n") << qint64(0);
    QTest::newRow("error page") << 200 << QByteArray("<!DOCTYPE html>\n<html>...") << qint64(0);
    QTest::newRow("server error") << 500 << QByteArray("2024.6.23.39\r\n1718000000042")
                                  << qint64(0);
    QTest::newRow("path for an id") << 200 << QByteArray("../../../etc/passwd\r\n") << qint64(0);
    QTest::newRow("12 digits") << 200 << QByteArray("171800000004\r\n") << qint64(171800000004);
    QTest::newRow("negative") << 200 << QByteArray("-5\r\n") << qint64(0);
}

void TestWebScripts::badAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, size);
    THttpStub site([&](const TStubRequest&) {
        TStubReply reply;
        reply.Status = status;
        reply.Body = body;
        return reply;
    });
    const TWebScripts scripts(site.Url("/addon_v3/"));
    QCOMPARE(scripts.LastVersion(), QString());
    QCOMPARE(scripts.SizeLastExe(), size);
    QCOMPARE(scripts.NewCollectionId("u", "n", "t"), QString());
    // LastExe is checked only for the error status, where it must come back empty.
    if (status != 200) QVERIFY(scripts.LastExe().isEmpty());
}

void TestWebScripts::actualVersionAsksEveryTime()
{
    // The stub's handler captures published by reference, so changing it changes the next answer.
    QByteArray published = TConfig::VerInfo().toLatin1();
    QVERIFY(!published.isEmpty());
    THttpStub site([&](const TStubRequest& r) { return SiteAnswer(r, published, "x"); });
    TConfig config(QDir::tempPath(), QDir::tempPath());
    // The address names the stub's port, so the web site is served there.
    config.setServerAddress(QStringLiteral("http://127.0.0.1:%1").arg(site.Port()));
    QList<bool> shown;
    QList<bool> underlined;
    config.OnUpdateButtonVisible = [&shown](bool visible) { shown << visible; };
    config.OnVersionLabelUnderlined = [&underlined](bool on) { underlined << on; };

    // The first call finds the own version, so the button is hidden and the label plain; after the
    // published version changes, the second call shows both, and two recorded requests show that
    // nothing was cached.
    QCOMPARE(config.ActualVersion(), TConfig::VerInfo());
    published = "9999.1.1.1";
    QCOMPARE(config.ActualVersion(), "9999.1.1.1");
    QCOMPARE(site.Requests().size(), 2);
    QCOMPARE(shown, QList<bool>({false, true}));
    QCOMPARE(underlined, QList<bool>({false, true}));

    // Nobody there: the empty text, which differs from the own version.
    QTcpServer probe;
    // Listening on port 0 and then closing leaves a free port where nothing answers, and this
    // address has no scheme.
    probe.listen(QHostAddress::LocalHost, 0);
    config.setServerAddress(QStringLiteral("127.0.0.1:%1").arg(probe.serverPort()));
    probe.close();
    QCOMPARE(config.ActualVersion(), QString());
    QCOMPARE(shown.last(), true);
}

// The board service serves the scripts from what an administrator published in its data folder.
void TestWebScripts::againstTheBoardService()
{
    TServiceProcess service;
    QVERIFY(service.Start());
    const TWebScripts scripts(QUrl(service.ApiBase().toString() + "/addon_v3/"));
    // Nothing published yet.
    QCOMPARE(scripts.LastVersion(), QString());
    QCOMPARE(scripts.SizeLastExe(), 0);

    // The service serves the program file and version.txt placed in its data folder's publish
    // directory.
    const QString publish = service.DataDir() + "/publish";
    QVERIFY(QDir().mkpath(publish));
    const QByteArray program = QByteArray("\x7F" "ELF") + QByteArray(200000, 'x');
    QFile exe(publish + "/tavlora");
    QVERIFY(exe.open(QIODevice::WriteOnly) && exe.write(program) == program.size());
    exe.close();
    QFile version(publish + "/version.txt");
    QVERIFY(version.open(QIODevice::WriteOnly) && version.write("2026.12.1.7\n") > 0);
    version.close();

    QCOMPARE(scripts.LastVersion(), "2026.12.1.7");
    const QByteArray stream = scripts.LastExe();
    // LastExe gives the compressed stream, and SizeLastExe reports that compressed size, not the
    // size of the program.
    QCOMPARE(scripts.SizeLastExe(), stream.size());
    QByteArray unpacked;
    QVERIFY(ZlibStream::Decompress(stream, unpacked));
    QCOMPARE(unpacked, program);

    // The account's token goes with its code: the code alone adds nothing to an account.
    const QString regCode = service.AddAccount("olga@school.example");
    const auto get = [&](const QString& path) {
        return QJsonDocument::fromJson(
                   THttpClient::Get(QUrl(service.ApiBase().toString() + path), THttpOptions()).Body)
            .object();
    };
    // Asking for a code and then checking the latest one returns the account's token.
    QCOMPARE(get("/user/code/new/" + regCode).value("success").toInt(), 1);
    const QString token =
        get("/user/code/check/" + regCode + "/" + service.LatestCode()).value("token").toString();
    // Without a token no collection is made; with one the id has 13 characters; an unknown account
    // code is refused even with a valid token.
    QCOMPARE(scripts.NewCollectionId(regCode, QStringLiteral("Эндшпиль"), QString()), QString());
    const QString id = scripts.NewCollectionId(regCode, QStringLiteral("Эндшпиль"), token);
    QCOMPARE(id.size(), 13);
    QCOMPARE(scripts.NewCollectionId("not-an-account-code", "x", token), QString());
}

TAVLORA_REGISTER_TEST(TestWebScripts);
#include "tst_webscripts.moc"
