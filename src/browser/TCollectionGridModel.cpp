/*
 * Keeps the grid's cells in FCells: the up tile and the folders first, then the open collection's
 * task tiles from FFirstTask on. The tile records sit in FTiles keyed by handle, and FCellOfTile
 * maps a handle back to its cell. Thumbnails live in a QCache whose cost is each image's size in
 * KiB. setVisibleCells drives the requests: cells that left the screen withdraw theirs, and
 * visible task cells without a current picture ask through OnThumbnailWanted. The collection calls
 * the ICollectionTiles methods to create tiles, size them, mark them outdated and fill them, and
 * SetTileImage clears the request flags.
 */
#include "TCollectionGridModel.h"

#include <algorithm>
#include <climits>

namespace {
// Several screens of thumbnails even at 2x (a thumbnail is about 62 KiB at 1x, 250 at 2x),
// so scrolling back shows them at once.
constexpr qint64 kDefaultCacheBytes = 24 * 1024 * 1024;

int KiB(const QImage& image)
{
    // Cost is in KiB and at least 1, so a tiny image still counts: a 145 by 145 ARGB32 image of
    // 84100 bytes costs 82.
    return int(std::max<qint64>(1, image.sizeInBytes() / 1024));
}
} // namespace

TCollectionGridModel::TCollectionGridModel(QObject* parent) : QAbstractListModel(parent)
{
    setCacheLimitBytes(kDefaultCacheBytes);
}

// ---------------------------------------------------------------- geometry

void TCollectionGridModel::setViewportWidth(int Width)
{
    // A width of 650 gives 3 columns; a width under 200 gives 0, which PerRow treats as 1.
    const int cols = std::max(0, Width) / kCell;
    if (cols == FColCount) return;
    FColCount = cols;
}

QRect TCollectionGridModel::CellRect(int Cell) const
{
    const int per = PerRow();
    // With 3 per row, cell 4 is in column 1, row 1, with its corner at (200, 255) and 190 pixels
    // square.
    return QRect(kCell * (Cell % per), kTopMargin + kCell * (Cell / per), kTile, kTile);
}

int TCollectionGridModel::ContentHeight() const
{
    // Rows round up: 7 cells at 3 per row make 3 rows, a height of 55 + 600 = 655.
    const int rows = (int(FCells.size()) + PerRow() - 1) / PerRow();
    return kTopMargin + rows * kCell;
}

QPair<int, int> TCollectionGridModel::CellsIn(int Top, int Bottom) const
{
    const int count = int(FCells.size());
    // A band that lies wholly inside the top margin, or is empty, gives the empty pair.
    if (count == 0 || Bottom <= Top || Bottom <= kTopMargin) return {0, -1};
    const int firstRow = std::max(0, (Top - kTopMargin) / kCell);
    const int lastRow = (Bottom - 1 - kTopMargin) / kCell;
    const int first = firstRow * PerRow();
    // The touched rows are taken whole and clipped to the last cell: Top 0, Bottom 300 at 3 per
    // row gives rows 0 to (299-55)/200 = 1, so cells 0 to 5.
    const int last = std::min(count - 1, (lastRow + 1) * PerRow() - 1);
    return first <= last ? QPair<int, int>(first, last) : QPair<int, int>(0, -1);
}

// ---------------------------------------------------------------- cells

void TCollectionGridModel::ClearCells()
{
    beginResetModel();
    FCells.clear();
    // Tile records and cached thumbnails stay; only the cells and the handle-to-cell map go, and
    // the visible range becomes empty, so the next setVisibleCells withdraws nothing.
    FCellOfTile.clear();
    FFirstTask = 0;
    FFirstVisible = 0;
    FLastVisible = -1;
    endResetModel();
}

void TCollectionGridModel::AppendCell(const TCell& Cell)
{
    const int row = int(FCells.size());
    beginInsertRows({}, row, row);
    FCells.append(Cell);
    endInsertRows();
}

void TCollectionGridModel::AddUpTile()
{
    TCell cell;
    cell.Kind = UpTile;
    AppendCell(cell);
    // Each up or folder tile moves the task start past it, so these must be added before
    // PlaceTasks for the tasks to follow them.
    FFirstTask = int(FCells.size());
}

