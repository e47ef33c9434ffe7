/*
 * Holds the items of a collection. TChessItem turns its tile's size into a TDrawJob; each subclass
 * adds its own content through FillDrawJob. TChessPuzzle keeps one line and parses its operations
 * into the name/value list FData, and its accessors read and write that list. TChessGame keeps its
 * source lines as read and writes them back unchanged. Every MakeDrawJob call raises FDrawSerial,
 * so the collection can drop a finished thumbnail that an older request produced.
 */
#include "TChessItem.h"

#include "CollectionsLog.h"
#include "ICollectionTiles.h"
#include "TChessCollection.h"
#include "TDrawBoardThread.h"
#include "TFENData.h"

#include <algorithm>
#include <QColor>
#include <QIODevice>

// ---------------------------------------------------------------- item

TChessItem::TChessItem(int ID, TChessTypeLine TypeChessLine, TChessCollection* Collection)
    : FID(ID), FTypeChessLine(TypeChessLine), FCollection(Collection)
{
}

void TChessItem::ClearDrawed()
{
    if (!FBmpImg.isNull()) FBmpImg.fill(QColor::fromRgba(0xFFD3D3D3));
}

std::optional<TDrawJob> TChessItem::MakeDrawJob()
{
    // There is no job when the item wants no thumbnail, has no tile, or has no collection or tiles
    // to ask.
    if (!HasThumbnail() || FFrameItem < 0 || !FCollection || !FCollection->Tiles())
        return std::nullopt;
    ICollectionTiles* tiles = FCollection->Tiles();
    const QSize size = tiles->TileImageSize(FFrameItem);
    if (size.isEmpty()) return std::nullopt;
    TDrawJob job;
    job.ItemKey = FKey;
    // The serial is raised before it is copied, so each job gets a new one; ThumbnailDrawn drops
    // any result whose serial is no longer the item's.
    job.Serial = ++FDrawSerial;
    job.FID = FID;
    job.Tile = FFrameItem;
    // The board fills nine tenths of the image's shorter side, drawn at the screen's density.
    const qreal ratio = tiles->TilePixelRatio() > 0 ? tiles->TilePixelRatio() : 1;
    // For a 200x160 tile, side = min(180, 144) = 144; at ratio 2, SizeBoard = 288. The 64-bit
    // arithmetic and the cap of 4096 keep a huge tile from overflowing int.
    const qint64 side = std::min(qint64(size.width()) * 9 / 10, qint64(size.height()) * 9 / 10);
    job.Picture.SizeBoard = int(std::min<qint64>(qint64(side * ratio), 4096));
    job.Picture.DevicePixelRatio = ratio;
    FillDrawJob(job);
    return job;
}

// ---------------------------------------------------------------- puzzle

namespace {

// Splits at every separator; two in a row give an empty part.
template <typename F> void ForEachPart(QStringView text, QChar separator, F&& take)
{
    qsizetype start = 0;
    // The loop runs up to i == size, so the last part is always passed on: "a;;b" gives "a", "",
    // "b", and an empty text gives one empty part.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            take(text.mid(start, i - start));
            start = i + 1;
        }
    }
}

// Up to three fields of a part split at blanks, and how many there were in all.
struct TFields
{
    QStringView Field[3];
    int Count = 0;
};

TFields SplitBlanks(QStringView part)
{
    TFields fields;
    ForEachPart(part, u' ', [&](QStringView field) {
        // Only three fields are stored, but Count goes on, so ReadOperations can tell two fields
        // from more.
        if (fields.Count < 3) fields.Field[fields.Count] = field;
        ++fields.Count;
    });
    return fields;
}

} // namespace

TChessPuzzle::TChessPuzzle(int ID, TChessCollection* Collection)
    : TChessItem(ID, ctlPuzzle, Collection)
{
}

void TChessPuzzle::AddSource(const QString& SourceLine)
{
    FPuzzle = SourceLine;
    ReadOperations(FPuzzle, FData);
}

void TChessPuzzle::ReadOperations(QStringView Line, TNameValueList& Data)
{
    // Cleared first, so parsing the line again replaces every earlier value.
    Data.Clear();
    if (Line.isEmpty()) return;
    bool first = true;
    ForEachPart(Line, u';', [&](QStringView part) {
        if (first) {
            // The position's fields: with six and more the last two are an operation (a FEN's
            // counters, or an opcode and its operand); with four or five the last is a flag.
            first = false;
            int n = 0;
            QStringView secondToLast;
            QStringView last;
            ForEachPart(part, u' ', [&](QStringView field) {
                secondToLast = last;
                last = field;
                ++n;
            });
            // "... w - - bm e4" has six fields, so bm = e4.
            if (n >= 6)
                Data.SetValue(secondToLast.toString(), last.toString());
            else if (n >= 4)
                Data.SetValue(last.toString(), QStringLiteral("1"));
            return;
        }
        // An empty part (after the last ";") holds no operation. A part that starts with a
        // blank gives three fields and is skipped, as the file format has always done.
        if (part.isEmpty()) return;
        const TFields fields = SplitBlanks(part);
        // "c0" becomes c0 = 1; "bm Nf3" becomes bm = Nf3; `id "x"` becomes id = x. Three fields or
        // more, such as a quoted value with a space or a double blank, store nothing.
        if (fields.Count == 1) {
            Data.SetValue(fields.Field[0].toString(), QStringLiteral("1"));
        } else if (fields.Count == 2) {
            QStringView value = fields.Field[1];
            if (value.size() > 1 && value.front() == u'"' && value.back() == u'"')
                value = value.mid(1, value.size() - 2);
            Data.SetValue(fields.Field[0].toString(), value.toString());
        }
    });
}

