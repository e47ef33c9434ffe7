/*
 * Works out, from a workplace and its board parameters, which position a student plays on, which
 * side the student plays and whether the student may move now. Turn reads the parameters into
 * TRules, picks the position and side with the two helpers, then fills Waiting with who answers
 * and Reason with the first refusal that applies. MayMove is true only when no reason was found.
 * Refusal turns those reasons into texts, and StateAfter builds the stored state once a move is
 * played.
 */
#include "TStudentBoard.h"

#include "ApiText.h"
#include "TFENData.h"

using ApiText::CheckFEN;

namespace {

// The position the student plays on: the workplace's, or before the first reload the task's.
QString PlayedPosition(const TWorkplace& w, const QHash<QString, QString>& p)
{
    QString fen;
    // A workplace position that fails the check gives an empty result; the task's position is used
    // only when the workplace has no position at all.
    if (CheckFEN(w.Position, fen)) return fen;
    if (w.Position.isEmpty() && CheckFEN(p.value(QStringLiteral("position")), fen)) return fen;
    return {};
}

// The student plays the side that was to move when the task was set.
QChar StudentSide(const QHash<QString, QString>& p, const QString& played)
{
    QString task;
    // The second FEN field of the task position: "... b KQkq - 0 1" gives 'b'. The orientation is
    // read only when there is no valid task position.
    if (CheckFEN(p.value(QStringLiteral("position")), task)) return task.section(u' ', 1, 1)[0];
    const QString orientation = p.value(QStringLiteral("orientation"));
    if (orientation == u"w" || orientation == u"b") return orientation[0];
    return played.isEmpty() ? QChar(u'w') : played.section(u' ', 1, 1)[0];
}

} // namespace

TStudentBoard::TRules::TRules(const QHash<QString, QString>& p)
{
    // A missing key counts as "1", so only an explicit "0" turns moves or markers off.
    MovesOn = p.value(QStringLiteral("en_moves"), QStringLiteral("1")) != u"0";
    Markers = p.value(QStringLiteral("markers"), QStringLiteral("1")) != u"0";
    Answer = p.value(QStringLiteral("answer"), QStringLiteral("stockfish"));
    // Any unknown answer value falls back to "stockfish".
    if (Answer != u"manual" && Answer != u"none") Answer = QStringLiteral("stockfish");
    // 1 to 998 moves, or 999 and anything else: no limit.
    bool ok = false;
    const int count = p.value(QStringLiteral("count_max_moves")).toInt(&ok);
    Limit = ok && count >= 1 && count < 999 ? count : 0;
}

TStudentBoard::TTurn TStudentBoard::Turn(const TWorkplace& w, const QHash<QString, QString>& p,
                                         bool engineOn, bool lookForMoves)
{
    const TRules rules(p);
    TTurn turn;
    turn.Fen = PlayedPosition(w, p);
    turn.StudentSide = StudentSide(p, turn.Fen);
    // Without a position, ToMove is the student's side, so ownMove below holds.
    turn.ToMove = turn.Fen.isEmpty() ? turn.StudentSide : turn.Fen.section(u' ', 1, 1)[0];
    turn.Markers = rules.Markers;
    // Clamped at zero: with Limit 10 and 12 moves made this gives 0, not -2.
    turn.MovesLeft = rules.Limit > 0 ? qMax(0, rules.Limit - w.StudentMoves) : -1;
    const bool over = GameOver(w.Status);
    // Where someone answers, the student moves only the own side.
    const bool ownMove = rules.Answer == u"none" || turn.ToMove == turn.StudentSide;

    // Waiting is set even when moves are off; only a missing position, a finished game or the
    // student's own move leave it empty.
    if (!turn.Fen.isEmpty() && !over && !ownMove) {
        if (rules.Answer == u"manual")
            turn.Waiting = QStringLiteral("teacher");
        else if (engineOn && TGameRules::EnginePosition(turn.Fen, nullptr))
            turn.Waiting = QStringLiteral("engine");
        else
            turn.Waiting = QStringLiteral("unavailable");
    }
    // The first matching check decides the reason, so a finished game with moves off reports
    // "game_over".
    if (turn.Fen.isEmpty())
        turn.Reason = QStringLiteral("no_task");
    else if (over)
        turn.Reason = QStringLiteral("game_over");
    else if (!rules.MovesOn)
        turn.Reason = QStringLiteral("moves_off");
    else if (!ownMove)
        turn.Reason = QStringLiteral("waiting"); // an answer comes before the limit matters
    else if (rules.Limit > 0 && w.StudentMoves >= rules.Limit)
        turn.Reason = QStringLiteral("limit");
    else if (lookForMoves && !TGameRules::HasLegalMove(TFENData(turn.Fen)))
        turn.Reason = QStringLiteral("no_moves");
    turn.MayMove = turn.Reason.isEmpty();
    return turn;
}

QString TStudentBoard::Refusal(const QString& reason)
{
    if (reason == u"no_task") return QStringLiteral("No position to move on");
    if (reason == u"game_over") return QStringLiteral("The game is over");
    if (reason == u"moves_off") return QStringLiteral("Moves are off");
    if (reason == u"waiting") return QStringLiteral("Not your move");
    if (reason == u"limit") return QStringLiteral("No moves are left in this task");
    // Every other reason, including "no_moves" and an empty one, gets "Illegal move".
    return QStringLiteral("Illegal move");
}

QHash<QString, QString> TStudentBoard::ParameterMap(const QList<QPair<QString, QString>>& list)
{
    QHash<QString, QString> map;
    for (const auto& p : list)
        map.insert(p.first, p.second);
    return map;
}

bool TStudentBoard::GameOver(const QString& status)
{
    // Every other status, the empty one included, counts as a game still running.
    return status == u"checkmate" || status == u"draw";
}

TGameState TStudentBoard::StateAfter(const TWorkplace& w, const QString& fen,
                                     const TGameRules::TMove& move,
                                     const TGameRules::TPlayedMove& played, int studentMoves)
{
    const TFENData before(fen);
    TGameState state;
    state.Position = played.FEN;
    state.Status = TGameRules::ResultText(played.Result);
    state.Moves =
        TGameRules::AppendMoveText(w.Moves, before.CountMovies(), before.WhiteMove(), played.San);
    state.LastMove = move.Coordinates();
    state.StudentMoves = studentMoves;
    return state;
}

QString TStudentBoard::FirstFields(const QString& fen, int count)
{
    // simplified trims and collapses runs of blanks, so the sections split on single blanks. For
    // example, count 4 keeps the first four FEN fields.
    return fen.simplified().section(u' ', 0, count - 1);
}
