#include "TChessCollection.h"

#include "CollectionsLog.h"
#include "DataFolders.h"
#include "ICollectionTiles.h"
#include "IViewProcess.h"
#include "Lang.h"
#include "TConfig.h"
#include "TDrawBoardThread.h"
#include "TextFile.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <optional>
#include <QFileInfo>
#include <QPointer>

Q_LOGGING_CATEGORY(lcCollections, "tavlora.collections")

namespace {

const QString kExtension = QStringLiteral(".tvl");
const QString kToSend = QStringLiteral("ToSend/");

// Blanks are the space and the control characters, as in every text file of the program.
QStringView TrimBlanks(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && s[end - 1].unicode() <= u' ')
        --end;
    return s.mid(begin, end - begin);
}

// The progress window for the whole of a load, hidden again on every way out.
class TProgressScope
{
public:
    TProgressScope(IViewProcess* view, qsizetype maximum) : FView(view)
    {
        if (FView) FView->ShowProcess(int(std::min<qsizetype>(maximum, INT_MAX)));
    }
    ~TProgressScope()
    {
        if (FView) FView->HideProcess();
    }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

private:
    IViewProcess* FView;
};

} // namespace

TChessCollection::TChessCollection(const QString& PathCollections, const TConfig* Holder,
                                   QObject* parent)
    : QObject(parent), FPathCollections(PathCollections), FHolder(Holder)
{
}

TChessCollection::~TChessCollection()
{
    // The worker never waits for the UI thread, so waiting for it here always ends.
    FDrawThread.reset();
    // The browser may be going too; its tiles go with it.
    FTiles = nullptr;
    ClearLines();
}

// ---------------------------------------------------------------- reading

bool TChessCollection::LoadCollection(qint64 CollectionID)
{
    if (FLoading) {
        qCWarning(lcCollections) << "collection" << CollectionID << "not loaded: a load is running";
        return false;
    }
    ClearLines();
    FCollectionID = 0;
    FNameCollection.clear();
    if (CollectionID <= 0 || FPathCollections.isEmpty()) return false;
    const QString file = DataFolders::IncludeTrailingPathDelimiter(FPathCollections) +
                         QString::number(CollectionID) + kExtension;
    // Without its lines the collection keeps no id: an edit would save a near-empty
    // collection over the file and send it to the server.
    QStringList lines;
    if (!TextFile::ReadLines(file, lines)) {
        if (QFileInfo::exists(file)) qCWarning(lcCollections) << "cannot read" << file;
        return false;
    }
    FCollectionID = CollectionID;
    QPointer<TChessCollection> self(this);
    ReadCollectionLines(lines);
    if (!self || GetCount() == 0) return false;
    RedrawAll();
    return true;
}

