// The lesson frames on real widgets, offscreen, against the recording double of the board
// service: the mouse on a student board, and the live room's boards, queue and users.

#include "Lang.h"
#include "LessonsFixture.h"
#include "TBoardRenderer.h"
#include "TThreadGetBoards.h"
#include "TestRegistry.h"
#include "TfrmEditBoard.h"
#include "TfrRoom.h"
#include "TfrStudentBoard.h"
#include "TfrUserInLesson.h"

#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace LessonsFixture;

namespace {

// A shown board of 375 x 375 in a test room, with a student on it.
struct TShownBoard
{
    TRecordingApi Api;
    TTestRoom Room;
    TBoardRenderer Renderer{1};
    TfrStudentBoard Board{Api, &Room, &Renderer, nullptr, [](const QString&) {}};

    explicit TShownBoard(const QStringList& tasks = {kMateInOne})
    {
        Room.AddTasks(1, tasks);
        Board.resize(375, 375);
        Board.PrepareFrame(QString());
        Board.show();
        if (!QTest::qWaitForWindowExposed(&Board)) qWarning("board not exposed");
        Board.State().setWorkPlaceID(kWorkplace);
        Board.State().setCurrentCollection(1);
        Api.Log.clear();
    }
    QWidget* Overlay() const { return Board.SelectionOverlay(); }
    QPoint At(const char* square) const { return Board.SquareCentre(QLatin1String(square)); }
    void RightDrag(const char* from, const char* to, Qt::KeyboardModifiers keys = {})
    {
        QTest::mousePress(Overlay(), Qt::RightButton, keys, At(from));
        QTest::mouseMove(Overlay(), At(to));
        QTest::mouseRelease(Overlay(), Qt::RightButton, keys, At(to));
    }
    void LeftDrag(const char* from, const char* to)
    {
        QTest::mousePress(Overlay(), Qt::LeftButton, {}, At(from));
        QTest::mouseMove(Overlay(), At(to));
        QTest::mouseRelease(Overlay(), Qt::LeftButton, {}, At(to));
    }
};

template <typename T> T* Find(QWidget* parent, const QString& name)
{
    auto* widget = parent->findChild<T*>(name);
    if (!widget) qWarning() << "no control" << name;
    return widget;
}

// Counts the paints of a widget.
struct TPaintCounter : QObject
{
    int Paints = 0;
    explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

} // namespace

class TestLessonWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SetLanguageFolder(QDir::tempPath() + QStringLiteral("/no-such-language-folder/"));
        LoadLanguage(QStringLiteral("en"));
    }

    // The board's geometry: a margin of half a square round 8 x 8 squares, White at the bottom.
    void squaresUnderThePointer()
    {
        TShownBoard shown;
        const int h = shown.Board.HalfSquare();
        QVERIFY(h >= 10);
        QCOMPARE(shown.Board.SquareAt(QPoint(h, 17 * h - 1)), QStringLiteral("11"));
        QCOMPARE(shown.Board.SquareAt(QPoint(17 * h - 1, h)), QStringLiteral("88"));
        QCOMPARE(shown.Board.SquareAt(shown.At("e4")), QStringLiteral("54"));
        QCOMPARE(shown.Board.SquareAt(QPoint(h - 1, 5 * h)), QString());
        QCOMPARE(shown.Board.SquareAt(QPoint(17 * h, 5 * h)), QString());
        // The picture comes from the drawing thread, at the board's size.
        QTRY_VERIFY(!shown.Board.Picture().isNull());
        QCOMPARE(shown.Board.Picture().width(), int(18 * h * shown.Board.devicePixelRatioF()));
    }

    // A right click toggles a mark: blue, red with Ctrl, and off again whatever the keys.
    void rightClickTogglesAMark()
    {
        TShownBoard shown;
        QTest::mouseClick(shown.Overlay(), Qt::RightButton, Qt::ControlModifier, shown.At("e4"));
        QTest::mouseClick(shown.Overlay(), Qt::RightButton, {}, shown.At("d5"));
        QCOMPARE(shown.Board.State().Selected().SelectionsStr(), QStringLiteral("e41d50"));
        QTest::mouseClick(shown.Overlay(), Qt::RightButton, Qt::ControlModifier, shown.At("d5"));
        QCOMPARE(shown.Board.State().Selected().SelectionsStr(), QStringLiteral("e41"));
        QCOMPARE(shown.Api.Log, QStringList({"selected=e41 q", "selected=e41d50 q",
                                             "selected=e41 q"}));
    }

    // A right drag draws an arrow of the kind the keys choose and sends only that kind; the
    // same drag again takes it off. A drag that starts off the board changes nothing.
    void rightDragDrawsArrows_data()
    {
        QTest::addColumn<int>("keys");
        QTest::addColumn<QString>("parameter");
        QTest::newRow("blue") << int(Qt::NoModifier) << "arrows";
        QTest::newRow("red") << int(Qt::ControlModifier) << "danger_arrows";
        QTest::newRow("white") << int(Qt::AltModifier) << "white_arrows";
        QTest::newRow("black") << int(Qt::ControlModifier | Qt::AltModifier) << "black_arrows";
    }
    void rightDragDrawsArrows()
    {
        QFETCH(int, keys);
        QFETCH(QString, parameter);
        TShownBoard shown;
        shown.RightDrag("e2", "e4", Qt::KeyboardModifiers(keys));
        QCOMPARE(shown.Board.State().Arrows().CountArrows(), 1);
        shown.RightDrag("e2", "e4");
        QCOMPARE(shown.Board.State().Arrows().CountArrows(), 0);
        QCOMPARE(shown.Api.Log, QStringList({parameter + "=e2e4 q", parameter + "=- q"}));

        shown.Api.Log.clear();
        QTest::mousePress(shown.Overlay(), Qt::RightButton, {}, QPoint(2, 2));
        QTest::mouseMove(shown.Overlay(), shown.At("e4"));
        QTest::mouseRelease(shown.Overlay(), Qt::RightButton, {}, shown.At("e4"));
        QCOMPARE(shown.Board.State().Arrows().CountArrows(), 0);
        QVERIFY(shown.Api.Log.isEmpty());
    }

    // The teacher's drag goes to the student only when the teacher answers and the answer is
    // due (or the student may not move); off the board it goes nowhere.
    void leftDragSendsAManualMove()
    {
        TShownBoard shown;
        shown.Board.State().setAnswerType(QStringLiteral("manual"));
        shown.Api.Log.clear();
        // White (the student) to move: the teacher's drag is not sent.
        shown.LeftDrag("g8", "h8");
        QVERIFY(shown.Api.Log.isEmpty());
        // The student has moved: the reply is due.
        const QString after = QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/3R1K2 b - - 1 1");
        shown.Board.setCurrentFEN(after);
        shown.LeftDrag("g8", "h8");
        QCOMPARE(shown.Api.Log, QStringList{u"move g8h8 " + after + u" 1 !"});
        // Released off the board, or from an empty square: nothing.
        shown.Api.Log.clear();
        QTest::mousePress(shown.Overlay(), Qt::LeftButton, {}, shown.At("g8"));
        QTest::mouseRelease(shown.Overlay(), Qt::LeftButton, {}, QPoint(1, 1));
        shown.LeftDrag("a5", "a6");
        QVERIFY(shown.Api.Log.isEmpty());
        // The engine answers: the teacher's drag is not sent.
        shown.Board.State().setAnswerType(QStringLiteral("stockfish"));
        shown.Api.Log.clear();
        shown.LeftDrag("g8", "h8");
        QVERIFY(shown.Api.Log.isEmpty());
    }

    // The next-task countdown moves its pie every frame; the rest of the board is not
    // repainted for it. When it runs out the task counts as solved.
    void countdownRepaintsOnlyThePie()
    {
        TShownBoard shown({kMateInOne, kBlackMates});
        shown.Board.State().SetAutoStartNextTaskTime(1);
        QTest::qWait(50);
        TPaintCounter pie(Find<QWidget>(&shown.Board, QStringLiteral("PieNewTask")));
        TPaintCounter tools(Find<QWidget>(&shown.Board, QStringLiteral("pbAnswerType")));
        shown.Board.setCurrentFEN(QStringLiteral("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1"));
        shown.Board.State().setBoardStatus(QStringLiteral("checkmate"));
        QVERIFY(shown.Board.State().NextTaskTimer().Running());
        QTRY_COMPARE_WITH_TIMEOUT(shown.Board.State().SolvedCount(), 1, 3000);
        QVERIFY2(pie.Paints > 5, qPrintable(QString::number(pie.Paints)));
        QVERIFY2(tools.Paints <= 4, qPrintable(QString::number(tools.Paints)));
        QVERIFY(!Find<QWidget>(&shown.Board, QStringLiteral("pnlActionNextTaskTimer"))
                     ->isVisible());
    }

    // The task chooser does not open for a slot of one task; with three it opens on the
    // current task and its accept button selects (and pushes) the chosen one.
    void taskChooser()
    {
        TShownBoard one;
        one.Board.lblCurPositionDblClick();
        QVERIFY(!one.Board.TaskChooserShown());

        TShownBoard three({kMateInOne, kBlackMates, TStudentBoardState::kEmptyTask});
        three.Board.lblCurPositionDblClick();
        QVERIFY(three.Board.TaskChooserShown());
        auto* bar = Find<QScrollBar>(&three.Board, QStringLiteral("sbSelectPosition"));
        QCOMPARE(bar->maximum(), 3);
        QCOMPARE(bar->value(), 1);
        bar->setValue(2);
        QCOMPARE(Find<QLabel>(&three.Board, QStringLiteral("lblSelectedPosition"))->text(),
                 QStringLiteral("Selected - 2"));
        QVERIFY(three.Api.Log.isEmpty());
        Find<QToolButton>(&three.Board, QStringLiteral("sbAcceptPosition"))->click();
        QVERIFY(!three.Board.TaskChooserShown());
        QCOMPARE(three.Board.State().CurrentFENInCollection(), 2);
        QCOMPARE(three.Api.Log.last(), QStringLiteral("reload q"));
    }

    // The board editor gets the student's position; what the teacher confirms goes to the
    // student at once, and the task's start stays.
    void boardEditor()
    {
        TShownBoard shown;
        shown.Board.setCurrentFEN(kMateInOne); // the student's page has reported the task
        TfrmEditBoard editor;
        TRegistered<TfrmEditBoard> registered(Registry().frmEditBoard, &editor);
        QString opened;
        QTimer confirm;
        connect(&confirm, &QTimer::timeout, &editor, [&] {
            if (!editor.isVisible()) return;
            confirm.stop();
            opened = editor.FENPosition();
            editor.sbBoardRotateClick(); // mirrored left to right
            editor.btnOkClick();
        });
        confirm.start(10);
        QTest::mouseClick(Find<QWidget>(&shown.Board, QStringLiteral("pbEditBoard")),
                          Qt::LeftButton);
        QCOMPARE(opened, kMateInOne);
        QCOMPARE(shown.Api.Log,
                 QStringList{"position=1k6/ppp5/8/8/8/8/PPP5/1K2R3 w - - 0 1 !"});
        QCOMPARE(shown.Board.State().StartFEN(), kMateInOne);
    }

    // The name edit: an empty name stays open and sends nothing; Escape closes unchanged.
    void renaming()
    {
        TShownBoard shown;
        shown.Board.lblBoardUserDblClick();
        auto* edit = Find<QLineEdit>(&shown.Board, QStringLiteral("edtBoardUser"));
        QVERIFY(edit->isVisible());
        edit->clear();
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(edit->isVisible());
        QVERIFY(shown.Api.Log.isEmpty());
        QTest::keyClicks(edit, QStringLiteral("Mia"));
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(!edit->isVisible());
        QCOMPARE(shown.Api.Log, QStringList{"name Mia"});
        QCOMPARE(Find<QLabel>(&shown.Board, QStringLiteral("lblBoardUser"))->text(),
                 QStringLiteral("Mia"));
    }

    // The room: boards up to 16 in the layout's places, the queue keeps an id once, a user
    // tile puts its workplace on one board only, and a snapshot reaches the right board.
    void roomBoardsQueueAndTiles()
    {
        TRecordingApi api;
        api.Users = QStringLiteral("{\"success\":1,\"0000000000\":\"RoomBoard\","
                                   "\"9000000001\":\"Mia\",\"9000000002\":\"Leo\"}");
        TfrRoom::TEnv env;
        env.Api = &api;
        env.Polling = false;
        env.Player = [](const QString&) {};
        TfrRoom room(env);
        QVERIFY(room.setRoom_Id(QStringLiteral("123-456-7890")));
        QCOMPARE(room.RoomID(), QStringLiteral("1234567890"));
        QCOMPARE(Find<QLabel>(&room, QStringLiteral("lblLessonNumber"))->text(),
                 QStringLiteral("123 456 7890"));
        room.PrepareFrame();
        room.resize(1000 + 1, 700 + 40);
        room.ShowFrame();
        QVERIFY(QTest::qWaitForWindowExposed(&room));
        QCOMPARE(room.BoardCount(), 0);
        QCOMPARE(api.Opened, QStringList{"1234567890"});
        QCOMPARE(Registry().frRoom, static_cast<ILiveRoom*>(&room));

        // Three tiles (the room's own board and two students); "2" students.
        QCOMPARE(room.UserTiles().size(), 3);
        QCOMPARE(Find<QLabel>(&room, QStringLiteral("lblUserCount"))->text(), QStringLiteral("2"));
        TfrUserInLesson* mia = room.UserTiles()[1];
        QCOMPARE(mia->WorkPlaceID(), QStringLiteral("9000000001"));
        Find<QPushButton>(mia, QStringLiteral("btnSelectUser"))->click();
        QCOMPARE(room.BoardCount(), 1);
        QCOMPARE(room.FindBoard(QStringLiteral("9000000001")), 1);
        QCOMPARE(room.Board(0)->State().UserName(), QStringLiteral("Mia"));
        QCOMPARE(room.Board(0)->State().BoardName(), QStringLiteral("Board_1"));
        QCOMPARE(room.QuequeBoards(), QStringList{"9000000001"});
        // Again: she is on a board already (and her tile says so).
        mia = room.UserTiles()[1];
        QVERIFY(!Find<QPushButton>(mia, QStringLiteral("btnSelectUser"))->isEnabled());
        QVERIFY(!room.AddUserBoard(mia->WorkPlaceID(), mia->UserName()));
        QCOMPARE(room.BoardCount(), 1);
        room.AddQueueBoard(QStringLiteral("9000000001"));
        QCOMPARE(room.QuequeBoards(), QStringList{"9000000001"});
        QCOMPARE(room.TakeQueuedBoard(), QStringLiteral("9000000001"));
        QCOMPARE(room.TakeQueuedBoard(), QString());

        // The same users answer changes no row, but the tiles are made anew.
        const QList<TfrUserInLesson*> before = room.UserTiles();
        const QString hash = room.Data().UsersMD5Hash();
        room.UpdateUsersInRoom();
        QCOMPARE(room.Data().UsersMD5Hash(), hash);
        QCOMPARE(room.UserTiles().size(), 3);
        for (TfrUserInLesson* tile : room.UserTiles())
            QVERIFY(!before.contains(tile));

        // Four boards in the 1000 x 700 panel: side 375.
        for (int i = 0; i < 3; ++i)
            QVERIFY(room.AddBoard() >= 0);
        QCOMPARE(room.BoardCount(), 4);
        QTRY_COMPARE(Find<QWidget>(&room, QStringLiteral("pnlUsers"))->width(),
                     int(TfrRoom::kUsersPanelWidth));
        QWidget* viewport = Find<QScrollArea>(&room, QStringLiteral("sbBoards"))->viewport();
        room.resize(room.size() + QSize(1000, 700) - viewport->size());
        QTRY_COMPARE(viewport->size(), QSize(1000, 700));
        QCOMPARE(room.BoardSide(), QSize(375, 375));
        for (int i = 4; i < 16; ++i)
            QVERIFY(room.AddBoard() >= 0);
        QCOMPARE(room.AddBoard(), -1);
        QCOMPARE(room.BoardCount(), 16);
        room.DelBoard(QStringLiteral("Board_3"));
        QCOMPARE(room.BoardCount(), 15);
        QCOMPARE(room.Board(2)->State().BoardName(), QStringLiteral("Board_4"));

        // A snapshot for Mia lands on her board, as the polling thread hands it over.
        const int n = room.FindBoard(QStringLiteral("9000000001"));
        TSnapshotBoard* board = room.BoardAt(n);
        QVERIFY(board);
        TBoardSnapshot snapshot;
        QVERIFY(TBoardSnapshot::Decode(
            QStringLiteral("{\"success\":1,\"data\":{\"current_position\":"
                           "\"3R2k1~5ppp~8~8~8~8~5PPP~6K1_b_-_-_1_1\",\"status\":\"checkmate\","
                           "\"moves\":\"1._Rd8$\"}}"),
            snapshot));
        snapshot.ApplyTo(*board, QDateTime::currentDateTime());
        QCOMPARE(room.Board(0)->State().CurrentFEN(),
                 QStringLiteral("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1"));
        QCOMPARE(room.Board(0)->State().Moves(), QStringLiteral("1. Rd8#"));
        QCOMPARE(room.BoardCurrentFEN(0), room.Board(0)->State().CurrentFEN());
    }

    // Taking the room down waits for its polling thread: the thread uses the room, which
    // goes right after.
    void takeDownEndsPolling()
    {
        TRecordingApi api;
        TfrRoom::TEnv env;
        env.Api = &api;
        env.ApiBase = QUrl(QStringLiteral("http://127.0.0.1:9/")); // nobody answers
        env.Player = [](const QString&) {};
        QPointer<TfrRoom> room = new TfrRoom(env);
        room->setRoom_Id(QStringLiteral("1234567890"));
        room->PrepareFrame();
        room->ShowFrame();
        const QPointer<TThreadGetBoards> thread = room->PollingThread();
        QVERIFY(thread);
        QVERIFY(thread->isRunning());
        room->TakeDown();
        QVERIFY(thread.isNull());
        QTRY_VERIFY(room.isNull());
    }

    // A click on the user count hides the panel even when it shows by itself.
    void usersPanelHides()
    {
        TRecordingApi api;
        api.Users = QStringLiteral("{\"success\":1,\"0000000000\":\"RoomBoard\"}");
        TfrRoom::TEnv env;
        env.Api = &api;
        env.Polling = false;
        TfrRoom room(env);
        room.setRoom_Id(QStringLiteral("1234567890"));
        room.PrepareFrame();
        room.resize(1200, 800);
        room.ShowFrame();
        QTRY_VERIFY(room.UsersPanelShown());
        QTRY_COMPARE(Find<QWidget>(&room, QStringLiteral("pnlUsers"))->width(),
                     int(TfrRoom::kUsersPanelWidth));
        QCOMPARE(Find<QLabel>(&room, QStringLiteral("lblUserCount"))->text(), QStringLiteral("-"));
        room.pbViewConnectionsClick();
        QTRY_VERIFY(!room.UsersPanelShown());
        room.pbViewConnectionsClick();
        QTRY_VERIFY(room.UsersPanelShown());
    }
};

TAVLORA_REGISTER_TEST(TestLessonWidgets);
#include "tst_widgets.moc"
