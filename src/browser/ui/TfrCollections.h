#pragma once

#include "TblCollections.h"
#include "TRegistry.h"

#include <functional>
#include <memory>
#include <QString>
#include <QWidget>

class QLabel;
class QModelIndex;
class QToolButton;
class QTreeView;
class TChessCollection;
class TCollectionGridModel;
class TCollectionGridView;
class TCollectionsTreeModel;
class TConfig;
class TfrCollectionInList;
class TLoadProgress;
class TRoundButton;

// The collections browser in the main window's collections tab: the tree of the teacher's
// schools and their collections on the left, the selected node's grid on the right (the up
// tile, a folder tile per child collection, a tile per task of the selected collection), the
// strip of add buttons by the teacher's rights, and the actions on collections: new, import,
// rename, counts, update. It owns the open collection.
class TfrCollections : public QWidget
{
    Q_OBJECT
public:
    // The questions and messages the browser puts to the teacher; the real dialogs unless set
    // otherwise (the tests answer them).
    struct TPrompts
    {
        // odImport: the chosen file, empty when cancelled.
        std::function<QString(QWidget* Parent)> ChooseImportFile;
        // A text prompt: false when cancelled.
        std::function<bool(const QString& Caption, const QString& Prompt, QString& Value)>
            InputQuery;
        std::function<bool(const QString& Question)> AskYesNo;
        std::function<void(const QString& Text)> ShowMessage;
    };

    explicit TfrCollections(TConfig& Holder, QWidget* parent = nullptr);
    ~TfrCollections() override;

    void PrepareFrame();
    // Synchronises through the synchronisation window (when there is one), then refills.
    void UpdateCollections();
    void actFillCollectionsExecute();
    void DrawTreeCollections();
    void SelectCollection(const QString& Tag);
    void DrawCollections();
    void DrawCollection();
    void sbUpLevelPathClick();
    void NewCollection();
    void NewPuzzle();
    void NewGame();
    void actImportCollectionExecute();
    void actEditCollectionExecute();
    void SpeedButton1Click();
    void ApplyLanguage();
    // The shutdown's step: the open collection is cleared and freed.
    void Shutdown();

    // A tile's actions (TfrCollectionInList).
    void TileEditBoard(TfrCollectionInList* Tile);
    void TileDeletePuzzle(TfrCollectionInList* Tile);
    // Save-and-new of the board editor: the puzzle at Idx of the open collection gets the
    // position, or with -1 a new puzzle is added; the grid follows. False when nothing was
    // stored (the teacher is told).
    bool StorePuzzle(int Idx, const QString& Position);

    TPrompts Prompts;
    // How long an import or a rename waits for its upload before the refill.
    int UploadWaitMs = 15000;

    // What the browser shows, for the tests and the main window.
    const TblCollections& Table() const { return FTable; }
    TCollectionsTreeModel& Tree() const { return *FTree; }
    TCollectionGridModel& Grid() const { return *FGrid; }
    TCollectionGridView* GridView() const { return vsbCollections; }
    QTreeView* TreeView() const { return tvCollections; }
    TChessCollection* ChessCollection() const { return FChessCollection.get(); }
    QString SelectedTag() const;
    QString UpTag() const { return FUpTag; }
    QString NameCollection() const { return FNameCollection; }
    int ColCount() const;
    int OffsetCol() const;
    int OffsetRow() const;
    QString CountTag() const { return FCountTag; }

private:
    void tvCollectionsChange(const QModelIndex& Current);
    void selecttvItem(const QModelIndex& Index);
    void ApplyWalk(const QModelIndex& Reached, const QList<QModelIndex>& Expanded);
    void FolderEditBoard(const QString& CollectionID);
    void EditPuzzle(int Index);
    void WaitForUpload(const QString& CollectionID);
    QString CollectionsFolder() const;
    void Message(const QString& Text);
    void SaveFailedMessage();
    void SetCounts();

    TConfig& FHolder;
    TRegistered<TfrCollections> FRegistered;
    TblCollections FTable;
    TCollectionsTreeModel* FTree;
    TCollectionGridModel* FGrid;
    std::unique_ptr<TChessCollection> FChessCollection;
    std::unique_ptr<TLoadProgress> FProgress;
    QString FNameCollection;
    QString FUpTag;
    QString FCountTag;
    bool FBuildingTree = false;
    int FDrawCount = 0;

    QTreeView* tvCollections;
    QLabel* lblNameCollections;
    QLabel* lblCountInData;
    QToolButton* SpeedButton1;
    QToolButton* sbEditCollection;
    QToolButton* sbImport;
    QToolButton* sbUpdateCollections;
    QToolButton* sbExportCollection;
    QToolButton* sbSchools;
    TCollectionGridView* vsbCollections;
    QWidget* pbAddonButtons;
    TRoundButton* rrNewCollection;
    TRoundButton* rrNewPuzzle;
    TRoundButton* rrNewGame;
    QWidget* imgUp;
    QLabel* lblUp;
};
