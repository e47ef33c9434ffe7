/*
 * Keeps one student board's state in a live room and mirrors its changes to the service as named
 * board parameters through the lesson API. The room, which may be absent, supplies the lesson
 * parameters, a slot's task rows, best moves and the collections folder; the board stores its
 * chosen slot and task number back as "Board_<id>_..." lesson entries. Choosing a slot loads its
 * tasks. Choosing a task sets the start position and pushes every rule and the position before
 * asking for a reload. Position, move and status updates from outside drive sounds, material
 * values, result marks and the next-task countdown. Parameter sends are skipped while
 * TTVLApiClient::Check10Digit rejects the workplace id.
 */
#include "TStudentBoardState.h"

#include "ILessonApi.h"
#include "Lang.h"
#include "LessonIds.h"
#include "LessonsLog.h"
#include "TextFile.h"
#include "TFENData.h"
#include "TNameValueList.h"
#include "TTVLApiClient.h"

#include <algorithm>
#include <QDir>
#include <QFileInfo>

Q_LOGGING_CATEGORY(lcLessons, "tavlora.lessons")

const QString TStudentBoardState::kEmptyTask = QStringLiteral("4k3/8/8/8/8/8/8/4K3 w - - 0 1");

namespace {

const QString kStockfish = QStringLiteral("stockfish");
const QString kManual = QStringLiteral("manual");
const QString kNone = QStringLiteral("none");

// A lesson parameter's value as a number, 0 when missing or not a number.
int IntOf(const QString& text)
{
    // Blanks around the text are ignored, so " 3 " gives 3, while "x" or empty text gives 0.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString NormalisePosition(const QString& text)
{
    // Pads or trims a position to six fields. Fields 5 and 6 stay only when they are all digits,
    // later fields are cut, and missing ones come from kDefaults by their index. "8/8/8 w - - bm
    // Rd8#;" keeps four fields and gets "0 1"; a board field alone gets " w - - 0 1"; empty text
    // stays empty.
    QStringList fields = text.split(u' ', Qt::SkipEmptyParts);
    if (fields.isEmpty()) return QString();
    static const char* const kDefaults[6] = {"", "w", "-", "-", "0", "1"};
    // A task line carries operations after its four fields ("bm Rd8#;"): they are no counters.
    const auto isNumber = [](const QString& field) {
        return std::all_of(field.begin(), field.end(), [](QChar c) { return c.isDigit(); });
    };
    if (fields.size() > 4 && !isNumber(fields[4])) fields.resize(4);
    if (fields.size() > 5 && !isNumber(fields[5])) fields.resize(5);
    if (fields.size() > 6) fields.resize(6);
    while (fields.size() < 6)
        fields.append(QLatin1String(kDefaults[fields.size()]));
    return fields.join(u' ');
}

QString PositionKey(const QString& text)
{
    // Only the first four fields (board, side, castling, en passant) are kept, so positions that
    // differ only in counters or operations share one key, as BestMoves and the set-up test in
    // setCurrentFEN need.
    QStringList fields = text.split(u' ', Qt::SkipEmptyParts);
    if (fields.size() > 4) fields.resize(4);
    return fields.join(u' ');
}

bool WhiteToMove(const QString& text)
{
    const QStringList fields = PositionKey(text).split(u' ');
    // Anything other than an explicit "b" as the second field, a position of one field or none
    // included, counts as white to move.
    return fields.size() < 2 || fields[1] != u"b";
}

TStudentBoardState::TStudentBoardState(ILessonApi& api, IBoardRoom* room,
                                       TAudioManager::TPlayer player, QObject* parent)
    : QObject(parent), FApi(api), FRoom(room),
      FAudio(player ? std::move(player) : TAudioManager::TPlayer(&TAudioManager::PlayFile))
{
    TimerCheckConnection.setObjectName(QStringLiteral("TimerCheckConnection"));
    // Single-shot: TimerCheckConnectionTimer re-arms it after each check, so checks never overlap.
    TimerCheckConnection.setSingleShot(true);
    connect(&TimerCheckConnection, &QTimer::timeout, this,
            &TStudentBoardState::TimerCheckConnectionTimer);
    // The end of the next-task countdown counts a solve and moves on to the next task.
    connect(&FNextTask, &TNextTaskTimer::completed, this, [this] { sbIncSolvedClick(true); });
}

TStudentBoardState::~TStudentBoardState() = default;

// ------------------------------------------------------------------ preparation

void TStudentBoardState::PrepareFrame(const QString& soundsFolder)
{
    FEnDrawing = true;
    FDTUpdated = QDateTime::currentDateTime();
    FArrows.ClearArrows();
    FSelected.ClearSelections();
    FUserName.clear();
    // A missing sound file gets index -1, which PlaySound skips. PlaySound looks the index up by
    // TSound value, so this order must stay in step with that enum.
    static const char* const kFiles[4] = {"NewMove.wav", "NewPosition.wav", "Checkmate.wav",
                                          "CheckmateSelf.wav"};
    const QDir folder(soundsFolder);
    for (int i = 0; i < 4; ++i) {
        const QString file = folder.filePath(QLatin1String(kFiles[i]));
        FSoundIndex[i] = !soundsFolder.isEmpty() && QFileInfo(file).isFile()
                             ? FAudio.AddSound(file)
                             : -1;
    }
    FCurrentFEN.clear();
    FStartFEN.clear();
    FCurrentCollection = 0;
    setAnswerType(kStockfish);
    FEnableMoves = true;
    FEnUpdates = true;
    FEnableSound = true;
    // Start before current: FCurrentFEN was just cleared, so setCurrentFEN sees a change whose key
    // equals the start's and plays the new-position sound, not a move sound.
    setStartFEN(kEmptyTask);
    setCurrentFEN(kEmptyTask);
    FMoves.clear();
    // setCountMoves and setShowMarkers return early on an unchanged value, so they send only when
    // an earlier task had changed them.
    setCountMoves(999);
    setShowMarkers(true);
    FCurrentFENInCollection = 1;
    FCurrentRecord = 0;
    FTblFENs.clear();
    FSlotCaption.clear();
    FSlotHint.clear();
    FSolved = 0;
    FResultFill = false;
    FResultImage = -1;
    FNextTask.ChangeStatusTimerNextTask(tntStop);
    FMenu[0].Visible = true;
    emit controlsChanged();
    emit startChanged();
    DrawBoard();
}

// ------------------------------------------------------------------ sending

void TStudentBoardState::Send(const QString& name, const QString& value, bool inThread)
{
    // A board without a student reaches nobody; its own state changes all the same.
    if (!TTVLApiClient::Check10Digit(FWorkPlaceID)) return;
    FApi.SetBoardParameter(name, FWorkPlaceID, value, inThread);
}

void TStudentBoardState::SendSelected(bool inThread)
{
    Send(QStringLiteral("selected"), FSelected.SelectionsStr(), inThread);
}

std::array<QString, 4> TStudentBoardState::ArrowTexts() const
{
    return {FArrows.ArrowsByType(BlueSelection), FArrows.ArrowsByType(RedSelection),
            FArrows.ArrowsByType(WhiteSelection), FArrows.ArrowsByType(BlackSelection)};
}

void TStudentBoardState::SendArrows(bool inThread, const std::array<QString, 4>* only)
{
    static const char* const kNames[4] = {"arrows", "danger_arrows", "white_arrows",
                                          "black_arrows"};
    // With only, a kind is sent just when its text differs from that earlier snapshot; without it
    // all four lists go, in the order of kNames, which ArrowTexts follows.
    const std::array<QString, 4> texts = ArrowTexts();
    for (int kind = 0; kind < 4; ++kind)
        if (!only || (*only)[kind] != texts[kind])
            Send(QLatin1String(kNames[kind]), texts[kind], inThread);
}

QString TStudentBoardState::LessonValue(const QString& key) const
{
    // Without a room, lesson values read as empty and SetLessonValue drops its writes.
    return FRoom ? FRoom->LessonParams().Value(key) : QString();
}

void TStudentBoardState::SetLessonValue(const QString& key, const QString& value)
{
    if (FRoom) FRoom->LessonParams().SetValue(key, value);
}

// ------------------------------------------------------------------ identity

void TStudentBoardState::setWorkPlaceID(const QString& value)
{
    const bool changed = value != FWorkPlaceID;
    FWorkPlaceID = value;
    if (changed) {
        FConnectionTag = -1;
        TimerCheckConnection.stop();
    }
    // With no room or an empty id only the controls refresh, and the connection timer stays
    // stopped.
    if (!FRoom || value.isEmpty()) {
        emit controlsChanged();
        return;
    }
    if (changed) {
        // The new student's board starts bare: marks and arrows are cleared and the empty lists
        // are sent.
        ClearMarksAndArrows();
        SendSelected(false);
        SendArrows(false);
        // Every attached student's mark shows from the start, not only after a slot change.
        TimerCheckConnection.start(0);
    }
    // The board's stored slot is restored. When it equals the current slot, setCurrentCollection
    // would return early, so only a redraw is done.
    const int slot = IntOf(LessonValue(u"Board_" + value + u"_SelectedCollection"));
    if (slot != FCurrentCollection)
        setCurrentCollection(slot);
    else
        DrawBoard();
    emit controlsChanged();
}

void TStudentBoardState::setUserName(const QString& value)
{
    FUserName = value;
    emit controlsChanged();
}

bool TStudentBoardState::Rename(const QString& name)
{
    // The local name changes only after the API accepted the new one.
    if (name.isEmpty() || FWorkPlaceID.isEmpty()) return false;
    if (!FApi.SetUserName(name, FWorkPlaceID)) return false;
    setUserName(name);
    return true;
}

// ------------------------------------------------------------------ slot and task

void TStudentBoardState::ClearMarksAndArrows()
{
    FArrows.ClearArrows();
    FSelected.ClearSelections();
}

void TStudentBoardState::setCurrentCollection(int slot)
{
    // Returning early on an unchanged slot also skips the task reload; setWorkPlaceID relies on
    // this and redraws instead.
    if (slot == FCurrentCollection) return;
    ClearMarksAndArrows();
    FCurrentCollection = slot;
    // Unattached boards keep no entry: it would be shared by all of them.
    if (!FWorkPlaceID.isEmpty())
        SetLessonValue(u"Board_" + FWorkPlaceID + u"_SelectedCollection", QString::number(slot));
    FTblFENs = FRoom ? FRoom->TasksOfSlot(slot) : QList<TTaskRow>();
    // A slot without tasks gets one row holding kEmptyTask, so FTblFENs is never empty and record
    // 0 always exists.
    if (FTblFENs.isEmpty()) FTblFENs.append({0, kEmptyTask, 0});
    FCurrentRecord = 0;
    // The caption goes with the task push below, so it is the new slot's.
    UpdateSlotCaption();
    const QString stored =
        LessonValue(u"Board_" + FWorkPlaceID + u"_Collection" + QString::number(slot) +
                    u"_Selected");
    // Without a stored entry the task starts at 1; a stored non-number gives 0, which
    // setCurrentFENInCollection raises to 1.
    setCurrentFENInCollection(stored.isEmpty() ? 1 : IntOf(stored));
}

void TStudentBoardState::SelectCollection(int tag)
{
    setCurrentCollection(tag);
}

void TStudentBoardState::UpdateSlotCaption()
{
    // Entry i shows slot picture i; slot 0 matches none and keeps the label's text.
    if (FCurrentCollection < 1 || FCurrentCollection > 16) {
        FSlotHint.clear();
        return;
    }
    UpdateMenuEntry(FCurrentCollection);
    const QString whole = FMenu[FCurrentCollection].Caption;
    // The caption keeps what follows the last '.': "Openings.Sicilian" gives "Sicilian", and text
    // without a dot stays whole, since lastIndexOf gives -1 and mid(0) is everything.
    FSlotCaption = whole.mid(whole.lastIndexOf(u'.') + 1);
    FSlotHint = whole;
}

void TStudentBoardState::setCurrentFENInCollection(int n)
{
    // Clamped to 1..rows: with 12 rows, 15 becomes 12, and 0 or a negative number becomes 1.
    n = std::min<qsizetype>(n, FTblFENs.size());
    if (n <= 1) n = 1;
    FCurrentFENInCollection = n;
    FCurrentRecord = n - 1;
    if (!FWorkPlaceID.isEmpty())
        SetLessonValue(u"Board_" + FWorkPlaceID + u"_Collection" +
                           QString::number(FCurrentCollection) + u"_Selected",
                       QString::number(n));
    if (FCurrentRecord < FTblFENs.size()) setStartFEN(FTblFENs[FCurrentRecord].FEN);
    ClearMarksAndArrows();
    // The reload sends the start position and every rule to the student's board again.
    btnReloadCurrentFENClick();
    emit controlsChanged();
}

void TStudentBoardState::ChooseRecord(int n)
{
    // An out-of-range number leaves the record as it was; unlike setCurrentFENInCollection nothing
    // is stored or sent until the next reload.
    if (n >= 1 && n <= FTblFENs.size()) FCurrentRecord = n - 1;
}

void TStudentBoardState::UpdateMenuEntry(int slot)
{
    TCollectionMenuEntry& entry = FMenu[slot];
    // An entry is shown only when its Collection<n> value passes IsCollectionId. Its caption stays
    // empty when no collections folder is known or the file's first line cannot be read.
    entry.TagText = LessonValue(u"Collection" + QString::number(slot));
    entry.Visible = IsCollectionId(entry.TagText);
    entry.Caption.clear();
    const QString folder = FRoom ? FRoom->CollectionPath() : QString();
    if (!entry.Visible || folder.isEmpty()) return;
    QString line;
    // Only the title line: a collection file can be large.
    if (!TextFile::ReadFirstLine(QDir(folder).filePath(entry.TagText + u".tvl"), line)) return;
    // A title needs "#" and at least one more character; otherwise the caption is the localised
    // no-title text followed by the id.
    entry.Caption = line.size() > 1 && line.startsWith(u'#')
                        ? line.mid(1)
                        : Lang(QStringLiteral("CollectionNoTitle")) + u' ' + entry.TagText;
}

void TStudentBoardState::mnuSelCollectionPopup()
{
    for (int i = 1; i <= 16; ++i)
        UpdateMenuEntry(i);
    // Entry 0 stays visible whatever the slots hold.
    FMenu[0].Visible = true;
}

void TStudentBoardState::btnReloadCurrentFENClick()
{
    // The start position is taken from the record again, so a record chosen by ChooseRecord takes
    // effect here.
    if (FCurrentRecord >= 0 && FCurrentRecord < FTblFENs.size())
        setStartFEN(FTblFENs[FCurrentRecord].FEN);
    SendSelected(true);
    SendArrows(true);
    Send(QStringLiteral("answer"), FAnswerType, true);
    Send(QStringLiteral("count_max_moves"), QString::number(FCountMoves), true);
    Send(QStringLiteral("en_moves"), BoolText(FEnableMoves), true);
    Send(QStringLiteral("markers"), BoolText(FShowMarkers), true);
    const QString side = Lang(FStartFENWhiteMove ? QStringLiteral("WhiteMove")
                                                 : QStringLiteral("BlackMove"));
    // The task text goes with inThread false, unlike the parameters around it.
    Send(QStringLiteral("puzzle_task"), side + u"<br>" + FSlotCaption, false);
    Send(QStringLiteral("orientation"),
         FStartFENWhiteMove ? QStringLiteral("w") : QStringLiteral("b"), true);
    // The position of the task line, without its operations: the service takes a FEN only.
    Send(QStringLiteral("position"), NormalisePosition(FStartFEN), true);
    // Last, so that the service has every parameter before the page reloads.
    if (TTVLApiClient::Check10Digit(FWorkPlaceID)) FApi.ReloadBoard(FWorkPlaceID, true);
    DrawBoard();
}

// ------------------------------------------------------------------ positions

void TStudentBoardState::setStartFEN(const QString& value)
{
    // Any new start position stops a running next-task countdown.
    FNextTask.ChangeStatusTimerNextTask(tntStop);
    FStartFEN = value;
    FStartFENWhiteMove = WhiteToMove(value);
    emit startChanged();
}

void TStudentBoardState::setCurrentFEN(const QString& value)
{
    // The stored current position is always six fields, or empty.
    const QString position = NormalisePosition(value);
    FCurrentFENWhiteMove = WhiteToMove(position);
    const bool changed = position != FCurrentFEN;
    FCurrentFEN = position;
    // Counted before anything is shown, so no refresh sees the previous position's material.
    UpdateMaterial();
    if (changed) {
        // A task line may carry operations or lack the counters: the task counts as just set
        // up when its first four fields are there.
        const bool setUp = PositionKey(position) == PositionKey(FStartFEN);
        PlaySound(setUp ? sndNewPosition : sndNewMove);
        FNextTask.ChangeStatusTimerNextTask(tntStop);
    }
    emit controlsChanged();
}

void TStudentBoardState::UpdateMaterial()
{
    const TFENData model(FCurrentFEN, TFENData::kRulesOnly);
    FValueWhite = model.ValueWhitePieces();
    FValueBlack = model.ValueBlackPieces();
}

void TStudentBoardState::setMoves(const QString& value)
{
    // The move sound plays only when sound is enabled and the move list text actually changed.
    if (FEnableSound && FMoves != value) PlaySound(sndNewMove);
    FMoves = value;
    emit controlsChanged();
}

void TStudentBoardState::setBoardStatus(const QString& value)
{
    FBoardStatus = value;
    if (value == u"checkmate") {
        FResultFill = true;
        FResultImage = kResultCheckmate;
        // After a mate, the side to move is the mated side. When it matches the start's side to
        // move, the student was mated: the self-mate sound plays and no countdown starts.
        // Otherwise the countdown to the next task runs.
        const bool studentMated = FCurrentFENWhiteMove == FStartFENWhiteMove;
        if (FEnableSound) PlaySound(studentMated ? sndCheckmateSelf : sndCheckmate);
        if (!studentMated) FNextTask.ChangeStatusTimerNextTask(tntRun);
    } else if (value == u"draw") {
        FResultFill = true;
        FResultImage = kResultDraw;
    } else {
        FResultFill = false;
        FResultImage = kResultOther;
    }
    emit controlsChanged();
}

void TStudentBoardState::PlaySound(TSound sound)
{
    const int index = FSoundIndex[sound];
    if (index < 0) return;
    // A TAudioError is logged and swallowed, so a failed playback does not stop the status update.
    try {
        FAudio.PlaySound(index);
    } catch (const TAudioError& e) {
        qCWarning(lcLessons) << e.what();
    }
}

// ------------------------------------------------------------------ rules

void TStudentBoardState::setAnswerType(const QString& value)
{
    FAnswerType = value;
    Send(QStringLiteral("answer"), value, false);
    emit controlsChanged();
}

// Cycles stockfish, then manual, then none, then stockfish again; an unknown value goes to
// stockfish.
void TStudentBoardState::sbAnswerTypeClick()
{
    if (FAnswerType == kStockfish)
        setAnswerType(kManual);
    else if (FAnswerType == kManual)
        setAnswerType(kNone);
    else
        setAnswerType(kStockfish);
}

void TStudentBoardState::setEnableMoves(bool value)
{
    if (value != FEnableMoves) {
        FEnableMoves = value;
        Send(QStringLiteral("en_moves"), BoolText(value), false);
    }
    emit controlsChanged();
}

void TStudentBoardState::setCountMoves(int value)
{
    if (value == FCountMoves) return;
    // 1..9 are kept, and anything else, 0 included, becomes 999. The early return compares the raw
    // value, so passing 0 while 999 is stored still sends 999 again.
    FCountMoves = value >= 1 && value <= 9 ? value : 999;
    Send(QStringLiteral("count_max_moves"), QString::number(FCountMoves), false);
    emit controlsChanged();
}

void TStudentBoardState::setShowMarkers(bool value)
{
    if (value == FShowMarkers) return;
    FShowMarkers = value;
    Send(QStringLiteral("markers"), BoolText(value), false);
    emit controlsChanged();
}

void TStudentBoardState::setEnUpdates(bool value)
{
    // Sent and signalled even when unchanged, unlike the other rule setters.
    FEnUpdates = value;
    Send(QStringLiteral("en_updates"), BoolText(value), true);
    emit controlsChanged();
}

// ------------------------------------------------------------------ marks and arrows

void TStudentBoardState::ToggleMark(int square, bool ctrl)
{
    // A marked square is unmarked whatever its colour; an unmarked one gets a red mark with Ctrl,
    // a blue one without.
    if (FSelected.FindSelection(square) >= 0)
        FSelected.ClearSelection(square);
    else
        FSelected.AddSelection(square, ctrl ? RedSelection : BlueSelection);
    SendSelected(true);
    DrawBoard();
}

void TStudentBoardState::ToggleArrow(int from, int to, bool ctrl, bool alt)
{
    // The snapshot taken before the change lets SendArrows send only the list that changed.
    const std::array<QString, 4> before = ArrowTexts();
    const int found = FArrows.FindArrow(from, to);
    if (found >= 0) {
        FArrows.ClearArrow(found);
    } else {
        const TColorSelection kind = ctrl && alt ? BlackSelection
                                     : alt       ? WhiteSelection
                                     : ctrl      ? RedSelection
                                                 : BlueSelection;
        FArrows.AddArrow(from, to, kind);
    }
    SendArrows(true, &before);
    DrawBoard();
}

void TStudentBoardState::RemoveMarkMenu(int square)
{
    // Menu value 0 removes all marks; any other value is a square number.
    if (square == 0)
        FSelected.ClearSelections();
    else
        FSelected.ClearSelection(square);
    DrawBoard();
    SendSelected(true);
}

void TStudentBoardState::RemoveArrowMenu(int i)
{
    const std::array<QString, 4> before = ArrowTexts();
    // Menu value 0 clears all arrows; value i removes the arrow at index i - 1.
    if (i == 0)
        FArrows.ClearArrows();
    else
        FArrows.ClearArrow(i - 1);
    DrawBoard();
    Send(QStringLiteral("position"), NormalisePosition(FStartFEN), false);
    // The page draws arrows from the arrow lists, not from the position: the removed arrow
    // would stay on the student's board.
    SendArrows(false, &before);
}

void TStudentBoardState::RemoveMarksOfColour(TColorSelection colour)
{
    // Walks from the last index down, so a removal that shifts later entries cannot skip one that
    // is still to be checked.
    for (int i = FSelected.CountSelections() - 1; i >= 0; --i)
        if (FSelected.Selections(i)->Color() == colour)
            FSelected.ClearSelection(FSelected.Selections(i)->NumField());
}

void TStudentBoardState::RemoveArrowsOfKind(TColorSelection kind)
{
    FArrows.ClearArrow(kind);
}

void TStudentBoardState::RemoveColourMarks(bool red)
{
    RemoveMarksOfColour(red ? RedSelection : BlueSelection);
    DrawBoard();
    SendSelected(false);
}

void TStudentBoardState::RemoveColourArrows(bool red)
{
    RemoveArrowsOfKind(red ? RedSelection : BlueSelection);
    DrawBoard();
    SendSelected(false);
    SendArrows(false);
}

void TStudentBoardState::sbClearAllSelectionClick()
{
    ClearMarksAndArrows();
    SendSelected(false);
    SendArrows(false);
    DrawBoard();
}

void TStudentBoardState::sbClearAllSelectionRightClick(bool ctrl)
{
    // Ctrl picks red, otherwise blue; the marks and the arrows of that colour both go.
    RemoveColourMarks(ctrl);
    RemoveColourArrows(ctrl);
}

// ------------------------------------------------------------------ answers

QString TStudentBoardState::BestMoveFor(const QString& position) const
{
    if (!FRoom) return QString();
    const QString move = FRoom->BestMoves().Value(PositionKey(position));
    // Only answers of 4 or 5 characters count as moves (from, to and an optional fifth character);
    // anything else reads as no move.
    return move.size() == 4 || move.size() == 5 ? move : QString();
}

void TStudentBoardState::mnuFindBestMoveClick()
{
    // The help arrow is cleared first, so a failed lookup leaves no stale arrow. A good answer is
    // cached in the room's BestMoves under the four-field key, where BestMoveFor finds it later.
    FArrows.ClearArrow(HelpSelection);
    // The current position has all six fields, or none.
    if (!FCurrentFEN.isEmpty()) {
        const QString key = PositionKey(FCurrentFEN);
        const QString move = FApi.GetMove(key);
        if (move.size() == 4 || move.size() == 5) {
            if (FRoom) FRoom->BestMoves().SetValue(key, move);
            // The arrow takes the from and to squares only; a fifth character is dropped.
            FArrows.AddArrow(move.left(4), HelpSelection);
        }
    }
    DrawBoard();
}

void TStudentBoardState::ShowBestMoveArrow()
{
    const QString move = BestMoveFor(FCurrentFEN);
    // Unlike mnuFindBestMoveClick, an unknown move leaves the current help arrow in place.
    if (move.isEmpty()) return;
    FArrows.ClearArrow(HelpSelection);
    FArrows.AddArrow(move.left(4), HelpSelection);
}

bool TStudentBoardState::ManualMoveAllowed() const
{
    // Manual answers are allowed when the side to move differs from the start's side to move, or
    // when the student's moves are disabled.
    return FAnswerType == kManual &&
           (FCurrentFENWhiteMove != FStartFENWhiteMove || !FEnableMoves);
}

bool TStudentBoardState::SendManualMove(const QString& from, const QString& to)
{
    // Both squares need two characters and must differ: "e2" and "e4" are sent as "e2e4" with the
    // current position.
    if (!ManualMoveAllowed() || from.size() != 2 || to.size() != 2 || from == to) return false;
    if (!TTVLApiClient::Check10Digit(FWorkPlaceID)) return false;
    FApi.SendManualMove(FWorkPlaceID, from + to, FCurrentFEN, true, false);
    return true;
}

void TStudentBoardState::SendEditedPosition(const QString& fen)
{
    Send(QStringLiteral("position"), fen, false);
}

bool TStudentBoardState::AcceptCurrentAsStart()
{
    // Only a position with the same side to move as the start can become the new start.
    if (FStartFENWhiteMove != FCurrentFENWhiteMove) return false;
    // Kept without the side effects of a new start position: the countdown goes on.
    FStartFEN = FCurrentFEN;
    Send(QStringLiteral("position"), FStartFEN, true);
    emit startChanged();
    return true;
}

void TStudentBoardState::ReloadRightClick(bool ctrl)
{
    if (FWorkPlaceID.isEmpty()) return;
    if (ctrl) {
        if (TTVLApiClient::Check10Digit(FWorkPlaceID)) FApi.UpdateBoard(FWorkPlaceID, true);
    } else if (FRoom) {
        FRoom->AddQueueBoard(FWorkPlaceID);
    }
}

// ------------------------------------------------------------------ connection mark

void TStudentBoardState::TimerCheckConnectionTimer()
{
    TimerCheckConnection.stop();
    // The mark is the API's timeout value for an id that passes Check10Digit, and -1 for any other
    // id.
    FConnectionTag = TTVLApiClient::Check10Digit(FWorkPlaceID)
                         ? FApi.GetTimeoutConnection(FWorkPlaceID)
                         : -1;
    emit controlsChanged();
    // The room's own board (ten zeros) is asked once, never again.
    if (IsTenDigitId(FWorkPlaceID)) TimerCheckConnection.start(kConnectionCheckMs);
}

// ------------------------------------------------------------------ solved, countdown, sound

void TStudentBoardState::sbIncSolvedClick(bool nextTask)
{
    // The count rises before the move on, so a countdown's end counts the task it finished.
    ++FSolved;
    // At the last task the number is clamped, so the same last task is loaded again.
    if (nextTask)
        setCurrentFENInCollection(FCurrentFENInCollection + 1);
    else
        emit controlsChanged();
}

void TStudentBoardState::SetAutoStartNextTaskTime(int seconds)
{
    FNextTask.setDelay(seconds);
    emit controlsChanged();
}

void TStudentBoardState::sbSoundEnabledClick()
{
    FEnableSound = !FEnableSound;
    emit controlsChanged();
}

void TStudentBoardState::DrawBoard()
{
    // Board redraws are signalled only while drawing is enabled; the controls refresh every time.
    if (FEnDrawing) emit boardChanged();
    emit controlsChanged();
}
