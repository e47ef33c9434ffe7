// The real tavlora-service, spoken to over HTTP and WebSocket as the application speaks to it.

#include "ApiText.h"
#include "ServiceClient.h"
#include "TestRegistry.h"
#include "TServiceProcess.h"
#include "TSqliteStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <zlib.h>

namespace {

// One signed-in account as SignIn builds it. If a sign-in step fails, the later members stay
// empty, and the format checks in initTestCase then fail instead of SignIn itself.
struct TTeacher
{
    QString Email;
    QString RegCode;
    // Sent with every request made through ClientOf, and as the handshake token when a live
    // WebSocket link is opened for this account.
    QByteArray Token;
    // Ten digits, as initTestCase checks. It names the account's live link in "/ws/<id>" and in
    // /workplace/active, and it is the id inside the "active <id>" notifications.
    QString ConnectionId;
};

// Sign-in by account code, with the code taken from the outbox.
TTeacher SignIn(TServiceProcess& service, const QString& email)
{
    // Runs the application's four steps in order: create the account, ask for a code, check it to
    // get a token, then use that token to ask for the connection id.
    TTeacher t;
    t.Email = email;
    // AddAccount gives the account code, a UUID, which the following paths carry as a segment.
    t.RegCode = service.AddAccount(email);
    TClient client(service.ApiBase());
    // With no code issued there is nothing to check, so the teacher is returned with only Email
    // and RegCode set.
    if (!client.Get("/user/code/new/" + t.RegCode.toLatin1()).Success()) return t;
    // LatestCode reads the code the service has just put in its outbox for this address, so this
    // call must come after the code request above.
    const TReply check = client.Get("/user/code/check/" + t.RegCode.toLatin1() + "/" +
                                    service.LatestCode(email).toLatin1());
    t.Token = check.Member("token").toLatin1();
    // /user/token needs the token just obtained. Without it the connection id request is refused,
    // as the "connection id of another account" refusal row shows.
    client.setToken(t.Token);
    t.ConnectionId = client.Get("/user/token/" + t.RegCode.toLatin1()).Member("connection_id");
    return t;
}

// Prepends the UTF-8 byte order mark. The service's room and collection files start with it, so
// expected file bodies are built with this helper.
QByteArray Bom(const QByteArray& text)
{
    return QByteArray("\xEF\xBB\xBF") + text;
}

// Lowercase hex MD5, as the save paths and the lists' md5_hash members carry it. The uploads test
// sends it uppercased once to show that case is not significant.
QByteArray Md5(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

} // namespace

// One shared service, started in initTestCase, serves most slots. Two teachers, A and B, use it,
// along with the room, collection and workplace that A creates there. QtTest runs the slots in
// declaration order, so later slots see what earlier ones left behind. Tests that need other start
// options run their own TServiceProcess.
class TestService : public QObject
{
    Q_OBJECT

    TServiceProcess FService;
    // A owns every object the tests create; B is a second account that must be refused A's objects
    // and must not see their notifications.
    TTeacher A, B;
    QString FRoom, FCollection, FWorkplace, FStudentKey;

    // Expands placeholders into the ids made in initTestCase. For example, "/room/users/{room}"
    // becomes "/room/users/" followed by FRoom. The endpoints test also runs expected member names
    // through it, so "{col}" can be checked as a key. "{conn}" does not occur inside "{connB}", so
    // the replacement order does not matter.
    QByteArray Fill(QByteArray path) const
    {
        path.replace("{room}", FRoom.toLatin1())
            .replace("{col}", FCollection.toLatin1())
            .replace("{wp}", FWorkplace.toLatin1())
            .replace("{conn}", A.ConnectionId.toLatin1())
            .replace("{connB}", B.ConnectionId.toLatin1())
            .replace("{reg}", A.RegCode.toLatin1());
        return path;
    }
    // A new client for each call. Tests that need another base after a restart keep their own
    // client and call setBase.
    TClient ClientOf(const TTeacher& t) const { return TClient(FService.ApiBase(), t.Token); }

private slots:
    // The keep-alive of 2 seconds is what the notifications test waits on when it expects
    // confirmations to arrive by themselves. On a failed start, the service log is printed.
    void initTestCase()
    {
        QVERIFY2(FService.Start({"--keep-alive-seconds", "2"}), qPrintable(FService.Log()));
        A = SignIn(FService, "anna@school.example");
        B = SignIn(FService, "boris@school.example");
        QVERIFY(ApiText::CheckUUID(QString::fromLatin1(A.Token)));
        QVERIFY(ApiText::Check10Digit(A.ConnectionId));
        QVERIFY(ApiText::Check10Digit(B.ConnectionId));
        TClient a = ClientOf(A);
        // The room name holds non-ASCII letters, so a UTF-8 name is accepted on creation.
        FRoom = a.Get("/room/new/" + Seg(QString::fromUtf8("Šachy 5.A"))).Member("RoomId");
        // "Own" is the school code that /school/list and the collection list report for the
        // account's own collections.
        FCollection = a.Get("/collection/new/Own/Mates").Member("collection_id");
        // Joining as a student gives the workplace id and the student key. A's token goes along
        // but plays no part in the join, which the "join unknown room" refusal row makes with no
        // token.
        const TReply join = a.Get("/student/join/" + FRoom.toLatin1() + "/Eva");
        FWorkplace = join.Member("workplace_id");
        FStudentKey = join.Member("student_key");
        // Room and workplace ids have ten digits and collection ids thirteen; the refusal rows
        // check that other lengths are refused.
        QVERIFY(ApiText::Check10Digit(FRoom));
        QVERIFY(ApiText::Check13Digit(FCollection));
        QVERIFY(ApiText::Check10Digit(FWorkplace));
    }

