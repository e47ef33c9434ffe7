#pragma once

#include "LessonWidgets.h"

#include "TRoomInfoData.h"

#include <array>
#include <functional>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QToolButton;
class QTreeView;
class TToolButton;

// The room details: one room's name, its 16 collection slots, a copy of the collections tree
// (with a filter) to fill them from by double click, the rename button and the button that
// starts the lesson. The room details holder (TRoomsData) keeps one per room shown and puts the
// active one into the main window's room information panel. It reaches the settings holder,
// the collections browser, the rooms list and the main window through the registry.
class TfrRoomInfo : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSlots = TRoomInfoData::kSlots;

    using TPrompts = TRoomPrompts;

    explicit TfrRoomInfo(QWidget* parent = nullptr);
    ~TfrRoomInfo() override;

    QString Room_Id() const { return FData.Room_Id(); }
    bool setRoom_Id(const QString& value);
    TRoomInfoData& Data() { return FData; }
    TNameValueList& RoomParams() { return FData.RoomParams; }

    // Texts from the language table and the tree filled.
    void PrepareFrame();
    // The room file read, the frame put into the panel, the name label set.
    void ShowFrame(QWidget* panel);
    // Out of the panel, and saved.
    void HideFrame();
    void DestroyFrame();
    void ApplyLanguage();

    void LoadDataRoom();
    // False when the room file was not written.
    bool SaveDataRoom();
    // Shows slot n: its collection's path in the collections, or nothing.
    void UpdateCollectionLbl(int lblID);
    // A double click on a tree item: the lowest free slot takes its collection.
    void SelectCollection(const QModelIndex& Sender);
    // A slot's clear button.
    void ClearCollection(int n);
    // Copies the collections browser's tree, filtered by the words of the filter edit.
    void FillTreeCollections();
    void sbEditNameRoomClick();
    void btnOpenRoomClick();

    // What the frame shows, for the tests.
    QString NameLabel() const;
    QString SlotText(int n) const;
    bool SlotClearVisible(int n) const;
    QString OpenRoomTag() const { return FOpenRoomTag; }
    QTreeView* TreeView() const { return tvCollections; }
    QStandardItemModel& Tree() const { return *FTree; }

    TPrompts Prompts;

private:
    void ShowNameLabel();
    void SaveAfterChange();

    TRoomInfoData FData;
    QString FOpenRoomTag; // the open button's tag: the room id
    bool FTreeStale = false; // the browser's tree changed while hidden
    QStandardItemModel* FTree;

    QLabel* lblInfo;
    QLabel* lblNameRoom;
    TToolButton* sbEditNameRoom;
    QPushButton* btnOpenRoom;
    QTabWidget* tcRoom;
    QLabel* lblAvailableCollections;
    QLabel* lblFilter;
    QLineEdit* edtFilterTreeCollections;
    QToolButton* sbFiltered;
    TToolButton* sbClearFilter;
    QTreeView* tvCollections;
    QLabel* lblSlotsHint;
    std::array<QWidget*, kSlots> pnlCollection{};
    std::array<QToolButton*, kSlots> sbCollection{};
    std::array<QLabel*, kSlots> lblCollection{};
    std::array<TToolButton*, kSlots> sbClearCollection{};
};
