// The students' side of the service: the rules of a workplace's game, the engine, the page's
// live link and the page's files. The real service and the real engine, spoken to over HTTP
// and WebSocket.

#include "ApiText.h"
#include "ServiceClient.h"
#include "TEngine.h"
#include "TestRegistry.h"
#include "TServiceProcess.h"

#include <algorithm>
#include <csignal>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Drives a real service process and the real chess engine over HTTP and WebSocket to check the
// students' side of a lesson. It covers the move rules, what the page may do, engine answers and
// failures, the engine's queue, and the page's live link and files. initTestCase starts one shared
// service, and OpenLesson fills L with one teacher, one room and one student workplace. Most tests
// first reset the workplace's rules and position through PushTask. Teacher() sends requests with
// the teacher's token, Student() with the student key header, and Snapshot() reads the stored
// workplace for before-and-after comparisons. kMateInOne lets white mate at once with d1d8.
const QByteArray kMateInOne = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";

// Works on a copy, so the caller's value is untouched. Slashes become '~' and the rest is
// percent-encoded, keeping '~', '-' and '_'. For example, "3R2K1 w - - 0 1" becomes
// "3R2K1%20w%20-%20-%200%201", and "White move<br>Mates" has its spaces and angle brackets
// encoded.
QByteArray Param(const QByteArray& value)
{
    QByteArray v = value;
    return QUrl::toPercentEncoding(QString::fromLatin1(v.replace('/', '~')));
}

// Turns a FEN into the path form the service stores: spaces become '_' and slashes '~', with no
// percent-encoding. For example, "4k3/8 w - -" becomes "4k3~8_w_-_-". A position already in that
// form passes through unchanged.
QByteArray PositionSegment(QByteArray fen)
{
    return fen.replace(' ', '_').replace('/', '~');
}

// A teacher with a room and one student at a workplace.
struct TLesson
{
    // Token and ConnectionId belong to the teacher. Room, Workplace and Key come from the
    // student's join. Key is what Student() sends as the TVLStudent header.
    QByteArray Token, ConnectionId, Room, Workplace, Key;
};

// Signs in through the emailed code, then opens a room called "Club" and joins it as "Ada". No
// reply is checked here, so a failed step leaves later fields empty. Callers verify the result, as
// initTestCase does with the workplace id.
TLesson OpenLesson(TServiceProcess& service, const QString& email)
{
    TLesson l;
    const QString reg = service.AddAccount(email);
    TClient client(service.ApiBase());
    client.Get("/user/code/new/" + reg.toLatin1());
    l.Token =
        client
            .Get("/user/code/check/" + reg.toLatin1() + "/" + service.LatestCode(email).toLatin1())
            .Member("token")
            .toLatin1();
    client.setToken(l.Token);
    l.ConnectionId = client.Get("/user/token/" + reg.toLatin1()).Member("connection_id").toLatin1();
    l.Room = client.Get("/room/new/Club").Member("RoomId").toLatin1();
    const TReply join = client.Get("/student/join/" + l.Room + "/Ada");
    l.Workplace = join.Member("workplace_id").toLatin1();
    l.Key = join.Member("student_key").toLatin1();
    return l;
}

// The end of a task push: the rules, the position, the reload.
bool PushTask(TClient& teacher, const TLesson& l, const QByteArray& fen,
              const QList<QPair<QByteArray, QByteArray>>& parameters)
{
    // The defaults are a manual teacher answer, a practically unlimited move count, moves on and
    // markers on. A caller's parameters are appended after them, so the same name is sent again
    // later. For example, {"markers","0"} sends markers=1 and then markers=0.
    QList<QPair<QByteArray, QByteArray>> all = {
        {"answer", "manual"}, {"count_max_moves", "999"}, {"en_moves", "1"}, {"markers", "1"}};
    all += parameters;
    // The position is set after every rule, and the reload comes last, so the task starts with its
    // complete settings.
    all.append({"position", fen});
    // Stops at the first refused request and reports false. Parameters already sent stay applied.
    for (const auto& p : all)
        if (!teacher
                 .Get("/workplace/setParameter/" + l.Workplace + "/" + p.first + "/" +
                      Param(p.second))
                 .Success())
            return false;
    return teacher.Get("/workplace/reloadPosition/" + l.Workplace).Success();
}

