// The upload thread against the real service (and the stub where no request may be made or
// none may be answered): files sent and deleted, refused and set aside, malformed names, a
// server that is gone, a stop while waiting or sending, the report to the main window, a file
// rewritten while it is sent, files that cannot be deleted or moved, and what becomes of the
// copies set aside: they hold no synchronisation back, the teacher sends them again or discards
// them, and a later upload of the same file settles them.
#include "IUploadReport.h"
#include "Lang.h"
#include "PendingFiles.h"
#include "SyncFixture.h"
#include "TestRegistry.h"
#include "TSetAside.h"
#include "TSynchronizer.h"
#include "TUploadThread.h"

#include <algorithm>
#include <optional>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

using namespace SyncFixture;
using namespace Qt::Literals::StringLiterals;

namespace {

// Stands in for the main window's status cell.
class TReportDouble : public IUploadReport
{
public:
    void ShowCountToSend(int Count, const QString& Text) override
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            Faults.append(u"report off the UI thread"_s);
        Counts.append(Count);
        Texts.append(Text);
    }
    void ShowCountSetAside(int Count, const QString& Text) override
    {
        SetAsideCounts.append(Count);
        SetAsideTexts.append(Text);
    }
    void FileSetAside(const TSetAsideCopy& Copy) override
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            Faults.append(u"set-aside report off the UI thread"_s);
        SetAside.append(Copy);
    }
    QList<int> Counts;
    QStringList Texts;
    QList<int> SetAsideCounts;
    QStringList SetAsideTexts;
    QList<TSetAsideCopy> SetAside;
    QStringList Faults;
};

// One whole synchronisation, without the pauses between steps.
void Synchronise(TConfig& holder)
{
    TSynchronizer sync(holder);
    sync.Start();
    for (int guard = 0; guard < 10000 && sync.RunNext() >= 0; ++guard) {
    }
}

// The digests the stub was sent with, in order ("/collection/save/<id>/<md5>").
QStringList PostedDigests(const THttpStub& stub)
{
    QStringList digests;
    for (const TStubRequest& request : stub.Requests())
        if (request.Method == "POST")
            digests.append(
                QString::fromLatin1(request.Target.mid(request.Target.lastIndexOf('/') + 1)));
    return digests;
}

// Counts in the order they first appeared.
QList<int> Distinct(const QList<int>& counts)
{
    QList<int> out;
    for (const int count : counts)
        if (out.isEmpty() || out.last() != count) out.append(count);
    return out;
}

} // namespace

class TestUploadThread : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sendsAndDeletes();
    void refusedOrMalformed_data();
    void refusedOrMalformed();
    void serverGone();
    void stoppedWhileWaitingKeepsTheFile_data();
    void stoppedWhileWaitingKeepsTheFile();
    void emptyFoldersAndTheReport();
    void rewrittenWhileSentStaysPending_data();
    void rewrittenWhileSentStaysPending();
    void stuckFileDoesNotStallTheCount_data();
    void stuckFileDoesNotStallTheCount();
    void undoDuringUploadIsNotLost();
    void setAsideCopyHoldsNothingBack();
    void tooLargeIsSetAsideWithItsReason();
    void laterUploadSettlesSetAsideCopies();
    void sendAgainAndDiscard();

private:
    std::unique_ptr<THolder> SignedIn();
    static void SetFolders(TUploadThread& thread, const THolder& h);
    static QString ToSend(const THolder& h, bool room) { return h.Folder(room) + "ToSend/"; }

    TServiceProcess FService;
    int FAccounts = 0;
};

void TestUploadThread::initTestCase()
{
    QVERIFY2(FService.Start(), qPrintable(FService.Log()));
    static QTemporaryDir languages;
    SetLanguageFolder(languages.path() + u'/');
    LoadLanguage(u"en"_s);
}

std::unique_ptr<THolder> TestUploadThread::SignedIn()
{
    auto holder = std::make_unique<THolder>(FService.ApiBase());
    if (!holder->SignIn(FService, QStringLiteral("upload%1@school.example").arg(++FAccounts)))
        return nullptr;
    return holder;
}

void TestUploadThread::SetFolders(TUploadThread& thread, const THolder& h)
{
    // Without the trailing delimiter, as start-up appends "ToSend" to the folders.
    thread.setCollectionsPathToSend(h.Collections() + "ToSend");
    thread.setRoomsPathToSend(h.Rooms() + "ToSend");
}

