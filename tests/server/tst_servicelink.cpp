// The server link against the real tavlora-service: sign-in, every typed operation, the queued
// commands and the polling thread, uploads and downloads, and the settings holder's sign-in.

#include "ParamsFile.h"
#include "ServerFixture.h"
#include "TAPIGetThread.h"
#include "TConfig.h"
#include "TestRegistry.h"
#include "TextFile.h"
#include "ThrottledProxy.h"
#include "TSignInUi.h"
#include "TThreadGetBoards.h"
#include "TVLApiText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace ServerFixture;

namespace {

// Runs the client against a live service that initTestCase starts once. Each test makes its own
// account through SignedIn or AddAccount, so tests share only the service process and the account
// counter. The helpers at the top give the expected positions, read list replies as JSON, hash
// files and build collection files of an exact size. TScriptedUi stands in for the sign-in dialogs
// and answers each showing from a step list. Queued commands are checked through TAPIGetThread,
// board polling through TThreadGetBoards with a test room, and the settings holder through a
// params.dat written into a temporary tree.
const QString kStart = QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
// The service's chess core writes the en-passant square after a double step.
const QString kAfterE4 =
    QStringLiteral("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");

QJsonObject Json(const TNameValueList& list)
{
    // The list's text is read as one JSON object; a reply that is not a JSON object gives an empty
    // object, so later lookups yield empty values and the comparisons fail instead of crashing.
    return QJsonDocument::fromJson(list.Text().toUtf8()).object();
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, which then fails any comparison with expected
    // content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Md5(const QByteArray& bytes)
{
    // Lowercase hex, the form compared against the service's md5_hash field.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// A collection file of exactly size bytes as the program writes it: puzzle lines, the last
// one padded with an operation.
QByteArray CollectionOfSize(qint64 size)
{
    // Every character here is ASCII, so a character count is also a byte count in the sums below.
    const QString line =
        QStringLiteral("r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - bm Qxh7+;");
    QStringList lines{QStringLiteral("#Large"), QStringLiteral("#EPD")};
    // Starts with 3 bytes for the BOM plus "#Large" and "#EPD" with CR LF each (8 and 6). The
    // exact-size sums only hold if every line, the last included, ends with CR LF.
    qint64 bytes = 3 + 8 + 6;
    // Stops while 80 to 147 bytes are still left, so the last line always has room for its
    // padding. For example, if 100 bytes are left, the loop has already stopped because 100 + 68
    // exceeds 147.
    while (bytes + line.size() + 2 <= size - 80) {
        lines.append(line);
        bytes += line.size() + 2;
    }
    // The padded line is the puzzle line without its final ';' (65), then ';c0 "' (5), n x's and
    // '";' (2), plus CR LF. That is 66 + 6 + n + 2, and n = size - bytes - 74 makes it end exactly
    // at size. With 100 bytes left, n is 26. If the size is under 91, n is negative.
    lines.append(line.chopped(1) + QStringLiteral(";c0 \"") +
                 QString(int(size - bytes - line.size() - 2 - 6), u'x') + QStringLiteral("\";"));
    return TextFile::EncodeUtf8Bom(lines);
}

// The confirmation-code dialog as a script: each showing answers with the next step.
class TScriptedUi : public TSignInUi
{
public:
    // One step is used per showing of the code dialog.
    enum class TStep
    {
        TypeCode,  // the newest code from the outbox
        TypeWrong, // a code the service refuses, then the frame is closed
        Close,     // the window frame: neither flag
        Abort,
    };

    TScriptedUi(const TServiceProcess& service, QList<TStep> steps)
        : FService(service), FSteps(std::move(steps))
    {
    }

    // Counters the tests read after Connect: dialogs created, showings, and registration dialogs.
    int Created = 0;
    int Shown = 0;
    int Registers = 0;

    // Each call makes a fresh prompt bound to this script, so all prompts of one sign-in share the
    // same step list.
    std::unique_ptr<TCheckCodePrompt> CreateCheckCode(TTVLApiClient& client,
                                                      const QString& email) override
    {
        ++Created;
        return std::make_unique<TPrompt>(*this, client, email);
    }
    // Only counted; a test checks that this dialog opens exactly when the client has no account
    // code.
    void ShowRegister(TTVLApiClient&) override { ++Registers; }

private:
    class TPrompt : public TCheckCodePrompt
    {
    public:
        TPrompt(TScriptedUi& ui, TTVLApiClient& client, const QString& email)
            : FUi(ui), FClient(client), FEMail(email)
        {
        }
        // The result pairs a confirmation flag with an abort flag: a typed code reports what the
        // service answered, Close sets neither flag, and Abort sets only the second.
        TCheckCodeResult ShowModal() override
        {
            ++FUi.Shown;
            // Once the script is used up, every further showing aborts. A script that shows the
            // dialog too often therefore ends the sign-in instead of looping.
            const TStep step = FUi.FSteps.isEmpty() ? TStep::Abort : FUi.FSteps.takeFirst();
            switch (step) {
            case TStep::TypeCode:
                return {FClient.CheckCodeConfirm(FUi.FService.LatestCode()), false};
            case TStep::TypeWrong: {
                const QString right = FUi.FService.LatestCode();
                // Picks one of two fixed codes, whichever differs from the newest real one, so the
                // wrong code can never match by chance.
                const QString wrong = right == "000000" ? "000001" : "000000";
                return {FClient.CheckCodeConfirm(wrong), false};
            }
            case TStep::Close:
                return {false, false};
            default:
                return {false, true};
            }
        }

    private:
        TScriptedUi& FUi;
        TTVLApiClient& FClient;
        QString FEMail;
    };

    // Held by reference: the script must not outlive the service fixture it reads codes from.
    const TServiceProcess& FService;
    QList<TStep> FSteps;
};

} // namespace

class TestServiceLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void signInByCode_data();
    void signInByCode();
    void storedIdentityNeedsNoDialog();
    void signInByEMail();
    void everyOperation();
    void uploadsAndDownloads_data();
    void uploadsAndDownloads();
    void largeCollectionOverASlowLink();
    void uploadLimitAndRefusals_data();
    void uploadLimitAndRefusals();
    void queuedTaskPushArrivesInOrder();
    void pollingThreadBringsStudentMoves();
    void settingsHolderSignsIn();
    void settingsHolderWithRefusedToken();

private:
    // A fresh account, signed in on a client of its own.
    std::unique_ptr<TTVLApiClient> SignedIn(QString* email = nullptr);
    // The counter makes every address unique within a run, so accounts never collide on the shared
    // service.
    QString NewEMail() { return QStringLiteral("teacher%1@school.example").arg(++FAccounts); }

    TServiceProcess FService;
    int FAccounts = 0;
};

void TestServiceLink::initTestCase()
{
    // On failure the service's log is printed, since no test can run without the process.
    QVERIFY2(FService.Start(), qPrintable(FService.Log()));
}

std::unique_ptr<TTVLApiClient> TestServiceLink::SignedIn(QString* email)
{
    const QString address = NewEMail();
    if (email) *email = address;
    auto client = std::make_unique<TTVLApiClient>(FService.ApiBase());
    client->setRegCode(FService.AddAccount(address));
    // A failed sign-in returns null; every caller checks it with QVERIFY before use.
    if (!SignInByCode(*client, FService, address)) return nullptr;
    return client;
}

void TestServiceLink::signInByCode_data()
{
    using TStep = TScriptedUi::TStep;
    QTest::addColumn<QList<TStep>>("steps");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("shown");
    // The shown column counts showings of the one dialog created per Connect.
    QTest::newRow("code typed") << QList<TStep>{TStep::TypeCode} << true << 1;
    QTest::newRow("closed by its frame, shown again")
        << QList<TStep>{TStep::Close, TStep::TypeCode} << true << 2;
    QTest::newRow("wrong code, then the right one")
        << QList<TStep>{TStep::TypeWrong, TStep::TypeCode} << true << 2;
    QTest::newRow("aborted") << QList<TStep>{TStep::Abort} << false << 1;
}

void TestServiceLink::signInByCode()
{
    QFETCH(QList<TScriptedUi::TStep>, steps);
    QFETCH(bool, connected);
    QFETCH(int, shown);
    const QString email = NewEMail();
    const QString regCode = FService.AddAccount(email);
    QVERIFY(TTVLApiClient::CheckUUID(regCode));
    TTVLApiClient client(FService.ApiBase());
    client.setRegCode(regCode);
    // An unknown token makes Connect fall back to the code dialog instead of connecting silently.
    client.setToken(kToken); // a token the service does not know
    TScriptedUi ui(FService, steps);
    client.setSignInUi(&ui);
    const int mails = FService.OutboxCount();

    QCOMPARE(client.Connect(), connected);
    QCOMPARE(client.Connected(), connected);
    QCOMPARE(ui.Created, 1);
    QCOMPARE(ui.Shown, shown);
    QCOMPARE(ui.Registers, 0);
    // A fresh code was asked for when the dialog opened.
    QCOMPARE(FService.OutboxCount(), mails + 1);
    // Aborting keeps the account code.
    QCOMPARE(client.RegCode(), regCode);
    // A successful sign-in replaces the token; an aborted one leaves the unknown token in place.
    QCOMPARE(client.Token() != kToken, connected);
}

void TestServiceLink::storedIdentityNeedsNoDialog()
{
    const std::unique_ptr<TTVLApiClient> first = SignedIn();
    QVERIFY(first);
    TTVLApiClient client(FService.ApiBase());
    client.setRegCode(first->RegCode());
    client.setToken(first->Token());
    // An empty script: any showing would abort, so the counters alone prove that no dialog
    // appeared.
    TScriptedUi ui(FService, {});
    client.setSignInUi(&ui);
    QVERIFY(client.Connect());
    QCOMPARE(ui.Created + ui.Registers, 0);
    // Each program instance has a connection of its own.
    QVERIFY(client.ConnectionID() != first->ConnectionID());
    // Connected already: nothing is asked again.
    QVERIFY(client.Connect());
    // No account code at all: the registration dialog.
    TTVLApiClient fresh(FService.ApiBase());
    fresh.setSignInUi(&ui);
    QVERIFY(!fresh.Connect());
    QCOMPARE(ui.Registers, 1);
}

void TestServiceLink::signInByEMail()
{
    const QString email = NewEMail();
    const QString regCode = FService.AddAccount(email);
    TTVLApiClient client(FService.ApiBase());
    QVERIFY(client.GetCodeToCheckEMail(email));
    QVERIFY(client.GetRegCodeByEMail(FService.LatestCode(email), email));
    // Compared case-insensitively, since the service may return the code in a different letter
    // case.
    QCOMPARE(client.RegCode().toLower(), regCode.toLower());
    QVERIFY(TTVLApiClient::CheckUUID(client.Token()));
    QVERIFY(client.Connect());
    // An address without an account is answered as any other (nobody learns who has an
    // account), but gets no mail.
    const int mails = FService.OutboxCount();
    // Succeeds like an address with an account; only the unchanged outbox shows that no mail went
    // out.
    QVERIFY(client.GetCodeToCheckEMail("nobody@school.example"));
    QCOMPARE(FService.OutboxCount(), mails);
}

void TestServiceLink::everyOperation()
{
    const std::unique_ptr<TTVLApiClient> owner = SignedIn();
    QVERIFY(owner);
    TTVLApiClient& c = *owner;
    QVERIFY(c.CheckServer());
    QVERIFY(c.CheckActiveConnection());

    // Collections.
    QCOMPARE(c.GetCountCollections(), 0);
    // A non-ASCII name with a slash checks that names survive the trip unaltered.
    const QString name = QString::fromUtf8("Эндшпиль / ладьи");
    const QString collection = c.CreateNewCollection(name, "Own");
    QVERIFY2(TTVLApiClient::Check13Digit(collection), qPrintable(collection));
    QCOMPARE(c.GetCountCollections(), 1);
    QVERIFY(c.SetOrderIdCollection(collection, 5));
    TNameValueList list;
    QVERIFY(c.GetCollections(list));
    const QJsonObject item = Json(list).value(collection).toObject();
    QCOMPARE(item.value("name_collection").toString(), name);
    // The order comes back as a string in the JSON listing.
    QCOMPARE(item.value("order_id").toString(), "5");
    QVERIFY(c.LoadSchools(list));
    QVERIFY(Json(list).contains("Own"));

    // Rooms.
    const QString room = c.NewRoom(QString::fromUtf8(" Урок / 1 "));
    QVERIFY2(TTVLApiClient::Check10Digit(room), qPrintable(room));
    QVERIFY(c.RenameRoom(QString::fromUtf8("Урок 2"), room));
    QVERIFY(c.OpenRoom(room));
    QVERIFY(c.GetRooms(list));
    QCOMPARE(Json(list).value(room).toObject().value("name_room").toString(),
             QString::fromUtf8("Урок 2"));

    // A student joins; the workplace is the student's board.
    const TStudent student = JoinStudent(FService, room, QString::fromUtf8("Маша"));
    const QString w = student.WorkplaceId;
    QVERIFY2(TTVLApiClient::Check10Digit(w), qPrintable(w));
    QVERIFY(c.GetStudentsInRoom(room, list));
    QCOMPARE(Json(list).value(w).toString(), QString::fromUtf8("Маша"));
    QVERIFY(c.GetBoards(room, list));
    QVERIFY(Json(list).contains(w));
    // Marks the student alive so that the connection age read next is small.
    QVERIFY(StudentGet(FService, "/student/alive/" + w, student.Key).value("success").toInt());
    const int age = c.GetTimeoutConnection(w);
    // The age must fall within 0 to 5 seconds of the alive call above.
    QVERIFY2(age >= 0 && age <= 5, qPrintable(QString::number(age)));
    QVERIFY(c.SetUserName(QString::fromUtf8("Маша К."), w));
    QVERIFY(c.GetStudentsInRoom(room, list));
    QCOMPARE(Json(list).value(w).toString(), QString::fromUtf8("Маша К."));

    // Board parameters, read back as stored.
    QVERIFY(c.SetBoardParameter("position", w, kStart, false));
    QVERIFY(c.SetBoardParameter("en_moves", w, true, false));
    QVERIFY(c.SetBoardParameter("count_max_moves", w, 3, false));
    QVERIFY(
        c.SetBoardParameter("puzzle_task", w, QString::fromUtf8("Мат в 2 ходa #1 / 100%"), false));
    QCOMPARE(c.GetParameterFromBoard(w, "position"), kStart);
    // A boolean is stored and read back as "1"; an integer as its decimal text.
    QCOMPARE(c.GetParameterFromBoard(w, "en_moves"), "1");
    QCOMPARE(c.GetParameterFromBoard(w, "count_max_moves"), "3");
    QCOMPARE(c.GetParameterFromBoard(w, "puzzle_task"),
             QString::fromUtf8("Мат в 2 ходa #1 / 100%"));
    // A parameter never set reads back as "-", not as an empty string.
    QCOMPARE(c.GetParameterFromBoard(w, "never_set"), "-");

    // The reload makes the stored position current; a manual move is played on it.
    QVERIFY(c.ReloadBoard(w, false));
    QVERIFY(c.GetDataFromBoard(w, list));
    QCOMPARE(TVLApi::UnescapeSnapshot(Json(list).value("current_position").toString()), kStart);
    QVERIFY(c.SendManualMove(w, "e2e4", kStart, true, false));
    QVERIFY(c.GetDataFromBoard(w, list));
    QCOMPARE(TVLApi::UnescapeSnapshot(Json(list).value("current_position").toString()), kAfterE4);
    // A manual move sets this flag as well.
    QCOMPARE(c.GetParameterFromBoard(w, "disable_next_move"), "1");
    QVERIFY(c.UpdateBoard(w, false));

    // The engine answers the position.
    const QString move = c.GetMove(kAfterE4);
    // Four characters for a plain move, five with a promotion piece; on failure the tail of the
    // service log is printed.
    QVERIFY2(move.size() == 4 || move.size() == 5,
             qPrintable(move + "\n" + FService.Log().right(400)));
}

void TestServiceLink::uploadsAndDownloads_data()
{
    QTest::addColumn<bool>("room");
    QTest::newRow("collection") << false;
    QTest::newRow("room") << true;
}

void TestServiceLink::uploadsAndDownloads()
{
    QFETCH(bool, room);
    const std::unique_ptr<TTVLApiClient> owner = SignedIn();
    QVERIFY(owner);
    TTVLApiClient& c = *owner;
    const QString id = room ? c.NewRoom("Room") : c.CreateNewCollection("Tasks", "Own");
    QVERIFY(!id.isEmpty());
    QTemporaryDir dir;
    // The extension follows the kind, matching the file names used by the upload calls.
    const QString local = dir.filePath(id + (room ? ".room" : ".tvl"));
    const auto download = [&] {
        return room ? c.DownloadRoom(id, local) : c.DownloadCollection(id, local);
    };
    const auto md5OnServer = [&] {
        TNameValueList list;
        if (!(room ? c.GetRooms(list) : c.GetCollections(list))) return QString();
        return Json(list).value(id).toObject().value("md5_hash").toString();
    };

    // The service's new file, written as UTF-8 with BOM and CR LF.
    QVERIFY(download());
    const QByteArray fresh = ReadAll(local);
    QVERIFY(fresh.startsWith("\xEF\xBB\xBF"));
    // The downloaded bytes hash to the md5 the service lists, so the file is stored byte for byte.
    QCOMPARE(Md5(fresh), md5OnServer());

    const QByteArray changed =
        room ? TextFile::EncodeUtf8Bom(QStringList{"NameRoom=Room", "Collection1=1718000000001"})
             : TextFile::EncodeUtf8Bom(QStringList{
                   "#Tasks", "#EPD", kStart, QString::fromUtf8("8/8/8/8/8/8/8/8 w - - bm Кf7;")});
    QVERIFY(TextFile::WriteBytes(local, changed));
    QVERIFY(room ? c.UploadRoom(local) : c.UploadCollection(local));
    // An accepted upload removes the local file.
    QVERIFY(!QFile::exists(local)); // taken, so deleted
    QCOMPARE(md5OnServer(), Md5(changed));
    QVERIFY(download());
    QCOMPARE(ReadAll(local), changed);

    // A download the service refuses leaves the file as it is.
    const QString other = dir.filePath("other");
    QVERIFY(TextFile::WriteBytes(other, "mine"));
    // Well-formed ids of the right digit counts that belong to no room or collection of this
    // account.
    QVERIFY(!(room ? c.DownloadRoom("1000000000", other)
                   : c.DownloadCollection("1000000000000", other)));
    // A refused download must not truncate or replace the existing file.
    QCOMPARE(ReadAll(other), "mine");
}

void TestServiceLink::largeCollectionOverASlowLink()
{
    const std::unique_ptr<TTVLApiClient> owner = SignedIn();
    QVERIFY(owner);
    const QString id = owner->CreateNewCollection("Large", "Own");
    QVERIFY(!id.isEmpty());
    QTemporaryDir dir;
    const QString local = dir.filePath(id + ".tvl");
    // Four million bytes, just under the 4 MiB upload limit.
    const QByteArray bytes = CollectionOfSize(4 * 1000 * 1000);
    QVERIFY(TextFile::WriteBytes(local, bytes));
    QVERIFY(owner->UploadCollection(local));

    // The same account over a link of 1.5 MB/s: nearly three seconds for the file, while the
    // reply may stay silent for 0.8 s at most.
    TThrottledProxy link(FService.ApiPort(), 1500 * 1000);
    TTVLApiClient slow(link.Url());
    slow.setRegCode(owner->RegCode());
    slow.setToken(owner->Token());
    // The timeout applies to silence, not to the whole transfer: at 1.5 MB/s the file needs about
    // 2.7 s, well over 800 ms.
    slow.setReadTimeoutMs(800);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(slow.DownloadCollection(id, local));
    // More than two seconds proves the proxy really throttled the transfer.
    QVERIFY2(clock.elapsed() > 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(ReadAll(local), bytes);
    // Headers and framing come on top of the file, so the proxy must carry more than the file
    // size.
    QVERIFY(link.BytesDown() > bytes.size());
}

void TestServiceLink::uploadLimitAndRefusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason"); // empty when taken
    // The service's limit is 4 MiB unless it is started with another.
    QTest::newRow("at the limit") << CollectionOfSize(4 * 1024 * 1024) << QString();
    QTest::newRow("one byte over the limit")
        << CollectionOfSize(4 * 1024 * 1024 + 1) << "The file is too large";
    // The 0xFF 0xFE bytes cannot occur in valid UTF-8.
    QTest::newRow("not UTF-8") << QByteArray("#Tasks\r\n#EPD\r\n\xFF\xFE bad\r\n")
                               << "The file is not UTF-8 text";
}

void TestServiceLink::uploadLimitAndRefusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const std::unique_ptr<TTVLApiClient> owner = SignedIn();
    QVERIFY(owner);
    const QString id = owner->CreateNewCollection("Tasks", "Own");
    QVERIFY(!id.isEmpty());
    QTemporaryDir dir;
    const QString local = dir.filePath(id + ".tvl");
    QVERIFY(TextFile::WriteBytes(local, bytes));

