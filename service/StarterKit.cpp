#include "StarterKit.h"

#include "ApiText.h"
#include "TextFile.h"
#include "TStore.h"

#include <QStringList>

namespace StarterKit {

namespace {

// Position (first four FEN fields), the best move, and the moves the student may make.
struct TPuzzle
{
    const char* Position;
    const char* BestMove;
    int Moves;
};

constexpr TPuzzle kPuzzles[] = {
    // Mates in one.
    {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", "Ra8#", 1},                     // the back rank
    {"4k3/8/4K3/8/8/8/8/7R w - -", "Rh8#", 1},                          // rook and king
    {"7k/8/6K1/8/8/8/8/Q7 w - -", "Qg7#", 1},                           // queen and king
    {"6rk/6pp/7N/8/8/8/8/6K1 w - -", "Nf7#", 1},                        // smothered
    {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq -", "Qxf7#", 1}, // scholar's
    {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq -", "Qh4#", 1},       // fool's
    // Mates in two.
    {"7k/8/8/8/8/8/R7/1R4K1 w - -", "Ra7", 2},                          // the rook ladder
    {"r6k/6pp/7N/8/8/1Q6/8/6K1 w - -", "Qg8+", 2},                      // smothered, with a queen
    {"rn1qkbnr/ppp2p1p/3p2p1/4N3/2B1P3/2N5/PPPP1PPP/R1BbK2R w KQkq -", "Bxf7+", 2}, // Légal's
};

} // namespace

QString CollectionName()
{
    return QStringLiteral("Mates in one and two");
}

QString RoomName()
{
    return QStringLiteral("First lesson");
}

QByteArray CollectionFile()
{
    QStringList lines{u'#' + CollectionName(), QStringLiteral("#EPD")};
    for (const TPuzzle& puzzle : kPuzzles)
        lines.append(QStringLiteral("%1 bm %2; TVLcount_moves %3;")
                         .arg(QLatin1String(puzzle.Position), QString::fromUtf8(puzzle.BestMove))
                         .arg(puzzle.Moves));
    return TextFile::EncodeUtf8Bom(lines);
}

std::optional<TGiven> Give(TStore& store, qint64 accountId, qint64 now)
{
    const QList<TCollection> visible = store.CollectionsVisibleTo(accountId);
    for (const TCollection& existing : visible)
        if (existing.OwnerId == accountId && existing.Name == CollectionName()) return {};

    TCollection collection;
    collection.OwnerId = accountId;
    collection.SchoolCode = QStringLiteral("Own");
    collection.ParentId = QStringLiteral("0");
    collection.Name = CollectionName();
    // Last among the teacher's own collections, as one the teacher made.
    collection.OrderId = NextCollectionOrder(visible, collection.SchoolCode, collection.ParentId);
    collection.Content = CollectionFile();
    collection.Md5 = ApiText::Md5Hex(collection.Content);
    TGiven given;
    given.CollectionId = InsertWithNewId(13, [&](const QString& id) {
        collection.Id = id;
        return store.CreateCollection(collection, now);
    });
    if (given.CollectionId.isEmpty()) return {};

    TRoom room;
    room.OwnerId = accountId;
    room.Name = RoomName();
    // The room file as the room details write it: the name, and the collection in slot 1.
    room.Content = TextFile::EncodeUtf8Bom(QStringList{QStringLiteral("NameRoom=") + RoomName(),
                                                       QStringLiteral("Collection1=") +
                                                           given.CollectionId});
    room.Md5 = ApiText::Md5Hex(room.Content);
    given.RoomId = InsertWithNewId(10, [&](const QString& id) {
        room.Id = id;
        return store.CreateRoom(room, now);
    });
    if (given.RoomId.isEmpty()) return {};
    return given;
}

} // namespace StarterKit
