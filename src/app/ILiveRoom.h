#pragma once

#include <QString>

// The live room as the main window sees it: the notifications of the live link and the tab
// changes reach the room through here, so a test double can stand in for it. UI thread, except
// AddQueueBoard.
class ILiveRoom
{
public:
    virtual ~ILiveRoom() = default;

    // Queues a workplace for a fresh snapshot; takes the board-queue lock, any thread.
    virtual void AddQueueBoard(const QString& workplaceId) = 0;
    // The room's ten-digit id.
    virtual QString RoomID() const = 0;
    // The users of the room changed.
    virtual void UpdateUsersInRoom() = 0;
    // The boards in the room's order.
    virtual int BoardCount() const = 0;
    virtual QString BoardCurrentFEN(int index) const = 0;
    // The board shows the best-move arrow of its position from the best-move table.
    virtual void ShowBestMoveArrow(int index) = 0;
    // The live link was down for a while: every board asks for a fresh snapshot.
    virtual void RefreshAllBoards() = 0;
    // The rooms tab became active / the room tab became active.
    virtual void SaveDataRoom() = 0;
    virtual void LoadDataRoom() = 0;
    // Shutdown: the room stops its polling thread and takes itself down.
    virtual void TakeDown() = 0;
};