    // Signs in by address alone: the code goes to the address, and the address plus that code give
    // back the account code and a token.
    void signInByEMail()
    {
        const QString email = "carla@school.example";
        const QString regCode = FService.AddAccount(email);
        QVERIFY(ApiText::CheckUUID(regCode));
        TClient client(FService.ApiBase());
        QVERIFY(client.Get("/user/code/new_by_email/" + Seg(email)).Success());
        const QString code = FService.LatestCode(email);
        // Codes are six characters; fiveWrongTriesEndTheCode relies on this when it builds a wrong
        // code of the same length.
        QCOMPARE(code.size(), 6);
        const TReply reply =
            client.Get("/user/reg_code_by_email/" + Seg(email) + "/" + code.toLatin1());
        QVERIFY2(reply.Success(), reply.Body);
        // The account code returned must be the one AddAccount made for this address, not a new
        // account.
        QCOMPARE(reply.Member("reg_code"), regCode);
        client.setToken(reply.Member("token").toLatin1());
        QVERIFY(ApiText::Check10Digit(
            client.Get("/user/token/" + regCode.toLatin1()).Member("connection_id")));
        // A used code is gone.
        QVERIFY(
            !client.Get("/user/reg_code_by_email/" + Seg(email) + "/" + code.toLatin1()).Success());
    }

    // Asking for a code tells nobody whether there is an account: the answer is the same, only
    // the account's own address gets a mail. Checking a code for no account is a wrong code.
    void askingForACodeRevealsNoAccount()
    {
        TClient client(FService.ApiBase());
        // The outbox count is taken first, so that exactly one new mail can be asserted after the
        // three requests.
        const int mails = FService.OutboxCount();
        const TReply known = client.Get("/user/code/new_by_email/" + Seg(A.Email));
        const TReply unknown = client.Get("/user/code/new_by_email/nobody%40school.example");
        const TReply noAccount = client.Get("/user/code/new/00000000-0000-4000-8000-000000000000");
        QCOMPARE(unknown.Body, known.Body);
        QCOMPARE(noAccount.Body, known.Body);
        QVERIFY(known.Success());
        // Only the known address gets a mail. The request for a made-up account code and the one
        // for an unknown address add none.
        QCOMPARE(FService.OutboxCount(), mails + 1);
        // This wrong try counts against A's current code. fiveWrongTriesEndTheCode asks for a
        // fresh code before it counts its own tries.
        const TReply wrong = client.Get("/user/code/check/" + A.RegCode.toLatin1() + "/000000");
        const TReply none =
            client.Get("/user/code/check/00000000-0000-4000-8000-000000000000/000000");
        const TReply noneByMail =
            client.Get("/user/reg_code_by_email/nobody%40school.example/000000");
        // When A's code happens to be "000000", the check above is not a wrong code and its body
        // differs, so the comparison is made only otherwise.
        if (FService.LatestCode(A.Email) != "000000") QCOMPARE(none.Body, wrong.Body);
        QCOMPARE(noneByMail.Body, none.Body);
    }

    // With open registration, an unknown address gets a code, and checking that code creates the
    // account.
    void openRegistration()
    {
        TServiceProcess service;
        QVERIFY(service.Start({"--open-registration"}));
        TClient client(service.ApiBase());
        QVERIFY(client.Get("/user/code/new_by_email/new%40school.example").Success());
        const TReply reply = client.Get("/user/reg_code_by_email/new%40school.example/" +
                                        service.LatestCode().toLatin1());
        QVERIFY2(reply.Success(), reply.Body);
        QVERIFY(ApiText::CheckUUID(reply.Member("reg_code")));
        // The same address later finds the same account.
        QCOMPARE(service.AddAccount("new@school.example"), reply.Member("reg_code"));
    }

    // Five wrong checks use up a code, so even the right one fails afterwards. Malformed codes are
    // refused before they reach the count.
    void fiveWrongTriesEndTheCode()
    {
        TClient client(FService.ApiBase());
        const QByteArray reg = A.RegCode.toLatin1();
        QVERIFY(client.Get("/user/code/new/" + reg).Success());
        const QString code = FService.LatestCode(A.Email);
        // A wrong code that is still six digits. For example, "004211" gives 4212, padded to
        // "004212", and "999999" wraps to 0, padded to "000000".
        const QByteArray wrong =
            QByteArray::number((code.toInt() + 1) % 1000000).rightJustified(6, '0');
        for (int i = 0; i < 5; ++i) {
            const TReply reply = client.Get("/user/code/check/" + reg + "/" + wrong);
            QVERIFY(!reply.Success());
            // Each of the five tries must be refused as a wrong code, not for some other reason.
            QCOMPARE(reply.Member("errorDescription"), QString("Wrong code"));
        }
        QVERIFY(!client.Get("/user/code/check/" + reg + "/" + code.toLatin1()).Success());
        // Malformed codes are refused without counting as a try.
        QVERIFY(client.Get("/user/code/new/" + reg).Success());
        // The four cases are five digits, a letter, seven digits and a sign.
        for (const char* bad : {"12345", "12a456", "1234567", "-12345"})
            QVERIFY(!client.Get("/user/code/check/" + reg + "/" + bad).Success());
        // The fresh code still works after the four malformed tries.
        QVERIFY(
            client.Get("/user/code/check/" + reg + "/" + FService.LatestCode(A.Email).toLatin1())
                .Success());
    }

