// The application shell's models without windows: the start-up steps, the live messages, the
// window geometry and the self-update's install step.

#include "ILiveRoom.h"
#include "Lang.h"
#include "TestRegistry.h"
#include "TLiveLink.h"
#include "TLoadProcess.h"
#include "TMainGeometry.h"
#include "TNameValueList.h"
#include "TSelfUpdate.h"
#include "TTVLApiClient.h"
#include "ZlibStream.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The live room as the main window sees it, recording what reaches it.
struct TRoomDouble : ILiveRoom
{
    // Id is the room this double reports as its own, which room messages are compared against;
    // Queued, UsersUpdated and Arrows record the calls that reach it, and Fens supplies the
    // positions the boards report.
    QString Id = QStringLiteral("5550001112");
    QStringList Queued;
    int UsersUpdated = 0;
    QStringList Fens;
    QList<int> Arrows;

    void AddQueueBoard(const QString& workplaceId) override { Queued.append(workplaceId); }
    QString RoomID() const override { return Id; }
    void UpdateUsersInRoom() override { ++UsersUpdated; }
    int BoardCount() const override { return int(Fens.size()); }
    // QList::value gives an empty string for an index outside Fens, so a wrong index reads as a
    // board with no position instead of failing.
    QString BoardCurrentFEN(int index) const override { return Fens.value(index); }
    void ShowBestMoveArrow(int index) override { Arrows.append(index); }
    // These overrides do nothing, since the tests check only the calls recorded in the fields
    // above.
    void RefreshAllBoards() override {}
    void SaveDataRoom() override {}
    void LoadDataRoom() override {}
    void TakeDown() override {}
};

// Encodes the words as UTF-8 and then base64, the form in which TLiveMessage::Decode and
// TLiveLink::HandleMessage take a message, so each test row can be written as plain words.
QString Payload(const QString& words)
{
    return QString::fromLatin1(words.toUtf8().toBase64());
}

} // namespace

class TestShellModels : public QObject
{
    Q_OBJECT
private slots:
    // English is loaded before any test, because step lines such as "Loading parametres" are
    // compared as English text.
    void initTestCase() { LoadLanguage(QStringLiteral("en")); }
    void stepsAndAnimation();
    void liveMessages_data();
    void liveMessages();
    void bestMoveReachesMatchingBoards();
    void indicatorRule();
    void geometry_data();
    void geometry();
    void install_data();
    void install();
    void installKeepsPermissionsAndOldCopy();
    void baseNameAndSpeed();
};