    TUploadOutcome outcome;
    // The outcome records size and hash of what was offered, whether the service took it or
    // refused it.
    QCOMPARE(owner->UploadCollection(local, {}, &outcome), reason.isEmpty());
    QCOMPARE(outcome.Sent, reason.isEmpty());
    QCOMPARE(outcome.Refused, !reason.isEmpty());
    QCOMPARE(outcome.Reason, reason);
    QCOMPARE(outcome.Size, bytes.size());
    QCOMPARE(outcome.SentMd5, Md5(bytes));
    // Refused, the file stays for the caller to set aside; taken, it is gone.
    QCOMPARE(QFile::exists(local), !reason.isEmpty());

    // A failed exchange says so too.
    TTVLApiClient gone(QUrl(QStringLiteral("http://127.0.0.1:1")));
    gone.setRegCode(owner->RegCode());
    gone.setToken(owner->Token());
    QVERIFY(TextFile::WriteBytes(local, bytes));
    QVERIFY(!gone.UploadCollection(local, {}, &outcome));
    QVERIFY(!outcome.Sent && !outcome.Refused);
    QVERIFY(!outcome.Reason.isEmpty());
    // After a failed exchange the file stays in place, as it does after a refusal.
    QVERIFY(QFile::exists(local));
}

void TestServiceLink::queuedTaskPushArrivesInOrder()
{
    const std::unique_ptr<TTVLApiClient> owner = SignedIn();
    QVERIFY(owner);
    TTVLApiClient& c = *owner;
    const QString room = c.NewRoom("Lesson");
    const TStudent student = JoinStudent(FService, room, "Petya");
    const QString w = student.WorkplaceId;
    QVERIFY(TTVLApiClient::Check10Digit(w));

    // A task push: marks, arrows, rules, position, and the reload last; the counter is set
    // three times, so only the order leaves "3".
    const QString position = QStringLiteral("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    // The last argument true queues each command instead of sending it.
    c.SetBoardParameter("selected", w, "-", true);
    c.SetBoardParameter("arrows", w, "5254", true);
    c.SetBoardParameter("danger_arrows", w, "-", true);
    c.SetBoardParameter("white_arrows", w, "-", true);
    c.SetBoardParameter("black_arrows", w, "-", true);
    c.SetBoardParameter("answer", w, "teacher", true);
    c.SetBoardParameter("count_max_moves", w, 1, true);
    c.SetBoardParameter("count_max_moves", w, 2, true);
    c.SetBoardParameter("count_max_moves", w, 3, true);
    c.SetBoardParameter("en_moves", w, true, true);
    c.SetBoardParameter("orientation", w, "w", true);
    c.SetBoardParameter("position", w, position, true);
    c.ReloadBoard(w, true);
    // Twelve parameter sets and the reload: the queue keeps one entry per call and does not merge
    // the repeated counter.
    QCOMPARE(c.QueueGetList().size(), 13);

    TAPIGetThread thread(c);
    thread.setToken(c.Token());
    thread.start();
    // The thread empties the queue within five seconds; sending alone does not prove the service
    // has applied everything.
    QTRY_VERIFY_WITH_TIMEOUT(c.QueueGetList().isEmpty(), 5000);
    // The reload is the last one sent; once the position is current, all have arrived.
    TNameValueList data;
    QTRY_VERIFY(c.GetDataFromBoard(w, data) &&
                TVLApi::UnescapeSnapshot(Json(data).value("current_position").toString()) ==
                    position);
    // Only in-order delivery leaves the last of the three values.
    QCOMPARE(c.GetParameterFromBoard(w, "count_max_moves"), "3");
    QCOMPARE(c.GetParameterFromBoard(w, "arrows"), "5254");
    QCOMPARE(c.GetParameterFromBoard(w, "orientation"), "w");
    QCOMPARE(c.GetParameterFromBoard(w, "position"), position);
}

void TestServiceLink::pollingThreadBringsStudentMoves()
{
    const std::unique_ptr<TTVLApiClient> owner = SignedIn();
    QVERIFY(owner);
    TTVLApiClient& c = *owner;
    const QString room = c.NewRoom("Lesson");
    const TStudent student = JoinStudent(FService, room, "Petya");
    const QString w = student.WorkplaceId;
    QVERIFY(c.SetBoardParameter("position", w, kStart, false));
    QVERIFY(c.ReloadBoard(w, false));
    QVERIFY(
        StudentGet(FService, "/student/move/" + w + "/e2e4", student.Key).value("success").toInt());

    TTestRoom lesson;
    TTestBoard& board = lesson.AddBoard(w);
    // "updated" came three times before the thread got to it.
    for (int i = 0; i < 3; ++i)
        lesson.Queue.Add(w);
    // The thread starts polling when it is constructed, so no start call follows.
    TThreadGetBoards thread(false, c.Token(), lesson, c.ApiBase());
    // Waits until the thread has drawn the board once.
    QTRY_COMPARE(board.Draws, 1);
    QCOMPARE(board.CurrentFEN, kAfterE4);
    // The notation is the service's; it arrives unescaped as the service keeps it.
    TNameValueList data;
    QVERIFY(c.GetDataFromBoard(w, data));
    const QString moves = Json(data).value("moves").toString();
    QVERIFY2(moves.contains("e4"), qPrintable(moves));
    QCOMPARE(board.Moves, TVLApi::UnescapeSnapshot(moves));
    QCOMPARE(board.BoardStatus, "");
    // A short pause proves that the repeated queue entries caused no further draws.
    QTest::qWait(200);
    QCOMPARE(board.Draws, 1);
    // The thread must stop within one second.
    QVERIFY(thread.StopAndWait(1000));
}

void TestServiceLink::settingsHolderSignsIn()
{
    const std::unique_ptr<TTVLApiClient> first = SignedIn();
    QVERIFY(first);
    QTemporaryDir root;
    const QString exe = root.filePath("bin/");
    const QString documents = root.filePath("home/");
    QDir().mkpath(exe);
    QDir().mkpath(documents);
    // The settings holder reads params.dat from the program directory given first to TConfig.
    QVERIFY(
        ParamsFile::Save(exe + "params.dat",
                         TNameValueList({"RegCode=" + first->RegCode(), "Token=" + first->Token(),
                                         "ServerAddress=" + FService.ApiBase().toString()})));

    auto config = std::make_unique<TConfig>(exe, documents);
    config->LoadParams();
    // No dialogs are given; the stored identity must be enough to connect.
    QVERIFY(config->SignIn(nullptr));
    TTVLApiClient* client = config->APIClient();
    QVERIFY(client && client->Connected());
    QCOMPARE(client->ApiBase(), FService.ApiBase());
    QCOMPARE(client->LiveLinkBase().port(), 13207);

    TNameValueList saved;
    QCOMPARE(ParamsFile::Load(exe + "params.dat", saved), ParamsFile::TLoad::Loaded);
    // The accepted identity is written back unchanged, not replaced by a new token.
    QCOMPARE(saved.Value("RegCode"), first->RegCode());
    QCOMPARE(saved.Value("Token"), first->Token());

    // The background thread runs with the token and sends what is queued.
    TAPIGetThread* thread = client->ThreadAPIGet();
    QVERIFY(thread && thread->isRunning());
    // The background thread uses the same token as the client.
    QCOMPARE(thread->Token(), first->Token());
    const QString room = client->NewRoom("Lesson");
    const QString w = JoinStudent(FService, room, "Petya").WorkplaceId;
    client->SetBoardParameter("answer", w, "engine", true);
    // A queued command reaches the service only through the running thread, so this wait also
    // shows that the thread sends.
    QTRY_COMPARE(client->GetParameterFromBoard(w, "answer"), "engine");

    // The end of the run: the holder goes, and with it the client and its thread.
    QElapsedTimer clock;
    clock.start();
    config.reset();
    // Destroying the holder must stop the client's thread within one second.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

void TestServiceLink::settingsHolderWithRefusedToken()
{
    const QString regCode = FService.AddAccount(NewEMail());
    QTemporaryDir root;
    const QString exe = root.filePath("bin/");
    QDir().mkpath(exe);
    const TNameValueList stored({"RegCode=" + regCode, "Token=" + kToken,
                                 "ServerAddress=" + FService.ApiBase().toString()});
    QVERIFY(ParamsFile::Save(exe + "params.dat", stored));
    TConfig config(exe, root.filePath("home/"));
    config.LoadParams();
    // Without dialogs a refused token cannot be replaced: no connection, nothing started.
    QVERIFY(!config.SignIn(nullptr));
    QVERIFY(!config.APIClient()->Connected());
    // No background thread is started for a client that failed to connect.
    QVERIFY(!config.APIClient()->ThreadAPIGet());
    TNameValueList saved;
    ParamsFile::Load(exe + "params.dat", saved);
    // A failed sign-in leaves the stored token as it was.
    QCOMPARE(saved.Value("Token"), kToken);
}

// Registers the class with the test registry so that it runs with the other tests.
TAVLORA_REGISTER_TEST(TestServiceLink);
#include "tst_servicelink.moc"
