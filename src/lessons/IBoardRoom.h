#pragma once

#include <QList>
#include <QString>

class TNameValueList;

// One row of the room's task table TblFENsFull (and of a board's copy TblFENs).
struct TTaskRow
{
    int ID = 0;
    QString FEN; // the task line as it stands in the collection file
    int COLLECTION_ID = 0; // the lesson's slot, 1..16 (not the server's collection id)

    bool operator==(const TTaskRow&) const = default;
};

// The live room as one of its student boards reaches it. UI thread.
class IBoardRoom
{
public:
    virtual ~IBoardRoom() = default;

    // The lesson parameters (the room file's entries).
    virtual TNameValueList& LessonParams() = 0;
    // The rows of the task table whose slot is this one, in the table's order.
    virtual QList<TTaskRow> TasksOfSlot(int slot) const = 0;
    // Where the collection files are, with its trailing delimiter.
    virtual QString CollectionPath() const = 0;
    // The best-move table the boards share: first four FEN fields = move.
    virtual TNameValueList& BestMoves() = 0;
    // Queues the workplace for a fresh snapshot.
    virtual void AddQueueBoard(const QString& WorkplaceID) = 0;
    // Takes the board of that name out of the room.
    virtual void DelBoard(const QString& NameBoard) = 0;
};
