#pragma once

#include "TRegistry.h"

#include <QList>
#include <QPointer>
#include <QString>

class QWidget;
class TfrRoomInfo;

// The room details holder: one details frame per room shown so far, the active one in the
// main window's room information panel. Switching rooms hides (and saves) the active frame
// and shows the other; at the end every frame is deleted, each saving its room file.
// Registry().RoomsData while it lives. UI thread.
class TRoomsData
{
public:
    explicit TRoomsData(QWidget* panel);
    ~TRoomsData();
    TRoomsData(const TRoomsData&) = delete;
    TRoomsData& operator=(const TRoomsData&) = delete;

    // Shows a room's details, making its frame the first time; always 0.
    int ShowRoom(const QString& RoomID);
    // The index of a room's frame, searched from the last; -1 for none.
    int FindRoom(const QString& RoomID) const;
    bool DeleteRoom(const QString& RoomID);
    bool DeleteRoom(int ID);
    // Every frame deleted (each saves): the program's end.
    void DeleteAll();
    void HideActiveRoom();
    int Count() const { return int(frRoomList.size()); }
    bool HasActiveRoom() const { return ActiveRoom() != nullptr; }
    TfrRoomInfo* ActiveRoom() const;
    TfrRoomInfo* Room(int index) const;
    void ApplyLanguage();

private:
    void ShowEmptyState();

    QPointer<QWidget> FPanel;
    // The frames live in the panel; one that went with it is gone from here too.
    QList<QPointer<TfrRoomInfo>> frRoomList;
    QPointer<TfrRoomInfo> FActiveRoom;
    TRegistered<TRoomsData> FRegistered;
};
