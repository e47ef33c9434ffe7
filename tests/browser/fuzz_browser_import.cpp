// The import of EPD, FEN and PGN files on any bytes: no crash, no hang, and what the import
// writes reads back as exactly the puzzles and games it counted, and saves the same again.
#include "TChessCollection.h"
#include "TCollectionImport.h"
#include "TextFile.h"

#include <cstdlib>

namespace {

void Check(const CollectionImport::TResult& result, bool games)
{
    if (result.Puzzles < 0 || result.Games < 0 || result.Skipped < 0) std::abort();
    if (games ? result.Puzzles != 0 : result.Games != 0) std::abort();
    const QStringList lines = CollectionImport::CollectionLines(QStringLiteral("Fuzz"), result);
    TChessCollection collection;
    collection.ReadCollectionLines(lines);
    if (collection.NameCollection() != u"Fuzz") std::abort();
    if (collection.GetCountByType(ctlPuzzle) != result.Puzzles) std::abort();
    if (collection.GetCountByType(ctlGame) != result.Games) std::abort();
    if (collection.SaveToLines() != lines) std::abort();
    for (int i = 0; i < collection.GetCount(); ++i) {
        const TChessItem* item = collection.GetChessItem(i);
        if (item->TypeChessLine() == ctlPuzzle &&
            !CollectionImport::IsPositionLine(static_cast<const TChessPuzzle*>(item)->Puzzle()))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = TextFile::SplitLines(CollectionImport::Decode(bytes));
    Check(CollectionImport::ReadPositions(lines), false);
    Check(CollectionImport::ReadGames(lines), true);
    (void)CollectionImport::KindOf(QStringLiteral("txt"), lines);
    return 0;
}
