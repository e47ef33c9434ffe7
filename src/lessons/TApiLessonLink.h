/*
 * Binds the lesson's service interface to one API client held by reference, with no state of its
 * own.
 */
#pragma once

#include "ILessonApi.h"

// A declaration is enough here: the header only stores a reference.
class TTVLApiClient;

// The lesson's calls, made by the program's API client.
class TApiLessonLink : public ILessonApi
{
public:
    // Only the reference is kept, so the client must outlive this link.
    explicit TApiLessonLink(TTVLApiClient& client) : FClient(client) {}

    bool SetBoardParameter(const QString& NameParameter, const QString& BoardId,
                           const QString& Value, bool InThread) override;
    bool ReloadBoard(const QString& BoardId, bool InThread) override;
    bool UpdateBoard(const QString& BoardId, bool InThread) override;
    bool SetUserName(const QString& NewUserName, const QString& BoardId) override;
    bool SendManualMove(const QString& BoardId, const QString& Move, const QString& Position,
                        bool DisableNextMove, bool InThread) override;
    QString GetMove(const QString& FEN) override;
    int GetTimeoutConnection(const QString& BoardId) override;
    bool GetStudentsInRoom(const QString& RoomID, TNameValueList& ToSL) override;
    bool OpenRoom(const QString& RoomID) override;

private:
    // Every override in the .cpp goes through this one client.
    TTVLApiClient& FClient;
};