void TCollectionGridModel::AddFolder(const QString& CollectionID, const QString& Name)
{
    TCell cell;
    cell.Kind = FolderTile;
    cell.CollectionID = CollectionID;
    cell.Name = Name;
    AppendCell(cell);
    FFirstTask = int(FCells.size());
}

void TCollectionGridModel::PlaceTasks(const QVector<int>& Tiles)
{
    beginResetModel();
    // Truncating to FFirstTask keeps the up and folder cells and drops the old task cells before
    // the new ones are appended in order.
    FCells.resize(FFirstTask);
    FCellOfTile.clear();
    FCells.reserve(FFirstTask + Tiles.size());
    for (int tile : Tiles) {
        TCell cell;
        cell.Kind = TaskTile;
        cell.Tile = tile;
        FCellOfTile.insert(tile, int(FCells.size()));
        FCells.append(cell);
    }
    endResetModel();
}

// ---------------------------------------------------------------- on screen

void TCollectionGridModel::setVisibleCells(int First, int Last)
{
    const int oldFirst = FFirstVisible, oldLast = FLastVisible;
    FFirstVisible = First;
    FLastVisible = Last;
    // The old range is passed on, so cells that were shown and are not now lose their requests
    // before the new range asks for its pictures.
    CancelHidden(oldFirst, oldLast);
    RequestVisible();
}

void TCollectionGridModel::CancelHidden(int First, int Last)
{
    const int last = std::min(Last, int(FCells.size()) - 1);
    // Starting at FFirstTask skips the up and folder cells; a cell whose tile was destroyed holds
    // -1, finds no record and is skipped.
    for (int cell = std::max(First, FFirstTask); cell <= last; ++cell) {
        if (IsVisible(cell)) continue;
        const auto it = FTiles.find(FCells.at(cell).Tile);
        // Requested and not drawn yet: a drawn picture clears the flag.
        if (it == FTiles.end() || !it->Requested) continue;
        it->Requested = false;
        if (OnThumbnailUnwanted) OnThumbnailUnwanted(it.key());
    }
}

void TCollectionGridModel::RequestVisible()
{
    const int last = std::min(FLastVisible, int(FCells.size()) - 1);
    for (int cell = std::max(FFirstVisible, FFirstTask); cell <= last; ++cell) {
        const int tile = FCells.at(cell).Tile;
        const auto it = FTiles.find(tile);
        if (it == FTiles.end() || it->Requested) continue;
        // A tile is asked for when it has a record and no pending request, and its picture is
        // outdated or missing from the cache.
        if (!it->Outdated && FCache.contains(tile)) continue;
        if (OnThumbnailWanted) OnThumbnailWanted(tile);
        // Asked once: a game has no picture to give, and a picture on its way comes.
        const auto again = FTiles.find(tile);
        if (again != FTiles.end()) again->Requested = true;
    }
}

// ---------------------------------------------------------------- tiles

QString TCollectionGridModel::TileName(int Tile) const
{
    const auto it = FTiles.constFind(Tile);
    // The number equals the handle CreateTile returned, so handle 7 is named frCollectionInList7.
    return it == FTiles.cend() ? QString()
                               : QStringLiteral("frCollectionInList") + QString::number(it->Number);
}

int TCollectionGridModel::TileItemID(int Tile) const
{
    // An unknown handle gives the default record, so -1 here and an empty position below.
    return FTiles.value(Tile).ItemID;
}

QString TCollectionGridModel::TileFENPosition(int Tile) const
{
    return FTiles.value(Tile).FENPosition;
}

QImage TCollectionGridModel::Thumbnail(int Tile) const
{
    // A null QImage results when the picture was never drawn or the cache has evicted it.
    const QImage* image = FCache.object(Tile);
    return image ? *image : QImage();
}

void TCollectionGridModel::setCacheLimitBytes(qint64 Bytes)
{
    // The limit is counted in KiB and clamped to 1 through INT_MAX to fit QCache's int cost: the
    // default 24 MiB becomes 24576.
    FCache.setMaxCost(int(std::clamp<qint64>(Bytes / 1024, 1, INT_MAX)));
}

