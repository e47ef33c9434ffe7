#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QVector>

class TCollectionGridModel;
class TfrCollectionInList;

// The scroll box of the browser's grid (vsbCollections): it places the cells of the grid model
// and gives tile widgets only to the cells on screen (and a row above and below), reusing the
// widgets of cells that scrolled away. The add-button strip stays at the top of the viewport
// while the grid scrolls under it; the up tile takes its cell like any tile.
class TCollectionGridView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TCollectionGridView(QWidget* parent = nullptr);

    void setModel(TCollectionGridModel* Model);
    TCollectionGridModel* Model() const { return FModel; }
    // pbAddonButtons, made by the browser inside this view's viewport.
    void setStrip(QWidget* Strip);
    // imgUp, likewise.
    void setUpTile(QWidget* UpTile);

    // The tile of a cell, when the cell has one now.
    TfrCollectionInList* TileOfCell(int Cell) const { return FBound.value(Cell); }
    // Tile widgets made so far (bound or waiting in the pool).
    int TilesMade() const { return FMade; }
    // Scrolls so that the cell shows.
    void EnsureCellVisible(int Cell);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Layout(bool RebindAll);
    void Bind(TfrCollectionInList* Tile, int Cell);
    void Unbind(int Cell);
    void CellsChanged(int First, int Last);

    TCollectionGridModel* FModel = nullptr;
    QWidget* FStrip = nullptr;
    QWidget* FUpTile = nullptr;
    QHash<int, TfrCollectionInList*> FBound;
    QVector<TfrCollectionInList*> FPool;
    int FMade = 0;
    bool FLayingOut = false;
};
