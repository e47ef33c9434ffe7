#pragma once

#include "TGameRules.h"
#include "TStore.h"

#include <QChar>
#include <QHash>
#include <QString>

// The rules of a student's board as the teacher's board parameters set them: which position
// the student plays on, whose move it is, and what the student may do now. Pure functions of
// the workplace and its parameters; the handler does the storing and the announcing.
class TStudentBoard
{
public:
    // What the parameters say, with the teacher's own defaults for the missing ones.
    struct TRules
    {
        explicit TRules(const QHash<QString, QString>& parameters);
        bool MovesOn;   // "en_moves" is not "0"
        bool Markers;   // "markers" is not "0": the page may show the legal targets
        QString Answer; // "stockfish", "manual" or "none"
        int Limit;      // the student's moves per task, 0 for no limit
    };

    // What the student may do now, and who is to answer.
    struct TTurn
    {
        QString Fen;  // the position played on, six fields; empty without a task
        QChar ToMove; // 'w' or 'b'
        QChar StudentSide;
        bool MayMove = false;
        // Why not: "no_task", "game_over", "moves_off", "waiting", "limit", "no_moves"; empty
        // when the student may move.
        QString Reason;
        // Who answers while the student waits: "engine", "teacher", "unavailable" or empty.
        QString Waiting;
        int MovesLeft = -1; // -1 without a limit
        bool Markers = true;
    };

    // engineOn: an engine runs that could answer. lookForMoves false leaves "no_moves" out
    // (for a move about to be played, which finds that out itself).
    static TTurn Turn(const TWorkplace& workplace, const QHash<QString, QString>& parameters,
                      bool engineOn, bool lookForMoves = true);
    // The refusal a move gets for that reason.
    static QString Refusal(const QString& reason);

    static QHash<QString, QString> ParameterMap(const QList<QPair<QString, QString>>& list);
    static bool GameOver(const QString& status);
    // The workplace's state once move, played from fen, is on the board.
    static TGameState StateAfter(const TWorkplace& workplace, const QString& fen,
                                 const TGameRules::TMove& move,
                                 const TGameRules::TPlayedMove& played, int studentMoves);
    // The first fields of a position, blanks made single.
    static QString FirstFields(const QString& fen, int count);
};
