#pragma once

#include "TChessItem.h"

#include <memory>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class ICollectionTiles;
class IViewProcess;
class TConfig;
class TDrawBoardThread;

// One collection file in memory: its name and its puzzles and games, in file order. Loading,
// saving and editing run on the UI thread; thumbnails are drawn by the collection's one
// drawing worker (TDrawBoardThread), for the tiles the browser shows.
//
// File: "#" + name, then sections opened by "#EPD" (or "#FEN") with one puzzle per line and
// "#PGN" with one game up to the next "#" line; UTF-8 with byte-order mark, CR LF.
class TChessCollection : public QObject
{
    Q_OBJECT

public:
    // PathCollections is the folder files are loaded from. Saving goes to the holder's
    // collections folder when there is a holder, else to the same folder.
    explicit TChessCollection(const QString& PathCollections = QString(),
                              const TConfig* Holder = nullptr, QObject* parent = nullptr);
    // Stops the drawing worker and waits for it, then frees the items; the tiles are not told.
    ~TChessCollection() override;

    // Reads <PathCollections>/<CollectionID>.tvl; true when it gave at least one item, whose
    // thumbnails are then started. A missing or unreadable file leaves the collection empty
    // with id 0.
    bool LoadCollection(qint64 CollectionID);
    // The lines of a file, read into the emptied collection with progress; the collection id
    // stays as it is.
    void ReadCollectionLines(const QStringList& Lines);
    // Writes the collection into the ToSend folder, then into the collections folder, both
    // replaced atomically and together: false, with both files as they were, when either
    // cannot be written, there is no collection id, or a load is still running (the UI handles
    // its events during a load). A failure is told through saveFailed and LastSaveError.
    bool SaveCollection();
    // The lines SaveCollection writes.
    QStringList SaveToLines() const;

    // Appends a puzzle and saves; true when it was made and saved. False makes nothing: a text
    // that cannot stand as one puzzle line, a load still running, or a failed save (the model
    // and the files stay as they were; LastSaveError says why).
    bool AddPuzzle(const QString& Puzzle);
    // Removes and frees the item and saves; an index out of range (or a load still running)
    // does nothing. True when an item was removed and the collection saved; a failed save
    // keeps the item.
    bool DeleteItem(int Idx);
    // Why the latest save failed, for the teacher; empty after a save that succeeded.
    QString LastSaveError() const { return FLastSaveError; }
    // Index of the last item with this FID, -1 for none.
    int FindByID(int ID) const;
    TChessItem* GetChessItem(int Idx) const;
    int GetCount() const { return int(FLines.size()); }
    // ctlNone counts every item.
    int GetCountByType(TChessTypeLine TypeItems) const;
    // Frees the items and the read lines; drawing threads still running are told to stop.
    void ClearLines();

    // Thumbnails, drawn by the one worker for the tiles that want one now (see
    // ICollectionTiles::TileImageSize); a newer request for an item supersedes an older one.
    void Redraw(TChessItem* Item);
    // The item's thumbnail is no longer wanted (its tile left the screen): the drawing on its
    // way, if any, is cancelled.
    void CancelRedraw(TChessItem* Item);
    void RedrawAll();
    // Thumbnails requested and not yet handed to the tiles.
    int CountToDraw() const;
    // The worker, made with the first thumbnail.
    TDrawBoardThread* DrawThread() const { return FDrawThread.get(); }
    // The item whose tile this is; none for an unknown handle.
    TChessItem* ItemOfTile(int Tile) const { return FItemsByTile.value(Tile); }

    qint64 CollectionID() const { return FCollectionID; }
    QString NameCollection() const { return FNameCollection; }
    QString PathCollections() const { return FPathCollections; }
    void setPathCollections(const QString& Value) { FPathCollections = Value; }
    ICollectionTiles* Tiles() const { return FTiles; }
    void setTiles(ICollectionTiles* Value) { FTiles = Value; }
    IViewProcess* ViewProcess() const { return FViewProcess; }
    void setViewProcess(IViewProcess* Value) { FViewProcess = Value; }

signals:
    // A save failed; Text is LastSaveError, ready to show.
    void saveFailed(const QString& Text);

private:
    friend class TChessItem;
    friend class TChessPuzzle;

    void ReadLine(const QString& Line);
    TChessItem* AppendItem(std::unique_ptr<TChessItem> Item);
    QString SaveFolder() const;
    // Both files or neither (see SaveCollection).
    bool WriteFiles(const QByteArray& Bytes);
    bool SaveFailed(const QString& Why);
    // The item leaves the collection: its pending thumbnail and its tile go.
    void ForgetItem(TChessItem* Item);
    // A finished thumbnail, on the UI thread; dropped when its item is gone or redrawn since.
    void ThumbnailDrawn(const TDrawJob& Job, const QImage& Image);

    QStringList FSource;
    std::vector<std::unique_ptr<TChessItem>> FLines;
    int FLastID = -1;
    TChessTypeLine FCurrentType = ctlPuzzle;
    qint64 FCollectionID = 0;
    QString FNameCollection;
    QString FPathCollections;
    std::unique_ptr<TDrawBoardThread> FDrawThread;

    const TConfig* FHolder;
    ICollectionTiles* FTiles = nullptr;
    IViewProcess* FViewProcess = nullptr;
    QHash<quint64, TChessItem*> FItemsByKey;
    QHash<int, TChessItem*> FItemsByTile;
    quint64 FNextKey = 1;
    // Grows with every ClearLines, so a load notices when the UI cleared it meanwhile.
    quint64 FClearCount = 0;
    bool FLoading = false;
    QString FLastSaveError;
};
