#pragma once

// The process-wide references, all in one place: each window, frame or holder that other parts
// reach from anywhere is set here by its owner while it exists and cleared when it goes
// (TRegistered does both). UI thread only, but for the live room, which the live link's reading
// thread reaches under LiveRoomLock(); nothing here owns what it points to.

#include <QMutex>

class IMainWindow;
class ILiveRoom;
class TConfig;
class TfrCollections;
class TfrmCollectionCountInfo;
class TfrmCollectionInfo;
class TfrmConfig;
class TfrmEditBoard;
class TfrmEnterCheckCode;
class TfrmLessonData;
class TfrmNameCollection;
class TfrmSynhronize;
class TfrmUpdateVersion;
class TfrRooms;
class TRoomsData;
class TUploadThread;

struct TRegistry
{
    TConfig* Config = nullptr;       // the settings holder, for the whole run
    TfrmConfig* frmConfig = nullptr; // the settings window over it
    IMainWindow* frmMain = nullptr;
    TfrmSynhronize* frmSynhronize = nullptr;
    TUploadThread* UploadThread = nullptr;
    ILiveRoom* frRoom = nullptr;       // the live room, at most one
    TRoomsData* RoomsData = nullptr;   // the room details holder
    TfrRooms* frRooms = nullptr;       // the rooms list
    TfrCollections* frCollections = nullptr; // the collections browser
    TfrmUpdateVersion* frmUpdateVersion = nullptr;

    // The dialogs.
    TfrmEnterCheckCode* frmEnterCheckCode = nullptr;
    TfrmNameCollection* frmNameCollection = nullptr;
    TfrmCollectionCountInfo* frmCollectionCountInfo = nullptr;
    TfrmLessonData* frmLessonData = nullptr;
    TfrmCollectionInfo* frmCollectionInfo = nullptr;
    TfrmEditBoard* frmEditBoard = nullptr;
};

TRegistry& Registry();

// Guards Registry().frRoom for the live link's reading thread: the room is registered and
// cleared under it, and the reading thread queues a board under it.
QMutex& LiveRoomLock();

// Sets a reference for as long as the guard lives, and clears it then unless another object
// has taken the place meanwhile.
template <typename T> class TRegistered
{
public:
    TRegistered(T*& slot, T* value, QMutex* lock = nullptr)
        : FSlot(slot), FValue(value), FLock(lock)
    {
        QMutexLocker guard(FLock);
        FSlot = value;
    }
    ~TRegistered()
    {
        QMutexLocker guard(FLock);
        if (FSlot == FValue) FSlot = nullptr;
    }
    TRegistered(const TRegistered&) = delete;
    TRegistered& operator=(const TRegistered&) = delete;

private:
    T*& FSlot;
    T* FValue;
    QMutex* FLock;
};