void TestShellModels::stepsAndAnimation()
{
    TLoadProcess steps;
    // The table: 100 keys, 24 of them with a placement; step00 is never reached.
    QCOMPARE(steps.Fens().Count(), 100);
    QCOMPARE(TLoadProcess::StepKey(1), "step01");
    QCOMPARE(TLoadProcess::StepKey(100), "step100");

    QList<int> framesAt;
    QString last;
    // Only the first call passes a named step and the rest pass an empty name, so the loop checks
    // both that a name yields a line and that every call raises Value by one, from 1 up to 100.
    for (int value = 1; value <= 100; ++value) {
        const TLoadProcess::TStep step =
            steps.Step(value == 1 ? QStringLiteral("ProcessLoad_LoadConfigStart") : QString());
        if (value == 1) {
            QVERIFY(step.HasLine);
            QCOMPARE(step.Line, "Loading parametres");
        } else {
            QVERIFY(!step.HasLine); // an empty name adds no line, yet the value grows
        }
        QCOMPARE(steps.Value(), value);
        // A step yields a Placement only where its table entry has one; framesAt keeps those
        // values and last keeps the latest picture, so the checks below pin where the pictures
        // start and stop.
        if (!step.Placement.isEmpty()) {
            framesAt.append(value);
            last = step.Placement;
        }
    }
    // The first picture comes at 6; from 74 on nothing new; 100 looks up a key the table lacks.
    QCOMPARE(framesAt.first(), 6);
    // Values 1 to 100 yield 23 placements, one fewer than the table's 24, because step00 is never
    // looked up.
    QCOMPARE(framesAt.size(), 23);
    QCOMPARE(framesAt.last(), 73);
    // The last picture shown is the starting position of a game.
    QCOMPARE(last, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
    // A key that is no table key shows as itself.
    QCOMPARE(steps.Step(QStringLiteral("2024.6.23.39")).Line, "2024.6.23.39");
}

void TestShellModels::liveMessages_data()
{
    // payload is the base64 text, kind the expected TLiveMessage::TKind as an int, and id the
    // expected Id; every refused row expects None and an empty id.
    QTest::addColumn<QString>("payload");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");

    using K = TLiveMessage::TKind;
    // An accepted message has exactly two words: a known event in lower case and an id of ten
    // digits.
    QTest::newRow("active") << Payload("active 4000000001") << int(K::Active) << "4000000001";
    QTest::newRow("updated") << Payload("updated 1234567890") << int(K::Updated) << "1234567890";
    QTest::newRow("room") << Payload("room 5550001112") << int(K::Room) << "5550001112";
    // Each refusal breaks one rule: a third word, a double blank that splits into an empty word,
    // an id with non-digits, an unknown or capitalised event, text that is not base64, or no text
    // at all.
    QTest::newRow("updated, three words") << Payload("updated 1234567890 x") << int(K::None) << "";
    QTest::newRow("two blanks make an empty word")
        << Payload("updated  1234567890") << int(K::None) << "";
    QTest::newRow("updated, id not ten digits")
        << Payload("updated 12345/../1") << int(K::None) << "";
    QTest::newRow("unknown event") << Payload("hello 1234567890") << int(K::None) << "";
    QTest::newRow("event in capitals") << Payload("ACTIVE 4000000001") << int(K::None) << "";
    QTest::newRow("not base64") << "***not base64***" << int(K::None) << "";
    QTest::newRow("empty") << "" << int(K::None) << "";
    // A move has four words, the last a move in coordinates; five characters with a promotion are
    // taken, two characters are not, and a move leaves Id empty.
    QTest::newRow("move of five words")
        << Payload("move x 8~8~8~8~8~8~8~8_w_-_- e2e4 extra") << int(K::None) << "";
    QTest::newRow("move with promotion")
        << Payload("move x 8~8~8~8~8~8~8~8_w_-_- e7e8q") << int(K::Move) << "";
    QTest::newRow("move of two characters")
        << Payload("move x 8~8~8~8~8~8~8~8_w_-_- e2") << int(K::None) << "";
}

void TestShellModels::liveMessages()
{
    QFETCH(QString, payload);
    QFETCH(int, kind);
    QFETCH(QString, id);
    // Decode is static, so these rows check the parsing alone, with no link, client or room.
    const TLiveMessage message = TLiveMessage::Decode(payload);
    QCOMPARE(int(message.Kind), kind);
    QCOMPARE(message.Id, id);
}

void TestShellModels::bestMoveReachesMatchingBoards()
{
    // The client carries only a connection id; HandleMessage needs no socket, so messages are fed
    // in directly.
    TTVLApiClient client;
    client.setConnectionID(QStringLiteral("4000000001"));
    TNameValueList bestMoves;
    TLiveLink link(client, bestMoves);
    TRoomDouble room;
    const QString plain =
        QStringLiteral("r1bqkbnr/pppppppp/2n5/8/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -");
    // Boards 0 and 2 hold plain and differ only in their last two counters, while board 1 holds
    // another position; the move therefore reaches boards 0 and 2.
    room.Fens = {plain + QStringLiteral(" 2 2"), QStringLiteral("8/8/8/8/8/8/8/8 w - - 0 1"),
                 plain + QStringLiteral(" 5 9")};

    // Without a room the move is kept all the same.
    link.HandleMessage(Payload(
        "move 4000000001 r1bqkbnr~pppppppp~2n5~8~4P3~5N2~PPPP1PPP~RNBQKB1R_b_KQkq_- g8f6"));
    // The message writes the position with "~" for "/" and "_" for blanks; turned back, this is
    // exactly plain, the first four fields of the position without the counters, and that is the
    // key the move is stored under.
    QCOMPARE(bestMoves.Value(plain), "g8f6");

    // Room is a callable that returns the current room; from here on, messages also reach the
    // double.
    link.Room = [&room] { return &room; };
    link.HandleMessage(Payload(
        "move 4000000001 r1bqkbnr~pppppppp~2n5~8~4P3~5N2~PPPP1PPP~RNBQKB1R_b_KQkq_- e7e5"));
    // A second move for the same position replaces the first, and the arrow is shown on every
    // board whose position matches.
    QCOMPARE(bestMoves.Value(plain), "e7e5");
    QCOMPARE(room.Arrows, QList<int>({0, 2}));

    // Refused moves change nothing.
    link.HandleMessage(Payload("move 4000000001 8~8~8~8~8~8~8~8_w_-_- e2 e4"));
    link.HandleMessage(Payload("move 4000000001 8~8~8~8~8~8~8~8_w_-_- e2"));
    // The five-word move and the two-character move are both refused, so the list still holds one
    // move and no arrow is added.
    QCOMPARE(bestMoves.Count(), 1);
    QCOMPARE(room.Arrows.size(), 2);

    // updated queues the board; room refreshes only the room asked for.
    link.HandleMessage(Payload("updated 1234567890"));
    link.HandleMessage(Payload("room 9999999999"));
    link.HandleMessage(Payload("room 5550001112"));
    // The room message for another id is ignored, so exactly one users update comes from the
    // matching room.
    QCOMPARE(room.Queued, QStringList{"1234567890"});
    QCOMPARE(room.UsersUpdated, 1);

    // A confirmation counts only for this program's connection.
    link.HandleMessage(Payload("active 4000000002"));
    // LastCheckSocketConnection stays invalid until an active message names this client's
    // connection id.
    QVERIFY(!link.LastCheckSocketConnection().isValid());
    link.HandleMessage(Payload("active 4000000001"));
    QVERIFY(link.LastCheckSocketConnection().isValid());
}

void TestShellModels::indicatorRule()
{
    TTVLApiClient client;
    client.setConnectionID(QStringLiteral("4000000001"));
    TNameValueList bestMoves;
    TLiveLink link(client, bestMoves);
    QVERIFY(!link.Confirmed()); // never confirmed
    link.HandleMessage(Payload("active 4000000001"));
    const QDateTime confirmed = link.LastCheckSocketConnection();
    // A confirmation at time t counts at a moment m only when t <= m < t + 60 s: 59 s after it
    // holds, 60 s after does not, and a moment before the confirmation does not either.
    QVERIFY(link.Confirmed(confirmed.addSecs(59)));
    QVERIFY(!link.Confirmed(confirmed.addSecs(60)));
    QVERIFY(!link.Confirmed(confirmed.addSecs(-60))); // the clock went back a minute
}

void TestShellModels::geometry_data()
{
    // lines are the stored name=value entries; state and rect are what Read is expected to give
    // for a 1920x1080 screen.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("state");
    QTest::addColumn<QRect>("rect");
    const QSize screen(1920, 1080);
    // Without a stored state, Read gives state 2 and the whole screen; a stored state without all
    // four place values, or with a bad number among them, also falls back to the whole screen, and
    // an unknown state such as 7 is kept as read.
    QTest::newRow("nothing stored") << QStringList() << 2 << QRect(QPoint(0, 0), screen);
    QTest::newRow("normal, no place") << QStringList{"MainFormWindowState=0"} << 0
                                      << QRect(QPoint(0, 0), screen);
    QTest::newRow("normal with place")
        << QStringList{"MainFormWindowState=0", "MainFormLeft=40", "MainFormTop=30",
                       "MainFormWidth=900", "MainFormHeight=700"}
        << 0 << QRect(40, 30, 900, 700);
    QTest::newRow("unknown state, bad number")
        << QStringList{"MainFormWindowState=7", "MainFormLeft=x"} << 7
        << QRect(QPoint(0, 0), screen);
}

void TestShellModels::geometry()
{
    QFETCH(QStringList, lines);
    QFETCH(int, state);
    QFETCH(QRect, rect);
    const TMainGeometry read = TMainGeometry::Read(TNameValueList(lines), QSize(1920, 1080));
    QCOMPARE(read.State, state);
    QCOMPARE(read.Rect, rect);
    TNameValueList written;
    read.Write(written);
    // Reading again against a 1x1 screen still gives the same rect, so Write must store the rect
    // even when it came from the screen rather than from stored values.
    const TMainGeometry again = TMainGeometry::Read(written, QSize(1, 1));
    QCOMPARE(again.State, state);
    QCOMPARE(again.Rect, rect);
}

void TestShellModels::install_data()
{
    // stream is the compressed program, announced is the size the site announced for it, and
    // result is the expected TSelfUpdate::TResult.
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<int>("result");
    using R = TSelfUpdate::TResult;
    const QByteArray good = ZlibStream::Compress(QByteArray(300000, 'N') + "new program");
    QTest::newRow("good") << good << qint64(good.size()) << int(R::Installed);
    // A stream shorter or longer than announced is Incomplete whatever its content.
    QTest::newRow("short") << good.left(good.size() - 10) << qint64(good.size())
                           << int(R::Incomplete);
    QTest::newRow("longer than announced") << good + "xx" << qint64(good.size())
                                           << int(R::Incomplete);
    QByteArray corrupt = good;
    // Changing one byte in the middle keeps the size right, so here the refusal can come only from
    // decompression, which gives Damaged.
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x5A);
    QTest::newRow("corrupt") << corrupt << qint64(corrupt.size()) << int(R::Damaged);
    QTest::newRow("no stream at all") << QByteArray("MZ plain bytes") << qint64(14)
                                      << int(R::Damaged);
    // An announced size of 0 gives SizeUnknown even for a good stream.
    QTest::newRow("size 0 announced") << good << qint64(0) << int(R::SizeUnknown);
    const QByteArray empty = ZlibStream::Compress(QByteArray());
    // A stream that decompresses to nothing is refused as Damaged.
    QTest::newRow("empty program") << empty << qint64(empty.size()) << int(R::Damaged);
}