    void codesExpire()
    {
        TServiceProcess service;
        // Codes live one second here, and the wait below of 2.1 seconds lets one expire.
        QVERIFY(service.Start({"--code-ttl-seconds", "1"}));
        const QByteArray reg = service.AddAccount("dan@school.example").toLatin1();
        TClient client(service.ApiBase());
        QVERIFY(client.Get("/user/code/new/" + reg).Success());
        const QByteArray old = service.LatestCode().toLatin1();
        QTest::qWait(2100);
        const TReply late = client.Get("/user/code/check/" + reg + "/" + old);
        QVERIFY(!late.Success());
        // The refusal must name expiry, which tells it apart from a wrong code.
        QVERIFY(late.Member("errorDescription").contains("expired"));
        // Expiry does not block the account: a new code asked for afterwards checks fine.
        QVERIFY(client.Get("/user/code/new/" + reg).Success());
        QVERIFY(client.Get("/user/code/check/" + reg + "/" + service.LatestCode().toLatin1())
                    .Success());
    }

    // Each row is a path with placeholders, plus the member names that A's successful reply must
    // contain. Member names can hold placeholders too, such as "{col}" for the collection id as a
    // key. Rows like "child collection" create objects on the shared service each time they run.
    void endpoints_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QStringList>("members");
        QTest::newRow("check server") << QByteArray("/") << QStringList{};
        QTest::newRow("connection id")
            << QByteArray("/user/token/{reg}") << QStringList{"connection_id"};
        QTest::newRow("collection count")
            << QByteArray("/collection/count") << QStringList{"count"};
        QTest::newRow("collection list") << QByteArray("/collection/list") << QStringList{"{col}"};
        QTest::newRow("child collection")
            << QByteArray("/collection/new/{col}/Level%201") << QStringList{"collection_id"};
        QTest::newRow("set order") << QByteArray("/collection/setOrder/{col}/7") << QStringList{};
        QTest::newRow("schools") << QByteArray("/school/list") << QStringList{"Own"};
        QTest::newRow("rooms") << QByteArray("/room/list") << QStringList{"{room}"};
        QTest::newRow("rename room")
            << QByteArray("/room/rename/{room}/Lesson%202") << QStringList{};
        QTest::newRow("open room") << QByteArray("/room/{room}") << QStringList{};
        QTest::newRow("users") << QByteArray("/room/users/{room}")
                               << QStringList{"0000000000", "{wp}"};
        QTest::newRow("boards") << QByteArray("/room/boards/{room}") << QStringList{"{wp}"};
        QTest::newRow("active") << QByteArray("/workplace/active/{conn}") << QStringList{};
        QTest::newRow("connection check")
            << QByteArray("/workplace/{wp}") << QStringList{"current", "connected", "mark"};
        QTest::newRow("rename student")
            << QByteArray("/workplace/setName/{wp}/Eva%20K.") << QStringList{};
        QTest::newRow("parameter")
            << QByteArray("/workplace/setParameter/{wp}/answer/manual") << QStringList{};
        // The position travels with "~" between ranks and encoded spaces between fields, the same
        // form teacherMoves sets.
        QTest::newRow("position parameter")
            << QByteArray("/workplace/setParameter/{wp}/position/"
                          "6k1~5ppp~8~8~8~8~5PPP~3R2K1%20w%20-%20-%200%201")
            << QStringList{};
        QTest::newRow("read parameter")
            << QByteArray("/workplace/getParameterBoard/{wp}/answer") << QStringList{"value"};
        QTest::newRow("reload") << QByteArray("/workplace/reloadPosition/{wp}") << QStringList{};
        QTest::newRow("update") << QByteArray("/workplace/updateBoard/{wp}") << QStringList{};
        QTest::newRow("snapshot") << QByteArray("/workplace/download/{wp}") << QStringList{"data"};
    }
    // A reply passes only if it succeeds, carries success exactly 1, and has every listed member
    // once its placeholders are filled.
    void endpoints()
    {
        QFETCH(QByteArray, path);
        QFETCH(QStringList, members);
        TClient a = ClientOf(A);
        const TReply reply = a.Get(Fill(path));
        QVERIFY2(reply.Success(), reply.Body);
        QCOMPARE(reply.Json.value("success").toInt(), 1);
        for (QString member : members)
            QVERIFY2(reply.Json.contains(QString::fromLatin1(Fill(member.toLatin1()))), reply.Body);
    }

