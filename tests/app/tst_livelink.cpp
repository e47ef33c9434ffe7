// The live link against the real board service: opened with the account's token, confirmed,
// and opened again after the service went away and came back.

#include "TestRegistry.h"
#include "TLiveLink.h"
#include "TNameValueList.h"
#include "TServiceProcess.h"
#include "TTVLApiClient.h"

#include <QSignalSpy>

class TestLiveLink : public QObject
{
    Q_OBJECT
private slots:
    void reopensAfterServiceRestart();
    void reopenedWhileConfirmedIsRestored();
};

void TestLiveLink::reopensAfterServiceRestart()
{
    TServiceProcess service;
    QVERIFY2(service.Start(), qPrintable(service.Log()));
    const QString email = QStringLiteral("teacher@school.example");
    const QString code = service.AddAccount(email);
    QVERIFY(!code.isEmpty());

    TTVLApiClient client(service.ApiBase());
    client.setRegCode(code);
    QVERIFY(client.GetCodeToCheckOwner());
    QVERIFY(client.CheckCodeConfirm(service.LatestCode(email)));
    QVERIFY(client.GetConnectionIDByToken());
    client.setLiveLinkBase(QUrl(service.WsBase().toString() + QStringLiteral("/ws/")));

    TNameValueList bestMoves;
    TLiveLink link(client, bestMoves);
    link.setWatchInterval(400);
    QSignalSpy restored(&link, &TLiveLink::Restored);
    QVERIFY(!link.Confirmed());
    link.WSReconnect();
    QTRY_VERIFY_WITH_TIMEOUT(link.Confirmed(), 5000);
    QVERIFY(link.IsOpen());
    QCOMPARE(restored.count(), 0);

    // The service goes away: the indicator says so at once, not a minute later.
    const QString api = QString::number(service.ApiPort());
    const QString ws = QString::number(service.WsPort());
    QVERIFY(service.Stop());
    QTRY_VERIFY_WITH_TIMEOUT(!link.Confirmed(), 3000);

    // It comes back on the same ports: the link opens again by itself.
    QVERIFY2(service.Start({"--api-port", api, "--ws-port", ws}), qPrintable(service.Log()));
    QTRY_VERIFY_WITH_TIMEOUT(link.Confirmed(), 10000);
    QTRY_COMPARE(restored.count(), 1); // said on the UI thread, just after
    link.Disconnect();
    QVERIFY(!link.IsOpen());
}

void TestLiveLink::reopenedWhileConfirmedIsRestored()
{
    TServiceProcess service;
    QVERIFY2(service.Start(), qPrintable(service.Log()));
    const QString email = QStringLiteral("swap@school.example");
    TTVLApiClient client(service.ApiBase());
    client.setRegCode(service.AddAccount(email));
    QVERIFY(client.GetCodeToCheckOwner());
    QVERIFY(client.CheckCodeConfirm(service.LatestCode(email)));
    QVERIFY(client.GetConnectionIDByToken());
    client.setLiveLinkBase(QUrl(service.WsBase().toString() + QStringLiteral("/ws/")));

    TNameValueList bestMoves;
    TLiveLink link(client, bestMoves);
    link.setWatchInterval(400);
    QSignalSpy restored(&link, &TLiveLink::Restored);
    link.WSReconnect();
    QTRY_VERIFY_WITH_TIMEOUT(link.Confirmed(), 5000);
    QCoreApplication::sendPostedEvents(&link); // the confirmation is taken in on this thread

    // A new socket in place of a confirmed one: what came meanwhile went to neither, so the
    // new one's confirmation says the link is restored.
    link.WSReconnect();
    QTRY_COMPARE_WITH_TIMEOUT(restored.count(), 1, 5000);
    QVERIFY(link.Confirmed());
    link.Disconnect();
}

TAVLORA_REGISTER_TEST(TestLiveLink);
#include "tst_livelink.moc"
