// The service's pure parts on their own: what a student may do now, the request head as the
// service reads it, and the cleaning up of workplaces in the store.

#include "HttpText.h"
#include "TestRegistry.h"
#include "TSqliteStore.h"
#include "TStudentBoard.h"

namespace {

// White mates with the rook on d8; most rows use this position as the task position.
const QString kMateInOne = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
// The same after a white move: black to move.
const QString kBlackToMove = "6k1/5ppp/8/8/8/7P/5PP1/3R2K1 b - - 0 1";

// Parses "key=value;key=value" as a task's parameters. Empty pairs are skipped, the key ends at
// the first "=", and the value takes the rest. A pair without "=" gets an empty value, and a
// repeated key keeps its last value, so task + ";answer=none" turns the task's answer=manual into
// none.
QHash<QString, QString> Parameters(const QString& text)
{
    QHash<QString, QString> map;
    for (const QString& pair : text.split(u';', Qt::SkipEmptyParts))
        map.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    return map;
}

} // namespace

// Runs the service's parts without a running process: TStudentBoard::Turn on hand-made workplaces,
// the HttpText head parser on raw bytes, and TSqliteStore in memory.
class TestBoard : public QObject
{
    Q_OBJECT

private slots:
    // One row per reason a student may not move, and the ways a student may.
    void whatTheStudentMayDo_data()
    {
        QTest::addColumn<QString>("position"); // the workplace's, empty before the first reload
        QTest::addColumn<QString>("status");
        // The moves the student has made so far, compared against count_max_moves.
        QTest::addColumn<int>("studentMoves");
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<bool>("engineOn");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("waiting");
        // -1 when there is no move limit.
        QTest::addColumn<int>("movesLeft");
        QTest::addColumn<QString>("sides"); // to move, then the student's

        const QString task = "position=" + kMateInOne + ";answer=manual";
        // Empty parameters are the only case reported as no_task, and the only one whose Fen is
        // empty.
        QTest::newRow("no task") << ""
                                 << "" << 0 << "" << true << "no_task"
                                 << "" << -1 << "ww";
        // With no workplace position yet, the task's own position lets the student move.
        QTest::newRow("a task before its first reload") << ""
                                                        << "" << 0 << task << true << ""
                                                        << "" << -1 << "ww";
        QTest::newRow("may move") << kMateInOne << "" << 0 << task << true << ""
                                  << "" << -1 << "ww";
        // The rook on d8 mates, and the workplace's checkmate status ends the game whatever the
        // task allows.
        QTest::newRow("game over") << "3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1"
                                   << "checkmate" << 1 << task << true << "game_over"
                                   << "" << -1 << "bw";
        QTest::newRow("moves off")
            << kMateInOne << "" << 0 << task + ";en_moves=0" << true << "moves_off"
            << "" << -1 << "ww";
        // After the student's move it is black's turn while the student plays white; answer=manual
        // leaves the reply to the teacher.
        QTest::newRow("the teacher answers") << kBlackToMove << "" << 1 << task << true << "waiting"
                                             << "teacher" << -1 << "bw";
        // Without an answer parameter the engine answers, or is reported unavailable when no
        // engine runs, as in the next row.
        QTest::newRow("the engine answers")
            << kBlackToMove << "" << 1 << "position=" + kMateInOne << true << "waiting"
            << "engine" << -1 << "bw";
        QTest::newRow("no engine runs")
            << kBlackToMove << "" << 1 << "position=" + kMateInOne << false << "waiting"
            << "unavailable" << -1 << "bw";
        // Neither side has a king, so even a running engine cannot answer.
        QTest::newRow("the engine cannot play without kings")
            << "8/5ppp/8/8/8/7P/5PP1/3R4 b - - 0 1"
            << "" << 1 << "position=8/5ppp/8/8/8/8/5PPP/3R4 w - - 0 1" << true << "waiting"
            << "unavailable" << -1 << "bw";
        // answer=none replaces manual and the student plays black too, so they may move although
        // black is to move.
        QTest::newRow("nobody answers: the student plays both sides")
            << kBlackToMove << "" << 1 << task + ";answer=none" << true << ""
            << "" << -1 << "bw";
        // One move made against a limit of one leaves 0 and refuses with limit; in the next row a
        // limit of 3 leaves 2.
        QTest::newRow("limit reached")
            << kMateInOne << "" << 1 << task + ";count_max_moves=1" << true << "limit"
            << "" << 0 << "ww";
        QTest::newRow("moves left")
            << kMateInOne << "" << 1 << task + ";count_max_moves=3" << true << ""
            << "" << 2 << "ww";
        // 999 means unlimited, so MovesLeft stays -1 after 50 moves.
        QTest::newRow("999 is no limit")
            << kMateInOne << "" << 50 << task + ";count_max_moves=999" << true << ""
            << "" << -1 << "ww";
        // waiting is reported ahead of limit, yet MovesLeft is still computed as 0.
        QTest::newRow("an answer comes before the limit")
            << kBlackToMove << "" << 1 << task + ";count_max_moves=1" << true << "waiting"
            << "teacher" << 0 << "bw";
        // Black to move is stalemated: the king on h8 has no square and is not in check, so the
        // reason is no_moves, not game_over, with an empty status.
        QTest::newRow("no legal move left")
            << "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"
            << "" << 0 << "answer=none;position=7k/5Q2/6K1/8/8/8/8/8 b - - 0 1" << true
            << "no_moves"
            << "" << -1 << "bb";
        // With no task position, the student's side comes from orientation=b.
        QTest::newRow("the side from the orientation without a task position")
            << kBlackToMove << "" << 0 << "answer=manual;orientation=b" << true << ""
            << "" << -1 << "bb";
    }
    void whatTheStudentMayDo()
    {
        QFETCH(QString, position);
        QFETCH(QString, status);
        QFETCH(int, studentMoves);
        QFETCH(QString, parameters);
        QFETCH(bool, engineOn);
        QFETCH(QString, reason);
        QFETCH(QString, waiting);
        QFETCH(int, movesLeft);
        QFETCH(QString, sides);
        TWorkplace w;
        w.Position = position;
        w.Status = status;
        w.StudentMoves = studentMoves;
        // Turn gets the workplace's Position, Status and StudentMoves set here, along with the
        // parsed parameters and the engine flag.
        const TStudentBoard::TTurn turn = TStudentBoard::Turn(w, Parameters(parameters), engineOn);
        QCOMPARE(turn.Reason, reason);
        // MayMove holds exactly when no reason is given.
        QCOMPARE(turn.MayMove, reason.isEmpty());
        QCOMPARE(turn.Waiting, waiting);
        QCOMPARE(turn.MovesLeft, movesLeft);
        // Both sides are single characters; joined, they give the two-letter column, such as "bw".
        QCOMPARE(QString(turn.ToMove) + turn.StudentSide, sides);
        QCOMPARE(turn.Fen.isEmpty(), reason == u"no_task");
        // A move that is not allowed is refused with its own words.
        if (!turn.MayMove) QVERIFY(!TStudentBoard::Refusal(reason).isEmpty());
    }

