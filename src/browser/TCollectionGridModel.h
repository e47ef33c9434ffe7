#pragma once

#include "ICollectionTiles.h"

#include <functional>
#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>
#include <QVector>

// The browser's grid as a model: its cells (the up tile, one folder tile per child collection,
// one task tile per item of the open collection) with their places, and the open collection's
// tiles as records. Only the cells on screen get widgets (the view recycles them); a task's
// thumbnail is asked for when its cell first shows and is kept in a cache bounded in bytes, so
// a collection of any size costs little more than what is on screen. Widget-free.
//
// Cells are 200 by 200 from the top-left, below a margin of 55 for the add-button strip:
// cell c of row r has its corner at (200c, 55 + 200r); tiles are 190 by 190. A row holds
// ColCount = width div 200 cells, and at least one.
class TCollectionGridModel : public QAbstractListModel, public ICollectionTiles
{
    Q_OBJECT
public:
    static constexpr int kCell = 200;
    static constexpr int kTile = 190;
    static constexpr int kTopMargin = 55;
    static constexpr int kImage = 145;

    enum TKind
    {
        UpTile,
        FolderTile,
        TaskTile,
    };
    enum TRole
    {
        KindRole = Qt::UserRole + 1,
        NameRole,         // the name label of a folder tile
        ObjectNameRole,   // frCollection<id> for a folder, frCollectionInList<n> for a task
        CollectionIdRole, // the folder's collection
        TileRole,         // a task's tile handle
        ItemIdRole,       // FID: the task's number, -1 for a folder
        FENPositionRole,  // the position of the task's last thumbnail
        ThumbnailRole,    // the thumbnail (QImage), null until drawn
        GameRole,         // a task that is a game, which has no thumbnail
    };

    explicit TCollectionGridModel(QObject* parent = nullptr);

    // --- geometry ---
    void setViewportWidth(int Width);
    int ColCount() const { return FColCount; }
    int PerRow() const { return FColCount > 0 ? FColCount : 1; }
    QRect CellRect(int Cell) const;
    // Height of the whole grid, margin included.
    int ContentHeight() const;
    // The cells that meet the band of y from Top to Bottom (exclusive), as first and last;
    // last < first when none.
    QPair<int, int> CellsIn(int Top, int Bottom) const;

    // --- cells ---
    // Every cell goes (the tiles of the open collection stay as records).
    void ClearCells();
    void AddUpTile();
    void AddFolder(const QString& CollectionID, const QString& Name);
    // The open collection's task tiles, by handle in its order, after the folders (again
    // each time the collection changes).
    void PlaceTasks(const QVector<int>& Tiles);
    // The cell after the up tile and the folders: FOffsetCol and FOffsetRow.
    int FirstTaskCell() const { return FFirstTask; }
    int OffsetCol() const { return FFirstTask % PerRow(); }
    int OffsetRow() const { return FFirstTask / PerRow(); }
    TKind Kind(int Cell) const { return FCells.at(Cell).Kind; }
    int CellOfTile(int Tile) const { return FCellOfTile.value(Tile, -1); }

    // --- what is on screen ---
    // The view's cells on screen; a task cell that shows without a current thumbnail asks for
    // one through OnThumbnailWanted (the browser redraws its item). A cell that leaves the
    // screen before its thumbnail came takes the request back through OnThumbnailUnwanted
    // (the browser cancels the drawing), and asks again when it shows once more: a fast
    // scroll leaves no queue of pictures nobody sees in front of the screen it stops on.
    void setVisibleCells(int First, int Last);
    bool IsVisible(int Cell) const { return Cell >= FFirstVisible && Cell <= FLastVisible; }
    std::function<void(int Tile)> OnThumbnailWanted;
    std::function<void(int Tile)> OnThumbnailUnwanted;
    // Whether a tile's task is a game (drawn without a thumbnail).
    std::function<bool(int Tile)> IsGame;
    void setPixelRatio(qreal Ratio) { FPixelRatio = Ratio > 0 ? Ratio : 1; }

    // --- tiles and the cache ---
    int TileCount() const { return int(FTiles.size()); }
    // The scroll box's tag: the number of the last tile made.
    int ScrollBoxTag() const { return FScrollBoxTag; }
    QString TileName(int Tile) const;
    int TileItemID(int Tile) const;
    QString TileFENPosition(int Tile) const;
    QImage Thumbnail(int Tile) const;
    void setCacheLimitBytes(qint64 Bytes);
    qint64 CacheLimitBytes() const { return qint64(FCache.maxCost()) * 1024; }
    int CachedThumbnails() const { return int(FCache.size()); }
    qint64 CachedBytes() const { return qint64(FCache.totalCost()) * 1024; }

    // ICollectionTiles: a size given is a promise kept by the collection (it draws then).
    int CreateTile(int ItemID) override;
    void DestroyTile(int Tile) override;
    QSize TileImageSize(int Tile) const override;
    qreal TilePixelRatio() const override { return FPixelRatio; }
    void TileOutdated(int Tile) override;
    void SetTileData(int Tile, int Tag, const QString& FENPosition) override;
    void SetTileImage(int Tile, const QImage& Image) override;

    // QAbstractListModel
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct TCell
    {
        TKind Kind = TaskTile;
        QString CollectionID; // folder
        QString Name;         // folder
        int Tile = -1;        // task
    };
    struct TTile
    {
        int ItemID = -1;
        int Number = 0; // of its name
        QString FENPosition;
        bool Outdated = false;
        bool Requested = false;
    };
    void RequestVisible();
    // The requests of the cells from First to Last that are off screen now are taken back.
    void CancelHidden(int First, int Last);
    void AppendCell(const TCell& Cell);

    QVector<TCell> FCells;
    int FFirstTask = 0;
    int FColCount = 0;
    int FFirstVisible = 0;
    int FLastVisible = -1;
    qreal FPixelRatio = 1;
    int FScrollBoxTag = 0;
    mutable QHash<int, TTile> FTiles;
    QHash<int, int> FCellOfTile;
    // Cost in KiB.
    mutable QCache<int, QImage> FCache;
};