int TCollectionGridModel::CreateTile(int ItemID)
{
    // Handles start at 1 and grow by one per tile, so none is reused while the model lives.
    ++FScrollBoxTag;
    TTile tile;
    tile.ItemID = ItemID;
    tile.Number = FScrollBoxTag;
    FTiles.insert(FScrollBoxTag, tile);
    return FScrollBoxTag;
}

void TCollectionGridModel::DestroyTile(int Tile)
{
    FTiles.remove(Tile);
    FCache.remove(Tile);
    const int cell = FCellOfTile.value(Tile, -1);
    if (cell >= 0) {
        // The cell stays until the next placing; it shows an empty tile meanwhile.
        FCellOfTile.remove(Tile);
        FCells[cell].Tile = -1;
        emit dataChanged(index(cell), index(cell));
    }
}

QSize TCollectionGridModel::TileImageSize(int Tile) const
{
    const auto it = FTiles.find(Tile);
    // A size is given only to a tile whose cell is on screen, and an empty size tells the
    // collection not to draw. Giving a size marks the tile requested, so RequestVisible does not
    // ask again before the picture comes.
    if (it == FTiles.end() || !IsVisible(CellOfTile(Tile))) return QSize();
    it->Requested = true;
    return QSize(kImage, kImage);
}

void TCollectionGridModel::TileOutdated(int Tile)
{
    const auto it = FTiles.find(Tile);
    if (it == FTiles.end()) return;
    it->Outdated = true;
    // Outdated makes RequestVisible ignore the cached picture, and clearing Requested lets it ask
    // for a new one.
    it->Requested = false;
    // Off screen the old picture only takes room; on screen it shows until the new one comes.
    if (!IsVisible(CellOfTile(Tile))) FCache.remove(Tile);
}

void TCollectionGridModel::SetTileData(int Tile, int /*Tag*/, const QString& FENPosition)
{
    const auto it = FTiles.find(Tile);
    if (it == FTiles.end()) return;
    // Tag is ignored; no change is signalled here, and SetTileImage later signals the position
    // role with the thumbnail.
    it->FENPosition = FENPosition;
}

void TCollectionGridModel::SetTileImage(int Tile, const QImage& Image)
{
    const auto it = FTiles.find(Tile);
    if (it == FTiles.end()) return;
    it->Outdated = false;
    it->Requested = false;
    // The cache takes ownership of the copy and may evict other thumbnails to stay under its
    // limit.
    FCache.insert(Tile, new QImage(Image), KiB(Image));
    const int cell = CellOfTile(Tile);
    // Only the thumbnail and position roles change, and only for a cell that still holds this
    // tile.
    if (cell >= 0) emit dataChanged(index(cell), index(cell), {ThumbnailRole, FENPositionRole});
}

// ---------------------------------------------------------------- model

int TCollectionGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FCells.size());
}

QVariant TCollectionGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(FCells.size())) return {};
    const TCell& cell = FCells.at(index.row());
    switch (role) {
    case KindRole:
        return int(cell.Kind);
    case Qt::DisplayRole:
    case NameRole:
        return cell.Name;
    case ObjectNameRole:
        if (cell.Kind == FolderTile)
            return QString(QStringLiteral("frCollection") + cell.CollectionID);
        // A task cell whose tile was destroyed holds -1, so its name is empty.
        if (cell.Kind == TaskTile) return TileName(cell.Tile);
        return QStringLiteral("imgUp");
    case CollectionIdRole:
        return cell.CollectionID;
    case TileRole:
        return cell.Tile;
    case ItemIdRole:
        return cell.Kind == TaskTile ? TileItemID(cell.Tile) : -1;
    case FENPositionRole:
        return TileFENPosition(cell.Tile);
    case ThumbnailRole:
        return Thumbnail(cell.Tile);
    case GameRole:
        // False for up and folder cells, for emptied task cells, and when no IsGame callback is
        // set.
        return cell.Kind == TaskTile && cell.Tile >= 0 && IsGame && IsGame(cell.Tile);
    default:
        return {};
    }
}