void TestUploadThread::sendsAndDeletes()
{
    const std::unique_ptr<THolder> h = SignedIn();
    QVERIFY(h);
    TTVLApiClient& c = h->Client();
    struct TPending
    {
        bool Room;
        QString ID;
        QByteArray Bytes;
    };
    QList<TPending> pending;
    for (const bool room : {false, false, true}) {
        const QString id = PutOnServer(c, room, Content(room, "first"));
        QVERIFY(!id.isEmpty());
        const QByteArray bytes = Content(room, "changed " + id);
        QVERIFY(WriteAll(ToSend(*h, room) + id + Extension(room), bytes));
        pending.append({room, id, bytes});
    }

    TUploadThread thread(c);
    SetFolders(thread, *h);
    QCOMPARE(thread.CollectionsPathToSend(), h->Collections() + "ToSend/");
    TReportDouble report;
    thread.setReport(&report);
    thread.setShowInMain(true);
    QCOMPARE(thread.CountToSend(), 0);
    thread.start();
    QTRY_VERIFY_WITH_TIMEOUT(report.Counts.size() >= 3 && report.Counts.last() == 0, 20000);
    QVERIFY(thread.StopAndWait());

    for (const TPending& p : pending) {
        QVERIFY(!QFile::exists(ToSend(*h, p.Room) + p.ID + Extension(p.Room)));
        QCOMPARE(Md5OnServer(c, p.Room, p.ID), Md5(p.Bytes));
    }
    QVERIFY(!QFile::exists(ToSend(*h, false) + "Error"));
    // One collection and one room per pass: three found, then the second collection, then
    // none. The report keeps the two blanks of its text.
    QCOMPARE(Distinct(report.Counts), QList<int>({3, 1, 0}));
    QCOMPARE(report.Texts.first(), u"Files to send -  3"_s);
    QCOMPARE(report.Texts.last(), u"Files to send -  0"_s);
    QVERIFY2(report.Faults.isEmpty(), qPrintable(report.Faults.join("; ")));
}

void TestUploadThread::refusedOrMalformed_data()
{
    QTest::addColumn<bool>("room");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("uploaded");    // handed to the upload operation
    QTest::addColumn<bool>("quarantined"); // else deleted
    QTest::newRow("12 digits: deleted without upload")
        << false << "170000000000.tvl" << false << false;
    QTest::newRow("13 letters: refused, set aside") << false << "abcdefghijklm.tvl" << true << true;
    QTest::newRow("unknown collection: refused, set aside")
        << false << "1000000000001.tvl" << true << true;
    QTest::newRow("a collection id in the rooms folder: deleted")
        << true << "1700000000001.room" << false << false;
    QTest::newRow("9 digits: deleted without upload") << true << "123456789.room" << false << false;
    QTest::newRow("unknown room: refused, set aside") << true << "1000000001.room" << true << true;
}

void TestUploadThread::refusedOrMalformed()
{
    QFETCH(bool, room);
    QFETCH(QString, file);
    QFETCH(bool, uploaded);
    QFETCH(bool, quarantined);
    const std::unique_ptr<THolder> h = SignedIn();
    QVERIFY(h);
    const QString folder = ToSend(*h, room);
    const QByteArray bytes = Content(room, "pending");
    QVERIFY(WriteAll(folder + file, bytes));

    TUploadThread thread(h->Client());
    SetFolders(thread, *h);
    QList<bool> results;
    thread.AfterUpload = [&](const QString&, bool result) { results.append(result); };
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    thread.start();
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(folder + file) && thread.CountToSend() == 0, 20000);
    QVERIFY(thread.StopAndWait());
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    QCOMPARE(results, uploaded ? QList<bool>{false} : QList<bool>{});
    const QStringList aside = PendingFiles::SetAsideNames(folder + "Error");
    if (!quarantined) {
        QVERIFY(aside.isEmpty());
        return;
    }
    QCOMPARE(aside.size(), 1);
    const QString name = file.chopped(Extension(room).size());
    QCOMPARE(PendingFiles::QuarantinedId(aside[0]), name);
    QCOMPARE(ReadAll(folder + "Error/" + aside[0]), bytes);
    // identifier "." ddMMyyHHmmsszzz: the time of the failure.
    const QString stamp = aside[0].mid(name.size() + 1);
    QCOMPARE(stamp.size(), 15);
    const QDateTime when =
        QDateTime::fromString(stamp, u"ddMMyyHHmmsszzz"_s).addYears(100); // "yy" reads as 19yy
    QVERIFY2(when >= before && when <= after, qPrintable(stamp));
}