void TChessCollection::ReadCollectionLines(const QStringList& Lines)
{
    if (FLoading) return;
    ClearLines();
    FNameCollection.clear();
    FLoading = true;
    const quint64 clearCount = FClearCount;
    QPointer<TChessCollection> self(this);
    IViewProcess* view = FViewProcess;
    const QString loaded = Lang(QStringLiteral("Loaded"));
    const QString linesText = Lang(QStringLiteral("Lines"));
    const auto info = [&]() -> QString {
        return loaded + u' ' + QString::number(GetCount()) + u' ' + linesText;
    };

    TProgressScope progress(view, Lines.size());
    if (view) view->SetInfo(info());
    try {
        const qsizetype n = Lines.size();
        for (qsizetype i = 0; i < n; ++i) {
            if (view) view->StepProcess();
            ReadLine(Lines.at(i));
            // Every 10 lines only, so that large collections load fast.
            if (view && (n - i - 1) % 10 == 0) {
                view->SetInfo(info());
                view->ProcessEvents();
                // The UI may have freed or cleared the collection meanwhile.
                if (!self) return;
                if (FClearCount != clearCount) {
                    qCInfo(lcCollections) << "load given up: the collection was cleared";
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        qCWarning(lcCollections) << "load ended early:" << e.what();
    }
    FLoading = false;
}

void TChessCollection::ReadLine(const QString& Line)
{
    const QStringView s = TrimBlanks(Line);
    if (!s.isEmpty()) {
        if (s.front() == u'#') {
            const QStringView marker = s.mid(1);
            FLastID = -1;
            if (FSource.isEmpty())
                FNameCollection = marker.toString();
            else if (marker == u"EPD" || marker == u"FEN")
                FCurrentType = ctlPuzzle;
            else if (marker == u"PGN")
                FCurrentType = ctlGame;
        } else {
            if (FLastID < 0 || FLastID >= GetCount()) {
                std::unique_ptr<TChessItem> item;
                if (FCurrentType == ctlGame)
                    item = std::make_unique<TChessGame>(GetCount(), this);
                else
                    item = std::make_unique<TChessPuzzle>(GetCount(), this);
                AppendItem(std::move(item));
                FLastID = GetCount() - 1;
            }
            FLines[FLastID]->AddSource(s.size() == Line.size() ? Line : s.toString());
        }
    }
    FSource.append(Line);
    // Every puzzle line is an item of its own; game lines go on until a "#" line.
    if (FCurrentType == ctlPuzzle) FLastID = -1;
}

TChessItem* TChessCollection::AppendItem(std::unique_ptr<TChessItem> Item)
{
    Item->FCollection = this;
    Item->FKey = FNextKey++;
    FItemsByKey.insert(Item->FKey, Item.get());
    if (FTiles) {
        Item->FFrameItem = FTiles->CreateTile(Item->FID);
        if (Item->FFrameItem >= 0) FItemsByTile.insert(Item->FFrameItem, Item.get());
    }
    FLines.push_back(std::move(Item));
    return FLines.back().get();
}

void TChessCollection::ForgetItem(TChessItem* Item)
{
    if (Item->FDrawTicket && FDrawThread) FDrawThread->Cancel(Item->FDrawTicket);
    Item->FDrawTicket = 0;
    FItemsByKey.remove(Item->FKey);
    if (Item->FFrameItem >= 0) {
        FItemsByTile.remove(Item->FFrameItem);
        if (FTiles) FTiles->DestroyTile(Item->FFrameItem);
    }
}

// ---------------------------------------------------------------- writing

QStringList TChessCollection::SaveToLines() const
{
    QStringList lines;
    lines.reserve(qsizetype(FLines.size()) + 2);
    lines.append(u'#' + FNameCollection);
    TChessTypeLine section = ctlNone;
    QStringList gameLines;
    for (const auto& item : FLines) {
        if (item->TypeChessLine() == ctlPuzzle) {
            if (section != ctlPuzzle) lines.append(QStringLiteral("#EPD"));
            section = ctlPuzzle;
            lines.append(static_cast<const TChessPuzzle&>(*item).Puzzle());
        } else if (item->TypeChessLine() == ctlGame) {
            lines.append(QStringLiteral("#PGN"));
            section = ctlGame;
            static_cast<const TChessGame&>(*item).SaveGame(gameLines);
            lines.append(gameLines);
        }
    }
    if (FLines.empty()) lines.append(QStringLiteral("#EPD"));
    return lines;
}

QString TChessCollection::SaveFolder() const
{
    const QString folder = FHolder && !FHolder->CollectionPath().isEmpty()
                               ? FHolder->CollectionPath()
                               : FPathCollections;
    return folder.isEmpty() ? QString() : DataFolders::IncludeTrailingPathDelimiter(folder);
}

bool TChessCollection::SaveCollection()
{
    return WriteFiles(TextFile::EncodeUtf8Bom(SaveToLines()));
}

bool TChessCollection::SaveFailed(const QString& Why)
{
    FLastSaveError = Lang(QStringLiteral("ErrorSaveCollection")) + u' ' +
                     QString::number(FCollectionID) + QStringLiteral(": ") + Why;
    qCWarning(lcCollections).noquote() << "collection" << FCollectionID << "not saved:" << Why;
    emit saveFailed(FLastSaveError);
    return false;
}

bool TChessCollection::WriteFiles(const QByteArray& Bytes)
{
    FLastSaveError.clear();
    // Half a collection must never replace the whole file.
    if (FLoading) return SaveFailed(QStringLiteral("it is still loading"));
    // Without an id the file would be "0.tvl", which nothing ever reads or uploads.
    if (FCollectionID <= 0) return SaveFailed(QStringLiteral("no collection is loaded"));
    const QString folder = SaveFolder();
    if (folder.isEmpty()) return SaveFailed(QStringLiteral("no collections folder"));
    const QString name = QString::number(FCollectionID) + kExtension;
    // Both or neither: a failure leaves the two as they were, so the caller's "not saved" is
    // true of the server's copy too.
    QString why;
    if (!TextFile::WriteWithUploadCopy(folder + name, folder + kToSend + name, Bytes, &why))
        return SaveFailed(why);
    return true;
}

// ---------------------------------------------------------------- editing

bool TChessCollection::AddPuzzle(const QString& Puzzle)
{
    if (FLoading) return false;
    const QString line = TChessPuzzle::PuzzleLine(Puzzle);
    if (line.isEmpty()) {
        qCWarning(lcCollections) << "not a puzzle line:" << Puzzle.left(80);
        return false;
    }
    // The file as it will be, written before the item is made: a failed save leaves the
    // collection (and the browser's tiles) as they were, as the result says.
    auto probe = std::make_unique<TChessPuzzle>(GetCount());
    probe->AddSource(line);
    FLines.push_back(std::move(probe));
    const QByteArray bytes = TextFile::EncodeUtf8Bom(SaveToLines());
    FLines.pop_back();
    if (!WriteFiles(bytes)) return false;
    AppendItem(std::make_unique<TChessPuzzle>(GetCount(), this))->AddSource(line);
    return true;
}

bool TChessCollection::DeleteItem(int Idx)
{
    if (FLoading || Idx < 0 || Idx >= GetCount()) return false;
    std::unique_ptr<TChessItem> item = std::move(FLines[size_t(Idx)]);
    FLines.erase(FLines.begin() + Idx);
    const QByteArray bytes = TextFile::EncodeUtf8Bom(SaveToLines());
    if (!WriteFiles(bytes)) {
        // Not saved, so not deleted.
        FLines.insert(FLines.begin() + Idx, std::move(item));
        return false;
    }
    ForgetItem(item.get());
    FLastID = -1;
    item.reset();
    return true;
}

int TChessCollection::FindByID(int ID) const
{
    for (int i = GetCount() - 1; i >= 0; --i) {
        if (FLines[size_t(i)]->ID() == ID) return i;
    }
    return -1;
}

TChessItem* TChessCollection::GetChessItem(int Idx) const
{
    return Idx >= 0 && Idx < GetCount() ? FLines[size_t(Idx)].get() : nullptr;
}

int TChessCollection::GetCountByType(TChessTypeLine TypeItems) const
{
    if (TypeItems == ctlNone) return GetCount();
    return int(std::count_if(FLines.begin(), FLines.end(), [TypeItems](const auto& item) {
        return item->TypeChessLine() == TypeItems;
    }));
}

void TChessCollection::ClearLines()
{
    // The worker draws copies; what it still holds of these items need not be drawn.
    if (FDrawThread) FDrawThread->CancelAll(this);
    for (const auto& item : FLines) {
        item->FDrawTicket = 0;
        if (FTiles && item->FFrameItem >= 0) FTiles->DestroyTile(item->FFrameItem);
    }
    FItemsByKey.clear();
    FItemsByTile.clear();
    FLines.clear();
    FSource.clear();
    FCurrentType = ctlPuzzle;
    FLastID = -1;
    ++FClearCount;
}

// ---------------------------------------------------------------- thumbnails

void TChessCollection::Redraw(TChessItem* Item)
{
    if (!Item || FItemsByKey.value(Item->FKey) != Item) return;
    // Whatever is on its way for the item shows an older state of it.
    if (Item->FDrawTicket && FDrawThread) FDrawThread->Cancel(Item->FDrawTicket);
    Item->FDrawTicket = 0;
    if (FTiles && Item->FFrameItem >= 0) FTiles->TileOutdated(Item->FFrameItem);
    std::optional<TDrawJob> job = Item->MakeDrawJob();
    if (!job) return;
    if (!FDrawThread) FDrawThread = std::make_unique<TDrawBoardThread>();
    Item->FDrawTicket = FDrawThread->Post(
        job->Picture, this, [this, job = *job](TDrawBoardThread::TTicket, const QImage& picture) {
            ThumbnailDrawn(job, picture);
        });
}

void TChessCollection::CancelRedraw(TChessItem* Item)
{
    if (!Item || FItemsByKey.value(Item->FKey) != Item || !Item->FDrawTicket) return;
    if (FDrawThread) FDrawThread->Cancel(Item->FDrawTicket);
    Item->FDrawTicket = 0;
}

void TChessCollection::RedrawAll()
{
    for (const auto& item : FLines)
        Redraw(item.get());
}

int TChessCollection::CountToDraw() const
{
    return FDrawThread ? FDrawThread->Pending() : 0;
}

void TChessCollection::ThumbnailDrawn(const TDrawJob& Job, const QImage& Image)
{
    TChessItem* item = FItemsByKey.value(Job.ItemKey);
    // A later request for the same item shows a newer position; this one is stale.
    if (!item || item->FDrawSerial != Job.Serial || !FTiles || item->FFrameItem < 0) return;
    item->FDrawTicket = 0;
    FTiles->SetTileData(item->FFrameItem, item->FID, Job.Picture.Position);
    if (!Image.isNull()) FTiles->SetTileImage(item->FFrameItem, Image);
}