    void requestHeads_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("keepAlive");
        QTest::newRow("plain") << QByteArray("GET /room/list?x=1 HTTP/1.1\r\nHost: a\r\n\r\n")
                               << true << QByteArray("/room/list") << QByteArray("x=1") << qint64(0)
                               << true;
        // An absolute-form target is reduced to its path and query.
        QTest::newRow("absolute form")
            << QByteArray("GET http://host:13208/student/?id=1 HTTP/1.1\r\n\r\n") << true
            << QByteArray("/student/") << QByteArray("id=1") << qint64(0) << true;
        // A blank line before the request line is skipped and bare LFs end lines; HTTP/1.0 without
        // a Connection header is not kept alive.
        QTest::newRow("bare line feeds and a blank line first")
            << QByteArray("\r\nPOST /a HTTP/1.0\nContent-Length: 12\n\n") << true
            << QByteArray("/a") << QByteArray() << qint64(12) << false;
        // HTTP/1.0 stays open only when it asks for keep-alive.
        QTest::newRow("HTTP/1.0 kept alive")
            << QByteArray("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << true
            << QByteArray("/") << QByteArray() << qint64(0) << true;
        QTest::newRow("closed after the reply")
            << QByteArray("GET / HTTP/1.1\r\nConnection: close\r\n\r\n") << true << QByteArray("/")
            << QByteArray() << qint64(0) << false;
        // Repeated Content-Length headers with one value count as one, whatever the case of the
        // name.
        QTest::newRow("the same length twice")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 5\r\ncontent-length: 5\r\n\r\n")
            << true << QByteArray("/") << QByteArray() << qint64(5) << true;
        // Conflicting lengths still parse, but ContentLength reports -1; a non-numeric length in
        // the next row does the same.
        QTest::newRow("two lengths")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n")
            << true << QByteArray("/") << QByteArray() << qint64(-1) << true;
        QTest::newRow("a length that is no number")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n") << true
            << QByteArray("/") << QByteArray() << qint64(-1) << true;
        // Only HTTP/1.0 and 1.1 are accepted.
        QTest::newRow("another version") << QByteArray("GET / HTTP/2.0\r\n\r\n") << false
                                         << QByteArray() << QByteArray() << qint64(0) << false;
        QTest::newRow("a blank in the target")
            << QByteArray("GET /a b HTTP/1.1\r\n\r\n") << false << QByteArray() << QByteArray()
            << qint64(0) << false;
        // A line starting with a blank would continue the previous header; such folding is
        // refused.
        QTest::newRow("a folded header")
            << QByteArray("GET / HTTP/1.1\r\nX-A: 1\r\n 2\r\n\r\n") << false << QByteArray()
            << QByteArray() << qint64(0) << false;
        QTest::newRow("a header without colon")
            << QByteArray("GET / HTTP/1.1\r\nnonsense\r\n\r\n") << false << QByteArray()
            << QByteArray() << qint64(0) << false;
        // The asterisk form has no path and is refused.
        QTest::newRow("no path") << QByteArray("GET * HTTP/1.1\r\n\r\n") << false << QByteArray()
                                 << QByteArray() << qint64(0) << false;
    }
    void requestHeads()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, ok);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, query);
        QFETCH(qint64, length);
        QFETCH(bool, keepAlive);
        // The head ends where its empty line does; what follows is the body.
        QCOMPARE(HttpText::HeadEnd(QByteArray(head + "BODY")), head.size());
        // Without the final byte the empty line is incomplete and HeadEnd gives -1, for CRLF and
        // bare-LF heads alike.
        QCOMPARE(HttpText::HeadEnd(head.left(head.size() - 1)), qsizetype(-1));
        HttpText::THead parsed;
        QCOMPARE(HttpText::ParseHead(head, parsed), ok);
        if (!ok) return;
        QCOMPARE(parsed.Path, path);
        QCOMPARE(parsed.Query, query);
        // An absent Content-Length means 0.
        QCOMPARE(HttpText::ContentLength(parsed), length);
        QCOMPARE(HttpText::KeepAlive(parsed), keepAlive);
    }

    // Workplaces that left long ago or went silent are deleted with their parameters; until
    // then they count against the room.
    void workplacesAreCleanedUp()
    {
        // A fresh in-memory database, gone when the store is destroyed.
        TSqliteStore store(":memory:");
        QVERIFY(store.Open(nullptr));
        QCOMPARE(store.CreateAccount("8d65ce80-972b-4e49-b78c-82e7a943f5cf", "a@b.example", 1),
                 TInsertResult::Ok);
        TRoom room;
        room.Id = "1000000000";
        room.OwnerId = store.AccountByEMail("a@b.example")->Id;
        room.Name = "Room";
        room.Content = "NameRoom=Room";
        room.Md5 = "d41d8cd98f00b204e9800998ecf8427e";
        QCOMPARE(store.CreateRoom(room, 1), TInsertResult::Ok);
        // Each seat joins the room at the given time and gets one parameter, so that the deletion
        // of parameters can be seen.
        const auto seat = [&](const QString& id, qint64 joined) {
            TWorkplace w;
            w.Id = id;
            w.RoomId = room.Id;
            w.UserName = id;
            w.KeyHash = "k";
            QCOMPARE(store.CreateWorkplace(w, joined), TInsertResult::Ok);
            QVERIFY(store.SetParameter(id, "position", "8/8/8/8/8/8/8/8 w - -"));
        };
        // Times here are in seconds: 3600 s after leaving and 86400 s of silence are the two
        // cut-offs passed to PruneWorkplaces.
        const qint64 now = 100000;
        seat("1000000001", now - 10);    // here
        seat("1000000002", now - 10);    // left a moment ago
        seat("1000000003", now - 9000);  // left long ago
        seat("1000000004", now - 90000); // silent for a day
        seat("1000000005", now - 90000); // silent for a day, but its page holds its link
        QVERIFY(store.LeaveWorkplace("1000000002", now - 5));
        QVERIFY(store.LeaveWorkplace("1000000003", now - 8000));
        // Only the three that have not left are listed, while all five still count against the
        // room.
        QCOMPARE(store.WorkplacesOfRoom(room.Id).size(), 3);
        QCOMPARE(store.CountWorkplaces(room.Id), 5);
        // Touching marks both as seen now; 1000000005 thereby escapes the silence cut-off, but
        // 1000000003 has left and the touch does not keep it.
        store.TouchWorkplaces({"1000000005", "1000000003"}, now);
        // Traced with cut-offs 96400 and 13600: 1000000001 joined at 99990 and stays, and
        // 1000000002 left at 99995, after 96400, and stays. 1000000003 left at 92000 and goes,
        // 1000000004 was last seen at 10000 and goes, and 1000000005 was seen at 100000 and stays,
        // so two are deleted.
        QCOMPARE(store.PruneWorkplaces(now - 3600, now - 86400), 2);
        QCOMPARE(store.CountWorkplaces(room.Id), 3);
        QVERIFY(store.Workplace("1000000001") && store.Workplace("1000000002") &&
                store.Workplace("1000000005"));
        QVERIFY(!store.Workplace("1000000003") && !store.Workplace("1000000004"));
        // The deleted workplace's parameters go with it.
        QVERIFY(store.Parameters("1000000003").isEmpty());
        // The database must still pass its integrity check after the deletions.
        QVERIFY(store.IntegrityOk());
    }
};

TAVLORA_REGISTER_TEST(TestBoard);
#include "tst_board.moc"
