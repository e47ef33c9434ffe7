#pragma once

#include "IBoardRoom.h"
#include "ILiveRoom.h"
#include "TAudioManager.h"
#include "TBoardsRoom.h"
#include "TRegistry.h"
#include "TRoomData.h"

#include <functional>
#include <memory>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class ILessonApi;
class IMainWindow;
class QCheckBox;
class QLabel;
class QScrollArea;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;
class TBoardRenderer;
class TClickLabel;
class TConfig;
class TfrStudentBoard;
class TfrUserInLesson;
class TThreadGetBoards;
class TToolButton;
class TTVLApiClient;

// The lesson in progress: up to 16 student boards in a grid, the lesson parameters from the
// room file, the tasks of the lesson's collection slots, the users who joined, the room's code
// and student link, and the polling thread that brings the boards' snapshots. At most one
// exists; it sits in the main window's room tab and is Registry().frRoom while it lives. UI
// thread, except AddQueueBoard.
class TfrRoom : public QWidget, public ILiveRoom, public TBoardsRoom, public IBoardRoom
{
    Q_OBJECT
public:
    static constexpr int kMaxBoards = 16;
    static constexpr int kUsersPanelWidth = 300;
    static constexpr int kAutoHideUsersMs = 15000;

    // What the room works with. Api, or else Client, reaches the board service.
    struct TEnv
    {
        ILessonApi* Api = nullptr;
        TTVLApiClient* Client = nullptr;
        QString CollectionPath;
        QString LessonsPath;
        QString SoundsPath;
        QUrl ApiBase;  // the polling thread's requests and the student link
        QString Token; // the polling thread's
        IMainWindow* Main = nullptr;
        bool Polling = true; // a polling thread while shown
        TAudioManager::TPlayer Player; // the boards' sounds; empty: the system's player
    };
    // The program's: the settings holder's API client and folders, the main window.
    static TEnv EnvFromConfig(TConfig& config, IMainWindow* main);

    // Opens the live room of a room in the main window's room tab: the room that is open goes
    // (saved), the new one is prepared (its room file read) and shown, announced to the service,
    // and the room tab shows tabCaption. Null when the id is not a room id.
    static TfrRoom* OpenRoom(const QString& roomId, const QString& tabCaption, TEnv env);
    // The room tab's caption for a room name: "Room", a line break, and the name in quotes.
    static QString RoomTabCaption(const QString& roomName);

    explicit TfrRoom(TEnv env, QWidget* parent = nullptr);
    ~TfrRoom() override;

    // --- identity ---
    bool setRoom_Id(const QString& value);
    QString RoomID() const override { return FData.Room_Id(); }
    QUrl StudentLink() const;
    QUrl RoomCodeLink() const;
    TRoomData& Data() { return FData; }

    // --- lifecycle ---
    void PrepareFrame();
    void ShowFrame();
    void HideFrame();
    void DestroyFrame();
    void TakeDown() override;

    // --- boards ---
    // The new board's index, or −1 when the room holds 16.
    int AddBoard();
    void DelBoard(const QString& NameBoard) override;
    int FindBoard(const QString& WorkplaceID) override;
    int BoardCount() const override { return int(FBoards.size()); }
    TfrStudentBoard* Board(int index) const;
    QString BoardWorkplace(int index) const;
    // A user tile's select: the workplace on a new board, unless a board shows it already or
    // the room is full; the new board, or null.
    TfrStudentBoard* AddUserBoard(const QString& workplaceId, const QString& userName);
    void SetScene();
    QSize BoardSide() const;

    // --- board queue ---
    void AddQueueBoard(const QString& WorkplaceID) override;
    QStringList QuequeBoards() const { return FData.Queue.Items(); }
    TThreadGetBoards* PollingThread() const;

    // --- users ---
    void UpdateUsersInRoom() override;
    QList<TfrUserInLesson*> UserTiles() const;
    bool UsersPanelShown() const;

    // --- room file and tasks ---
    void LoadDataRoom() override;
    void SaveDataRoom() override;
    void LoadSlotTasks(const QString& collectionId, int slot);

    // --- controls ---
    void sbCopyWebLinkClick();
    void sbShowRoomCodeClick();
    void pbViewConnectionsClick();
    void TimerAutoHideUsersTimer();
    // Opens an address in the browser (replaced by tests).
    std::function<void(const QUrl&)> OpenUrl;

    // ILiveRoom
    QString BoardCurrentFEN(int index) const override;
    void ShowBestMoveArrow(int index) override;
    void RefreshAllBoards() override;
    // TBoardsRoom
    QString TakeQueuedBoard() override;
    TSnapshotBoard* BoardAt(int n) override;
    // IBoardRoom
    TNameValueList& LessonParams() override { return FData.LessonParams; }
    QList<TTaskRow> TasksOfSlot(int slot) const override { return FData.TasksOfSlot(slot); }
    QString CollectionPath() const override { return FEnv.CollectionPath; }
    TNameValueList& BestMoves() override;

    TBoardRenderer& Renderer() { return *FRenderer; }
    void ApplyLanguage();

signals:
    // A workplace was queued (any thread) / taken by the polling thread: for measuring.
    void boardQueued(const QString& workplaceId);
    void boardTaken(const QString& workplaceId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct TBoardObjects
    {
        QString conn_id;
        QWidget* pnlParent = nullptr;
        TfrStudentBoard* frBoard = nullptr;
    };
    void RefreshUsers(bool show);
    void MoveTextToLabel();
    void ShowUsersPanel(bool show);
    void UpdateUserCount();
    void StopPolling(bool wait);

    TEnv FEnv;
    std::unique_ptr<ILessonApi> FOwnApi;
    ILessonApi* FApi;
    std::unique_ptr<TBoardRenderer> FRenderer;
    TRoomData FData;
    QList<TBoardObjects> FBoards;
    int FBoardCounter = 1; // the first board a user gets is numbered 1
    int FTileCounter = 0;
    QList<QPointer<TfrUserInLesson>> FTiles;
    TNameValueList FOwnBestMoves;
    QPointer<TThreadGetBoards> FThreadCheckBoards;
    bool FTakenDown = false;
    std::unique_ptr<TRegistered<ILiveRoom>> FRegistered;

    QLabel* lblNameRoom = nullptr;
    QLabel* lblLessonCode = nullptr;
    QLabel* lblLessonNumber = nullptr;
    TToolButton* sbCopyWebLink = nullptr;
    TToolButton* sbShowRoomCode = nullptr;
    TToolButton* pbViewConnections = nullptr;
    QLabel* lblUserCount = nullptr;
    QLabel* imgConnections = nullptr;
    QScrollArea* sbBoards = nullptr;
    QWidget* pnlBoards = nullptr;
    QLabel* lblNoBoards = nullptr;
    QWidget* pnlUsers = nullptr;
    QScrollArea* vsbUsers = nullptr;
    QVBoxLayout* FUsersList = nullptr;
    QCheckBox* cbAutoShowUsersInRoom = nullptr;
    TClickLabel* lblAutoShowUsersInRoom = nullptr;
    TToolButton* sbUpdateUsers = nullptr;
    QTimer* TimerAutoHideUsers = nullptr;
    QVariantAnimation* faShowUsers = nullptr;
    QVariantAnimation* faHideUsers = nullptr;
};
