#pragma once

#include <QString>

class TNameValueList;

// The board service as the lesson reaches it: the board commands of a student board and the
// two calls of the live room. TApiLessonLink forwards them to the API client; tests put a
// recording double in its place. UI thread.
class ILessonApi
{
public:
    virtual ~ILessonApi() = default;

    // InThread: queued for the background API thread (the result is then false); otherwise
    // sent at once, the caller waiting for the answer.
    virtual bool SetBoardParameter(const QString& NameParameter, const QString& BoardId,
                                   const QString& Value, bool InThread) = 0;
    virtual bool ReloadBoard(const QString& BoardId, bool InThread) = 0;
    virtual bool UpdateBoard(const QString& BoardId, bool InThread) = 0;
    virtual bool SetUserName(const QString& NewUserName, const QString& BoardId) = 0;
    virtual bool SendManualMove(const QString& BoardId, const QString& Move,
                                const QString& Position, bool DisableNextMove,
                                bool InThread) = 0;
    // The engine's move for a position (its first four FEN fields); empty when none came.
    virtual QString GetMove(const QString& FEN) = 0;
    // Seconds since the student's last sign of life; -1 when the service knows none.
    virtual int GetTimeoutConnection(const QString& BoardId) = 0;

    // The room's users: the whole answer into ToSL (member = workplace id, value = name).
    virtual bool GetStudentsInRoom(const QString& RoomID, TNameValueList& ToSL) = 0;
    // Tells the service the room is open.
    virtual bool OpenRoom(const QString& RoomID) = 0;
};
