/*
 * Holds one room's parameter list and its sixteen collection slots for the room details.
 * LoadDataRoom reads the room file into RoomParams, keeps that copy as the merge base and fills
 * every slot from its "CollectionN" key. The slot calls then change only the slot texts, except
 * LoadCollection, which also sets the key. SaveDataRoom writes all slots back into their keys and
 * saves merged against the base; without an earlier successful load the base is empty, and every
 * entry counts as this frame's own change.
 */
#include "TRoomInfoData.h"

#include "LessonIds.h"
#include "LessonsLog.h"
#include "TextFile.h"
#include "TRoomFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardItemModel>

namespace {

QString Key(int n)
{
    // Slot n is the room file entry of this name: Key(3) gives "Collection3".
    return QStringLiteral("Collection") + QString::number(n);
}

bool IsSlot(int n)
{
    // Slots are numbered 1..kSlots and stored at FSlots[n - 1].
    return n >= 1 && n <= TRoomInfoData::kSlots;
}

// Copies the children of one source item; the number of items copied.
int CopyChildren(const QAbstractItemModel& source, const QModelIndex& parent, int tagRole,
                 const QStringList& words, const QString& parentPath, QStandardItem& target)
{
    int copied = 0;
    // Depth-first: an item's children are copied before the item decides whether to stay, so an
    // item whose own path does not match still stays when any descendant stayed. With words
    // {"end"}, "Rook" stays because its child's path "Rook / Endgame" matches, and both count.
    for (int row = 0; row < source.rowCount(parent); ++row) {
        const QModelIndex index = source.index(row, 0, parent);
        const QString text = source.data(index, Qt::DisplayRole).toString();
        const QString path =
            parentPath.isEmpty() ? text : parentPath + QStringLiteral(" / ") + text;
        auto item = std::make_unique<QStandardItem>(text);
        item->setData(source.data(index, tagRole), TRoomInfoData::TagRole);
        item->setEditable(false);
        const int below = CopyChildren(source, index, tagRole, words, path, *item);
        // With no words Matches is true, so every item is kept; a dropped item is freed by its
        // unique_ptr together with its copied children.
        if (below == 0 && !TRoomInfoData::Matches(path, words)) continue;
        target.appendRow(item.release());
        // below counts the whole kept subtree under this item, plus one for the item itself.
        copied += below + 1;
    }
    return copied;
}

} // namespace

bool TRoomInfoData::setRoom_Id(const QString& value)
{
    if (!IsTenDigitId(value)) return false;
    FRoom_Id = value;
    return true;
}

void TRoomInfoData::LoadDataRoom(const QString& roomsFolder)
{
    // FBase follows RoomParams only when the file was read; a failed load leaves both as they
    // were, yet the slots are still refreshed from whatever RoomParams holds.
    if (!roomsFolder.isEmpty() && !FRoom_Id.isEmpty() &&
        TRoomFile::Load(QDir(roomsFolder).filePath(TRoomFile::FileName(FRoom_Id)), RoomParams))
        FBase = RoomParams;
    for (int n = 1; n <= kSlots; ++n)
        UpdateSlot(n);
}

void TRoomInfoData::UpdateSlot(int n)
{
    if (!IsSlot(n)) return;
    bool ok = false;
    const qlonglong value = RoomParams.Value(Key(n)).toLongLong(&ok);
    // The number round-trip turns "007" into "7"; an empty or non-numeric value gives "0", which
    // SlotTaken treats as free.
    FSlots[n - 1] = ok ? QString::number(value) : QStringLiteral("0");
}

QString TRoomInfoData::SlotTag(int n) const
{
    return IsSlot(n) ? FSlots[n - 1] : QString();
}

void TRoomInfoData::setSlotTag(int n, const QString& tag)
{
    if (IsSlot(n)) FSlots[n - 1] = tag;
}

bool TRoomInfoData::SlotTaken(int n) const
{
    bool ok = false;
    // Taken means a positive number: "0", empty text and anything non-numeric are free.
    return IsSlot(n) && FSlots[n - 1].toLongLong(&ok) > 0 && ok;
}

int TRoomInfoData::FirstFreeSlot() const
{
    for (int n = 1; n <= kSlots; ++n)
        if (!SlotTaken(n)) return n;
    return -1;
}

bool TRoomInfoData::LoadCollection(const QString& collectionId, int n,
                                   const QString& collectionsFolder, QString* title)
{
    // The id names a file: a school's node or anything else is no collection.
    if (!IsSlot(n) || !IsCollectionId(collectionId) || collectionsFolder.isEmpty())
        return false;
    const QString path = QDir(collectionsFolder).filePath(collectionId + QStringLiteral(".tvl"));
    if (!QFileInfo(path).isFile()) return false;
    if (title) {
        QString first;
        TextFile::ReadFirstLine(path, first);
        if (first.startsWith(u'#')) first.remove(0, 1);
        *title = first;
    }
    // Both the key and the slot change, so the slot counts as taken at once and a later save keeps
    // it.
    RoomParams.SetValue(Key(n), collectionId);
    FSlots[n - 1] = collectionId;
    return true;
}

int TRoomInfoData::SelectCollection(const QString& collectionId, const QString& collectionsFolder)
{
    const int n = FirstFreeSlot();
    if (n < 0 || !LoadCollection(collectionId, n, collectionsFolder)) return -1;
    return n;
}

void TRoomInfoData::ClearCollection(int n)
{
    // Only the slot text is cleared; its key stays in RoomParams until SaveDataRoom rewrites it as
    // empty, which the room file then leaves out.
    if (IsSlot(n)) FSlots[n - 1].clear();
}

bool TRoomInfoData::SaveDataRoom(const QString& roomsFolder)
{
    if (roomsFolder.isEmpty() || FRoom_Id.isEmpty()) return false;
    // A free slot gets an empty value, so its entry is dropped from the written file.
    for (int n = 1; n <= kSlots; ++n)
        RoomParams.SetValue(Key(n), SlotTaken(n) ? FSlots[n - 1] : QString());
    return TRoomFile::SaveMerged(roomsFolder, FRoom_Id, RoomParams, FBase);
}

QStringList TRoomInfoData::FilterWords(const QString& text)
{
    static const QString separators = QStringLiteral(",.:;-+/=!@#$%^&*(){}[]~`\"'?\\|_");
    QString prepared = text;
    for (QChar& c : prepared)
        if (separators.contains(c)) c = u' ';
    // "Mate-in_2, rook" becomes "Mate in 2  rook", is simplified to single blanks and gives
    // {"Mate", "in", "2", "rook"}.
    return prepared.simplified().split(u' ', Qt::SkipEmptyParts);
}

bool TRoomInfoData::Matches(const QString& path, const QStringList& words)
{
    for (const QString& word : words)
        if (!path.contains(word, Qt::CaseInsensitive)) return false;
    return true;
}

int TRoomInfoData::CopyTree(const QAbstractItemModel& source, int tagRole, const QStringList& words,
                            QStandardItemModel& target)
{
    // target is emptied first, so a copy never lands after an earlier one.
    target.clear();
    return CopyChildren(source, QModelIndex(), tagRole, words, QString(),
                        *target.invisibleRootItem());
}