void TestUploadThread::serverGone()
{
    THolder h(ClosedPortUrl());
    ServerFixture::SetIdentity(h.Client());
    const QString folder = ToSend(h, false);
    QVERIFY(WriteAll(folder + "1700000000001.tvl", "pending"));
    QVERIFY(WriteAll(ToSend(h, true) + "1000000001.room", "pending"));

    TUploadThread thread(h.Client());
    QCOMPARE(thread.ServerWaitMs(), 5000);
    thread.setServerWaitMs(300);
    SetFolders(thread, h);
    QElapsedTimer clock;
    clock.start();
    thread.start();
    QTRY_VERIFY_WITH_TIMEOUT(thread.PassCount() >= 2 && thread.CountToSend() == 0, 20000);
    // The two files wait one after the other in the same pass.
    QVERIFY2(clock.elapsed() >= 600, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(thread.StopAndWait());
    QCOMPARE(PendingFiles::SetAsideNames(folder + "Error").size(), 1);
    QCOMPARE(PendingFiles::SetAsideNames(ToSend(h, true) + "Error").size(), 1);
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
}

void TestUploadThread::stoppedWhileWaitingKeepsTheFile_data()
{
    QTest::addColumn<bool>("slowUpload"); // else the server cannot be reached
    QTest::addColumn<int>("withinMs");
    QTest::newRow("waiting for the server") << false << 3000;
    QTest::newRow("during a slow upload") << true << 1000;
}

void TestUploadThread::stoppedWhileWaitingKeepsTheFile()
{
    QFETCH(bool, slowUpload);
    QFETCH(int, withinMs);
    // The server check is answered at once, the upload long after the test.
    THttpStub stub([](const TStubRequest& request) {
        return ServerFixture::Answer(R"({"success":1})", request.Method == "POST" ? 60000 : 0);
    });
    const auto posted = [&stub] {
        const QList<TStubRequest> requests = stub.Requests();
        return std::any_of(requests.begin(), requests.end(),
                           [](const TStubRequest& r) { return r.Method == "POST"; });
    };
    THolder h(slowUpload ? stub.Url("/") : ClosedPortUrl());
    ServerFixture::SetIdentity(h.Client());
    const QString file = ToSend(h, false) + "1700000000001.tvl";
    QVERIFY(WriteAll(file, "pending"));

    TUploadThread thread(h.Client());
    thread.setServerWaitMs(60000);
    SetFolders(thread, h);
    QList<bool> results;
    thread.AfterUpload = [&](const QString&, bool result) { results.append(result); };
    thread.start();
    QTRY_COMPARE(thread.CountToSend(), 1);
    if (slowUpload)
        QTRY_VERIFY(posted());
    else
        QTest::qWait(200); // inside the wait by now
    QElapsedTimer clock;
    clock.start();
    QVERIFY(thread.StopAndWait(5000));
    QVERIFY2(clock.elapsed() < withinMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(results, slowUpload ? QList<bool>{false} : QList<bool>{});
    // Closing the program is no failure of the upload: the file waits for the next run.
    QCOMPARE(ReadAll(file), "pending");
    QVERIFY(!QFile::exists(ToSend(h, false) + "Error"));
}

void TestUploadThread::emptyFoldersAndTheReport()
{
    THttpStub stub([](const TStubRequest&) { return ServerFixture::Answer(R"({"success":1})"); });
    THolder h(stub.Url("/"));
    ServerFixture::SetIdentity(h.Client());
    TUploadThread thread(h.Client());
    SetFolders(thread, h);
    TReportDouble report;
    thread.setReport(&report);
    thread.start();

    QTRY_VERIFY(thread.PassCount() >= 2);
    QCOMPARE(thread.CountToSend(), 0);
    QVERIFY(report.Counts.isEmpty()); // ShowInMain starts off
    QVERIFY(stub.Requests().isEmpty());

    thread.setShowInMain(true);
    QTRY_VERIFY(!report.Counts.isEmpty());
    QCOMPARE(report.Counts.last(), 0);
    QCOMPARE(report.Texts.last(), u"Files to send -  0"_s);

    thread.setShowInMain(false);
    QTest::qWait(50); // a report under way ends
    const qsizetype reports = report.Counts.size();
    const int passes = thread.PassCount();
    QTRY_VERIFY(thread.PassCount() >= passes + 3);
    QCOMPARE(report.Counts.size(), reports);
    QVERIFY(thread.StopAndWait());
    QVERIFY(stub.Requests().isEmpty());
    QVERIFY2(report.Faults.isEmpty(), qPrintable(report.Faults.join("; ")));
}

void TestUploadThread::rewrittenWhileSentStaysPending_data()
{
    QTest::addColumn<bool>("rewrite");
    QTest::newRow("rewritten right after the upload") << true;
    QTest::newRow("unchanged") << false;
}

void TestUploadThread::rewrittenWhileSentStaysPending()
{
    QFETCH(bool, rewrite);
    const std::unique_ptr<THolder> h = SignedIn();
    QVERIFY(h);
    TTVLApiClient& c = h->Client();
    const QString id = PutOnServer(c, false, Content(false, "first"));
    QVERIFY(!id.isEmpty());
    const QString file = ToSend(*h, false) + id + ".tvl";
    const QByteArray older = Content(false, "older"), newer = Content(false, "newer");
    QVERIFY(WriteAll(file, older));

    TUploadThread thread(c);
    SetFolders(thread, *h);
    std::atomic<int> uploads{0};
    thread.AfterUpload = [&](const QString& path, bool result) {
        // The UI saves the collection again just as the older content was taken.
        if (++uploads == 1 && rewrite && result) WriteAll(path, newer);
    };
    thread.start();
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file) && thread.CountToSend() == 0, 20000);
    QVERIFY(thread.StopAndWait());

    QCOMPARE(uploads.load(), rewrite ? 2 : 1);
    // The newer content was kept and sent in the next pass.
    QCOMPARE(Md5OnServer(c, false, id), Md5(rewrite ? newer : older));
}