// A student's page link: collects the JSON texts.
class TPageLink
{
public:
    // The lambdas capture this, so the object must stay where it was built while the socket lives.
    TPageLink()
    {
        QObject::connect(&FSocket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            // Text that is not JSON ends up as an empty object, which matches no type in Count or
            // Last.
            Messages.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QObject::connect(&FSocket, &QWebSocket::disconnected, [this] { Closed = true; });
    }
    // The key goes as the first text message on the socket, not in the URL. A true result means
    // only that the socket connected and the key was sent. Whether the server accepted the key
    // shows later, as a welcome message or as Closed.
    bool Open(const QUrl& url, const QByteArray& key)
    {
        FSocket.open(url);
        // Waits up to 5 seconds for either a connection or a disconnect. A refusal during the
        // handshake counts as finished, so it does not use up the whole timeout.
        if (!QTest::qWaitFor(
                [this] { return FSocket.state() == QAbstractSocket::ConnectedState || Closed; },
                5000))
            return false;
        if (Closed) return false;
        FSocket.sendTextMessage(QStringLiteral("key ") + QString::fromLatin1(key));
        return true;
    }
    bool WaitFor(const QString& type, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return Count(type) > 0; }, timeoutMs);
    }
    int Count(const QString& type) const
    {
        int n = 0;
        for (const QJsonObject& m : Messages)
            n += m.value("type").toString() == type;
        return n;
    }
    QJsonObject Last(const QString& type) const
    {
        // Walks from the newest message back, so the latest one of that type wins. An empty object
        // comes back if none has arrived.
        for (auto it = Messages.crbegin(); it != Messages.crend(); ++it)
            if (it->value("type").toString() == type) return *it;
        return {};
    }
    // These members are public so tests can read the messages and close FSocket directly.
    QList<QJsonObject> Messages;
    bool Closed = false;
    QWebSocket FSocket;
};

// The engine's processes among the children of the service, found through /proc.
QList<qint64> EngineProcessesOf(const QString& dataDir)
{
    QList<qint64> found;
    // Linux-only: every numeric directory under /proc is a process.
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        entry.toLongLong(&number);
        if (!number) continue;
        QFile status("/proc/" + entry + "/status");
        if (!status.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromLatin1(status.readAll());
        // Only processes whose status name starts with "stockfish" are considered. A wrapper
        // script started in the engine's place would run under another name.
        if (!text.startsWith("Name:\tstockfish")) continue;
        // Takes the text after "PPid:\t" up to the end of that line. For example, "PPid:\t4321\n"
        // gives "4321".
        const QString parent = text.section("PPid:\t", 1).section('\n', 0, 0);
        QFile cmdline("/proc/" + parent + "/cmdline");
        // The parent must be the service of this test: its command line contains the service's
        // data directory. This keeps engines of other processes out of the count.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(dataDir.toUtf8()))
            found.append(entry.toLongLong());
    }
    return found;
}

} // namespace

class TestWebBoard : public QObject
{
    Q_OBJECT

    TServiceProcess FService;
    TLesson L;

    // Builds a fresh client carrying the teacher's token on every call.
    TClient Teacher() const { return TClient(FService.ApiBase(), L.Token); }
    TReply Student(const QByteArray& path) const
    {
        TClient client(FService.ApiBase());
        // Sends no token, only the student key in the TVLStudent header.
        return client.Get(path, {{"TVLStudent", L.Key}});
    }
    QJsonObject Snapshot() const
    {
        // Returns the "data" object of the workplace download. Tests compare it whole, or read
        // "status", "moves" and "current_position", which it holds in the escaped ~/_ form.
        return Teacher().Get("/workplace/download/" + L.Workplace).Json.value("data").toObject();
    }
    QUrl PageUrl(const QByteArray& workplace) const
    {
        return QUrl(FService.WsBase().toString() + "/ws/student/" + QString::fromLatin1(workplace));
    }

private slots:
    void initTestCase()
    {
        // Short engine move and pause times keep the engine tests quick. The one-second keep-alive
        // lets thePageLinkBringsChanges see an "alive" message within its 3-second wait.
        QVERIFY2(FService.Start({"--engine-movetime-ms", "50", "--engine-pause-ms", "50",
                                 "--keep-alive-seconds", "1"}),
                 qPrintable(FService.Log()));
        L = OpenLesson(FService, "teacher@webboard.example");
        // pageLinksNeedTheirKey relies on the same shape: "1000000000" is a well-formed id that is
        // not in use, and "12ab" is not an id.
        QVERIFY(ApiText::Check10Digit(QString::fromLatin1(L.Workplace)));
    }

