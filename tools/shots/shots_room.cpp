// The live room in the middle of a lesson, with 4 and with 16 student boards: tasks on the
// boards, marks and arrows, the students' moves, a mate with its countdown, the users panel.
// The board service is played by a scripted stand-in that answers like the real one.
#include "ILessonApi.h"
#include "IMainWindow.h"
#include "Lang.h"
#include "TConfig.h"
#include "TextFile.h"
#include "TfrmMain.h"
#include "TfrRoom.h"
#include "TfrStudentBoard.h"
#include "TNameValueList.h"
#include "TRegistry.h"
#include "TRoomFile.h"
#include "TShots.h"

#include <QDir>

namespace {

// The room's Id, used both as the name of the saved room file and as the room that OpenRoom opens,
// so the two must match.
const QString kRoom = QStringLiteral("4815162342");

// One student per board. Lesson indexes this by board number, so it needs an entry for each of the
// 16 boards.
const char* const kNames[16] = {"Mia",   "Leo",   "Sofia", "Artem", "Emma",  "Ivan",
                                "Noah",  "Alisa", "Lucas", "Maria", "Oskar", "Vera",
                                "Hanna", "Timur", "Eli",   "Nina"};

// The service as the room sees it during a lesson: everyone connected, every call taken.
struct TScriptedService : ILessonApi
{
    // The JSON text handed to the room whenever it asks who is present. LiveRoom fills it before
    // the room is opened.
    QString Users;
    // Every command the room sends is reported as done, and none is passed on anywhere.
    bool SetBoardParameter(const QString&, const QString&, const QString&, bool) override
    {
        return true;
    }
    bool ReloadBoard(const QString&, bool) override { return true; }
    bool UpdateBoard(const QString&, bool) override { return true; }
    bool SetUserName(const QString&, const QString&) override { return true; }
    bool SendManualMove(const QString&, const QString&, const QString&, bool, bool) override
    {
        return true;
    }
    // No student move ever arrives, so the boards keep the positions that Lesson sets.
    QString GetMove(const QString&) override { return QString(); }
    // Workplace gives Ids ending in 10 to 25, so only board 7 ("9000000017") reports -1. Every
    // other board reports 2.
    int GetTimeoutConnection(const QString& board) override
    {
        // One student has closed the page.
        return board.endsWith(u'7') ? -1 : 2;
    }
    // Hands over the prepared user list each time it is asked.
    bool GetStudentsInRoom(const QString&, TNameValueList& list) override
    {
        list.SetText(Users);
        return true;
    }
    bool OpenRoom(const QString&) override { return true; }
};

// Ten-digit workplace Id: "90000000" followed by i + 10. Board 0 gets "9000000010" and board 15
// gets "9000000025".
QString Workplace(int i)
{
    return QStringLiteral("90000000%1").arg(i + 10);
}

// Where each student is in the lesson: slot, task, the position reached, the moves, the result.
struct TProgress
{
    // Which of the room's collection slots the board works in, 1 or 2, matching Collection1 and
    // Collection2 of the saved room.
    int Slot;
    // The task's number within that slot's collection. Lesson adds 1 to it for every second group
    // of four boards.
    int Task;
    const char* Position;
    const char* Moves;
    // The board status set last. "checkmate" gives the mate with its countdown, and an empty
    // string means the task is still in play.
    const char* Status;
};

// Four stages that the boards take in turn, board i using entry i % 4. Boards 0, 4, 8 and 12
// therefore all show the finished mate of the first entry.
const TProgress kProgress[] = {
    {1, 1, "3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1", "1. Rd8#", "checkmate"},
    {1, 2, "3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", "", ""},
    {2, 1, "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
     "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6", ""},
    {1, 3, "r1bqkbnr/pppp1Qpp/2n5/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4", "1. Qxf7#",
     "checkmate"},
};

// Adds boards from up to but not including to. The room is built in two calls, 0 to 4 and then 4
// to 16, so the first shot shows 4 boards and the second 16.
void Lesson(TfrRoom& room, int from, int to)
{
    for (int i = from; i < to; ++i) {
        TfrStudentBoard* board = room.AddUserBoard(Workplace(i), QString::fromUtf8(kNames[i]));
        // A board the room does not add is skipped, and the next one is still tried.
        if (!board) continue;
        TStudentBoardState& state = board->State();
        const TProgress& p = kProgress[i % 4];
        state.SelectCollection(p.Slot);
        // Boards 4 to 7 and 12 to 15 move one task on. For example, board 5 uses entry 1 with task
        // 2 + 1 = 3.
        state.setCurrentFENInCollection(p.Task + (i / 4) % 2);
        // Only the first board waits 30 before its next task starts. All the others wait 10.
        state.SetAutoStartNextTaskTime(i == 0 ? 30 : 10);
        state.setCurrentFEN(QLatin1String(p.Position));
        state.DrawBoard();
        state.setMoves(QString::fromUtf8(p.Moves));
        // Presses the solved counter 1 to 3 times (i % 3 + 1): board 0 once, board 1 twice, board
        // 2 three times, then the cycle repeats.
        for (int k = 0; k < (i % 3) + 1; ++k)
            state.sbIncSolvedClick(false);
        // The marks, arrows, manual answer and move count each go to one of the four stages, so
        // every kind of decoration appears within each group of four boards.
        if (i % 4 == 1) {
            state.ToggleMark(48, true);
            state.ToggleMark(41, false);
            state.ToggleArrow(48, 41, false, false);
        }
        if (i % 4 == 2) {
            state.ToggleArrow(85, 76, true, false);
            state.ToggleMark(76, true);
            state.setAnswerType(QStringLiteral("manual"));
        }
        if (i % 4 == 3) state.setCountMoves(3);
        // The status is set after the position and moves it describes.
        state.setBoardStatus(QLatin1String(p.Status));
    }
}

void LiveRoom(const Shots::TContext& context)
{
    TConfig& config = *context.Config;
    // The holder's folders may not exist yet, and both files below are written into them.
    QDir().mkpath(config.CollectionPath());
    QDir().mkpath(config.LessonsPath());
    // The collection behind slot 1: three mate tasks under its full path name.
    TextFile::WriteLines(config.CollectionPath() + QStringLiteral("1000000000001.tvl"),
                         {QStringLiteral("#Own.Beginners.Mates in one"), QStringLiteral("#EPD"),
                          QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;"),
                          QStringLiteral("3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - bm Rd1#;"),
                          QStringLiteral("r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR "
                                         "w KQkq - bm Qxf7#;")});
    // The collection behind slot 2: a single position without a best move.
    TextFile::WriteLines(config.CollectionPath() + QStringLiteral("1000000000002.tvl"),
                         {QStringLiteral("#Own.Beginners.Opening traps"), QStringLiteral("#EPD"),
                          QStringLiteral("r1bqkbnr/pppp1ppp/2n5/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR b "
                                         "KQkq - 3 3")});
    // The saved room names these two files as its slots, and the Slot values in kProgress refer to
    // them.
    TNameValueList params;
    params.SetValue(QStringLiteral("NameRoom"), QStringLiteral("Chess club"));
    params.SetValue(QStringLiteral("Collection1"), QStringLiteral("1000000000001"));
    params.SetValue(QStringLiteral("Collection2"), QStringLiteral("1000000000002"));
    TRoomFile::Save(config.LessonsPath(), kRoom, params);

    TScriptedService service;
    // The room board itself, then one entry per student, keyed by workplace Id, all in a single
    // JSON object.
    QString users = QStringLiteral("{\"success\":1,\"0000000000\":\"RoomBoard\"");
    for (int i = 0; i < 16; ++i)
        users += QStringLiteral(",\"%1\":\"%2\"").arg(Workplace(i), QString::fromUtf8(kNames[i]));
    service.Users = users + u'}';

    TfrmMain main(config);
    TRegistered<IMainWindow> registered(Registry().frmMain, &main);
    main.FormCreate(false);
    main.resize(1920, 1040);
    main.move(0, 0);
    main.show();

    // Starts from the holder's settings, then swaps in the scripted service. Polling is off so the
    // room never asks on its own, and the sound player does nothing.
    TfrRoom::TEnv env = TfrRoom::EnvFromConfig(config, &main);
    env.Api = &service;
    env.Polling = false;
    env.Player = [](const QString&) {};
    TfrRoom* room = TfrRoom::OpenRoom(kRoom, TfrRoom::RoomTabCaption(QStringLiteral("Chess club")),
                                      env);
    Lesson(*room, 0, 4);
    Shots::Settle(800);
    Shots::Shoot(&main, QStringLiteral("room-4"));

    // The twelve further boards are added to the same room, so it regrows from 4 to 16.
    Lesson(*room, 4, 16);
    Shots::Settle(400);
    room->pbViewConnectionsClick(); // the list hides itself after a while
    Shots::Settle(1200);
    Shots::Shoot(&main, QStringLiteral("room-16"));
    // The room is taken down while the main window still exists.
    room->TakeDown();
    Shots::Settle(100);
}

} // namespace

TAVLORA_SHOT_SCENE("room", LiveRoom);