void TestUploadThread::stuckFileDoesNotStallTheCount_data()
{
    QTest::addColumn<QString>("stuck");
    QTest::addColumn<QString>("how");
    // Refused (no such collection), and Error is a file, so it cannot be moved aside; sorted
    // first, it would be the one file of every pass.
    QTest::newRow("refused, cannot be moved aside") << "0999999999999.tvl"
                                                    << "ErrorIsAFile";
    QTest::newRow("malformed name, cannot be deleted") << "170000000000.tvl"
                                                       << "LockedFolder";
    QTest::newRow("sent, cannot be deleted") << "<valid>"
                                             << "LockedFolder";
}

void TestUploadThread::stuckFileDoesNotStallTheCount()
{
    QFETCH(QString, stuck);
    QFETCH(QString, how);
    const std::unique_ptr<THolder> h = SignedIn();
    QVERIFY(h);
    TTVLApiClient& c = h->Client();
    const QString folder = ToSend(*h, false);
    const QByteArray bytes = Content(false, "pending");
    // A second pending collection behind the stuck one, and a room.
    const QString next = PutOnServer(c, false, Content(false, "first"));
    const QString room = PutOnServer(c, true, Content(true, "first"));
    QVERIFY(!next.isEmpty() && !room.isEmpty());
    const bool valid = stuck == u"<valid>"_s;
    if (valid) stuck = PutOnServer(c, false, Content(false, "first")) + ".tvl";
    QVERIFY(WriteAll(folder + stuck, bytes));
    QVERIFY(WriteAll(folder + next + ".tvl", bytes));
    QVERIFY(WriteAll(ToSend(*h, true) + room + ".room", Content(true, "pending")));

    std::optional<TFolderLock> lock;
    if (how == u"ErrorIsAFile"_s) {
        QVERIFY(WriteAll(folder + "Error", "a file, not a folder"));
    } else {
        lock.emplace(folder);
        if (!lock->Locked()) QSKIP("no way to lock a folder on this machine");
    }

    TUploadThread thread(c);
    SetFolders(thread, *h);
    thread.start();
    QTRY_VERIFY_WITH_TIMEOUT(thread.PassCount() >= 4 && thread.CountToSend() == 0, 20000);
    QVERIFY(thread.StopAndWait());
    if (lock) lock->Unlock();

    QCOMPARE(ReadAll(folder + stuck), bytes); // still here, and intact
    QCOMPARE(Md5OnServer(c, false, next), Md5(bytes));
    QCOMPARE(Md5OnServer(c, true, room), Md5(Content(true, "pending")));
    QVERIFY(!QFile::exists(ToSend(*h, true) + room + ".room"));
    if (how == u"ErrorIsAFile"_s) QVERIFY(!QFile::exists(folder + next + ".tvl"));
    if (valid) QCOMPARE(Md5OnServer(c, false, stuck.chopped(4)), Md5(bytes));
}

