#pragma once

#include "IBoardRoom.h"
#include "TArrows.h"
#include "TAudioManager.h"
#include "TNextTaskTimer.h"

#include <array>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class ILessonApi;

// One entry of a board's collection menu: slot i holds the collection LessonParams
// ["Collection" + i].
struct TCollectionMenuEntry
{
    QString TagText; // the collection id
    QString Caption; // the collection's name from its title line
    bool Visible = false;
};

// The state of one student board, without widgets: which slot and task of the lesson it shows,
// the task's start position and the student's position, the rules of the workplace, the marks
// and arrows, the result, the material, the solved counter and the next-task countdown. Every
// change the teacher makes goes to the workplace as a board parameter through ILessonApi, queued
// or at once as the board's parameter table says; nothing is sent while no workplace (ten
// digits) is attached. TfrStudentBoard shows this state and turns the mouse into its calls.
// UI thread.
class TStudentBoardState : public QObject
{
    Q_OBJECT
public:
    enum TSound
    {
        sndNewMove,
        sndNewPosition,
        sndCheckmate,
        sndCheckmateSelf,
    };
    // The placeholder task of a slot without tasks: two bare kings.
    static const QString kEmptyTask;
    static constexpr int kConnectionCheckMs = 30000;
    // Pictures of the result indicator (the main picture list's checkmate, draw and empty).
    static constexpr int kResultCheckmate = 16;
    static constexpr int kResultDraw = 17;
    static constexpr int kResultOther = 30;

    // room may be null (a board outside a room keeps its state but reaches nothing). The player
    // plays a sound file (default: the system's player).
    TStudentBoardState(ILessonApi& api, IBoardRoom* room, TAudioManager::TPlayer player = {},
                       QObject* parent = nullptr);
    ~TStudentBoardState() override;

    // The initial state of a new board; the sounds are registered from this folder.
    void PrepareFrame(const QString& soundsFolder);

    // --- identity ---
    QString WorkPlaceID() const { return FWorkPlaceID; }
    // Attaches a workplace: restores its slot and task from the lesson parameters.
    void setWorkPlaceID(const QString& value);
    QString BoardName() const { return FBoardName; }
    void setBoardName(const QString& value) { FBoardName = value; }
    // The student's name as the name label shows it.
    QString UserName() const { return FUserName; }
    void setUserName(const QString& value);
    // Renames the student on the service; true when it took the name (the label shows it).
    bool Rename(const QString& name);

    // --- slot and task ---
    int CurrentCollection() const { return FCurrentCollection; }
    void setCurrentCollection(int slot);
    // The collection menu's entry with this tag (0 = no collection).
    void SelectCollection(int tag);
    int CurrentFENInCollection() const { return FCurrentFENInCollection; }
    void setCurrentFENInCollection(int n);
    // The board's copy of its slot's tasks and its current record (0-based).
    const QList<TTaskRow>& TblFENs() const { return FTblFENs; }
    int CurrentRecord() const { return FCurrentRecord; }
    // The task chooser's scroll bar: record n (1-based) becomes current without a push.
    void ChooseRecord(int n);
    // The slot label: the collection's short name and its whole name as the hint.
    QString SlotCaption() const { return FSlotCaption; }
    QString SlotHint() const { return FSlotHint; }
    const std::array<TCollectionMenuEntry, 17>& CollectionMenu() const { return FMenu; }
    // Refreshes the collection menu from the lesson parameters and the title lines of the
    // collection files (the menu calls it as it opens).
    void mnuSelCollectionPopup();
    // The task push: the whole current task to the workplace.
    void btnReloadCurrentFENClick();

    // --- positions ---
    QString StartFEN() const { return FStartFEN; }
    void setStartFEN(const QString& value);
    bool StartWhiteMove() const { return FStartFENWhiteMove; }
    QString CurrentFEN() const { return FCurrentFEN; }
    // A reported position: normalised to six fields, sounds, countdown, material. The
    // picture is not asked for: a snapshot sets the status and moves too and draws once after.
    void setCurrentFEN(const QString& value);
    bool CurrentWhiteMove() const { return FCurrentFENWhiteMove; }
    QString Moves() const { return FMoves; }
    void setMoves(const QString& value);
    QString BoardStatus() const { return FBoardStatus; }
    void setBoardStatus(const QString& value);
    QDateTime DTUpdated() const { return FDTUpdated; }
    void setDTUpdated(const QDateTime& value) { FDTUpdated = value; }

    // --- rules of the workplace ---
    QString AnswerType() const { return FAnswerType; }
    void setAnswerType(const QString& value);
    bool EnableMoves() const { return FEnableMoves; }
    void setEnableMoves(bool value);
    int CountMoves() const { return FCountMoves; }
    void setCountMoves(int value);
    bool ShowMarkers() const { return FShowMarkers; }
    void setShowMarkers(bool value);
    bool EnUpdates() const { return FEnUpdates; }
    void setEnUpdates(bool value);
    // The paint boxes' clicks.
    void sbAnswerTypeClick();
    void sbEnMovesClick() { setEnableMoves(!FEnableMoves); }
    void sbShowMarkersClick() { setShowMarkers(!FShowMarkers); }
    void ChangeEnUpdates() { setEnUpdates(!FEnUpdates); }