void TestShellModels::install()
{
    QFETCH(QByteArray, stream);
    QFETCH(qint64, announced);
    QFETCH(int, result);
    QTemporaryDir dir;
    // The temporary folder holds only this file, so after Install its listing shows exactly what
    // Install left behind.
    const QString exe = dir.filePath("tavlora");
    QFile file(exe);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old program");
    file.close();

    QCOMPARE(int(TSelfUpdate::Install(exe, stream, announced)), result);
    QFile now(exe);
    QVERIFY(now.open(QIODevice::ReadOnly));
    if (result == int(TSelfUpdate::TResult::Installed)) {
        QVERIFY(now.readAll().endsWith("new program"));
        // On success the previous file is kept beside the new one under its base name plus ".old".
        QFile old(dir.filePath("tavlora.old"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), "old program");
    } else {
        // Nothing touched: the program runs as before, and no half file lies about.
        QCOMPARE(now.readAll(), "old program");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"tavlora"});
    }
}

void TestShellModels::installKeepsPermissionsAndOldCopy()
{
    QTemporaryDir dir;
    const QString exe = dir.filePath("a.b.exe");
    QFile file(exe);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("version 1");
    file.close();
    // Install has to carry these permissions over to the new file; the stale a.b.old already
    // present has to be replaced.
    const auto permissions = QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ExeOwner | QFile::ReadGroup |
                                                QFile::ExeGroup | QFile::ReadUser |
                                                QFile::WriteUser | QFile::ExeUser);
    QVERIFY(QFile::setPermissions(exe, permissions));
    QFile stale(dir.filePath("a.b.old"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("version 0");
    stale.close();

    const QByteArray stream = ZlibStream::Compress("version 2");
    QCOMPARE(TSelfUpdate::Install(exe, stream, stream.size()), TSelfUpdate::TResult::Installed);
    QCOMPARE(QFile::permissions(exe), permissions);
    QFile old(dir.filePath("a.b.old"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    // The copy name comes from BaseName: "a.b.exe" gives "a.b", so the copy is "a.b.old", and it
    // now holds version 1 instead of the stale version 0.
    QCOMPARE(old.readAll(), "version 1");
}

void TestShellModels::baseNameAndSpeed()
{
    // BaseName removes only the last suffix, and a name without one comes back as it is.
    QCOMPARE(TSelfUpdate::BaseName("a.b.exe"), "a.b");
    QCOMPARE(TSelfUpdate::BaseName("tavlora"), "tavlora");
    // Speed(1536, 1000) gives 1536, and a zero second argument gives 0 instead of dividing by
    // zero.
    QCOMPARE(TSelfUpdate::Speed(1536, 1000), 1536);
    QCOMPARE(TSelfUpdate::Speed(5000, 0), 0);
}

TAVLORA_REGISTER_TEST(TestShellModels);
#include "tst_shellmodels.moc"