void TestUploadThread::undoDuringUploadIsNotLost()
{
    // The server check and the upload each take 400 ms, time for the teacher to act.
    THttpStub stub(
        [](const TStubRequest&) { return ServerFixture::Answer(R"({"success":1})", 400); });
    THolder h(stub.Url("/"));
    ServerFixture::SetIdentity(h.Client());
    const QString file = ToSend(h, false) + "1700000000001.tvl";
    const QByteArray a = Content(false, "A"), b = Content(false, "B");
    QVERIFY(WriteAll(file, a));

    TUploadThread thread(h.Client());
    SetFolders(thread, h);
    thread.start();
    // While the server is checked: an edit A to B.
    QTRY_VERIFY(!stub.Requests().isEmpty());
    QVERIFY(WriteAll(file, b));
    // While B is on its way: the undo, back to A.
    QTRY_VERIFY(!PostedDigests(stub).isEmpty());
    QCOMPARE(PostedDigests(stub).first(), Md5(b));
    QVERIFY(WriteAll(file, a));

    // The undo is a change the server lacks: it stays pending and goes next.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file) && thread.CountToSend() == 0, 10000);
    QVERIFY(thread.StopAndWait());
    QCOMPARE(PostedDigests(stub), QStringList({Md5(b), Md5(a)}));
}

void TestUploadThread::setAsideCopyHoldsNothingBack()
{
    const std::unique_ptr<THolder> h = SignedIn();
    QVERIFY(h);
    TTVLApiClient& c = h->Client();
    const QString id = PutOnServer(c, false, Content(false, "first"));
    QVERIFY(!id.isEmpty());
    const QString local = h->Collections() + id + ".tvl";
    Synchronise(*h->Config);
    QCOMPARE(ReadAll(local), Content(false, "first"));

    // The teacher's edit, saved while the server cannot be reached: it is set aside.
    const QByteArray edit = Content(false, "teacher's edit");
    QVERIFY(WriteAll(local, edit));
    QVERIFY(WriteAll(ToSend(*h, false) + id + ".tvl", edit));
    TTVLApiClient offline(ClosedPortUrl());
    offline.setRegCode(c.RegCode());
    offline.setToken(c.Token());
    TReportDouble report;
    {
        TUploadThread thread(offline);
        SetFolders(thread, *h);
        thread.setServerWaitMs(50);
        thread.setReport(&report);
        thread.setShowInMain(true);
        thread.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            thread.CountSetAside() == 1 && thread.CountToSend() == 0 &&
                report.SetAsideCounts.value(report.SetAsideCounts.size() - 1) == 1,
            10000);
        QVERIFY(thread.StopAndWait());
    }
    QCOMPARE(report.SetAsideTexts.last(), u"Files set aside -  1"_s);
    QCOMPARE(report.SetAside.size(), 1);
    QCOMPARE(report.SetAside[0].Id, id);
    QCOMPARE(report.SetAside[0].Name, u"teacher's edit"_s);
    QCOMPARE(report.SetAside[0].Reason, u"The server did not answer"_s);
    QVERIFY2(report.Faults.isEmpty(), qPrintable(report.Faults.join("; ")));

    // Meanwhile the collection changes on the server: the change arrives, and the set-aside
    // copy is still there, untouched.
    const QByteArray elsewhere = Content(false, "changed elsewhere");
    QTemporaryDir other;
    QVERIFY(WriteAll(other.filePath(id + ".tvl"), elsewhere));
    QVERIFY(c.UploadCollection(other.filePath(id + ".tvl")));
    Synchronise(*h->Config);
    QCOMPARE(ReadAll(local), elsewhere);
    const TSetAside aside(h->Collections(), h->Rooms());
    QList<TSetAsideCopy> copies = aside.List();
    QCOMPARE(copies.size(), 1);
    QCOMPARE(ReadAll(copies[0].Path), edit);

    // The teacher's next edit starts from the server's version and reaches the server: the
    // set-aside edit was never sent, so it still waits, listed and counted.
    const QByteArray next = Content(false, "next edit");
    QVERIFY(WriteAll(local, next));
    QVERIFY(WriteAll(ToSend(*h, false) + id + ".tvl", next));
    {
        TUploadThread thread(c);
        SetFolders(thread, *h);
        thread.start();
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(ToSend(*h, false) + id + ".tvl"), 10000);
        QVERIFY(thread.StopAndWait());
        QCOMPARE(thread.CountSetAside(), 1);
    }
    QCOMPARE(Md5OnServer(c, false, id), Md5(next));
    copies = aside.List();
    QCOMPARE(copies.size(), 1);
    QCOMPARE(ReadAll(copies[0].Path), edit);
    QCOMPARE(aside.Count(), 1);

    // Sent again by the teacher, it reaches the server, and the next synchronisation brings it.
    QVERIFY(aside.SendAgain(copies[0]));
    QCOMPARE(aside.Count(), 0);
    {
        TUploadThread thread(c);
        SetFolders(thread, *h);
        thread.start();
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(ToSend(*h, false) + id + ".tvl"), 10000);
        QTRY_COMPARE(thread.CountSetAside(), 0);
        QVERIFY(thread.StopAndWait());
    }
    QCOMPARE(Md5OnServer(c, false, id), Md5(edit));
    Synchronise(*h->Config);
    QCOMPARE(ReadAll(local), edit);
}

