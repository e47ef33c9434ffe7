/*
 * Builds the rooms list model from the server's JSON room list and keeps it in a readable order.
 * Fill resets the model, takes the member names from the raw text and their values from the parsed
 * object, and keeps one row per ten-digit room id, making a room file for each kept room. Rows are
 * then ordered by CompareNames with the room id as tie-break. SetNameRoom renames a row, sorts
 * again, and carries the views' persistent indexes over to the same rooms. data hands each row out
 * by role.
 */
#include "TblRooms.h"

#include "LessonIds.h"
#include "NetText.h"
#include "TRoomData.h"
#include "TRoomFile.h"

#include <algorithm>
#include <QJsonObject>

namespace {

// Names in the order a teacher reads them: without regard to letter case, and the numbers in
// them by their value ("Room 9" before "Room 10").
int CompareNames(const QString& a, const QString& b)
{
    // Walks both names in step; a run of digits is compared as one number, any other character by
    // its case-folded code.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // By value: without leading zeros, the longer number is the larger one.
            QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
            // Leading zeros are dropped but one digit always stays, so "007" and "7" count as
            // equal and the walk goes on after them.
            while (x.size() > 1 && x.front() == u'0')
                x = x.mid(1);
            while (y.size() > 1 && y.front() == u'0')
                y = y.mid(1);
            // Example: "Room 9" against "Room 10" reaches x = "9", y = "10"; sizes 1 and 2 give
            // -1, so room 9 comes first.
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int byDigits = x.compare(y); byDigits != 0) return byDigits;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One name is a prefix of the other ("Room" against "Room 2"): the shorter one comes first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

} // namespace

TblRooms::TblRooms(QObject* parent) : QAbstractListModel(parent) {}

void TblRooms::Clear()
{
    beginResetModel();
    FRows.clear();
    endResetModel();
}

int TblRooms::Fill(const QString& roomsOnServer, const QString& buttonText,
                   const QString& roomsFolder)
{
    beginResetModel();
    FRows.clear();
    QJsonObject list;
    // On text that is not a JSON object no rows are read, and the return value is 0 because the
    // rows were cleared above.
    if (NetText::ParseJsonObject(roomsOnServer.toUtf8(), list)) {
        for (const QString& name : NetText::JsonMemberNamesInOrder(roomsOnServer)) {
            if (!IsTenDigitId(name)) continue;
            const QJsonObject member = list.value(name).toObject();
            TRoomRow row;
            row.Room_ID = NetText::JsonText(member.value(QStringLiteral("room_id")));
            if (!IsTenDigitId(row.Room_ID)) continue;
            // A room id that appears again under another member name is skipped; the first row for
            // it stays.
            if (std::any_of(FRows.cbegin(), FRows.cend(),
                            [&row](const TRoomRow& r) { return r.Room_ID == row.Room_ID; }))
                continue;
            row.TypeRoom = NetText::JsonText(member.value(QStringLiteral("type_room"))).toInt();
            row.NameRoom =
                TRoomFile::OneLine(NetText::JsonText(member.value(QStringLiteral("name_room"))));
            row.ButtonText = buttonText;
            FRows.append(row);
            TRoomFile::CreateIfMissing(roomsFolder, row.Room_ID, row.NameRoom);
        }
    }
    // Sorting inside the reset means views only ever see the sorted rows.
    Sort();
    endResetModel();
    return Count();
}

void TblRooms::Sort()
{
    // Names that compare equal, including ones that differ only in case or leading zeros, are
    // ordered by room id so the order never depends on the server's order.
    std::stable_sort(FRows.begin(), FRows.end(), [](const TRoomRow& a, const TRoomRow& b) {
        const int byName = CompareNames(a.NameRoom, b.NameRoom);
        return byName != 0 ? byName < 0 : a.Room_ID < b.Room_ID;
    });
}

int TblRooms::Find(const QString& roomId) const
{
    for (qsizetype i = 0; i < FRows.size(); ++i)
        if (FRows[i].Room_ID == roomId) return int(i);
    return -1;
}

bool TblRooms::SetNameRoom(const QString& roomId, const QString& name)
{
    if (Find(roomId) < 0) return false;
    emit layoutAboutToBeChanged();
    // The room id behind each persistent index is noted before the sort. After it, Find maps each
    // id to its new row; a row that is gone gives Find -1 and thus an invalid index.
    const QModelIndexList before = persistentIndexList();
    QStringList ids;
    for (const QModelIndex& index : before)
        ids.append(FRows.value(index.row()).Room_ID);
    FRows[Find(roomId)].NameRoom = TRoomFile::OneLine(name);
    Sort();
    QModelIndexList after;
    for (const QString& id : ids)
        after.append(index(Find(id)));
    changePersistentIndexList(before, after);
    emit layoutChanged();
    return true;
}

void TblRooms::SetButtonText(const QString& text)
{
    for (TRoomRow& row : FRows)
        row.ButtonText = text;
    // With no rows, index(-1) would be invalid, so no dataChanged is sent.
    if (!FRows.isEmpty())
        emit dataChanged(index(0), index(int(FRows.size()) - 1), {ButtonTextRole});
}

int TblRooms::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(FRows.size());
}

QVariant TblRooms::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= FRows.size()) return {};
    const TRoomRow& row = FRows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRoomRole:
        return row.NameRoom;
    case Qt::ToolTipRole:
        // The tooltip puts the grouped id on a second line under the name.
        return QString(row.NameRoom + u'\n' + TRoomData::GroupedId(row.Room_ID));
    case RoomIdRole:
        return row.Room_ID;
    case TypeRoomRole:
        return row.TypeRoom;
    case ButtonTextRole:
        return row.ButtonText;
    case DetailRole:
        return TRoomData::GroupedId(row.Room_ID);
    default:
        return {};
    }
}
