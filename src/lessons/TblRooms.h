#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// One room of the server's list.
struct TRoomRow
{
    QString Room_ID;  // ten digits
    int TypeRoom = 0; // the item's picture
    QString NameRoom;
    QString ButtonText; // the item's button: the text of "Start"

    bool operator==(const TRoomRow&) const = default;
};

// The rooms list's table: the teacher's rooms as the server lists them (RoomsOnServer), one row
// per room, kept sorted by name as the list shows them. Widget-free; the list view of TfrRooms
// shows it. UI thread.
class TblRooms : public QAbstractListModel
{
    Q_OBJECT
public:
    enum TRole
    {
        RoomIdRole = Qt::UserRole + 1,
        TypeRoomRole,
        NameRoomRole,
        ButtonTextRole,
        DetailRole, // the id grouped 3-3-4
    };

    explicit TblRooms(QObject* parent = nullptr);

    // Empties the table, then reads the server's room list: every member whose name has ten
    // characters and is a number above 0 gives a row from its "room_id", "type_room" and
    // "name_room" (a member that cannot be read, or whose room_id is no room id, is left
    // out). A room without a file in roomsFolder gets its one-line file (TRoomFile::
    // CreateIfMissing); an existing file is never touched. Returns the rows loaded (the
    // table's tag); 0 for a text that is not a JSON object.
    int Fill(const QString& roomsOnServer, const QString& buttonText, const QString& roomsFolder);
    void Clear();

    // The rows loaded by the last Fill (0: none yet).
    int Tag() const { return Count(); }
    int Count() const { return int(FRows.size()); }
    const TRoomRow& Row(int row) const { return FRows.at(row); }
    // The row of a room, -1 for none.
    int Find(const QString& roomId) const;
    // A renamed room takes its new name and its place in the order; false for an unknown id.
    bool SetNameRoom(const QString& roomId, const QString& name);
    // The buttons' text, after a change of language.
    void SetButtonText(const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void Sort();

    QList<TRoomRow> FRows;
};
