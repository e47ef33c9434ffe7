/*
 * Each call passes its arguments unchanged to the API client given at construction and returns the
 * client's answer as it is, so the lesson's behaviour on queued calls, empty moves or an unknown
 * timeout is entirely the client's.
 */
#include "TApiLessonLink.h"

#include "TTVLApiClient.h"

bool TApiLessonLink::SetBoardParameter(const QString& NameParameter, const QString& BoardId,
                                       const QString& Value, bool InThread)
{
    return FClient.SetBoardParameter(NameParameter, BoardId, Value, InThread);
}

bool TApiLessonLink::ReloadBoard(const QString& BoardId, bool InThread)
{
    return FClient.ReloadBoard(BoardId, InThread);
}

bool TApiLessonLink::UpdateBoard(const QString& BoardId, bool InThread)
{
    return FClient.UpdateBoard(BoardId, InThread);
}

bool TApiLessonLink::SetUserName(const QString& NewUserName, const QString& BoardId)
{
    return FClient.SetUserName(NewUserName, BoardId);
}

bool TApiLessonLink::SendManualMove(const QString& BoardId, const QString& Move,
                                    const QString& Position, bool DisableNextMove, bool InThread)
{
    return FClient.SendManualMove(BoardId, Move, Position, DisableNextMove, InThread);
}

// An empty answer from the client comes back empty here too.
QString TApiLessonLink::GetMove(const QString& FEN)
{
    return FClient.GetMove(FEN);
}

// The client's -1 for an unknown student passes through unchanged.
int TApiLessonLink::GetTimeoutConnection(const QString& BoardId)
{
    return FClient.GetTimeoutConnection(BoardId);
}

bool TApiLessonLink::GetStudentsInRoom(const QString& RoomID, TNameValueList& ToSL)
{
    // ToSL is filled by the client itself; nothing here clears it first.
    return FClient.GetStudentsInRoom(RoomID, ToSL);
}

bool TApiLessonLink::OpenRoom(const QString& RoomID)
{
    return FClient.OpenRoom(RoomID);
}