    // --- marks and arrows ---
    const TArrows& Arrows() const { return FArrows; }
    const TSelectedFields& Selected() const { return FSelected; }
    // A right click on a square (square number 11..88).
    void ToggleMark(int square, bool ctrl);
    // A right drag between two squares: removes that arrow, or adds one of the kind the keys
    // choose; sends the kinds whose text changed.
    void ToggleArrow(int from, int to, bool ctrl, bool alt);
    // The marks menu: one mark (its square), or all of them with 0.
    void RemoveMarkMenu(int square);
    // The arrows menu: arrow i (1-based), or all of them with 0.
    void RemoveArrowMenu(int i);
    // Right clicks on the marks and arrows buttons: the blue ones, the red ones with Ctrl.
    void RemoveColourMarks(bool red);
    void RemoveColourArrows(bool red);
    // The clear-all button, and its right click.
    void sbClearAllSelectionClick();
    void sbClearAllSelectionRightClick(bool ctrl);

    // --- the engine's and the teacher's answer ---
    void mnuFindBestMoveClick();
    // Shows the best-move table's move for the current position as the help arrow (no redraw).
    void ShowBestMoveArrow();
    // The best-move table's move (4 or 5 characters) for a position's first four fields.
    QString BestMoveFor(const QString& position) const;
    // Whether a piece dragged by the teacher would be sent now.
    bool ManualMoveAllowed() const;
    // The teacher's drag from one square to another ("e7", "e5"); true when it was sent.
    bool SendManualMove(const QString& from, const QString& to);
    // The board editor closed with OK: its position goes to the workplace at once.
    void SendEditedPosition(const QString& fen);
    // The current position becomes the task's start when both have the same side to move.
    bool AcceptCurrentAsStart();
    // The reload button's right click: Ctrl asks the page to report, otherwise a fresh snapshot.
    void ReloadRightClick(bool ctrl);

    // --- connection mark ---
    // −1: no sign of the student; 0 or more: connected.
    int ConnectionTag() const { return FConnectionTag; }
    void TimerCheckConnectionTimer();
    bool ConnectionCheckActive() const { return TimerCheckConnection.isActive(); }

    // --- result, material, solved, countdown, sound ---
    bool ResultFill() const { return FResultFill; }
    int ResultImage() const { return FResultImage; } // −1: none
    int ValueWhitePieces() const { return FValueWhite; }
    int ValueBlackPieces() const { return FValueBlack; }
    int Balance() const { return FValueWhite - FValueBlack; }
    int SolvedCount() const { return FSolved; }
    // The solved button: +1, and with nextTask the next task.
    void sbIncSolvedClick(bool nextTask);
    TNextTaskTimer& NextTaskTimer() { return FNextTask; }
    const TNextTaskTimer& NextTaskTimer() const { return FNextTask; }
    int NextTaskDelay() const { return FNextTask.Delay(); }
    void SetAutoStartNextTaskTime(int seconds);
    bool EnableSound() const { return FEnableSound; }
    void sbSoundEnabledClick();
    int SoundIndex(TSound sound) const { return FSoundIndex[sound]; }

    bool EnDrawing() const { return FEnDrawing; }
    // Asks for the board picture to be drawn again.
    void DrawBoard();

signals:
    // The board picture has to be drawn again.
    void boardChanged();
    // The start position changed (its preview).
    void startChanged();
    // Labels, counts and buttons.
    void controlsChanged();

private:
    void Send(const QString& name, const QString& value, bool inThread);
    void SendSelected(bool inThread);
    // The four arrow lists; with `only`, just the kinds whose text differs from it.
    void SendArrows(bool inThread, const std::array<QString, 4>* only = nullptr);
    std::array<QString, 4> ArrowTexts() const;
    void ClearMarksAndArrows();
    void RemoveMarksOfColour(TColorSelection colour);
    void RemoveArrowsOfKind(TColorSelection kind);
    void PlaySound(TSound sound);
    void UpdateMaterial();
    // Menu entry slot (1..16) from its lesson parameter and its file's title line.
    void UpdateMenuEntry(int slot);
    void UpdateSlotCaption();
    QString LessonValue(const QString& key) const;
    void SetLessonValue(const QString& key, const QString& value);

    ILessonApi& FApi;
    IBoardRoom* FRoom;
    TAudioManager FAudio;
    std::array<int, 4> FSoundIndex{-1, -1, -1, -1};

    QString FWorkPlaceID;
    QString FBoardName;
    QString FUserName;
    int FCurrentCollection = 0;
    int FCurrentFENInCollection = 1;
    QList<TTaskRow> FTblFENs;
    int FCurrentRecord = 0;
    QString FSlotCaption;
    QString FSlotHint;
    std::array<TCollectionMenuEntry, 17> FMenu;

    QString FStartFEN;
    bool FStartFENWhiteMove = true;
    QString FCurrentFEN;
    bool FCurrentFENWhiteMove = true;
    QString FMoves;
    QString FBoardStatus;
    QDateTime FDTUpdated;

    QString FAnswerType = QStringLiteral("stockfish");
    bool FEnableMoves = true;
    int FCountMoves = 999;
    bool FShowMarkers = true;
    bool FEnUpdates = true;

    TArrows FArrows;
    TSelectedFields FSelected;

    QTimer TimerCheckConnection;
    int FConnectionTag = -1;

    bool FResultFill = false;
    int FResultImage = -1;
    int FValueWhite = 0;
    int FValueBlack = 0;
    int FSolved = 0;
    TNextTaskTimer FNextTask;
    bool FEnableSound = true;
    bool FEnDrawing = false;
};

// A reported position as the board keeps it: its fields joined by single blanks, the missing
// ones of six filled with the FEN defaults ("w", "-", "-", "0", "1"); empty for an empty text.
QString NormalisePosition(const QString& text);
// The first four fields (placement, side, castling, en passant) of a position or task line.
QString PositionKey(const QString& text);
// The side to move of a position or task line: its second field, white unless it is "b" (a
// missing side is white, as the position's defaults say). Operations after the fields do
// not count.
bool WhiteToMove(const QString& text);