void TestUploadThread::tooLargeIsSetAsideWithItsReason()
{
    const std::unique_ptr<THolder> h = SignedIn();
    QVERIFY(h);
    TTVLApiClient& c = h->Client();
    const QString id = PutOnServer(c, false, Content(false, "first"));
    QVERIFY(!id.isEmpty());
    // Beyond the service's 4 MiB.
    QStringList lines{u"#Huge"_s, u"#EPD"_s};
    for (int i = 0; i < 100000; ++i)
        lines.append(u"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;"_s);
    const QByteArray huge = TextFile::EncodeUtf8Bom(lines);
    QVERIFY(huge.size() > 4 * 1024 * 1024);
    QVERIFY(WriteAll(ToSend(*h, false) + id + ".tvl", huge));

    TUploadThread thread(c);
    SetFolders(thread, *h);
    TReportDouble report;
    thread.setReport(&report);
    thread.setShowInMain(true);
    thread.start();
    QTRY_VERIFY_WITH_TIMEOUT(!report.SetAside.isEmpty(), 20000);
    QVERIFY(thread.StopAndWait());

    const TSetAsideCopy& copy = report.SetAside[0];
    QCOMPARE(copy.Reason, u"The file is too large"_s);
    QCOMPARE(copy.Size, huge.size());
    QCOMPARE(copy.Name, u"Huge"_s);
    QVERIFY(!copy.Room);
    QVERIFY(qAbs(copy.When.secsTo(QDateTime::currentDateTime())) < 60);
    QCOMPARE(ReadAll(copy.Path), huge);
    // The reason stays with the copy for later listings.
    const QList<TSetAsideCopy> listed = TSetAside(h->Collections(), h->Rooms()).List();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0].Reason, copy.Reason);
    QCOMPARE(Md5OnServer(c, false, id), Md5(Content(false, "first")));
}

void TestUploadThread::laterUploadSettlesSetAsideCopies()
{
    const std::unique_ptr<THolder> h = SignedIn();
    QVERIFY(h);
    TTVLApiClient& c = h->Client();
    const QString id = PutOnServer(c, false, Content(false, "first"));
    QVERIFY(!id.isEmpty());
    const QString error = ToSend(*h, false) + "Error/";
    QVERIFY(QDir().mkpath(error));
    const QByteArray older = Content(false, "older"), newer = Content(false, "newer");
    // Two copies of this collection set aside, and one of another.
    QVERIFY(WriteAll(error + id + ".010124101010000", older));
    QVERIFY(WriteAll(error + id + ".010124101010000.reason", "The server did not answer"));
    QVERIFY(WriteAll(error + id + ".020124101010000", newer));
    QVERIFY(WriteAll(error + "1700000000009.030124101010000", older));
    QCOMPARE(TSetAside(h->Collections(), h->Rooms()).Count(), 3);

    // A later change of the same collection reaches the server.
    QVERIFY(WriteAll(ToSend(*h, false) + id + ".tvl", newer));
    TUploadThread thread(c);
    SetFolders(thread, *h);
    thread.start();
    QTRY_VERIFY_WITH_TIMEOUT(
        !QFile::exists(ToSend(*h, false) + id + ".tvl") && thread.CountSetAside() == 2, 10000);
    QVERIFY(thread.StopAndWait());

    // The copy holding what was sent has arrived; the older one, never sent, still waits with
    // its reason, as does the other collection's copy.
    QStringList waiting{id + ".010124101010000", "1700000000009.030124101010000"};
    waiting.sort();
    QCOMPARE(PendingFiles::SetAsideNames(error), waiting);
    QVERIFY(!QFile::exists(error + id + ".020124101010000"));
    QCOMPARE(ReadAll(error + id + ".010124101010000"), older);
    QVERIFY(QFile::exists(error + id + ".010124101010000.reason"));
    QVERIFY(!QFileInfo::exists(error + "Superseded"));
    QCOMPARE(TSetAside(h->Collections(), h->Rooms()).Count(), 2);
    QCOMPARE(Md5OnServer(c, false, id), Md5(newer));
}

