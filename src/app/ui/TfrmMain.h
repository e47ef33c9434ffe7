#pragma once

#include "IMainWindow.h"
#include "IUploadReport.h"
#include "TMainGeometry.h"
#include "TNameValueList.h"

#include <functional>
#include <memory>
#include <QMainWindow>

class QLabel;
class QSplitter;
class QTabWidget;
class QToolButton;
class TConfig;
class TfrCollections;
class TfrRooms;
class TLiveLink;
class TRoomsData;
class TUploadThread;

// The connection indicator of the status strip: Connected while the live link is confirmed,
// Disconnected otherwise; a double click reopens the link.
class TConnectionIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit TConnectionIndicator(QWidget* parent = nullptr);
    std::function<bool()> Confirmed;
    QSize sizeHint() const override { return {22, 22}; }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The main window: the tabs of collections, rooms and the live room, the settings button, the
// status strip with the pending uploads and the connection indicator, and the live link to the
// board service. It owns the best-move table the student boards share.
class TfrmMain : public QMainWindow, public IMainWindow, public IUploadReport
{
    Q_OBJECT
public:
    static constexpr int kClientWidth = 846;
    static constexpr int kClientHeight = 750;
    enum TTab
    {
        tabCollections = 0,
        tabRooms = 1,
        tabStudents = 2,
        tabRoom = 3,
    };

    TfrmMain(TConfig& Holder, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Set-up after creation: the upload report, the collections browser and the rooms list
    // with their synchronisation, the room details holder, the rooms tab, the language, the
    // live link. syncWithServer off leaves the service alone (for tests of the window itself).
    void FormCreate(bool syncWithServer = true);
    // Shows the window where it was last (FormShow).
    void ShowAtStoredPlace();
    // The window's place into the settings list.
    void StoreGeometry();
    TMainGeometry CurrentGeometry() const;

    void btnSettingsClick();
    void tabWorkChange(int index);

    TLiveLink& LiveLink() { return *FLiveLink; }
    // The collections browser in the collections tab, made by FormCreate.
    TfrCollections* Collections() const { return frCollections; }
    // The shutdown's step for the browser: its open collection is cleared, then it goes.
    void TakeDownCollections();
    // The rooms list in the rooms tab and the room details holder, made by FormCreate.
    TfrRooms* Rooms() const { return frRooms; }
    TRoomsData* RoomsData() const { return FRoomsData.get(); }
    // The shutdown's step for the room details: every details frame goes, saving its room.
    void TakeDownRooms();
    QTabWidget* TabWork() const { return tabWork; }

    // Run on the UI thread when the window closes, before it goes (the shutdown).
    std::function<void()> OnClose;
    // Backspace in the collections tab: the browser goes up one level.
    std::function<void()> OnCollectionsUpLevel;

    // IMainWindow
    QWidget* Window() override { return this; }
    TNameValueList& BestMoves() override { return FBestMoves; }
    int CountFilesToUpload() const override { return FCountFilesToUpload; }
    QWidget* LessonPanel() override { return pnlLesson; }
    void ShowRoomTab(const QString& caption) override;
    void HideRoomTab() override;
    void ApplyLanguage() override;

    // IUploadReport
    void ShowCountToSend(int Count, const QString& Text) override;
    void ShowCountSetAside(int Count, const QString& Text) override;
    void FileSetAside(const TSetAsideCopy& Copy) override;
    // The changes the service did not take, for the teacher to send again or discard.
    void btnSetAsideClick();

signals:
    // The window has closed and its shutdown has run: the program may end.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QWidget* MakePanel(const char* name, const char* emptyKey);
    void ShowEmptyStates();

    TConfig& FHolder;
    TNameValueList FBestMoves;
    TLiveLink* FLiveLink;
    QTabWidget* tabWork;
    QWidget* pnlCollections;
    TfrCollections* frCollections = nullptr;
    QSplitter* splitRooms;
    QWidget* pnlWorkRooms;
    QWidget* pnlLessonInfo;
    TfrRooms* frRooms = nullptr;
    std::unique_ptr<TRoomsData> FRoomsData;
    QWidget* pnlStudents;
    QWidget* pnlLesson;
    QToolButton* btnSettings;
    QLabel* lblCountFilesToUpload;
    QToolButton* btnSetAside;
    TConnectionIndicator* pbConnectionInfo;
    int FCountFilesToUpload = 0;
    bool FClosed = false;
};
