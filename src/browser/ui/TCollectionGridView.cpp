/*
 * Shows the grid model's cells as tile widgets in a scroll area, creating tiles only for cells
 * near the visible part and recycling them through a pool. Layout is the central step: it passes
 * width and pixel ratio to the model, sets the scroll range from ContentHeight, unbinds tiles out
 * of reach, binds new ones, places the up tile and the strip, and then reports the visible cells.
 * Model signals, resizing and scrolling all lead to Layout. A reset or a removal unbinds every
 * tile first, because cell numbers may no longer match. FLayingOut stops nested calls.
 */
#include "TCollectionGridView.h"

#include "TCollectionGridModel.h"
#include "TfrCollectionInList.h"

#include <algorithm>
#include <QEvent>
#include <QScrollBar>

TCollectionGridView::TCollectionGridView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("vsbCollections"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    verticalScrollBar()->setSingleStep(40);
}

void TCollectionGridView::setModel(TCollectionGridModel* Model)
{
    // The previous model's connections to this view are dropped, so its signals no longer lay out
    // this grid.
    if (FModel) disconnect(FModel, nullptr, this, nullptr);
    FModel = Model;
    if (!FModel) return;
    // Insertion keeps bound tiles, since their cells keep their meaning. Reset and removal rebind
    // everything.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { Layout(true); });
    connect(FModel, &QAbstractItemModel::rowsInserted, this, [this] { Layout(false); });
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, [this] { Layout(true); });
    connect(FModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top, const QModelIndex& bottom) {
                // Only tiles bound now are refreshed. Other cells are bound when they come into
                // reach.
                CellsChanged(top.row(), bottom.row());
            });
    Layout(true);
}

void TCollectionGridView::setStrip(QWidget* Strip)
{
    FStrip = Strip;
    Layout(false);
}

void TCollectionGridView::setUpTile(QWidget* UpTile)
{
    FUpTile = UpTile;
    Layout(false);
}

void TCollectionGridView::EnsureCellVisible(int Cell)
{
    if (!FModel || Cell < 0 || Cell >= FModel->rowCount()) return;
    const QRect rect = FModel->CellRect(Cell);
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    const int height = viewport()->height();
    // The strip covers the top of the viewport.
    if (rect.top() - TCollectionGridModel::kTopMargin < top)
        bar->setValue(rect.top() - TCollectionGridModel::kTopMargin);
    else if (rect.bottom() + 1 > top + height)
        bar->setValue(rect.bottom() + 1 - height);
}

void TCollectionGridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    Layout(false);
}

void TCollectionGridView::scrollContentsBy(int dx, int dy)
{
    // The pixels already painted move with the tiles; only the strip that scrolls into view
    // (and the add-button strip, put back at the top) is painted anew.
    viewport()->scroll(dx, dy);
    Layout(false);
}

void TCollectionGridView::Unbind(int Cell)
{
    // take removes the cell from FBound. The hidden tile drops its thumbnail image before it waits
    // in the pool for reuse.
    TfrCollectionInList* tile = FBound.take(Cell);
    if (!tile) return;
    tile->hide();
    tile->setThumbnail(QImage());
    FPool.append(tile);
}

void TCollectionGridView::Bind(TfrCollectionInList* Tile, int Cell)
{
    const QModelIndex index = FModel->index(Cell);
    Tile->setObjectName(index.data(TCollectionGridModel::ObjectNameRole).toString());
    const int kind = index.data(TCollectionGridModel::KindRole).toInt();
    if (kind == TCollectionGridModel::FolderTile) {
        // Folder tiles have no item, so they get ID -1, no position and no thumbnail.
        Tile->SetID(-1);
        Tile->setCollectionID(index.data(TCollectionGridModel::CollectionIdRole).toString());
        Tile->setName(index.data(TCollectionGridModel::NameRole).toString());
        Tile->setFENPosition(QString());
        Tile->setThumbnail(QImage());
        Tile->setGame(false);
        Tile->show();
    } else {
        const int tile = index.data(TCollectionGridModel::TileRole).toInt();
        // A tile whose item has gone shows nothing until the grid is placed again.
        Tile->setVisible(tile >= 0);
        Tile->SetID(index.data(TCollectionGridModel::ItemIdRole).toInt());
        Tile->setCollectionID(QString());
        Tile->setName(QString());
        Tile->setFENPosition(index.data(TCollectionGridModel::FENPositionRole).toString());
        Tile->setThumbnail(index.data(TCollectionGridModel::ThumbnailRole).value<QImage>());
        Tile->setGame(index.data(TCollectionGridModel::GameRole).toBool());
    }
}

void TCollectionGridView::CellsChanged(int First, int Last)
{
    for (int cell = First; cell <= Last; ++cell)
        if (TfrCollectionInList* tile = FBound.value(cell)) Bind(tile, cell);
}

void TCollectionGridView::Layout(bool RebindAll)
{
    // Setting the range or the model's width can emit signals that call Layout again. The flag
    // turns such calls into no-ops.
    if (!FModel || FLayingOut) return;
    FLayingOut = true;
    QWidget* port = viewport();
    const int width = port->width();
    const int height = port->height();
    FModel->setViewportWidth(width);
    FModel->setPixelRatio(devicePixelRatioF());

    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(1, height));
    // The range never goes below 0, so content that fits leaves nothing to scroll.
    bar->setRange(0, std::max(0, FModel->ContentHeight() - height));
    // The offset is read after setRange, because the bar clamps its value to the new range.
    const int offset = bar->value();

    if (RebindAll) {
        const QList<int> cells = FBound.keys();
        for (int cell : cells)
            Unbind(cell);
    }
    // A row above and below the screen has its tiles ready too.
    const auto [first, last] = FModel->CellsIn(offset - TCollectionGridModel::kCell,
                                               offset + height + TCollectionGridModel::kCell);
    const QList<int> bound = FBound.keys();
    for (int cell : bound)
        if (cell < first || cell > last) Unbind(cell);

    bool upShown = false;
    for (int cell = first; cell <= last; ++cell) {
        const QPoint at = FModel->CellRect(cell).topLeft() - QPoint(0, offset);
        // The up tile is one widget of its own. It is moved and shown here, never pooled or bound.
        if (FModel->Kind(cell) == TCollectionGridModel::UpTile) {
            if (FUpTile) {
                FUpTile->move(at);
                FUpTile->show();
                upShown = true;
            }
            continue;
        }
        TfrCollectionInList* tile = FBound.value(cell);
        if (!tile) {
            // A pooled tile is reused before a new one is made. New tiles are children of the
            // viewport, and FMade counts them.
            if (!FPool.isEmpty()) {
                tile = FPool.takeLast();
            } else {
                tile = new TfrCollectionInList(port);
                ++FMade;
            }
            FBound.insert(cell, tile);
            tile->move(at);
            Bind(tile, cell);
        } else {
            tile->move(at);
        }
    }
    // The up tile is hidden when its cell is out of reach or absent.
    if (FUpTile && !upShown) FUpTile->hide();
    if (FStrip) {
        // The strip spans the viewport's width at the top and is raised above the tiles placed
        // under it.
        FStrip->setGeometry(0, 0, width, FStrip->height());
        FStrip->raise();
    }
    FLayingOut = false;
    // Asked last: a thumbnail drawn at once finds its tile bound.
    FModel->setVisibleCells(first, last);
}