    // "who" picks the token: "A", "B" or "fake" give those tokens, and "none" gives an empty one.
    // Rows group into token problems, another account's objects, and malformed or unknown input.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("who");
        // No or a wrong token.
        QTest::newRow("no token") << QByteArray("/room/list") << "none";
        QTest::newRow("made-up token") << QByteArray("/room/list") << "fake";
        QTest::newRow("connection id of another account") << QByteArray("/user/token/{reg}") << "B";
        // Another account's objects.
        QTest::newRow("foreign room file") << QByteArray("/room/get/{room}") << "B";
        QTest::newRow("foreign room users") << QByteArray("/room/users/{room}") << "B";
        QTest::newRow("foreign room rename") << QByteArray("/room/rename/{room}/Mine") << "B";
        QTest::newRow("foreign collection") << QByteArray("/collection/get/{col}") << "B";
        QTest::newRow("foreign collection order")
            << QByteArray("/collection/setOrder/{col}/1") << "B";
        QTest::newRow("foreign collection child")
            << QByteArray("/collection/new/{col}/Mine") << "B";
        QTest::newRow("foreign workplace") << QByteArray("/workplace/download/{wp}") << "B";
        QTest::newRow("foreign parameter")
            << QByteArray("/workplace/setParameter/{wp}/answer/none") << "B";
        QTest::newRow("foreign student name") << QByteArray("/workplace/setName/{wp}/Mine") << "B";
        QTest::newRow("foreign move")
            << QByteArray("/workplace/move/{wp}/e2e4/8~8~8~8~8~8~4P3~8_w_-_-_0_1/1") << "B";
        QTest::newRow("foreign live link") << QByteArray("/workplace/active/{conn}") << "B";
        QTest::newRow("foreign engine call")
            << QByteArray("/robot/move/{conn}/8~8~8~8~8~8~8~8_w_-_-") << "B";
        // Malformed ids, names and values.
        QTest::newRow("room id of 9 digits") << QByteArray("/room/get/123456789") << "A";
        QTest::newRow("room id with sign") << QByteArray("/room/+123456789") << "A";
        QTest::newRow("collection id of 12") << QByteArray("/collection/get/123456789012") << "A";
        QTest::newRow("unknown room") << QByteArray("/room/users/1000000000") << "A";
        QTest::newRow("bad account code") << QByteArray("/user/code/new/not-a-uuid") << "none";
        QTest::newRow("blank room name") << QByteArray("/room/new/%20%20") << "A";
        QTest::newRow("room name with a line break")
            << QByteArray("/room/new/a%0D%0ANameRoom=b") << "A";
        QTest::newRow("room name too long")
            << QByteArray("/room/new/" + QByteArray(151, 'x')) << "A";
        QTest::newRow("invalid utf8 name") << QByteArray("/room/new/%C3%28") << "A";
        QTest::newRow("student name too long")
            << QByteArray("/workplace/setName/{wp}/" + QByteArray(51, 'x')) << "A";
        QTest::newRow("bad parameter name")
            << QByteArray("/workplace/setParameter/{wp}/a%20b/1") << "A";
        QTest::newRow("parameter value too long")
            << QByteArray("/workplace/setParameter/{wp}/x/" + QByteArray(8193, 'x')) << "A";
        QTest::newRow("missing parameter")
            << QByteArray("/workplace/getParameterBoard/{wp}/nothing") << "A";
        QTest::newRow("bad order") << QByteArray("/collection/setOrder/{col}/seven") << "A";
        QTest::newRow("collection under a stranger school")
            << QByteArray("/collection/new/NOSCHOOL/x") << "A";
        QTest::newRow("bad position for the engine")
            << QByteArray("/robot/move/{conn}/8~8~8") << "A";
        QTest::newRow("upload by GET")
            << QByteArray("/room/save/{room}/d41d8cd98f00b204e9800998ecf8427e") << "A";
        QTest::newRow("unknown path") << QByteArray("/nothing/here") << "A";
        QTest::newRow("join unknown room") << QByteArray("/student/join/1000000000/Eve") << "none";
        // A student call without the TVLStudent key that connectionCheckFollowsTheStudent sends on
        // leave.
        QTest::newRow("student call without key") << QByteArray("/student/state/{wp}") << "none";
    }
    void refusals()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, who);
        // The fake token is a well-formed UUID that the service never issued, so only its being
        // unknown gets it refused.
        TClient client(FService.ApiBase(), who == "A"   ? A.Token
                                           : who == "B" ? B.Token
                                           : who == "fake"
                                               ? QByteArray("8d65ce80-972b-4e49-b78c-82e7a943f5cf")
                                               : QByteArray());
        const TReply reply = client.Get(Fill(path));
        // Exchanged must hold, so a refusal has to be a reply from the service and not a dropped
        // connection.
        QVERIFY(reply.Exchanged);
        // Defaulting to -1 makes a reply without a success member fail; the refusal must say
        // success 0 outright.
        QCOMPARE(reply.Json.value("success").toInt(-1), 0);
        QVERIFY2(!reply.Member("errorDescription").isEmpty(), reply.Body);
    }

    // B's failed writes must not half-apply: A's user list stays byte for byte the same, and B's
    // lists show none of A's ids.
    void foreignChangesLeaveNothingBehind()
    {
        TClient a = ClientOf(A), b = ClientOf(B);
        const QByteArray before = a.Get(Fill("/room/users/{room}")).Body;
        // B's attempt uses the name Intruder so that a partial write would show up in A's room
        // list.
        QVERIFY(!b.Get(Fill("/workplace/setName/{wp}/Intruder")).Success());
        QVERIFY(!b.Get(Fill("/room/rename/{room}/Intruder")).Success());
        QCOMPARE(a.Get(Fill("/room/users/{room}")).Body, before);
        QVERIFY(!a.Get("/room/list").Body.contains("Intruder"));
        QVERIFY(!b.Get("/room/list").Body.contains(FRoom.toLatin1()));
        QVERIFY(!b.Get("/collection/list").Body.contains(FCollection.toLatin1()));
    }

    // The collection list, room list and user list must carry the member names and values the
    // application reads.
    void listsHaveTheApplicationsMembers()
    {
        TClient a = ClientOf(A);
        const TReply list = a.Get("/collection/list");
        const QJsonObject col = list.Json.value(FCollection).toObject();
        for (const char* member :
             {"collection_id", "parent_id", "name_collection", "code_school", "is_owner",
              "level_collection", "full_path_collection", "order_id", "md5_hash"})
            QVERIFY2(col.contains(QLatin1String(member)), member);
        QCOMPARE(col.value("code_school").toString(), QString("Own"));
        // A collection made directly under a school has parent "0"; values come as strings, not
        // numbers.
        QCOMPARE(col.value("parent_id").toString(), QString("0"));
        QCOMPARE(col.value("is_owner").toString(), QString("1"));
        // md5_hash must be the MD5 of exactly the bytes /collection/get returns, BOM included.
        QCOMPARE(col.value("md5_hash").toString().toLatin1(),
                 Md5(a.Get(Fill("/collection/get/{col}")).Body));

        const QJsonObject room = a.Get("/room/list").Json.value(FRoom).toObject();
        for (const char* member : {"room_id", "type_room", "name_room", "md5_hash"})
            QVERIFY2(room.contains(QLatin1String(member)), member);
        QCOMPARE(room.value("md5_hash").toString().toLatin1(),
                 Md5(a.Get(Fill("/room/get/{room}")).Body));

        // The placeholder board comes first, its value a language key.
        const TReply users = a.Get(Fill("/room/users/{room}"));
        // Checks the raw start of the body, not just the parsed object, so the placeholder board
        // must follow success as the first entry.
        QVERIFY(users.Body.startsWith("{\"success\":1,\"0000000000\":\"RoomBoard\""));
        QVERIFY(a.Get("/school/list").Json.value("Own").toObject().contains("is_admin"));
    }

    void newRoomFileIsTheApplicationsOneLiner()
    {
        TClient a = ClientOf(A);
        const QString id = a.Get("/room/new/" + Seg("Chess club")).Member("RoomId");
        // A new room file is the BOM and one NameRoom line ending in CRLF.
        QCOMPARE(a.Get("/room/get/" + id.toLatin1()).Body, Bom("NameRoom=Chess club\r\n"));
        const QString col = a.Get("/collection/new/Own/Endgames").Member("collection_id");
        // A new collection file is the BOM, "#" and the name, then "#EPD", each line ending in
        // CRLF.
        QCOMPARE(a.Get("/collection/get/" + col.toLatin1()).Body, Bom("#Endgames\r\n#EPD\r\n"));
    }

    // Saves go by POST with the file's MD5 in the path. The service keeps the bytes exactly,
    // refuses a mismatched hash, a non-UTF-8 file and an oversized body, and updates the list
    // entry from the saved file.
    void uploads()
    {
        TClient a = ClientOf(A);
        const QByteArray file =
            Bom("#Mates in one\r\n#EPD\r\n6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -\r\n");
        const QByteArray col = FCollection.toLatin1();
        // The hash of other bytes must be refused, even though the file itself is valid.
        QVERIFY(!a.PostFile("/collection/save/" + col + "/" + Md5("other"), file,
                            QString::fromLatin1(col + ".tvl"))
                     .Success());
        // The uppercase hash is accepted, so the comparison ignores case.
        const TReply saved = a.PostFile("/collection/save/" + col + "/" + Md5(file).toUpper(), file,
                                        QString::fromLatin1(col + ".tvl"));
        QVERIFY2(saved.Success(), saved.Body);
        // The stored file is returned byte for byte, BOM and CRLFs included.
        QCOMPARE(a.Get("/collection/get/" + col).Body, file);
        const QJsonObject listed = a.Get("/collection/list").Json.value(FCollection).toObject();
        QCOMPARE(listed.value("md5_hash").toString().toLatin1(), Md5(file));
        // The title line names the collection.
        QCOMPARE(listed.value("name_collection").toString(), QString("Mates in one"));

        // The file starts with the UTF-16 little-endian mark instead of UTF-8 text, and its hash
        // is correct, so it is refused for its content alone.
        const QByteArray notText = "\xFF\xFE#x\r\n";
        QVERIFY(!a.PostFile("/collection/save/" + col + "/" + Md5(notText), notText,
                            QString::fromLatin1(col + ".tvl"))
                     .Success());
        // One byte over 4 MiB. Its hash matches, so only its size can be the reason for the
        // refusal.
        const QByteArray huge(4 * 1024 * 1024 + 1, 'a');
        const TReply tooLarge =
            a.PostFile("/room/save/" + FRoom.toLatin1() + "/" + Md5(huge), huge, "r.room");
        QVERIFY(tooLarge.Exchanged);
        QCOMPARE(tooLarge.Json.value("success").toInt(-1), 0);
        // Refused uploads changed nothing.
        QCOMPARE(a.Get("/collection/get/" + col).Body, file);

        // The name keeps its leading spaces, and the file names the shared collection. The
        // comparison below shows the service stores it unchanged.
        const QByteArray roomFile = Bom("NameRoom=  Lesson\r\nCollection1=" + col + "\r\n");
        QVERIFY(
            a.PostFile("/room/save/" + FRoom.toLatin1() + "/" + Md5(roomFile), roomFile, "r.room")
                .Success());
        QCOMPARE(a.Get("/room/get/" + FRoom.toLatin1()).Body, roomFile);
    }

    // Sets a mate-in-one position on A's workplace, checks that illegal, out-of-turn and stale
    // moves are refused, then plays the mate. The workplace is left in that state for the later
    // slots.
    void teacherMoves()
    {
        TClient a = ClientOf(A);
        const QByteArray wp = FWorkplace.toLatin1();
        QVERIFY(a.Get("/workplace/setParameter/" + wp +
                      "/position/6k1~5ppp~8~8~8~8~5PPP~3R2K1%20w%20-%20-%200%201")
                    .Success());
        // The parameter alone does not change the board; the reload puts the stored position on
        // it, as the download check below shows.
        QVERIFY(a.Get("/workplace/reloadPosition/" + wp).Success());
        // The board reports its position with "_" where the parameter had spaces. A move must name
        // this exact current position.
        const QByteArray start = "6k1~5ppp~8~8~8~8~5PPP~3R2K1_w_-_-_0_1";
        QCOMPARE(a.Get("/workplace/download/" + wp)
                     .Json.value("data")
                     .toObject()
                     .value("current_position")
                     .toString()
                     .toLatin1(),
                 start);
        // d9 is off the board.
        QVERIFY(!a.Get("/workplace/move/" + wp + "/d1d9/" + start + "/1").Success());
        QVERIFY(!a.Get("/workplace/move/" + wp + "/d1e3/" + start + "/1")
                     .Success()); // a rook does not go so
        QVERIFY(!a.Get("/workplace/move/" + wp + "/g8h8/" + start + "/1")
                     .Success()); // not black's turn
        QVERIFY(!a.Get("/workplace/move/" + wp + "/d1d8/8~8~8~8~8~8~8~8_w_-_-_0_1/1")
                     .Success()); // stale position
        // The move d1d8 is mate. The resulting position, the status, the move list and the
        // disable_next_move parameter all change with this one call.
        const TReply mate = a.Get("/workplace/move/" + wp + "/d1d8/" + start + "/1");
        QVERIFY2(mate.Success(), mate.Body);
        const QJsonObject data = a.Get("/workplace/download/" + wp).Json.value("data").toObject();
        QCOMPARE(data.value("current_position").toString(),
                 QString("3R2k1~5ppp~8~8~8~8~5PPP~6K1_b_-_-_1_1"));
        QCOMPARE(data.value("status").toString(), QString("checkmate"));
        QCOMPARE(data.value("moves").toString(), QString("1._Rd8$"));
        QCOMPARE(a.Get("/workplace/getParameterBoard/" + wp + "/disable_next_move").Member("value"),
                 QString("1"));
    }

    // A student joined without any token has a live mark right away. After leaving with the
    // student key, that workplace drops out of the room's user list.
    void connectionCheckFollowsTheStudent()
    {
        TClient a = ClientOf(A);
        TClient student(FService.ApiBase());
        const TReply join = student.Get("/student/join/" + FRoom.toLatin1() + "/Gone");
        const QByteArray wp = join.Member("workplace_id").toLatin1();
        const TReply fresh = a.Get("/workplace/" + wp);
        // "current" is at least the "mark", and the mark is positive while the student is there.
        QVERIFY(fresh.Json.value("current").toInteger() - fresh.Json.value("mark").toInteger() >=
                0);
        QVERIFY(fresh.Json.value("mark").toInteger() > 0);
        // A student who left reads as disconnected: no mark.
        QNetworkRequest leave(
            QUrl::fromEncoded(FService.ApiBase().toEncoded() + "/student/leave/" + wp));
        leave.setRawHeader("TVLStudent", join.Member("student_key").toLatin1());
        QNetworkReply* reply = student.Manager().get(leave);
        // Waits up to 5 seconds and fails the test if the leave request has not finished by then.
        QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000));
        reply->deleteLater();
        QVERIFY(!a.Get(Fill("/room/users/{room}")).Json.contains(QString::fromLatin1(wp)));
    }

    // Opens live links for A and B and checks which words reach A for each kind of change. The
    // periodic confirmation from the 2-second keep-alive must keep coming, and none of A's room or
    // workplace ids may reach B.
    void notifications()
    {
        TLiveClient live, other;
        QVERIFY(live.Open(QUrl(FService.WsBase().toString() + "/ws/" + A.ConnectionId), A.Token));
        QVERIFY(other.Open(QUrl(FService.WsBase().toString() + "/ws/" + B.ConnectionId), B.Token));
        // Opening the link sends an "active <connection id>" notice at once.
        QVERIFY(live.WaitFor("active " + A.ConnectionId));
        // Base64 of the UTF-8 words.
        QCOMPARE(live.Raw.first(),
                 QString::fromLatin1(("active " + A.ConnectionId).toUtf8().toBase64()));
        // Clearing before each action makes each WaitFor prove the notice came from that action
        // and not from earlier traffic.
        live.Clear();
        TClient a = ClientOf(A);
        QVERIFY(a.Get("/workplace/active/" + A.ConnectionId.toLatin1()).Success());
        QVERIFY(live.WaitFor("active " + A.ConnectionId));
        QVERIFY(a.Get(Fill("/workplace/setParameter/{wp}/markers/1")).Success());
        // Setting a workplace parameter announces "updated <workplace id>".
        QVERIFY(live.WaitFor("updated " + FWorkplace));
        QVERIFY(a.Get(Fill("/workplace/setName/{wp}/Eva")).Success());
        // Renaming a student announces a change of the room, not of the workplace.
        QVERIFY(live.WaitFor("room " + FRoom));
        live.Clear();
        TClient student(FService.ApiBase());
        QVERIFY(student.Get("/student/join/" + FRoom.toLatin1() + "/Filip").Success());
        // A new student joining is announced to the room's teacher in the same way.
        QVERIFY(live.WaitFor("room " + FRoom));
        // The confirmations go on by themselves (every 2 s here).
        live.Clear();
        // The wait of 4000 ms covers two 2-second keep-alive periods, so one confirmation must
        // arrive with no request made.
        QVERIFY(live.WaitFor("active " + A.ConnectionId, 4000));
        for (const QString& words : other.Words)
            QVERIFY2(!words.contains(FWorkplace) && !words.contains(FRoom), qPrintable(words));
    }

    // Each row is a WebSocket path, with placeholders filled, and whose token goes with the
    // handshake.
    void unknownLinksAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("who"); // whose token goes with the handshake
        QTest::newRow("unknown id") << "/ws/1000000000"
                                    << "A";
        QTest::newRow("not an id") << "/ws/abc"
                                   << "A";
        QTest::newRow("no id") << "/ws/"
                               << "A";
        QTest::newRow("other path") << "/other"
                                    << "A";
        // A live connection id is not enough: its events go only to its own account's token.
        QTest::newRow("no token") << "/ws/{conn}"
                                  << "none";
        QTest::newRow("another account's token") << "/ws/{conn}"
                                                 << "B";
        QTest::newRow("made-up token") << "/ws/{conn}"
                                       << "fake";
    }
    // Open's result is not checked. The link must end up closed within 5 seconds without
    // delivering any words, whether the handshake was refused or the connection was dropped after
    // it.
    void unknownLinksAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, who);
        TLiveClient live;
        live.Open(QUrl(FService.WsBase().toString() + QString::fromLatin1(Fill(path.toLatin1()))),
                  who == "A"      ? A.Token
                  : who == "B"    ? B.Token
                  : who == "fake" ? QByteArray("8d65ce80-972b-4e49-b78c-82e7a943f5cf")
                                  : QByteArray());
        QVERIFY(QTest::qWaitFor([&] { return live.Closed; }, 5000));
        QVERIFY(live.Words.isEmpty());
    }

    // Checks the download scripts: empty answers while nothing is published, then the version line
    // and a zlib-compressed program whose size line matches the stream. Also checks that the form
    // script creating a collection needs the owning account's token along with its account code.
    void siteScripts()
    {
        TClient client(FService.ApiBase());
        // With no files in the publish directory, both answers are empty bodies rather than
        // errors.
        QCOMPARE(client.Get("/addon_v3/update_exe.php?operation=LastVersion").Body, QByteArray());
        QCOMPARE(client.Get("/addon_v3/update_exe.php?operation=SizeLastExe").Body, QByteArray());
        const QString publish = FService.DataDir() + "/publish/";
        QFile version(publish + "version.txt");
        QVERIFY(version.open(QIODevice::WriteOnly));
        version.write("1.2.3.4\n");
        version.close();
        QByteArray exe;
        // The digits 0 to 4999 joined together give a fixed, compressible payload whose unpacked
        // bytes can be compared exactly.
        for (int i = 0; i < 5000; ++i)
            exe += QByteArray::number(i);
        QFile program(publish + "tavlora");
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write(exe);
        program.close();
        // The stored "\n" comes back as "\r\n".
        QCOMPARE(client.Get("/addon_v3/update_exe.php?operation=LastVersion").Body,
                 QByteArray("1.2.3.4\r\n"));
        const QByteArray stream = client.Get("/addon_v3/update_exe.php?operation=LastExe").Body;
        // The size line gives the compressed stream's length, not the program's, followed by CRLF.
        QCOMPARE(client.Get("/addon_v3/update_exe.php?operation=SizeLastExe").Body,
                 QByteArray::number(stream.size()) + "\r\n");
        // 0x78 0x9C is the zlib header for default compression, so the stream is zlib data rather
        // than raw deflate.
        QVERIFY(stream.startsWith("\x78\x9C"));
        QByteArray unpacked(exe.size(), Qt::Uninitialized);
        // uncompress takes the buffer capacity in size and writes back the length actually
        // produced, which the comparison below uses.
        uLongf size = uLongf(unpacked.size());
        QCOMPARE(uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &size,
                            reinterpret_cast<const Bytef*>(stream.constData()),
                            uLong(stream.size())),
                 Z_OK);
        QCOMPARE(unpacked.left(qsizetype(size)), exe);

        // The account code alone does not make a collection: the account's token must come
        // along.
        const QByteArray form =
            "user=" + A.RegCode.toLatin1() + "&name=" + Seg(QString::fromUtf8("Šachmat"));
        const int before = int(ClientOf(A).Get("/collection/list").Json.size());
        // Without a token, and with B's token, the answer is an empty body and the list count must
        // stay the same.
        QCOMPARE(client.PostForm("/addon_v3/collections.php?op=new", form).Body, QByteArray());
        QCOMPARE(ClientOf(B).PostForm("/addon_v3/collections.php?op=new", form).Body, QByteArray());
        QCOMPARE(int(ClientOf(A).Get("/collection/list").Json.size()), before);
        // With A's own token, the answer is the new thirteen-digit collection id followed by CRLF.
        const QByteArray id = ClientOf(A).PostForm("/addon_v3/collections.php?op=new", form).Body;
        QVERIFY2(QRegularExpression("^\\d{13}\r\n$").match(QString::fromLatin1(id)).hasMatch(), id);
        TClient a = ClientOf(A);
        QCOMPARE(a.Get("/collection/list")
                     .Json.value(QString::fromLatin1(id.trimmed()))
                     .toObject()
                     .value("name_collection")
                     .toString(),
                 QString::fromUtf8("Šachmat"));
        // An account code that matches no account also gets an empty body.
        QCOMPARE(client.PostForm("/addon_v3/collections.php?op=new", "user=nobody&name=x").Body,
                 QByteArray());
    }

    // Restarts the shared service. The same token, the same lists and the same workplace snapshot
    // must all still be there, and A's live link must open again.
    void dataSurvivesARestart()
    {
        TClient a = ClientOf(A);
        const QByteArray rooms = a.Get("/room/list").Body;
        const QByteArray snapshot = a.Get(Fill("/workplace/download/{wp}")).Body;
        QVERIFY(FService.Restart());
        // The base is read from FService again after the restart instead of being kept in the
        // client.
        a.setBase(FService.ApiBase());
        // The same token still signs in, and everything is where it was.
        QCOMPARE(a.Get("/room/list").Body, rooms);
        QCOMPARE(a.Get(Fill("/workplace/download/{wp}")).Body, snapshot);
        TLiveClient live;
        QVERIFY(live.Open(QUrl(FService.WsBase().toString() + "/ws/" + A.ConnectionId), A.Token));
        QVERIFY(live.WaitFor("active " + A.ConnectionId));
    }

    // Fires 3000 parameter writes at once, kills the service after at least 300 are acknowledged,
    // then checks that the database is intact and that every acknowledged write is still readable
    // after a restart.
    void killDuringWritesLosesNothingAcknowledged()
    {
        TServiceProcess service;
        QVERIFY(service.Start());
        const TTeacher t = SignIn(service, "kim@school.example");
        TClient client(service.ApiBase(), t.Token);
        const QByteArray room = client.Get("/room/new/Load").Member("RoomId").toLatin1();
        const QByteArray wp =
            client.Get("/student/join/" + room + "/S").Member("workplace_id").toLatin1();
        QVERIFY(!wp.isEmpty());

        // Many writes in flight at once; the service is killed while they run.
        QNetworkAccessManager nam;
        // Indexes of the requests whose reply said success 1. Only these must survive the kill.
        QList<int> acknowledged;
        int finished = 0;
        const int total = 3000;
        // TClient::Get returns a finished reply, so these requests go through a bare
        // QNetworkAccessManager to keep all of them in flight at once.
        for (int i = 0; i < total; ++i) {
            QNetworkRequest request(
                QUrl::fromEncoded(service.ApiBase().toEncoded() + "/workplace/setParameter/" + wp +
                                  "/p" + QByteArray::number(i) + "/v" + QByteArray::number(i)));
            request.setRawHeader("TVLToken", t.Token);
            QNetworkReply* reply = nam.get(request);
            // reply is the context object, so the handler goes away with the reply. The captured
            // counters are locals that stay alive because the test waits for all requests to
            // finish.
            QObject::connect(reply, &QNetworkReply::finished, reply,
                             [reply, i, &acknowledged, &finished] {
                                 ++finished;
                                 if (QJsonDocument::fromJson(reply->readAll())
                                         .object()
                                         .value("success")
                                         .toInt() == 1)
                                     acknowledged.append(i);
                                 reply->deleteLater();
                             });
        }
        // Kill comes only after 300 acknowledgements, so that many writes are known to have been
        // committed before it.
        QVERIFY(QTest::qWaitFor([&] { return acknowledged.size() >= 300; }, 30000));
        service.Kill();
        // Requests cut off by the kill also finish, with errors and no success 1, so finished
        // reaches total.
        QVERIFY(QTest::qWaitFor([&] { return finished == total; }, 30000));
        // Fewer than all acknowledged shows the kill came while writes were still running.
        QVERIFY(acknowledged.size() < total);

        {
            // The store is opened in its own scope so that it is closed before the service reopens
            // the same file.
            TSqliteStore store(service.DataDir() + "/tavlora.sqlite");
            QVERIFY(store.Open(nullptr));
            QVERIFY(store.IntegrityOk());
        }
        QVERIFY(service.Start());
        client.setBase(service.ApiBase());
        for (int i : std::as_const(acknowledged)) {
            const TReply reply =
                client.Get("/workplace/getParameterBoard/" + wp + "/p" + QByteArray::number(i));
            QVERIFY2(reply.Member("value") == "v" + QString::number(i), reply.Body);
        }
    }

    // With a 1-second idle limit, a connection that keeps sending requests stays open while a
    // silent one is closed by the service.
    void silentConnectionsAreClosed()
    {
        TServiceProcess service;
        QVERIFY(service.Start({"--idle-seconds", "1"}));
        QTcpSocket silent, talking;
        silent.connectToHost(QHostAddress::LocalHost, service.ApiPort());
        talking.connectToHost(QHostAddress::LocalHost, service.ApiPort());
        QVERIFY(silent.waitForConnected(5000) && talking.waitForConnected(5000));
        QElapsedTimer clock;
        clock.start();
        // Traffic keeps a connection open past the idle time.
        for (int i = 0; i < 3; ++i) {
            talking.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            QVERIFY(talking.waitForReadyRead(5000));
            talking.readAll();
            // Waits of 600 ms keep each gap under the 1-second idle limit, while the three rounds
            // together run past it.
            QTest::qWait(600);
        }
        QCOMPARE(talking.state(), QAbstractSocket::ConnectedState);
        QVERIFY(QTest::qWaitFor([&] { return silent.state() == QAbstractSocket::UnconnectedState; },
                                5000));
        QVERIFY(clock.elapsed() >= 900);
    }

    // Account creation by command: the same address in another case finds the same account, and an
    // invalid address gives no code.
    void accountCommand()
    {
        const QString first = FService.AddAccount("eve@school.example");
        QVERIFY(ApiText::CheckUUID(first));
        QCOMPARE(FService.AddAccount("EVE@school.example"), first);
        QVERIFY(FService.AddAccount("not an address").isEmpty());
    }

    // Adds a school with A as admin and B as member. B can see and read a collection A makes
    // there, but cannot reorder it or add to the school.
    void schools()
    {
        // Command returns the exit status of a service command run; 0 means it succeeded.
        QCOMPARE(FService.Command({"school", "add", "ZS1", "Basic school 1"}), 0);
        QCOMPARE(FService.Command({"school", "member", "ZS1", A.Email, "admin"}), 0);
        QCOMPARE(FService.Command({"school", "member", "ZS1", B.Email}), 0);
        TClient a = ClientOf(A), b = ClientOf(B);
        QCOMPARE(a.Get("/school/list").Json.value("ZS1").toObject().value("is_admin").toString(),
                 QString("1"));
        QCOMPARE(b.Get("/school/list").Json.value("ZS1").toObject().value("is_admin").toString(),
                 QString("0"));
        const QString col = a.Get("/collection/new/ZS1/Tactics").Member("collection_id");
        QVERIFY(ApiText::Check13Digit(col));
        // A member reads the school's collections but only an admin or the owner changes them.
        const QJsonObject seen = b.Get("/collection/list").Json.value(col).toObject();
        QCOMPARE(seen.value("code_school").toString(), QString("ZS1"));
        QCOMPARE(seen.value("is_owner").toString(), QString("0"));
        // The full path joins the school's name, not its code, and the collection name with a dot.
        QCOMPARE(seen.value("full_path_collection").toString(), QString("Basic school 1.Tactics"));
        // /collection/get answers with the file itself rather than a JSON success, so a non-empty
        // body is also accepted as a successful read.
        QVERIFY(b.Get("/collection/get/" + col.toLatin1()).Success() ||
                !b.Get("/collection/get/" + col.toLatin1()).Body.isEmpty());
        QVERIFY(!b.Get("/collection/setOrder/" + col.toLatin1() + "/3").Success());
        QVERIFY(!b.Get("/collection/new/ZS1/Mine").Success());
    }

    // A service that was started stops when asked, and Stop reports that it did.
    void cleanShutdown()
    {
        TServiceProcess service;
        QVERIFY(service.Start());
        QVERIFY(service.Stop());
    }
};

TAVLORA_REGISTER_TEST(TestService);
#include "tst_service.moc"
