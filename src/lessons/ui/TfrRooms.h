#pragma once

#include "LessonWidgets.h"

#include "TblRooms.h"
#include "TRegistry.h"

#include <functional>
#include <QString>
#include <QWidget>

class QLabel;
class QListView;
class QModelIndex;
class QTimer;
class TConfig;
class TToolButton;

// The rooms list in the main window's rooms tab: the teacher's rooms as the service lists them,
// sorted by name, a button that makes a new room and one that refreshes the list through the
// synchronisation window. Choosing a room shows its details 300 ms after the last move of the
// list's cursor; an item's Start button opens the room's lesson at once. Registry().frRooms
// while it lives.
class TfrRooms : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kChooseDelayMs = 300;

    using TPrompts = TRoomPrompts;

    explicit TfrRooms(TConfig& Holder, QWidget* parent = nullptr);
    ~TfrRooms() override;

    void PrepareFrame();
    // Refresh: the synchronisation window (when there is one) brings the service's room list,
    // then the list is filled from it.
    void actUpdateRoomsExecute();
    // Fills the list from the settings holder's room list without synchronising.
    void FillRooms();
    // A new room by the name the teacher types: made on the service, the list refreshed and
    // the new room chosen.
    void actNewLessonExecute();
    void ApplyLanguage();

    // After every move of the list's cursor (not while the list fills): the chooser waits for
    // the last move.
    void TblRoomsAfterScroll();
    void TimerScrollTimer();
    // Puts the cursor on a room without choosing it again; false when the room is not listed.
    bool PositionOn(const QString& roomId);
    // The room under the cursor, empty for none.
    QString CurrentRoomId() const;
    // A listed room's name, empty when it is not listed.
    QString NameOf(const QString& roomId) const;
    // A room renamed on the service takes its new name here at once.
    void RoomRenamed(const QString& roomId, const QString& name);
    // The Start button of an item: the room's details, then its lesson.
    void StartLesson(const QString& roomId);

    TblRooms& Table() { return FTable; }
    QListView* ListView() const { return lvLessons; }
    bool ChooserRunning() const;

    TPrompts Prompts;
    // Shows a chosen room's details; the room details holder's ShowRoom unless set otherwise.
    std::function<void(const QString& roomId)> OnShowRoom;

signals:
    // A room's details were asked for (after the chooser's pause, or by Start).
    void roomChosen(const QString& roomId);

private:
    void ShowEmptyState();

    TConfig& FHolder;
    TRegistered<TfrRooms> FRegistered;
    TblRooms FTable;
    QString FScrollRoomId; // the room the chooser carries
    bool FFilling = false;
    bool FPositioning = false;

    QLabel* btnSelectLessons;
    TToolButton* sbNewLesson;
    TToolButton* sbUpdateLessons;
    QListView* lvLessons;
    QLabel* lblNoRooms;
    QTimer* TimerScroll;
};