    void studentMovesByTheRules_data()
    {
        QTest::addColumn<QByteArray>("fen");
        // An empty error means the move must be accepted. An empty status means the game goes on.
        QTest::addColumn<QByteArray>("parameters"); // name=value;...
        QTest::addColumn<QByteArray>("move");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("moves");
        QTest::newRow("mate") << kMateInOne << QByteArray() << QByteArray("d1d8") << ""
                              << "checkmate"
                              << "1. Rd8#";
        QTest::newRow("illegal") << kMateInOne << QByteArray() << QByteArray("d1e3")
                                 << "Illegal move"
                                 << ""
                                 << "";
        QTest::newRow("moves off")
            << kMateInOne << QByteArray("en_moves=0") << QByteArray("d1d8") << "Moves are off"
            << ""
            << "";
        QTest::newRow("stalemate is a draw") << QByteArray("7k/8/6K1/8/8/8/8/5Q2 w - - 0 1")
                                             << QByteArray() << QByteArray("f1f7") << ""
                                             << "draw"
                                             << "1. Qf7";
        // After Kxd4 only the two kings are left.
        QTest::newRow("taking the last piece is a draw")
            << QByteArray("8/8/4k3/8/3q4/3K4/8/8 w - - 0 1") << QByteArray() << QByteArray("d3d4")
            << ""
            << "draw"
            << "1. Kxd4";
        // Move numbers come from the FEN's full-move field: black's move at 30 is written "30...".
        QTest::newRow("black starts") << QByteArray("4k3/8/8/8/8/8/4p3/K7 b - - 0 30")
                                      << QByteArray() << QByteArray("e2e1q") << ""
                                      << ""
                                      << "30... e1=Q+";
        // The orientation only turns the board; white is still the side to move in the FEN.
        QTest::newRow("the task's side counts, not the orientation")
            << QByteArray("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1") << QByteArray("orientation=b")
            << QByteArray("e2e4") << ""
            << ""
            << "1. e4";
        QTest::newRow("malformed move")
            << kMateInOne << QByteArray() << QByteArray("d1d9") << "Bad move"
            << ""
            << "";
        // The FEN's en passant field d6 matches black's last double step d7-d5, so exd6 is legal.
        QTest::newRow("en passant after a double step")
            << QByteArray("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1") << QByteArray() << QByteArray("e5d6")
            << ""
            << ""
            << "1. exd6";
        // No double step made e3, so d2 may not take there (and e2 stays on the board).
        QTest::newRow("en passant square no double step made")
            << QByteArray("4k3/8/8/8/8/8/3PP3/4K3 w - e3 0 1") << QByteArray() << QByteArray("d2e3")
            << "Illegal move"
            << ""
            << "";
    }
    void studentMovesByTheRules()
    {
        QFETCH(QByteArray, fen);
        QFETCH(QByteArray, parameters);
        QFETCH(QByteArray, move);
        QFETCH(QString, error);
        QFETCH(QString, status);
        QFETCH(QString, moves);
        TClient teacher = Teacher();
        QList<QPair<QByteArray, QByteArray>> extra;
        // Splits on ';' and skips pieces without '=', so an empty column gives no extras. Each
        // piece is cut at its first '=', so a value may itself contain '='.
        for (const QByteArray& p : parameters.split(';'))
            if (p.contains('='))
                extra.append(QPair<QByteArray, QByteArray>(p.left(p.indexOf('=')),
                                                           p.mid(p.indexOf('=') + 1)));
        QVERIFY(PushTask(teacher, L, fen, extra));
        const QJsonObject before = Snapshot();
        const TReply reply = Student("/student/move/" + L.Workplace + "/" + move);
        if (!error.isEmpty()) {
            QVERIFY2(!reply.Success(), reply.Body);
            QCOMPARE(reply.Member("errorDescription"), error);
            // A refused move must leave the stored workplace exactly as it was.
            QCOMPARE(Snapshot(), before); // a refused move leaves nothing behind
            return;
        }
        QVERIFY2(reply.Success(), reply.Body);
        const QJsonObject after = Snapshot();
        QCOMPARE(after.value("status").toString(), status);
        // The stored move list is escaped and must match the expected notation once unescaped.
        QCOMPARE(ApiText::UnescapePosition(after.value("moves").toString()), moves);
        QCOMPARE(reply.Member("status"), status);
        // last_move echoes the move exactly as sent, e.g. "e2e1q" with its promotion letter.
        QCOMPARE(reply.Member("last_move"), QString::fromLatin1(move));
        QCOMPARE(reply.Member("current_position"),
                 ApiText::UnescapePosition(after.value("current_position").toString()));
    }

