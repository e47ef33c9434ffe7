#pragma once

#include "TNameValueList.h"

#include <array>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QStandardItemModel;

// The room details without widgets: one room's parameters from its room file and its 16
// collection slots, each holding a collection id or nothing. A save merges with what the live
// room wrote into the same file meanwhile (TRoomFile::SaveMerged). UI thread.
class TRoomInfoData
{
public:
    static constexpr int kSlots = 16;
    // The item data role of the copied tree that holds an item's tag (its collection id).
    static constexpr int TagRole = Qt::UserRole + 1;

    QString Room_Id() const { return FRoom_Id; }
    // Ten digits, not all zero; false (and nothing changes) for anything else.
    bool setRoom_Id(const QString& value);

    // The frame's copy of the room file.
    TNameValueList RoomParams;

    // RoomParams := the room file's entries when it exists; then every slot from its key.
    void LoadDataRoom(const QString& roomsFolder);
    // Writes the slots into "Collection1".."Collection16" (a free slot's key removed) and
    // saves the room file merged with the live room's changes: false when it was not written
    // (also without a rooms folder or an id).
    bool SaveDataRoom(const QString& roomsFolder);

    // Slot n (1..16) from RoomParams["Collection" + n]: the number's value, "0" when the key
    // is missing or not a number.
    void UpdateSlot(int n);
    // The slot's tag: a collection id, or "0" / empty for a free slot.
    QString SlotTag(int n) const;
    void setSlotTag(int n, const QString& tag);
    bool SlotTaken(int n) const;
    // The lowest free slot, -1 when all 16 are taken.
    int FirstFreeSlot() const;
    // Puts a collection into slot n: its file <id>.tvl must be in the collections folder. Its
    // first line without the leading "#" goes into title. False (nothing changes) for a
    // missing file or an id that is not a collection id.
    bool LoadCollection(const QString& collectionId, int n, const QString& collectionsFolder,
                        QString* title = nullptr);
    // A double click on a collection: the lowest free slot takes it. The slot, or -1 when all
    // are taken or the collection cannot be put into a slot. The caller saves.
    int SelectCollection(const QString& collectionId, const QString& collectionsFolder);
    void ClearCollection(int n);

    // The filter's words: the separators (, . : ; - + / = ! @ # $ % ^ & * ( ) { } [ ] ~ ` " '
    // ? \ | _) become blanks, and the text is split at blanks.
    static QStringList FilterWords(const QString& text);
    // The filter's rule: every word is found in the path, ignoring case. No words: everything.
    static bool Matches(const QString& path, const QStringList& words);
    // The details' tree: a copy of source's items with their texts, tags (source's tagRole)
    // and nesting, into target (TagRole). With words, an item stays when its path (the texts
    // from its root down to it, " / " between) matches or an item below it stays; the number
    // of items copied is returned.
    static int CopyTree(const QAbstractItemModel& source, int tagRole, const QStringList& words,
                        QStandardItemModel& target);

private:
    QString FRoom_Id;
    // The room file as this frame last read or wrote it: what its saves merge against.
    TNameValueList FBase;
    std::array<QString, kSlots> FSlots;
};
