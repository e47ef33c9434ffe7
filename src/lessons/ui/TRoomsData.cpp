/*
 * Keeps one room-details frame per room shown in a panel: it creates a frame the first time its
 * room is shown and reuses it afterwards. At most one frame is active. Hiding the active frame, or
 * deleting it, brings back the panel's empty label. frRoomList holds QPointers, so an entry whose
 * frame was destroyed elsewhere reads as null and is skipped. This object is registered in
 * Registry().RoomsData through FRegistered.
 */
#include "TRoomsData.h"

#include "TfrRoomInfo.h"

#include <QWidget>

TRoomsData::TRoomsData(QWidget* panel) : FPanel(panel), FRegistered(Registry().RoomsData, this) {}

TRoomsData::~TRoomsData()
{
    DeleteAll();
}

TfrRoomInfo* TRoomsData::ActiveRoom() const
{
    return FActiveRoom.data();
}

TfrRoomInfo* TRoomsData::Room(int index) const
{
    return frRoomList.value(index).data();
}

int TRoomsData::ShowRoom(const QString& RoomID)
{
    const int index = FindRoom(RoomID);
    // The entry found may be a null QPointer; a new frame is then made.
    TfrRoomInfo* frame = index >= 0 ? frRoomList[index] : nullptr;
    if (!frame) {
        frame = new TfrRoomInfo(FPanel);
        // A room id the frame refuses is dropped: the frame is deleted, nothing is added, and the
        // result is 0 as on success.
        if (!frame->setRoom_Id(RoomID)) {
            delete frame;
            return 0;
        }
        frame->hide();
        frame->PrepareFrame();
        frRoomList.append(frame);
    }
    // The other room's details go (hiding saves them).
    if (FActiveRoom && FActiveRoom != frame) FActiveRoom->HideFrame();
    frame->ShowFrame(FPanel);
    FActiveRoom = frame;
    return 0;
}

int TRoomsData::FindRoom(const QString& RoomID) const
{
    // The list is searched from the newest frame back, and null entries are passed over.
    for (qsizetype i = frRoomList.size() - 1; i >= 0; --i)
        if (frRoomList[i] && frRoomList[i]->Room_Id() == RoomID) return int(i);
    return -1;
}

void TRoomsData::ShowEmptyState()
{
    // The panel says again what goes there.
    if (FPanel)
        for (QWidget* empty : FPanel->findChildren<QWidget*>(QStringLiteral("lblEmptyLessonInfo"),
                                                             Qt::FindDirectChildrenOnly))
            empty->show();
}

void TRoomsData::HideActiveRoom()
{
    if (!FActiveRoom) return;
    FActiveRoom->HideFrame();
    FActiveRoom = nullptr;
    ShowEmptyState();
}

bool TRoomsData::DeleteRoom(int ID)
{
    if (ID < 0 || ID >= frRoomList.size()) return false;
    // takeAt removes the entry even when its frame is already gone, which still counts as success.
    TfrRoomInfo* frame = frRoomList.takeAt(ID).data();
    if (!frame) return true;
    if (frame == FActiveRoom) {
        FActiveRoom = nullptr;
        ShowEmptyState();
    }
    // Hides and saves.
    frame->DestroyFrame();
    delete frame;
    return true;
}

bool TRoomsData::DeleteRoom(const QString& RoomID)
{
    return DeleteRoom(FindRoom(RoomID));
}

void TRoomsData::DeleteAll()
{
    // Deleting from the end keeps the remaining indexes valid.
    while (!frRoomList.isEmpty())
        DeleteRoom(int(frRoomList.size()) - 1);
}

void TRoomsData::ApplyLanguage()
{
    // std::as_const keeps the loop from detaching the shared list.
    for (const QPointer<TfrRoomInfo>& frame : std::as_const(frRoomList))
        if (frame) frame->ApplyLanguage();
}