    void stateTellsThePageWhatItMayDo()
    {
        TClient teacher = Teacher();
        QVERIFY(PushTask(teacher, L, kMateInOne, {{"answer", "manual"}}));
        TReply state = Student("/student/state/" + L.Workplace);
        QCOMPARE(state.Member("may_move"), QString("1"));
        QCOMPARE(state.Member("student_side"), QString("w"));
        // The legal map takes a from-square to its target squares run together, in order. The rook
        // on d1 reaches a1, b1, c1, e1 and f1 (g1 holds its own king) and d2 up to d8.
        QCOMPARE(state.Json.value("legal").toObject().value("d1").toString(),
                 QString("a1b1c1d2d3d4d5d6d7d8e1f1"));
        QCOMPARE(state.Json.value("parameters").toObject().value("answer").toString(),
                 QString("manual"));
        // With a manual answer, the student's move hands the turn to the teacher. No legal targets
        // are offered until the teacher replies.
        QVERIFY(Student("/student/move/" + L.Workplace + "/h2h3").Success());
        state = Student("/student/state/" + L.Workplace);
        QCOMPARE(state.Member("may_move"), QString("0"));
        QCOMPARE(state.Member("reason"), QString("waiting"));
        QCOMPARE(state.Member("waiting"), QString("teacher"));
        QVERIFY(!state.Json.contains("legal"));
        // Trying black's move while waiting is refused as not the student's turn.
        QCOMPARE(Student("/student/move/" + L.Workplace + "/g8h8").Member("errorDescription"),
                 QString("Not your move"));
        // One move allowed: after the teacher's answer the student has none left.
        QVERIFY(PushTask(teacher, L, kMateInOne, {{"count_max_moves", "1"}}));
        QCOMPARE(Student("/student/state/" + L.Workplace).Member("moves_left"), QString("1"));
        QVERIFY(Student("/student/move/" + L.Workplace + "/h2h3").Success());
        // The teacher answers h7h6, naming the current stored position in path form. After that
        // answer the single allowed move is used up, and the state reason becomes "limit".
        QVERIFY(
            teacher
                .Get("/workplace/move/" + L.Workplace + "/h7h6/" +
                     PositionSegment(Snapshot().value("current_position").toString().toLatin1()) +
                     "/1")
                .Success());
        QCOMPARE(Student("/student/state/" + L.Workplace).Member("reason"), QString("limit"));
        QCOMPARE(Student("/student/move/" + L.Workplace + "/d1d8").Member("errorDescription"),
                 QString("No moves are left in this task"));
        // A reload gives the moves back.
        QVERIFY(teacher.Get("/workplace/reloadPosition/" + L.Workplace).Success());
        QVERIFY(Student("/student/move/" + L.Workplace + "/d1d8").Success());
        // Without markers the page gets no targets: the teacher hides them on purpose.
        QVERIFY(PushTask(teacher, L, kMateInOne, {{"markers", "0"}}));
        state = Student("/student/state/" + L.Workplace);
        QCOMPARE(state.Member("may_move"), QString("1"));
        QVERIFY(!state.Json.contains("legal"));
        // A reload of a task of four fields gives it its counters.
        QVERIFY(PushTask(teacher, L, "4k3/8/8/8/8/8/4P3/4K3 w - -", {}));
        QCOMPARE(Snapshot().value("current_position").toString(),
                 QString("4k3~8~8~8~8~8~4P3~4K3_w_-_-_0_1"));
        // The version only grows.
        const qint64 v1 =
            Student("/student/state/" + L.Workplace).Json.value("version").toInteger();
        // Any change, here only a parameter, must raise the version the state reports.
        QVERIFY(teacher.Get("/workplace/setParameter/" + L.Workplace + "/selected/e40").Success());
        QVERIFY(Student("/student/state/" + L.Workplace).Json.value("version").toInteger() > v1);
    }

