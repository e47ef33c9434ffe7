/*
 * Test doubles for the tile browser and the progress window. TTilesDouble keeps one record per
 * created tile, addressed by its index in Tiles. It logs into Faults every call made off the UI
 * thread, and every call made for an unknown or gone tile. TViewProcessDouble writes each progress
 * call into Calls, folding runs of steps into one entry.
 */
#include "CollectionTestDoubles.h"

#include <QCoreApplication>
#include <QThread>

namespace {
bool OnUiThread()
{
    // Needs a QCoreApplication; the UI thread is the thread of the application object.
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}
} // namespace

void TTilesDouble::Check(const char* call, int tile) const
{
    // TileImageSize is const but must still log its faults, so Check writes through a non-const
    // pointer.
    auto* self = const_cast<TTilesDouble*>(this);
    if (!OnUiThread())
        self->Faults.append(QStringLiteral("%1 off the UI thread").arg(QLatin1String(call)));
    if (tile < 0 || tile >= int(Tiles.size()))
        self->Faults.append(
            QStringLiteral("%1 for unknown tile %2").arg(QLatin1String(call)).arg(tile));
    else if (Gone.contains(tile))
        self->Faults.append(
            QStringLiteral("%1 for gone tile %2").arg(QLatin1String(call)).arg(tile));
}

int TTilesDouble::CreateTile(int ItemID)
{
    // Tile names count up from 1 through ScrollBoxTag. The returned tile is the record's index in
    // Tiles.
    if (!OnUiThread()) Faults.append(QStringLiteral("CreateTile off the UI thread"));
    ++ScrollBoxTag;
    TTile tile;
    tile.ItemID = ItemID;
    tile.Name = QStringLiteral("frCollectionInList") + QString::number(ScrollBoxTag);
    Tiles.push_back(tile);
    return int(Tiles.size()) - 1;
}

void TTilesDouble::DestroyTile(int Tile)
{
    if (!OnUiThread()) Faults.append(QStringLiteral("DestroyTile off the UI thread"));
    // The record stays in Tiles, so the indexes of later tiles do not shift.
    Gone.insert(Tile);
}

QSize TTilesDouble::TileImageSize(int Tile) const
{
    Check("TileImageSize", Tile);
    return Gone.contains(Tile) || OffScreen.contains(Tile) ? QSize() : ImageSize;
}

void TTilesDouble::SetTileData(int Tile, int Tag, const QString& FENPosition)
{
    Check("SetTileData", Tile);
    if (Tile >= 0 && Tile < int(Tiles.size())) {
        Tiles[size_t(Tile)].Tag = Tag;
        Tiles[size_t(Tile)].FENPosition = FENPosition;
    }
}

void TTilesDouble::SetTileImage(int Tile, const QImage& Image)
{
    Check("SetTileImage", Tile);
    // Every call is counted, even one for a bad tile.
    ++FImages;
    if (Tile >= 0 && Tile < int(Tiles.size())) {
        Tiles[size_t(Tile)].Image = Image;
        ++Tiles[size_t(Tile)].Images;
    }
}

void TViewProcessDouble::FlushSteps()
{
    // Pending StepProcess calls are written as one "steps N" entry before any other call is
    // logged, as in "steps 5".
    if (FSteps > 0) Calls.append(QStringLiteral("steps %1").arg(FSteps));
    FSteps = 0;
}

void TViewProcessDouble::ShowProcess(int Maximum)
{
    FlushSteps();
    Calls.append(QStringLiteral("show %1").arg(Maximum));
}

void TViewProcessDouble::SetInfo(const QString& Text)
{
    FlushSteps();
    Calls.append(QStringLiteral("info ") + Text);
}

void TViewProcessDouble::ProcessEvents()
{
    FlushSteps();
    Calls.append(QStringLiteral("events"));
    // The hook runs after "events" is logged, so calls made inside it appear after that entry.
    if (OnProcessEvents) OnProcessEvents();
}

void TViewProcessDouble::HideProcess()
{
    FlushSteps();
    Calls.append(QStringLiteral("hide"));
}
