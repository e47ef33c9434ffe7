// The student board's state against a recording double of the board service: what is sent,
// in which order, queued or at once; slots and tasks from the lesson parameters; the countdown,
// the sounds and the material.

#include "Lang.h"
#include "LessonsFixture.h"
#include "TestRegistry.h"
#include "TFENData.h"
#include "TBoardsRoom.h"
#include "TStudentBoardState.h"
#include "TThreadGetBoards.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace LessonsFixture;

namespace {

// A board in a test room, its sounds recorded by name.
struct TBoard
{
    QTemporaryDir Sounds;
    TRecordingApi Api;
    TTestRoom Room;
    QStringList Played;
    TStudentBoardState State{Api, &Room, [this](const QString& file) {
                                 Played.append(QFileInfo(file).completeBaseName());
                             }};

    explicit TBoard(bool withSounds = true)
    {
        if (withSounds)
            for (const char* name : {"NewMove", "NewPosition", "Checkmate", "CheckmateSelf"}) {
                QFile file(Sounds.filePath(QLatin1String(name) + QStringLiteral(".wav")));
                file.open(QIODevice::WriteOnly);
                file.write("RIFF");
            }
        State.PrepareFrame(Sounds.path());
        Played.clear();
    }
    // Attaches the workplace and forgets what that sent.
    void Attach(const QString& id = kWorkplace)
    {
        State.setWorkPlaceID(id);
        Api.Log.clear();
        Api.Boards.clear();
    }
};

// The board as a snapshot reaches it, handing each part to the state as the board frame does.
struct TSnapshotTarget : TSnapshotBoard
{
    TStudentBoardState& State;
    explicit TSnapshotTarget(TStudentBoardState& state) : State(state) {}
    void setDTUpdated(const QDateTime& when) override { State.setDTUpdated(when); }
    void setCurrentFEN(const QString& fen) override { State.setCurrentFEN(fen); }
    void setBoardStatus(const QString& status) override { State.setBoardStatus(status); }
    void setMoves(const QString& moves) override { State.setMoves(moves); }
    void DrawBoard() override { State.DrawBoard(); }
};

} // namespace