    void theEngineAnswersTheStudent()
    {
        TClient teacher = Teacher();
        TLiveClient live;
        QVERIFY(live.Open(QUrl(FService.WsBase().toString() + "/ws/" + L.ConnectionId), L.Token));
        QVERIFY(PushTask(teacher, L, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", {{"answer", "stockfish"}}));
        // Clear drops earlier words, so the waits below see only what this move causes.
        live.Clear();
        QVERIFY(Student("/student/move/" + L.Workplace + "/e2e4").Success());
        QVERIFY(live.WaitFor(QString::fromLatin1("updated " + L.Workplace)));
        // The engine has answered once the stored position shows white to move again.
        QVERIFY(QTest::qWaitFor(
            [&] { return Snapshot().value("current_position").toString().contains("_w_"); },
            10000));
        const QString moves = ApiText::UnescapePosition(Snapshot().value("moves").toString());
        // Black has only a king, so the engine's reply must be a king move, e.g. "1. e4 Kd7".
        QVERIFY2(QRegularExpression("^1\\. e4 K[a-h][1-8]$").match(moves).hasMatch(),
                 qPrintable(moves));
        // The teacher's link must see a "move" word for the workplace. The position shown is black
        // to move with en passant square e3 after the double step, and the engine's move starts
        // from e8, where black's only piece stands.
        QVERIFY(std::any_of(live.Words.cbegin(), live.Words.cend(), [&](const QString& w) {
            return w.startsWith(
                QString::fromLatin1("move " + L.Workplace + " 4k3~8~8~8~4P3~8~8~4K3_b_-_e3 e8"));
        }));
        // A new task in the meantime makes a late answer void.
        QVERIFY(Student("/student/move/" + L.Workplace + "/e4e5").Success());
        // The new task arrives while the engine is thinking about e4e5. The 600 ms wait is well
        // past the 50 ms move time and pause, so a late answer would already have changed the
        // position if it were applied.
        QVERIFY(PushTask(teacher, L, kMateInOne, {{"answer", "stockfish"}}));
        QTest::qWait(600);
        QCOMPARE(Snapshot().value("current_position").toString(),
                 QString("6k1~5ppp~8~8~8~8~5PPP~3R2K1_w_-_-_0_1"));
    }

    void robotMove_data()
    {
        QTest::addColumn<QByteArray>("position");
        QTest::addColumn<QString>("move"); // empty: a refusal
        // Positions are given in the stored path form. Four fields and six fields are both
        // accepted.
        QTest::newRow("mate in one") << QByteArray("6k1~5ppp~8~8~8~8~5PPP~3R2K1_w_-_-") << "d1d8";
        QTest::newRow("six fields")
            << QByteArray("6k1~5ppp~8~8~8~8~5PPP~3R2K1_w_-_-_0_1") << "d1d8";
        QTest::newRow("no black king") << QByteArray("8~8~8~8~8~8~5PPP~3R2K1_w_-_-") << "";
        // An unknown piece letter (X) makes the position unusable for the engine.
        QTest::newRow("marker pieces") << QByteArray("6k1~8~8~8~8~8~8~X2R2K1_w_-_-") << "";
        // Black to move and already mated by Rd8 leaves no move to find.
        QTest::newRow("mated already") << QByteArray("3R2k1~5ppp~8~8~8~8~5PPP~6K1_b_-_-") << "";
        QTest::newRow("not a position") << QByteArray("hello") << "";
    }
    void robotMove()
    {
        QFETCH(QByteArray, position);
        QFETCH(QString, move);
        const TReply reply = Teacher().Get("/robot/move/" + L.ConnectionId + "/" + position);
        QCOMPARE(reply.Member("move"), move);
        // Success must match exactly whether a move came back.
        QCOMPARE(reply.Success(), !move.isEmpty());
    }

    void theEngineComesBackAfterItDies()
    {
        TClient teacher = Teacher();
        const QByteArray path =
            "/robot/move/" + L.ConnectionId + "/6k1~5ppp~8~8~8~8~5PPP~3R2K1_w_-_-";
        // The first request makes sure an engine process is running before the count below.
        QVERIFY(teacher.Get(path).Success());
        const QList<qint64> engines = EngineProcessesOf(FService.DataDir());
        // Exactly one engine may run under this service.
        QCOMPARE(engines.size(), 1);
        ::kill(pid_t(engines.first()), SIGKILL);
        QVERIFY(
            QTest::qWaitFor([&] { return EngineProcessesOf(FService.DataDir()).isEmpty(); }, 5000));
        // The next request must start a new engine and still find the mate. Afterwards there is
        // again exactly one engine.
        QCOMPARE(teacher.Get(path).Member("move"), QString("d1d8"));
        QCOMPARE(EngineProcessesOf(FService.DataDir()).size(), 1);
    }

    void withoutAnEngineTheServiceStillRuns()
    {
        TServiceProcess service;
        // A separate service with an engine path that does not exist, so the shared service keeps
        // its engine.
        QVERIFY(service.Start({"--engine", "/nonexistent/stockfish"}));
        TLesson l = OpenLesson(service, "solo@webboard.example");
        TClient teacher(service.ApiBase(), l.Token);
        const TReply robot =
            teacher.Get("/robot/move/" + l.ConnectionId + "/6k1~5ppp~8~8~8~8~5PPP~3R2K1_w_-_-");
        QVERIFY(!robot.Success());
        QCOMPARE(robot.Member("errorDescription"), QString("The engine is not available"));
        // A second request must also report an error rather than hang or succeed.
        QVERIFY(teacher.Get("/robot/move/" + l.ConnectionId + "/6k1~5ppp~8~8~8~8~5PPP~3R2K1_w_-_-")
                    .Json.contains("errorDescription"));
        QVERIFY(PushTask(teacher, l, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", {{"answer", "stockfish"}}));
        TClient student(service.ApiBase());
        // The student's move is still accepted without an engine; only the answer cannot come.
        QVERIFY(student.Get("/student/move/" + l.Workplace + "/e2e4", {{"TVLStudent", l.Key}})
                    .Success());
        const TReply state = student.Get("/student/state/" + l.Workplace, {{"TVLStudent", l.Key}});
        QCOMPARE(state.Member("waiting"), QString("unavailable"));
        // The log says why, once.
        QCOMPARE(service.Log().count("no chess engine found"), 1);
    }

    void aFailedEngineAnswerIsAskedAgain()
    {
        // The first engine dies while it thinks; the student still gets an answer.
        QTemporaryDir dir;
        const QString wrapper = dir.filePath("dies-once");
        QFile script(wrapper);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script's first run leaves a "<script>.died" file beside itself, completes the
        // hand-shake, and exits with status 1 at the first "go". Later runs find the file and exec
        // the real engine. So the first answer fails mid-search and only a second attempt can
        // succeed.
        script.write(
            "#!/bin/sh\nif [ ! -e \"$0.died\" ]; then : > \"$0.died\"; while read line; do "
            "case \"$line\" in uci) echo uciok;; isready) echo readyok;; go*) exit 1;; "
            "esac; done; fi\nexec " +
            TEngine::FindStockfish().toUtf8() + "\n");
        script.close();
        // Owner-only read, write and execute are enough for the service to start the script.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TServiceProcess service;
        QVERIFY(service.Start({"--engine", wrapper}));
        TLesson l = OpenLesson(service, "retry@webboard.example");
        TClient teacher(service.ApiBase(), l.Token);
        QVERIFY(PushTask(teacher, l, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", {{"answer", "stockfish"}}));
        TClient student(service.ApiBase());
        QVERIFY(student.Get("/student/move/" + l.Workplace + "/e2e4", {{"TVLStudent", l.Key}})
                    .Success());
        // Polls the download directly because Snapshot() reads only the shared service.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return teacher.Get("/workplace/download/" + l.Workplace)
                    .Json.value("data")
                    .toObject()
                    .value("current_position")
                    .toString()
                    .contains("_w_");
            },
            10000));
        // The marker proves the first, failing engine run really took place.
        QVERIFY(QFile::exists(wrapper + ".died"));
    }

    void engineQueueAndTimeouts()
    {
        // A request never blocks, answers come in order, and an engine that hangs or does not
        // start ends its requests without a move.
        QObject context;
        // An empty path lets TEngine pick its default engine; here a real engine must be
        // available.
        TEngine engine(QString(), 20);
        QVERIFY(engine.Available());
        QStringList answers;
        for (const char* fen : {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
                                "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2"})
            engine.BestMove(QString::fromLatin1(fen), &context,
                            [&](QString move) { answers.append(move); });
        // Both requests are queued and none has been answered yet, so BestMove returns without
        // waiting.
        QCOMPARE(engine.Pending(), 2);
        QVERIFY(answers.isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return answers.size() == 2; }, 10000));
        // Answers come back in the order asked. The second position is the fool's mate, where
        // black mates with Qh4 (d8h4).
        QCOMPARE(answers, QStringList({"d1d8", "d8h4"}));

        QTemporaryDir dir;
        const QString hung = dir.filePath("hung-engine");
        QFile script(hung);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Knows the hand-shake, never finds a move.
        script.write("#!/bin/sh\nwhile read line; do case \"$line\" in uci) echo uciok;; "
                     "isready) echo readyok;; quit) exit 0;; esac; done\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The script knows only the hand-shake and quit and never answers a search, so the request
        // must end on its own with an empty move.
        TEngine stuck(hung, 10);
        QString result = QStringLiteral("none yet");
        stuck.BestMove(QString::fromLatin1(kMateInOne), &context,
                       [&](QString move) { result = move; });
        QVERIFY(QTest::qWaitFor([&] { return result.isEmpty(); }, 8000));

        // /bin/false exits at once, so an engine that never starts must also end the request with
        // an empty move.
        TEngine broken(QStringLiteral("/bin/false"), 10);
        result = QStringLiteral("none yet");
        broken.BestMove(QString::fromLatin1(kMateInOne), &context,
                        [&](QString move) { result = move; });
        QVERIFY(QTest::qWaitFor([&] { return result.isEmpty(); }, 8000));

        // A position the engine cannot take is refused before it reaches the engine.
        result = QStringLiteral("none yet");
        // With no black king the position is refused before the engine, hence the 1-second limit.
        engine.BestMove(QStringLiteral("8/8/8/8/8/8/8/K7 w - - 0 1"), &context,
                        [&](QString move) { result = move; });
        QVERIFY(QTest::qWaitFor([&] { return result.isEmpty(); }, 1000));
    }

    // One account's pile of requests does not hold the others up: accounts, and the rooms of
    // an account, take turns; and one account may only pile up so much.
    void engineTakesAccountsInTurn()
    {
        QObject context;
        TEngine engine(QString(), 20);
        QVERIFY(engine.Available());
        const QString fen = QString::fromLatin1(kMateInOne);
        QStringList order;
        // The callback copies who, because ask's reference parameter is gone when the answer
        // arrives. An empty move is recorded as who followed by "-".
        const auto ask = [&](const QString& who, qint64 account, const QString& room) {
            engine.BestMove(
                fen, &context,
                [&order, who](QString move) { order << (move.isEmpty() ? who + "-" : who); },
                {account, room});
        };
        // Twenty requests from account 1, first room, are queued before the other two.
        for (int i = 0; i < 20; ++i)
            ask("A", 1, "first room");
        ask("A2", 1, "second room");
        ask("B", 2, "room");
        QVERIFY(QTest::qWaitFor([&] { return order.size() == 22; }, 20000));
        // Both B (another account) and A2 (another room of account 1) must be among the first
        // three answers. Plain first-come order would put them after all twenty A requests.
        QVERIFY2(order.indexOf("B") <= 2, qPrintable(order.join(' ')));
        QVERIFY2(order.indexOf("A2") <= 2, qPrintable(order.join(' ')));
        // All twenty A requests must succeed, so the default limit lets one account hold at least
        // 21 pending requests.
        QCOMPARE(order.count("A"), 20);

        order.clear();
        // With three allowed per account, two of the five A requests end with no move. B, from
        // another account, is unaffected.
        engine.setMaxPerAccount(3);
        for (int i = 0; i < 5; ++i)
            ask("A", 1, "first room");
        ask("B", 2, "room");
        QVERIFY(QTest::qWaitFor([&] { return order.size() == 6; }, 10000));
        QCOMPARE(order.count("A-"), 2);
        QCOMPARE(order.count("B"), 1);
    }

    void thePageLinkBringsChanges()
    {
        TClient teacher = Teacher();
        TPageLink page;
        // The page link authenticates with the student key and must first be greeted with
        // "welcome".
        QVERIFY(page.Open(PageUrl(L.Workplace), L.Key));
        QVERIFY(page.WaitFor("welcome"));
        // While the link lives the student reads as connected at this very moment.
        const TReply check = teacher.Get("/workplace/" + L.Workplace);
        QCOMPARE(check.Member("connected"), QString("1"));
        // While the link is open, the teacher's view of the workplace must report the student as
        // connected.
        QCOMPARE(check.Member("mark"), check.Member("current"));
        // The task's parameters and position arrive without asking.
        QVERIFY(PushTask(teacher, L, kMateInOne,
                         {{"selected", "d81"}, {"puzzle_task", "White move<br>Mates"}}));
        // Param percent-encodes the task text with its spaces and <br>. On the page link,
        // current_position comes as a plain FEN, unlike the escaped form in the snapshot.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return page.Last("state").value("parameters").toObject().value("selected") ==
                           "d81" &&
                       page.Last("state").value("current_position") ==
                           QString::fromLatin1(kMateInOne);
            },
            5000));
        // The teacher's answer reaches the page at once.
        QVERIFY(Student("/student/move/" + L.Workplace + "/h2h3").Success());
        QVERIFY(
            teacher
                .Get("/workplace/move/" + L.Workplace + "/h7h6/" +
                     PositionSegment(Snapshot().value("current_position").toString().toLatin1()) +
                     "/1")
                .Success());
        QVERIFY(
            QTest::qWaitFor([&] { return page.Last("state").value("last_move") == "h7h6"; }, 5000));
        // The page's move list must include both the student's and the teacher's move.
        QCOMPARE(page.Last("state").value("moves").toString(), QString("1. h3 h6"));
        // The link hears that it lives.
        QVERIFY(page.WaitFor("alive", 3000));
        // Closing from the client side must also set Closed through the disconnected signal.
        page.FSocket.close();
        QVERIFY(QTest::qWaitFor([&] { return page.Closed; }, 3000));
    }

    void pageLinksNeedTheirKey_data()
    {
        QTest::addColumn<QByteArray>("workplace");
        QTest::addColumn<QByteArray>("key");
        // An empty column means the lesson's real value is used, so each row breaks exactly one of
        // workplace and key.
        QTest::newRow("wrong key")
            << QByteArray() << QByteArray("3b14702d-252f-43dc-869b-2e77c133678b");
        QTest::newRow("not a key") << QByteArray() << QByteArray("<script>");
        QTest::newRow("unknown workplace") << QByteArray("1000000000") << QByteArray();
        QTest::newRow("not an id") << QByteArray("12ab") << QByteArray();
    }
    void pageLinksNeedTheirKey()
    {
        QFETCH(QByteArray, workplace);
        QFETCH(QByteArray, key);
        TPageLink page;
        // Open's result is not checked, because it can return true even when the server rejects
        // the key afterwards.
        page.Open(PageUrl(workplace.isEmpty() ? L.Workplace : workplace),
                  key.isEmpty() ? L.Key : key);
        // The server must close the link and send neither welcome nor state.
        QVERIFY(QTest::qWaitFor([&] { return page.Closed; }, 5000));
        QCOMPARE(page.Count("welcome"), 0);
        QCOMPARE(page.Count("state"), 0);
    }

    void thePagesAreServed_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("student page")
            << QByteArray("/student/") << 200 << QByteArray("text/html; charset=utf-8");
        QTest::newRow("student page with the room") << QByteArray("/student/?id=1234567890") << 200
                                                    << QByteArray("text/html; charset=utf-8");
        QTest::newRow("room code page") << QByteArray("/room-code/?id=1234567890") << 200
                                        << QByteArray("text/html; charset=utf-8");
        QTest::newRow("script") << QByteArray("/web/student.js") << 200
                                << QByteArray("text/javascript; charset=utf-8");
        QTest::newRow("board") << QByteArray("/web/board.js") << 200
                               << QByteArray("text/javascript; charset=utf-8");
        QTest::newRow("styles") << QByteArray("/web/student.css") << 200
                                << QByteArray("text/css; charset=utf-8");
        QTest::newRow("piece set")
            << QByteArray("/web/pieces.pset") << 200 << QByteArray("text/plain; charset=utf-8");
        QTest::newRow("a sound") << QByteArray("/web/NewMove.wav") << 200 << QByteArray("audio/wav");
        // Sound file names must match exactly, so a different spelling is not found.
        QTest::newRow("a sound by another name")
            << QByteArray("/web/new-move.wav") << 404 << QByteArray();
        QTest::newRow("no such file") << QByteArray("/web/nothing.js") << 404 << QByteArray();
        // A percent-encoded path that climbs out of /web/ must not be served.
        QTest::newRow("a path out")
            << QByteArray("/web/..%2F..%2Fetc%2Fpasswd") << 404 << QByteArray();
        QTest::newRow("a resource of another kind")
            << QByteArray("/web/TWebAssets.cpp") << 404 << QByteArray();
        // A page path without its trailing slash is redirected to the slashed path, keeping the
        // query.
        QTest::newRow("no slash") << QByteArray("/student?id=1234567890") << 301 << QByteArray();
    }
    void thePagesAreServed()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        TClient client(FService.ApiBase());
        const TReply reply = client.Get(path);
        QCOMPARE(reply.Status, status);
        if (status == 301)
            QCOMPARE(reply.Header("Location"), QByteArray("/student/?id=1234567890"));
        if (status != 200) return;
        QCOMPARE(reply.Header("Content-Type"), type);
        QCOMPARE(reply.Header("X-Content-Type-Options"), QByteArray("nosniff"));
        const QByteArray etag = reply.Header("ETag");
        QVERIFY(!etag.isEmpty());
        // Sending the ETag back as If-None-Match must give 304 Not Modified.
        QCOMPARE(client.Get(path, {{"If-None-Match", etag}}).Status, 304);
        if (type.startsWith("text/html")) {
            // The students' page must carry the WebSocket port in a content attribute.
            QVERIFY(reply.Header("Content-Security-Policy").contains("script-src 'self'"));
            // The students' page learns where the live links are.
            if (path.startsWith("/student/"))
                QVERIFY(reply.Body.contains(
                    QByteArray("content=\"" + QByteArray::number(FService.WsPort()) + "\"")));
        }
    }

    void thePieceSetIsTheApplicationsOwn()
    {
        // The piece set read from the test's own Qt resources must match the served file byte for
        // byte.
        QFile set(":/pieces/0.pset");
        QVERIFY(set.open(QIODevice::ReadOnly));
        TClient client(FService.ApiBase());
        QCOMPARE(client.Get("/web/pieces.pset").Body, set.readAll());
    }
};
TAVLORA_REGISTER_TEST(TestWebBoard);

#include "tst_webboard.moc"