QString TChessPuzzle::PuzzleLine(const QString& Text)
{
    qsizetype begin = 0;
    qsizetype end = Text.size();
    // The same blanks as the collection's reader trims (codes up to space), so the stored line is
    // what a reload reads.
    while (begin < end && Text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && Text.at(end - 1).unicode() <= u' ')
        --end;
    const QStringView line = QStringView(Text).mid(begin, end - begin);
    // Anything else would read back as another item, or as none.
    if (line.isEmpty() || line.front() == u'#' || line.contains(u'\r') || line.contains(u'\n'))
        return QString();
    // Text itself is returned when nothing was trimmed.
    return line.size() == Text.size() ? Text : line.toString();
}

bool TChessPuzzle::SetPuzzle(const QString& Value)
{
    // Only the item changes here; nothing writes the collection file.
    const QString line = PuzzleLine(Value);
    if (line.isEmpty()) {
        qCWarning(lcCollections) << "not a puzzle line:" << Value.left(80);
        return false;
    }
    AddSource(line);
    return true;
}

QString TChessPuzzle::BestMove() const
{
    return FData.Value(QStringLiteral("bm"));
}

void TChessPuzzle::setBestMove(const QString& Value)
{
    // A best move longer than kMaxBestMove is stored as an empty value.
    FData.SetValue(QStringLiteral("bm"), Value.size() > kMaxBestMove ? QString() : Value);
}

int TChessPuzzle::CountMoves() const
{
    bool ok = false;
    const int value = FData.Value(QStringLiteral("TVLcount_moves")).toInt(&ok);
    // A missing value, or one that is not a number, reads as kNoMoveLimit.
    return ok ? value : kNoMoveLimit;
}

void TChessPuzzle::setCountMoves(int Value)
{
    // Zero or less is stored empty; toInt fails on it, so CountMoves reports kNoMoveLimit.
    FData.SetValue(QStringLiteral("TVLcount_moves"),
                   Value > 0 ? QString::number(Value) : QString());
}

bool TChessPuzzle::ShowMarkers() const
{
    return FData.Value(QStringLiteral("TVLshow_markers")) == u"1";
}

void TChessPuzzle::setShowMarkers(bool Value)
{
    FData.SetValue(QStringLiteral("TVLshow_markers"), Value ? QStringLiteral("1") : QString());
}

void TChessPuzzle::FillDrawJob(TDrawJob& Job) const
{
    Job.Picture.Position = FPuzzle;
    if (FArrows.CountArrows() > 0) {
        // The arrows and their colours go into a separate shared object, so the job does not point
        // to FArrows, which the item keeps.
        auto arrows = std::make_shared<TArrows>();
        arrows->CopyArrows(FArrows, true);
        for (int kind = 0; kind < kColorSelectionCount; ++kind)
            arrows->setArrowsColor(kind, FArrows.ArrowsColor(kind));
        Job.Picture.Arrows = std::move(arrows);
    }
}

bool TChessPuzzle::DrawItem()
{
    // The thumbnail is drawn on the calling thread and handed to ThumbnailDrawn, which checks it
    // just as it checks a worker's result; the return value is false either way.
    const std::optional<TDrawJob> job = MakeDrawJob();
    if (!job) return false;
    TFENData board;
    TDrawBoardThread::PrepareBoard(board);
    FCollection->ThumbnailDrawn(*job, TDrawBoardThread::Draw(job->Picture, board));
    return false;
}

// ---------------------------------------------------------------- game

TChessGame::TChessGame(int ID, TChessCollection* Collection) : TChessItem(ID, ctlGame, Collection)
{
}

void TChessGame::AddSource(const QString& SourceLine)
{
    // Lines are kept exactly as read; the collection's reader adds them until the next "#" line.
    FSource.append(SourceLine);
}

bool TChessGame::SaveGame(QStringList& Lines) const
{
    // Lines is replaced, not appended to, so the collection can reuse one list for every game.
    Lines = FSource;
    return true;
}

bool TChessGame::SaveGame(QIODevice& Stream) const
{
    QString text;
    SaveGame(text);
    const QByteArray bytes = text.toUtf8();
    // True only when every UTF-8 byte of the text was written.
    return Stream.write(bytes) == bytes.size();
}

bool TChessGame::SaveGame(QString& Text) const
{
    Text = TNameValueList(FSource).Text();
    return true;
}
