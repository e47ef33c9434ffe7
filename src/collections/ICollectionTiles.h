#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The collections browser's side of the item tiles (TfrCollectionInList in its scroll box
// vsbCollections). The model never holds a widget: the collection makes a tile for each item
// it holds, keeps the handle, and asks for everything through here, always on the UI thread.
// The browser may keep its tiles as records and show widgets only for those on screen.
class ICollectionTiles
{
public:
    virtual ~ICollectionTiles() = default;

    // Makes the tile of a new item: the scroll box's tag grows by 1, the tile is named
    // "frCollectionInList" + the new tag, prepared, given ItemID (SetID) and placed at (-1, -1).
    // Returns the tile's handle, -1 when no tile was made.
    virtual int CreateTile(int ItemID) = 0;
    // The item of the tile has gone (deleted, or the collection cleared): its tile goes too.
    virtual void DestroyTile(int Tile) { Q_UNUSED(Tile); }
    // Logical size of the thumbnail to draw for the tile now (Image1); empty when the tile or
    // its image is gone, or when it is off screen and is drawn once it shows.
    virtual QSize TileImageSize(int Tile) const = 0;
    // Device pixels per logical pixel of the tiles' screen, for sharp thumbnails.
    virtual qreal TilePixelRatio() const { return 1; }
    // The item changed since its thumbnail was drawn; a new one follows when the tile shows.
    virtual void TileOutdated(int Tile) { Q_UNUSED(Tile); }
    // The tile's tag and FENPosition, set with every thumbnail drawn for it.
    virtual void SetTileData(int Tile, int Tag, const QString& FENPosition) = 0;
    // A finished thumbnail for the tile's image.
    virtual void SetTileImage(int Tile, const QImage& Image) = 0;
};
