#pragma once

#include "IBoardRoom.h"
#include "TBoardsRoom.h"
#include "TNameValueList.h"

#include <QList>
#include <QString>
#include <QStringList>

// One row of the room's users table TblUsersInRoom.
struct TUserInRoom
{
    QString WorkPlaceID;
    int BoardID = 0; // not filled
    QString NameUser;
    QString UserCode; // always empty

    bool operator==(const TUserInRoom&) const = default;
};

// The live room's data without widgets: its id, the lesson parameters (the room file), the task
// table of all slots, the board queue the polling thread empties, and the users table with the
// digest of the last users answer applied. UI thread, except the queue.
class TRoomData
{
public:
    // The workplace of the room's own board in the users answer; its name is a language key.
    static const QString kRoomBoardWorkplace;

    QString Room_Id() const { return FRoom_Id; }
    // Keeps the digits of the value; ten of them, not all zero, become the id. False (and the
    // id unchanged) otherwise.
    bool setRoom_Id(const QString& value);
    // "000 000 0000".
    static QString GroupedId(const QString& id);

    TNameValueList LessonParams;

    // --- tasks ---
    const QList<TTaskRow>& TblFENsFull() const { return FTasks; }
    QList<TTaskRow> TasksOfSlot(int slot) const;
    // The tasks of a slot from the collection file <id>.tvl: true when the file was read (its
    // rows then replace the slot's), false for a missing file or a bad id (nothing changes).
    bool LoadSlotTasks(const QString& collectionId, int slot, const QString& collectionsFolder);
    int TaskCounter() const { return FTaskCounter; }

    // --- room file ---
    // The room file into LessonParams when it exists: as it is into empty parameters, else
    // merged with what this room changed since it last read or wrote the file (the changes
    // not saved yet stay). Then the tasks of every filled slot; a slot without a collection
    // loses its tasks.
    void LoadDataRoom(const QString& roomsFolder, const QString& collectionsFolder);
    // "Board1".."Board16" := the workplaces of the boards in order ("-" for none; the keys of
    // boards that are gone are removed), then the room file, merged with what the room details
    // wrote meanwhile (TRoomFile::SaveMerged). False when the file was not written (also
    // without a rooms folder).
    bool SaveDataRoom(const QString& roomsFolder, const QStringList& boardWorkplaces);

    // --- board queue ---
    TBoardQueue Queue;

    // --- users ---
    const QList<TUserInRoom>& TblUsersInRoom() const { return FUsers; }
    QString UsersMD5Hash() const { return FUsersMD5Hash; }
    // Applies a users answer (its whole text) when its digest differs from the last one
    // applied; true when it was applied.
    bool ApplyUsers(const QString& answerText);
    // The user count label: rows − 1 (the room's own board is not a student) when above one
    // row, else "-".
    QString UserCountText() const;

private:
    QString FRoom_Id;
    // The room file as this room last read or wrote it: what its saves and loads merge
    // against.
    TNameValueList FLessonParamsBase;
    QList<TTaskRow> FTasks;
    int FTaskCounter = 0;
    QList<TUserInRoom> FUsers;
    QString FUsersMD5Hash;
};
