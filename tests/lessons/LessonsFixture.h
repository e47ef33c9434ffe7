#pragma once

// What the lesson tests share: a recording double of the board service, a room a lone board
// can live in, and a recording sound player.

#include "IBoardRoom.h"
#include "ILessonApi.h"
#include "TNameValueList.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace LessonsFixture {

inline const QString kWorkplace = QStringLiteral("1234567890");
inline const QString kOtherWorkplace = QStringLiteral("2345678901");
inline const QString kMateInOne = QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
inline const QString kBlackMates = QStringLiteral("3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1");

// Every call as one line: "name=value q" for a queued parameter, "name=value !" for one sent at
// once, and the other commands by their names.
struct TRecordingApi : ILessonApi
{
    QStringList Log;
    QStringList Boards; // the workplace of each call
    QString Move;       // what GetMove answers
    QStringList MoveAsked;
    int Timeout = -1;   // what GetTimeoutConnection answers
    int TimeoutAsked = 0;
    bool Accept = true; // what the immediate calls answer
    QString Users;      // the users answer; empty: the request fails
    int UsersAsked = 0;
    QStringList Opened;

    static QString Mode(bool inThread) { return inThread ? QStringLiteral("q") : QStringLiteral("!"); }
    void Note(const QString& line, const QString& board)
    {
        Log.append(line);
        Boards.append(board);
    }

    bool SetBoardParameter(const QString& name, const QString& board, const QString& value,
                           bool inThread) override
    {
        Note(name + u'=' + value + u' ' + Mode(inThread), board);
        return !inThread && Accept;
    }
    bool ReloadBoard(const QString& board, bool inThread) override
    {
        Note(u"reload " + Mode(inThread), board);
        return !inThread && Accept;
    }
    bool UpdateBoard(const QString& board, bool inThread) override
    {
        Note(u"update " + Mode(inThread), board);
        return !inThread && Accept;
    }
    bool SetUserName(const QString& name, const QString& board) override
    {
        Note(u"name " + name, board);
        return Accept;
    }
    bool SendManualMove(const QString& board, const QString& move, const QString& position,
                        bool disableNext, bool inThread) override
    {
        Note(QStringLiteral("move %1 %2 %3 %4").arg(move, position, disableNext ? u"1" : u"0",
                                                     Mode(inThread)),
             board);
        return Accept;
    }
    QString GetMove(const QString& fen) override
    {
        MoveAsked.append(fen);
        return Move;
    }
    int GetTimeoutConnection(const QString&) override
    {
        ++TimeoutAsked;
        return Timeout;
    }
    bool GetStudentsInRoom(const QString&, TNameValueList& list) override
    {
        ++UsersAsked;
        if (Users.isEmpty()) return false;
        list.SetText(Users);
        return true;
    }
    bool OpenRoom(const QString& room) override
    {
        Opened.append(room);
        return Accept;
    }
};

// A room with a task table and lesson parameters, as a lone board sees it.
struct TTestRoom : IBoardRoom
{
    TNameValueList Params;
    QList<TTaskRow> Tasks;
    QString Collections;
    TNameValueList Best;
    QStringList Queued;
    QStringList Deleted;

    TNameValueList& LessonParams() override { return Params; }
    QList<TTaskRow> TasksOfSlot(int slot) const override
    {
        QList<TTaskRow> rows;
        for (const TTaskRow& row : Tasks)
            if (row.COLLECTION_ID == slot) rows.append(row);
        return rows;
    }
    QString CollectionPath() const override { return Collections; }
    TNameValueList& BestMoves() override { return Best; }
    void AddQueueBoard(const QString& id) override { Queued.append(id); }
    void DelBoard(const QString& name) override { Deleted.append(name); }

    void AddTasks(int slot, const QStringList& fens)
    {
        for (const QString& fen : fens)
            Tasks.append({int(Tasks.size()) + 1, fen, slot});
    }
};

} // namespace LessonsFixture