void TestUploadThread::sendAgainAndDiscard()
{
    QTemporaryDir dir;
    const QString collections = dir.filePath("Collections/"), rooms = dir.filePath("Rooms/");
    const QString cError = collections + "ToSend/Error/", rError = rooms + "ToSend/Error/";
    QVERIFY(QDir().mkpath(cError) && QDir().mkpath(rError));
    QVERIFY(WriteAll(cError + "1700000000001.010124101010000", Content(false, "first")));
    QVERIFY(WriteAll(cError + "1700000000001.010124101010000.reason", "Access denied\r\n"));
    QVERIFY(WriteAll(cError + "1700000000002.020224101010000", Content(false, "second")));
    QVERIFY(WriteAll(rError + "1000000001.150324101010000", Content(true, "room")));
    QVERIFY(WriteAll(cError + "notes.txt", "not a copy"));
    const TSetAside aside(collections, rooms);
    QCOMPARE(aside.Count(), 3);
    const QList<TSetAsideCopy> copies = aside.List();
    QCOMPARE(copies.size(), 3);
    // Newest first, with what a list shows.
    QCOMPARE(copies[0].Id, u"1000000001"_s);
    QVERIFY(copies[0].Room);
    QCOMPARE(copies[0].When, QDateTime(QDate(2024, 3, 15), QTime(10, 10, 10)));
    QCOMPARE(copies[2].Id, u"1700000000001"_s);
    QCOMPARE(copies[2].Name, u"first"_s);
    QCOMPARE(copies[2].Reason, u"Access denied"_s);

    // Not over a newer change still waiting to be sent.
    QVERIFY(WriteAll(collections + "ToSend/1700000000001.tvl", Content(false, "newest")));
    QString why;
    QVERIFY(!aside.SendAgain(copies[2], &why));
    QVERIFY(!why.isEmpty());
    QCOMPARE(ReadAll(collections + "ToSend/1700000000001.tvl"), Content(false, "newest"));
    QVERIFY(QFile::exists(copies[2].Path));

    // Sent again: back in ToSend, out of Error. Discarded: gone with its reason.
    QVERIFY(aside.SendAgain(copies[0]));
    QCOMPARE(ReadAll(rooms + "ToSend/1000000001.room"), Content(true, "room"));
    QVERIFY(!QFile::exists(copies[0].Path));
    QVERIFY(aside.Discard(copies[2]));
    QVERIFY(!QFile::exists(copies[2].Path));
    QVERIFY(!QFile::exists(copies[2].Path + ".reason"));
    QCOMPARE(aside.Count(), 1);

    // Only copies of its own folders: anything else is refused and left alone.
    TSetAsideCopy stranger = copies[1];
    stranger.Path = dir.filePath("1700000000002.020224101010000");
    QVERIFY(WriteAll(stranger.Path, "elsewhere"));
    QVERIFY(!aside.Discard(stranger));
    QVERIFY(!aside.SendAgain(stranger));
    QVERIFY(QFile::exists(stranger.Path));
    TSetAsideCopy notes = copies[1];
    notes.Path = cError + "notes.txt";
    QVERIFY(!aside.Discard(notes));
    QVERIFY(QFile::exists(notes.Path));
}

TAVLORA_REGISTER_TEST(TestUploadThread);
#include "tst_upload.moc"