class TestBoardState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SetLanguageFolder(QDir::tempPath() + QStringLiteral("/no-such-language-folder/"));
        LoadLanguage(QStringLiteral("en"));
    }

    void preparationSendsNothingWithoutAWorkplace()
    {
        TBoard board;
        QVERIFY(board.Api.Log.isEmpty());
        QCOMPARE(board.State.StartFEN(), TStudentBoardState::kEmptyTask);
        QCOMPARE(board.State.CurrentFEN(), TStudentBoardState::kEmptyTask);
        QCOMPARE(board.State.AnswerType(), QStringLiteral("stockfish"));
        QCOMPARE(board.State.CountMoves(), 999);
        // Changing the rules of a board without a student changes its state and sends nothing.
        board.State.sbAnswerTypeClick();
        board.State.setCountMoves(3);
        board.State.ToggleMark(54, false);
        board.State.btnReloadCurrentFENClick();
        QVERIFY(board.Api.Log.isEmpty());
        QCOMPARE(board.State.AnswerType(), QStringLiteral("manual"));
        QCOMPARE(board.State.CountMoves(), 3);
        QCOMPARE(board.State.Selected().CountSelections(), 1);
        // Nor does it keep a slot or task in the lesson: with no id the entry would be shared
        // by every board without a student.
        board.Room.AddTasks(1, {kMateInOne});
        board.State.setCurrentCollection(1);
        QCOMPARE(board.State.StartFEN(), kMateInOne);
        QCOMPARE(board.Room.Params.Count(), 0);
        QVERIFY(board.Api.Log.isEmpty());
    }

    // Attaching a workplace restores its slot and task and pushes the task in its order:
    // marks, four arrow lists and the rules queued, the caption at once, orientation,
    // position and the reload queued last.
    void attachRestoresSlotAndTaskAndPushesInOrder()
    {
        TBoard board;
        board.Room.AddTasks(1, {QStringLiteral("8/8/8/8/8/8/8/K6k w - - 0 1")});
        board.Room.AddTasks(2, {QStringLiteral("task A w - -"), QStringLiteral("task B w - -"),
                                kBlackMates});
        board.Room.Params.SetValue(QStringLiteral("Collection2"), QStringLiteral("1000000000002"));
        QFile title(board.Sounds.filePath(QStringLiteral("1000000000002.tvl")));
        QVERIFY(title.open(QIODevice::WriteOnly));
        title.write("\xEF\xBB\xBF#School.Level.Back rank\r\n#EPD\r\n");
        title.close();
        board.Room.Collections = board.Sounds.path() + u'/';
        board.Room.Params.SetValue(u"Board_" + kWorkplace + u"_SelectedCollection",
                                   QStringLiteral("2"));
        board.Room.Params.SetValue(u"Board_" + kWorkplace + u"_Collection2_Selected",
                                   QStringLiteral("3"));
        board.State.ToggleMark(33, false); // drawn before a student sits there

        board.State.setWorkPlaceID(kWorkplace);
        QCOMPARE(board.State.CurrentCollection(), 2);
        QCOMPARE(board.State.CurrentFENInCollection(), 3);
        QCOMPARE(board.State.StartFEN(), kBlackMates);
        QVERIFY(!board.State.StartWhiteMove());
        QCOMPARE(board.State.SlotCaption(), QStringLiteral("Back rank"));
        QCOMPARE(board.State.SlotHint(), QStringLiteral("School.Level.Back rank"));
        const QStringList expected = {
            // a new workplace: its marks and arrows cleared at once
            "selected=- !", "arrows=- !", "danger_arrows=- !", "white_arrows=- !",
            "black_arrows=- !",
            // the push
            "selected=- q", "arrows=- q", "danger_arrows=- q", "white_arrows=- q",
            "black_arrows=- q", "answer=stockfish q", "count_max_moves=999 q", "en_moves=1 q",
            "markers=1 q", "puzzle_task=Black move<br>Back rank !", "orientation=b q",
            "position=" + kBlackMates + " q", "reload q"};
        QCOMPARE(board.Api.Log, expected);
        QVERIFY(std::all_of(board.Api.Boards.begin(), board.Api.Boards.end(),
                            [](const QString& b) { return b == kWorkplace; }));

        // The same student again: nothing happens.
        board.Api.Log.clear();
        board.State.setWorkPlaceID(kWorkplace);
        QVERIFY(board.Api.Log.isEmpty());

        // A student with no stored slot on a board showing slot 2 goes to slot 0: the
        // placeholder task, and the slot label keeps its text.
        board.State.setWorkPlaceID(kOtherWorkplace);
        QCOMPARE(board.State.CurrentCollection(), 0);
        QCOMPARE(board.State.TblFENs().size(), 1);
        QCOMPARE(board.State.StartFEN(), TStudentBoardState::kEmptyTask);
        QCOMPARE(board.State.SlotCaption(), QStringLiteral("Back rank"));
        QCOMPARE(board.State.SlotHint(), QString());
        QVERIFY(board.Api.Log.contains(u"position=" + TStudentBoardState::kEmptyTask + u" q"));
        // The slot choice is kept per workplace.
        QCOMPARE(board.Room.Params.Value(u"Board_" + kOtherWorkplace + u"_SelectedCollection"),
                 QStringLiteral("0"));
    }

    // The side to move of a task line is its second field, whatever follows: it turns the
    // student's board, and the student's report of the same position can become the start.
    void sideToMoveOfATask_data()
    {
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("orientation");
        QTest::newRow("white, six fields") << kMateInOne << "w";
        QTest::newRow("black, four fields") << "3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - -" << "b";
        QTest::newRow("white, side last") << "8/8/8/8/8/8/8/K6k w" << "w";
        QTest::newRow("black, side last") << "8/8/8/8/8/8/8/K6k b" << "b";
        QTest::newRow("no side") << "8/8/8/8/8/8/8/K6k" << "w";
        QTest::newRow("black, operation with w")
            << "3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - c0 \"a w b\";" << "b";
        QTest::newRow("white, operation with b")
            << "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; c0 \"x b y\";" << "w";
    }
    void sideToMoveOfATask()
    {
        QFETCH(QString, task);
        QFETCH(QString, orientation);
        TBoard board;
        board.Room.AddTasks(1, {task});
        board.Room.Params.SetValue(u"Board_" + kWorkplace + u"_SelectedCollection",
                                   QStringLiteral("1"));
        board.State.setWorkPlaceID(kWorkplace);
        QVERIFY(board.Api.Log.contains(u"orientation=" + orientation + u" q"));
        QCOMPARE(board.State.StartWhiteMove(), orientation == u"w");
        board.State.setCurrentFEN(task);
        QCOMPARE(board.State.CurrentWhiteMove(), orientation == u"w");
        QVERIFY(board.State.AcceptCurrentAsStart());
    }

    // The collection menu lists the slots holding a collection id, with the title of its
    // file; a value that is no collection id stays out, even when a file has that name.
    void collectionMenu()
    {
        TBoard board;
        board.Room.Collections = board.Sounds.path() + u'/';
        for (const char* name : {"1000000000002", "12345"}) {
            QFile file(board.Room.Collections + QLatin1String(name) + QStringLiteral(".tvl"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("\xEF\xBB\xBF#School.Level.Back rank\r#EPD\r");
        }
        board.Room.Params.SetValue(QStringLiteral("Collection2"), QStringLiteral("1000000000002"));
        board.Room.Params.SetValue(QStringLiteral("Collection5"), QStringLiteral("12345"));
        board.State.mnuSelCollectionPopup();
        const auto& menu = board.State.CollectionMenu();
        QVERIFY(menu[0].Visible);
        QVERIFY(menu[2].Visible);
        QCOMPARE(menu[2].Caption, QStringLiteral("School.Level.Back rank"));
        QVERIFY(!menu[5].Visible);
        QVERIFY(!menu[1].Visible);
    }

    // A workplace whose stored slot is the board's slot changes nothing but its marks.
    void attachToTheSameSlotPushesNothing()
    {
        TBoard board;
        board.State.ToggleArrow(52, 54, false, false);
        board.State.setWorkPlaceID(kWorkplace);
        QCOMPARE(board.State.Arrows().CountArrows(), 0);
        QCOMPARE(board.Api.Log, QStringList({"selected=- !", "arrows=- !", "danger_arrows=- !",
                                             "white_arrows=- !", "black_arrows=- !"}));
    }

    void selectingATaskStaysWithinTheSlot_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("position");
        QTest::newRow("zero") << 0 << 1 << "a w - - 0 1";
        QTest::newRow("negative") << -4 << 1 << "a w - - 0 1";
        QTest::newRow("second") << 2 << 2 << "b w - - 0 1";
        QTest::newRow("beyond the last") << 9 << 3 << "c w - - 3 8";
    }
    void selectingATaskStaysWithinTheSlot()
    {
        QFETCH(int, asked);
        QFETCH(int, selected);
        QFETCH(QString, position);
        TBoard board;
        board.Room.AddTasks(1, {"a w - - bm Ka2;", "b w - -", "c w - - 3 8"});
        board.Attach();
        board.State.setCurrentCollection(1);
        board.State.ToggleMark(44, false);
        board.Api.Log.clear();
        board.State.setCurrentFENInCollection(asked);
        QCOMPARE(board.State.CurrentFENInCollection(), selected);
        QCOMPARE(board.State.StartFEN(), board.Room.Tasks[selected - 1].FEN);
        QCOMPARE(board.Room.Params.Value(u"Board_" + kWorkplace + u"_Collection1_Selected"),
                 QString::number(selected));
        // The new task starts without the old marks, and is pushed.
        QCOMPARE(board.State.Selected().CountSelections(), 0);
        QCOMPARE(board.Api.Log.last(), QStringLiteral("reload q"));
        // The task line's position goes, not its operations, which the service would refuse.
        QVERIFY(board.Api.Log.contains(u"position=" + position + u" q"));
    }

    // Each rule goes at once when it changes; "answer" at every assignment, "en_updates" queued.
    void rulesAreSentAtOnce()
    {
        TBoard board;
        board.Attach();
        board.State.setAnswerType(QStringLiteral("stockfish")); // unchanged, sent all the same
        board.State.setEnableMoves(true);                       // unchanged: nothing
        board.State.setEnableMoves(false);
        board.State.setShowMarkers(true); // unchanged: nothing
        board.State.setShowMarkers(false);
        board.State.setEnUpdates(true);
        board.State.sbAnswerTypeClick();
        board.State.sbAnswerTypeClick();
        board.State.sbAnswerTypeClick();
        QCOMPARE(board.Api.Log,
                 QStringList({"answer=stockfish !", "en_moves=0 !", "markers=0 !",
                              "en_updates=1 q", "answer=manual !", "answer=none !",
                              "answer=stockfish !"}));
    }

    void countMovesIsClamped_data()
    {
        QTest::addColumn<QList<int>>("set");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("stored");
        QTest::newRow("ten means more than nine")
            << QList<int>{5, 10} << QStringList{"count_max_moves=5 !", "count_max_moves=999 !"}
            << 999;
        QTest::newRow("the same again sends nothing")
            << QList<int>{5, 5} << QStringList{"count_max_moves=5 !"} << 5;
        QTest::newRow("zero and below")
            << QList<int>{0} << QStringList{"count_max_moves=999 !"} << 999;
        QTest::newRow("one to nine") << QList<int>{1, 9}
                                     << QStringList{"count_max_moves=1 !", "count_max_moves=9 !"}
                                     << 9;
    }
    void countMovesIsClamped()
    {
        QFETCH(QList<int>, set);
        QFETCH(QStringList, sent);
        QFETCH(int, stored);
        TBoard board;
        board.Attach();
        for (int value : set)
            board.State.setCountMoves(value);
        QCOMPARE(board.Api.Log, sent);
        QCOMPARE(board.State.CountMoves(), stored);
    }

    // A right click toggles a mark (Ctrl: red); a right drag adds or removes an arrow of the
    // kind the keys choose, and only that kind's list is sent.
    void marksAndArrowsSendOnlyWhatChanged()
    {
        TBoard board;
        board.Attach();
        board.State.ToggleMark(54, true);
        QCOMPARE(board.State.Selected().Selections(0)->Color(), RedSelection);
        board.State.ToggleMark(45, false);
        board.State.ToggleMark(54, false); // marked: removed whatever the keys
        QCOMPARE(board.Api.Log, QStringList({"selected=e41 q", "selected=e41d50 q",
                                             "selected=d50 q"}));
        board.Api.Log.clear();

        board.State.ToggleArrow(52, 54, false, false);
        board.State.ToggleArrow(71, 63, true, false);
        board.State.ToggleArrow(47, 45, false, true);
        board.State.ToggleArrow(28, 66, true, true);
        board.State.ToggleArrow(71, 63, false, true); // the same squares again: removed
        QCOMPARE(board.Api.Log,
                 QStringList({"arrows=e2e4 q", "danger_arrows=g1f3 q", "white_arrows=d7d5 q",
                              "black_arrows=b8f6 q", "danger_arrows=- q"}));
        QCOMPARE(board.State.Arrows().CountArrows(), 3);
        board.Api.Log.clear();

        // The arrows menu takes one arrow off: the position and that kind's list at once.
        board.State.RemoveArrowMenu(1);
        QCOMPARE(board.Api.Log,
                 QStringList({"position=" + board.State.StartFEN() + " !", "arrows=- !"}));
        board.Api.Log.clear();
        // Right clicks: the blue ones, the red ones with Ctrl; everything at once.
        board.State.ToggleMark(11, true);
        board.Api.Log.clear();
        board.State.RemoveColourMarks(false);
        QCOMPARE(board.State.Selected().CountSelections(), 1); // the red one stays
        board.State.sbClearAllSelectionClick();
        QCOMPARE(board.State.Selected().CountSelections(), 0);
        QCOMPARE(board.State.Arrows().CountArrows(), 0);
        QCOMPARE(board.Api.Log,
                 QStringList({"selected=a11 !", "selected=- !", "arrows=- !",
                              "danger_arrows=- !", "white_arrows=- !", "black_arrows=- !"}));
    }

    void manualMoveIsSentOnlyWhenTheAnswerIsDue_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("studentMoved");
        QTest::addColumn<bool>("movesAllowed");
        QTest::addColumn<bool>("sent");
        QTest::newRow("manual, student moved") << "manual" << true << true << true;
        QTest::newRow("manual, student to move") << "manual" << false << true << false;
        QTest::newRow("manual, moves off") << "manual" << false << false << true;
        QTest::newRow("engine answers") << "stockfish" << true << true << false;
        QTest::newRow("nobody answers") << "none" << true << false << false;
    }
    void manualMoveIsSentOnlyWhenTheAnswerIsDue()
    {
        QFETCH(QString, answer);
        QFETCH(bool, studentMoved);
        QFETCH(bool, movesAllowed);
        QFETCH(bool, sent);
        TBoard board;
        board.Room.AddTasks(1, {kMateInOne});
        board.Attach();
        board.State.setCurrentCollection(1);
        board.State.setAnswerType(answer);
        board.State.setEnableMoves(movesAllowed);
        const QString after = QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/3R1K2 b - - 1 1");
        board.State.setCurrentFEN(studentMoved ? after : kMateInOne);
        board.Api.Log.clear();
        QCOMPARE(board.State.SendManualMove(QStringLiteral("g8"), QStringLiteral("h8")), sent);
        QCOMPARE(board.Api.Log,
                 sent ? QStringList{u"move g8h8 " + board.State.CurrentFEN() + u" 1 !"}
                      : QStringList());
    }

    // The reported position is normalised to six fields; a short one gets the FEN defaults.
    void positionsAreNormalised_data()
    {
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("kept");
        QTest::newRow("six") << "8/8/8/8/8/8/8/K6k b - - 3 40" << "8/8/8/8/8/8/8/K6k b - - 3 40";
        QTest::newRow("extra blanks and fields")
            << "  8/8/8/8/8/8/8/K6k  b - - 3 40 bm Kb2; " << "8/8/8/8/8/8/8/K6k b - - 3 40";
        QTest::newRow("a task line with operations")
            << "8/8/8/8/8/8/8/K6k b - - bm Kb2;" << "8/8/8/8/8/8/8/K6k b - - 0 1";
        QTest::newRow("four") << "8/8/8/8/8/8/8/K6k b - -" << "8/8/8/8/8/8/8/K6k b - - 0 1";
        QTest::newRow("placement only") << "8/8/8/8/8/8/8/K6k" << "8/8/8/8/8/8/8/K6k w - - 0 1";
        QTest::newRow("empty") << "" << "";
    }
    void positionsAreNormalised()
    {
        QFETCH(QString, reported);
        QFETCH(QString, kept);
        TBoard board;
        board.State.setCurrentFEN(reported);
        QCOMPARE(board.State.CurrentFEN(), kept);
    }

    // New position: "NewPosition" when it is the task just set up (also for a task line with
    // operations), "NewMove" otherwise, nothing for a repeat; both whatever the switch says.
    // Move text and mate sounds follow the switch.
    void soundsByPositionAndSwitch()
    {
        TBoard board;
        board.Room.AddTasks(1, {QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;")});
        board.Attach();
        board.State.setCurrentCollection(1);
        board.Played.clear();
        board.State.setCurrentFEN(kMateInOne);
        board.State.setCurrentFEN(kMateInOne);
        board.State.setCurrentFEN(QStringLiteral("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1"));
        board.State.setMoves(QStringLiteral("1. Rd8#"));
        board.State.setMoves(QStringLiteral("1. Rd8#"));
        board.State.setBoardStatus(QStringLiteral("checkmate"));
        QCOMPARE(board.Played,
                 QStringList({"NewPosition", "NewMove", "NewMove", "Checkmate"}));

        board.Played.clear();
        board.State.sbSoundEnabledClick();
        QVERIFY(!board.State.EnableSound());
        board.State.setCurrentFEN(kMateInOne);
        board.State.setMoves(QString());
        board.State.setBoardStatus(QStringLiteral("checkmate"));
        QCOMPARE(board.Played, QStringList({"NewPosition"}));
    }

    // A missing sound file keeps index -1 and is never played.
    void missingSoundsStaySilent()
    {
        TBoard board(false);
        QCOMPARE(board.State.SoundIndex(TStudentBoardState::sndNewMove), -1);
        board.State.setCurrentFEN(kMateInOne);
        board.State.setMoves(QStringLiteral("1. e4"));
        QVERIFY(board.Played.isEmpty());
    }

    // Mate by the student starts the countdown, mate of the student does not; pausing keeps
    // the time left; running out counts the task solved and pushes the next one.
    void countdownStates()
    {
        TBoard board;
        board.Room.AddTasks(1, {kMateInOne, kBlackMates});
        board.Attach();
        board.State.setCurrentCollection(1);
        board.State.SetAutoStartNextTaskTime(1);
        TNextTaskTimer& timer = board.State.NextTaskTimer();

        // White started; White to move and mated: the student was mated.
        board.State.setCurrentFEN(QStringLiteral("6k1/8/8/8/8/8/5PPP/3r2K1 w - - 0 2"));
        board.State.setBoardStatus(QStringLiteral("checkmate"));
        QVERIFY(!timer.ActionPanelVisible());
        QCOMPARE(board.State.ResultImage(), int(TStudentBoardState::kResultCheckmate));
        QVERIFY(board.State.ResultFill());

        // Black to move and mated: the student mated.
        board.State.setCurrentFEN(QStringLiteral("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1"));
        board.State.setBoardStatus(QStringLiteral("checkmate"));
        QVERIFY(timer.ActionPanelVisible());
        QVERIFY(timer.Running());
        // The same snapshot again does not stop it.
        board.State.setCurrentFEN(QStringLiteral("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1"));
        QVERIFY(timer.Running());

        QTest::qWait(200);
        timer.sbPausePlayClick();
        QVERIFY(timer.Paused());
        QCOMPARE(timer.PausePlayImage(), int(TNextTaskTimer::kImagePaused));
        const int left = timer.RemainingMs();
        QVERIFY2(left > 300 && left < 900, qPrintable(QString::number(left)));
        QTest::qWait(400);
        QCOMPARE(timer.RemainingMs(), left);
        board.Api.Log.clear();
        timer.sbPausePlayClick();
        QVERIFY(timer.Running());
        QTRY_VERIFY_WITH_TIMEOUT(!timer.ActionPanelVisible(), 3000);
        QCOMPARE(board.State.SolvedCount(), 1);
        QCOMPARE(board.State.CurrentFENInCollection(), 2);
        QCOMPARE(board.Api.Log.last(), QStringLiteral("reload q"));

        // A new position stops a running countdown where it is; nothing advances.
        board.State.setCurrentFEN(QStringLiteral("3r2k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 1 2"));
        board.State.setBoardStatus(QStringLiteral("checkmate"));
        QVERIFY(timer.Running());
        board.State.setCurrentFEN(kBlackMates);
        QVERIFY(!timer.ActionPanelVisible());
        QTest::qWait(1300);
        QCOMPARE(board.State.SolvedCount(), 1);
    }

    void countdownDisabled()
    {
        TBoard board;
        board.Attach();
        board.State.SetAutoStartNextTaskTime(-1);
        board.State.setCurrentFEN(QStringLiteral("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1"));
        board.State.setBoardStatus(QStringLiteral("checkmate"));
        QVERIFY(!board.State.NextTaskTimer().ActionPanelVisible());
        QVERIFY(!board.State.NextTaskTimer().Running());
    }

    void materialBalance_data()
    {
        QTest::addColumn<QString>("fen");
        QTest::addColumn<int>("white");
        QTest::addColumn<int>("black");
        QTest::newRow("start") << QString::fromLatin1(TFENData::kStartFEN) << 39 << 39;
        QTest::newRow("white a rook up") << kMateInOne << 8 << 3;
        QTest::newRow("black a queen up") << "q3k3/p7/8/8/8/8/8/4K2N b - - 0 1" << 3 << 10;
        QTest::newRow("bare kings") << TStudentBoardState::kEmptyTask << 0 << 0;
    }
    void materialBalance()
    {
        QFETCH(QString, fen);
        QFETCH(int, white);
        QFETCH(int, black);
        TBoard board;
        board.State.setCurrentFEN(fen);
        QCOMPARE(board.State.ValueWhitePieces(), white);
        QCOMPARE(board.State.ValueBlackPieces(), black);
        QCOMPARE(board.State.Balance(), white - black);
    }

    // A snapshot with a new position, status and moves asks for one picture, and the
    // controls never show the material of the position before.
    void snapshotDrawsOnceWithItsMaterial()
    {
        TBoard board;
        TSnapshotTarget target(board.State);
        TBoardSnapshot snapshot;
        QVERIFY(TBoardSnapshot::Decode(
            QStringLiteral("{\"success\":1,\"data\":{\"current_position\":"
                           "\"3R2k1~5ppp~8~8~8~8~5PPP~6K1_b_-_-_1_1\",\"status\":\"checkmate\","
                           "\"moves\":\"1._Rd8$\"}}"),
            snapshot));
        QSignalSpy pictures(&board.State, &TStudentBoardState::boardChanged);
        QList<int> shown;
        connect(&board.State, &TStudentBoardState::controlsChanged, this,
                [&] { shown.append(board.State.ValueWhitePieces()); });
        snapshot.ApplyTo(target, QDateTime::currentDateTime());
        QCOMPARE(pictures.count(), 1);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown, QList<int>(shown.size(), 8));
    }

    // The engine's move becomes the help arrow and goes into the shared table; an empty
    // answer leaves neither.
    void bestMove()
    {
        TBoard board;
        board.Attach();
        board.State.setCurrentFEN(kMateInOne);
        board.State.mnuFindBestMoveClick();
        QCOMPARE(board.Api.MoveAsked, QStringList{"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -"});
        QCOMPARE(board.State.Arrows().CountArrows(), 0);
        QCOMPARE(board.Room.Best.Count(), 0);

        board.Api.Move = QStringLiteral("d1d8");
        board.State.mnuFindBestMoveClick();
        QCOMPARE(board.Room.Best.Value(QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -")),
                 QStringLiteral("d1d8"));
        QCOMPARE(board.State.Arrows().ArrowsByType(HelpSelection), QStringLiteral("d1d8"));
        // The help arrow is not one of the teacher's four lists.
        QVERIFY(board.Api.Log.isEmpty());

        // A move from the live link for another position shows nothing.
        board.State.setCurrentFEN(kBlackMates);
        board.State.ShowBestMoveArrow();
        QCOMPARE(board.State.Arrows().ArrowsByType(HelpSelection), QStringLiteral("d1d8"));
        board.Room.Best.SetValue(PositionKey(kBlackMates), QStringLiteral("d8d1"));
        board.State.ShowBestMoveArrow();
        QCOMPARE(board.State.Arrows().ArrowsByType(HelpSelection), QStringLiteral("d8d1"));
    }

    // Attaching a student starts the connection check at once; it repeats only for a real
    // workplace.
    void connectionCheckStartsOnAttach()
    {
        TBoard board;
        board.Api.Timeout = 3;
        QCOMPARE(board.State.ConnectionTag(), -1);
        board.State.setWorkPlaceID(kWorkplace);
        QTRY_COMPARE(board.Api.TimeoutAsked, 1);
        QCOMPARE(board.State.ConnectionTag(), 3);
        QVERIFY(board.State.ConnectionCheckActive());
        board.State.setWorkPlaceID(QStringLiteral("0000000000"));
        QCOMPARE(board.State.ConnectionTag(), -1);
        QTRY_COMPARE(board.Api.TimeoutAsked, 2);
        QVERIFY(!board.State.ConnectionCheckActive());
    }

    void renameNeedsATextAndAWorkplace()
    {
        TBoard board;
        QVERIFY(!board.State.Rename(QStringLiteral("Mia")));
        board.Attach();
        QVERIFY(!board.State.Rename(QString()));
        QVERIFY(board.Api.Log.isEmpty());
        board.Api.Accept = false;
        QVERIFY(!board.State.Rename(QStringLiteral("Mia")));
        QCOMPARE(board.State.UserName(), QString());
        board.Api.Accept = true;
        QVERIFY(board.State.Rename(QStringLiteral("Mia")));
        QCOMPARE(board.State.UserName(), QStringLiteral("Mia"));
    }

    // The current position becomes the start only with the same side to move; queued.
    void acceptCurrentAsStart()
    {
        TBoard board;
        board.Attach();
        board.State.setStartFEN(kMateInOne);
        board.State.setCurrentFEN(kBlackMates);
        QVERIFY(!board.State.AcceptCurrentAsStart());
        board.State.setCurrentFEN(QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/4R1K1 w - - 2 2"));
        QVERIFY(board.State.AcceptCurrentAsStart());
        QCOMPARE(board.State.StartFEN(), board.State.CurrentFEN());
        QCOMPARE(board.Api.Log,
                 QStringList{u"position=" + board.State.CurrentFEN() + u" q"});
    }
};

TAVLORA_REGISTER_TEST(TestBoardState);
#include "tst_boardstate.moc"
