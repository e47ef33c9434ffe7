// Import of EPD, FEN and PGN files, the browser's own collection files, and the name dialog's
// table.
#include "TChessCollection.h"
#include "TCollectionFiles.h"
#include "TCollectionImport.h"
#include "TestRegistry.h"
#include "TextFile.h"
#include "TNameCollectionTable.h"

#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using namespace CollectionImport;

namespace {

// What a collection made of these lines holds, read back by the collection's own reader.
struct TReadBack
{
    int Puzzles = 0;
    int Games = 0;
    QString Name;
};

// Runs the lines through TChessCollection's own reader, so the import's output is checked against
// what the browser would actually load rather than against the importer's own counts.
TReadBack ReadBack(const QStringList& lines)
{
    TChessCollection collection;
    collection.ReadCollectionLines(lines);
    return {collection.GetCountByType(ctlPuzzle), collection.GetCountByType(ctlGame),
            collection.NameCollection()};
}

} // namespace

// Qt Test runs these private slots as test cases; each slot ending in _data supplies the rows for
// the slot of the same name without that suffix.
class TestImport : public QObject
{
    Q_OBJECT
private slots:
    void positionLines_data();
    void positionLines();
    void epdWithBadLines();
    void pgnWithSeveralGames();
    void decodeAndKind();
    void filesWrittenTogether();
    void rename();
    void editedPuzzleKeepsItsOperations_data();
    void editedPuzzleKeepsItsOperations();
    void nameTableOrder();
};

void TestImport::positionLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("position");
    QTest::newRow("epd")
        << u"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - bm Bb5;"_s << true;
    // A full FEN is accepted with its move counters; e3 stands on the third rank, which fits black
    // to move.
    QTest::newRow("fen") << u"8/8/8/8/8/8/8/K6k b - e3 12 40"_s << true;
    // X, C and F are taken as board letters here, so the marker pieces pass as a position.
    QTest::newRow("markers") << u"8/8/2X5/8/3C4/8/5F2/8 w - -"_s << true;
    // Leading tabs, tabs between fields and runs of spaces are all accepted as separators.
    QTest::newRow("tabs") << u"\t8/8/8/8/8/8/8/K6k\tw  -   -  "_s << true;
    QTest::newRow("seven ranks") << u"8/8/8/8/8/8/K6k w - -"_s << false;
    QTest::newRow("nine squares") << u"9/8/8/8/8/8/8/K6k w - -"_s << false;
    QTest::newRow("rank too long") << u"8/8/8/8/8/8/8/K7k w - -"_s << false;
    QTest::newRow("bad letter") << u"8/8/8/8/8/8/8/K5Zk w - -"_s << false;
    QTest::newRow("side") << u"8/8/8/8/8/8/8/K6k x - -"_s << false;
    QTest::newRow("castling twice") << u"8/8/8/8/8/8/8/K6k w KK -"_s << false;
    // With white to move, e4 is not a rank an en passant square can stand on, so the line is
    // rejected.
    QTest::newRow("passant rank") << u"8/8/8/8/8/8/8/K6k w - e4"_s << false;
    // Only three fields: without the en passant field the line is not a position.
    QTest::newRow("three fields") << u"8/8/8/8/8/8/8/K6k w -"_s << false;
    QTest::newRow("section marker") << u"#EPD"_s << false;
    QTest::newRow("pgn") << u"1. e4 e5 2. Nf3 *"_s << false;
}

void TestImport::positionLines()
{
    QFETCH(QString, line);
    QFETCH(bool, position);
    QCOMPARE(IsPositionLine(line), position);
}

// Trace of the seven lines: the first, fourth and last are positions, so there are 3 puzzles. The
// text line, "#PGN" and the nine-rank line make 3 skipped. The empty line counts as neither.
void TestImport::epdWithBadLines()
{
    const QStringList file{
        u"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - bm Qg6; id \"WAC.001\";"_s,
        u""_s,
        u"this is no position"_s,
        u"  8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - bm Rxb2;  "_s,
        u"#PGN"_s,
        u"8/8/8/8/8/8/8/8/8 w - -"_s,
        u"5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - 0 1"_s,
    };
    int told = 0;
    const TResult result = ReadPositions(file, [&](int) { ++told; });
    QCOMPARE(result.Puzzles, 3);
    QCOMPARE(result.Games, 0);
    QCOMPARE(result.Skipped, 3);
    // The output is the "#EPD" section line followed by the three positions.
    QCOMPARE(result.Lines.size(), 4);
    QCOMPARE(result.Lines.at(0), u"#EPD"_s);
    // The surrounding spaces of the fourth input line are trimmed off.
    QCOMPARE(result.Lines.at(2), u"8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - bm Rxb2;"_s);
    QCOMPARE(told, 0); // told every 100 lines

    // The name is trimmed, and its line break becomes one space, so " Tactics\r\nNew " becomes
    // "#Tactics New".
    const QStringList lines = CollectionLines(u" Tactics\r\nNew "_s, result);
    QCOMPARE(lines.first(), u"#Tactics New"_s);
    const TReadBack back = ReadBack(lines);
    QCOMPARE(back.Puzzles, 3);
    QCOMPARE(back.Name, u"Tactics New"_s);
    // Nothing to import: just the title and an empty section.
    QCOMPARE(CollectionLines(u"Empty"_s, ReadPositions({u"junk"_s})),
             QStringList({u"#Empty"_s, u"#EPD"_s}));

    // With 1000 lines the progress callback fires, and its last call reports all 1000 lines read.
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many.append(u"8/8/8/8/8/8/8/K6k w - -"_s);
    ReadPositions(many, [&](int read) { told = read; });
    QCOMPARE(told, 1000);
}

// The five games are: the one ended by 1-0, the one ended by "*", the tagless one ended by
// 1/2-1/2, the one after "Last", and the one after "Next". Each gets its own "#PGN" section.
void TestImport::pgnWithSeveralGames()
{
    const QStringList file{
        u"[Event \"Club\"]"_s,
        u"[White \"Anna\"]"_s,
        u""_s,
        u"1. e4 e5 2. Nf3 Nc6"_s,
        u"3. Bb5 a6 1-0"_s,
        u"% a line for the program that wrote the file"_s,
        u"[Event \"Club\"]"_s,
        u"[Black \"Boris\" broken"_s,
        u"1. d4 d5"_s,
        u"#not a marker"_s,
        u"2. c4 *"_s,
        u"1. c4 e5 1/2-1/2"_s, // a game without tags, ended by its result
        u"[Event \"Last\"]"_s,
        u"1. e4 {no result here}"_s,
        u"[Event \"Next\"]"_s, // tags after moves start the next game
        u"1. f4"_s,
    };
    const TResult result = ReadGames(file);
    QCOMPARE(result.Games, 5);
    QCOMPARE(result.Puzzles, 0);
    // Two of the input lines are counted as skipped. The empty line after the tags does not reach
    // the output, as the slice below shows.
    QCOMPARE(result.Skipped, 2);
    QCOMPARE(result.Lines.count(u"#PGN"_s), 5);
    QCOMPARE(result.Lines.mid(0, 5),
             QStringList({u"#PGN"_s, u"[Event \"Club\"]"_s, u"[White \"Anna\"]"_s,
                          u"1. e4 e5 2. Nf3 Nc6"_s, u"3. Bb5 a6 1-0"_s}));

    // Read back by the collection's reader, the games come out as they went in.
    const QStringList lines = CollectionLines(u"Games"_s, result);
    TChessCollection collection;
    collection.ReadCollectionLines(lines);
    QCOMPARE(collection.GetCountByType(ctlGame), 5);
    QStringList first;
    static_cast<TChessGame*>(collection.GetChessItem(0))->SaveGame(first);
    // The first game saves as its two tag lines and two move lines, which is the slice above
    // without its "#PGN".
    QCOMPARE(first.size(), 4);
    // Saving the collection gives back exactly the imported lines, so nothing is lost or reordered
    // on the way through.
    QCOMPARE(collection.SaveToLines(), lines);
}

// Decoding is checked four ways: UTF-8 with a byte-order mark, UTF-16 little-endian with its mark,
// UTF-8 without a mark, and bytes that are not valid UTF-8.
void TestImport::decodeAndKind()
{
    const QString text = u"8/8/8/8/8/8/8/K6k w - - c0 \"Ärger\";"_s;
    QCOMPARE(Decode("\xEF\xBB\xBF" + text.toUtf8()), text);
    // The UTF-16 bytes are built by hand: the FF FE mark, then for each character the low byte and
    // then the high byte.
    QByteArray utf16("\xFF\xFE");
    for (QChar c : text)
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QCOMPARE(Decode(utf16), text);
    QCOMPARE(Decode(text.toUtf8()), text);
    // Not UTF-8: read in the system's 8-bit code page, never dropped.
    QVERIFY(Decode(QByteArray("8/8/8/8/8/8/8/K6k w - - c0 \"\xC4rger\";"))
                .startsWith(u"8/8/8/8/8/8/8/K6k w - - c0"_s));

    // The extension decides regardless of case. When it says nothing (txt or empty), the content
    // decides, and a tag line is recognised even after an empty line and a leading space.
    QCOMPARE(KindOf(u"epd"_s, {}), TKind::Positions);
    QCOMPARE(KindOf(u"FEN"_s, {}), TKind::Positions);
    QCOMPARE(KindOf(u"Pgn"_s, {}), TKind::Games);
    QCOMPARE(KindOf(u"txt"_s, {u""_s, u" [Event \"x\"]"_s}), TKind::Games);
    QCOMPARE(KindOf(QString(), {u"8/8/8/8/8/8/8/K6k w - -"_s}), TKind::Positions);
}

void TestImport::filesWrittenTogether()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QString error;
    // One Write puts the same lines in two places: the folder and its ToSend subfolder.
    QVERIFY(CollectionFiles::Write(folder, u"7000000000001"_s, {u"#Name"_s, u"#EPD"_s}, &error));
    QStringList lines;
    QVERIFY(TextFile::ReadLines(folder + u"7000000000001.tvl"_s, lines));
    QCOMPARE(lines, QStringList({u"#Name"_s, u"#EPD"_s}));
    QVERIFY(TextFile::ReadLines(folder + u"ToSend/7000000000001.tvl"_s, lines));
    QCOMPARE(lines, QStringList({u"#Name"_s, u"#EPD"_s}));
    QVERIFY(CollectionFiles::Exists(folder, u"7000000000001"_s));

    // The folder copy cannot be written (a folder stands in its way): the upload copy is taken
    // back, so the server is never sent what the folder does not hold.
    QVERIFY(QDir(folder).mkdir(u"7000000000002.tvl"_s));
    QVERIFY(!CollectionFiles::Write(folder, u"7000000000002"_s, {u"#New"_s}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(folder + u"ToSend/7000000000002.tvl"_s));
    // An earlier upload copy stays as it was.
    QVERIFY(TextFile::WriteLines(folder + u"ToSend/7000000000002.tvl"_s, {u"#Old"_s}));
    // The directory is still in place, so this Write fails again; the check below is about the
    // upload copy written beforehand.
    QVERIFY(!CollectionFiles::Write(folder, u"7000000000002"_s, {u"#New"_s}, &error));
    QVERIFY(TextFile::ReadLines(folder + u"ToSend/7000000000002.tvl"_s, lines));
    QCOMPARE(lines, QStringList({u"#Old"_s}));
}

void TestImport::rename()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    CollectionFiles::TRenameParts parts;
    // With no file for the identifier, reading for a rename fails.
    QVERIFY(!CollectionFiles::ReadForRename(folder, u"7000000000001"_s, parts)); // no file
    QVERIFY(TextFile::WriteLines(folder + u"7000000000001.tvl"_s,
                                 {u"#Old name"_s, u"#PGN"_s, u"1. e4 *"_s}));
    QVERIFY(CollectionFiles::ReadForRename(folder, u"7000000000001"_s, parts));
    QCOMPARE(parts.Name, u"Old name"_s);
    QCOMPARE(parts.Kind, u"PGN"_s);
    // The new name is trimmed. The kind line and the body are kept as they were read.
    QCOMPARE(CollectionFiles::RenamedLines(parts, u"  New name "_s),
             QStringList({u"#New name"_s, u"#PGN"_s, u"1. e4 *"_s}));
    // Without a title line the name is the identifier, and without a kind line it is EPD.
    QVERIFY(TextFile::WriteLines(folder + u"7000000000002.tvl"_s, {u"8/8/8/8/8/8/8/K6k w - -"_s}));
    QVERIFY(CollectionFiles::ReadForRename(folder, u"7000000000002"_s, parts));
    QCOMPARE(parts.Name, u"7000000000002"_s);
    QCOMPARE(CollectionFiles::RenamedLines(parts, u"Named"_s),
             QStringList({u"#Named"_s, u"#EPD"_s, u"8/8/8/8/8/8/8/K6k w - -"_s}));
}

// Columns: before is the stored puzzle line, edited is the position from the editor, and after is
// the line expected to be stored.
void TestImport::editedPuzzleKeepsItsOperations_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const QString edited = u"8/8/8/8/8/8/4P3/K6k b - - 0 1"_s;
    QTest::addColumn<QString>("edited");
    // EPD operations after the four position fields are carried over to the edited position, and
    // the edited line's move counters "0 1" are dropped.
    QTest::newRow("operations") << u"8/8/8/8/8/8/8/K6k w - - bm Kb2; TVLcount_moves 3;"_s
                                << u"8/8/8/8/8/8/4P3/K6k b - - bm Kb2; TVLcount_moves 3;"_s
                                << edited;
    // Move counters are not operations, so the edited line is taken whole. The same holds when
    // there is no earlier line at all.
    QTest::newRow("counters only") << u"8/8/8/8/8/8/8/K6k w - - 5 20"_s << edited << edited;
    QTest::newRow("plain") << u"8/8/8/8/8/8/8/K6k w - -"_s << edited << edited;
    QTest::newRow("new") << QString() << edited << edited;
}

void TestImport::editedPuzzleKeepsItsOperations()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, edited);
    QCOMPARE(CollectionFiles::EditedPuzzleLine(before, edited), after);
}

void TestImport::nameTableOrder()
{
    // Moving the new row swaps ORDER_ID with its neighbour. One step up gives New 7 and Endgames
    // 8, so Changed lists those two rows.
    TNameCollectionTable table;
    // Siblings in the server's order, the new collection after the last one (order 7 + 1).
    table.Append({u"7000000000001"_s, u"Openings"_s, 5, 5});
    table.Append({u"7000000000002"_s, u"Endgames"_s, 7, 7});
    table.Append({TNameCollectionTable::NewID(), u"New"_s, 8, -1});
    QCOMPARE(table.NewRow(), 2);
    QVERIFY(!table.MoveNew(false)); // already last
    QVERIFY(table.MoveNew(true));
    QCOMPARE(table.NewRow(), 1);
    QCOMPARE(table.index(1).data().toString(), u"New"_s);
    QList<TNameCollectionRow> changed = table.Changed();
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(0).COLLECTION_ID, TNameCollectionTable::NewID());
    QCOMPARE(changed.at(0).ORDER_ID, 7);
    QCOMPARE(changed.at(1).COLLECTION_ID, u"7000000000002"_s);
    QCOMPARE(changed.at(1).ORDER_ID, 8);
    // A second step up swaps with Openings: New gets 5 and Openings 7, so three rows now differ
    // from what was appended.
    QVERIFY(table.MoveNew(true));
    QVERIFY(!table.MoveNew(true)); // first: up changes nothing
    QCOMPARE(table.NewRow(), 0);
    QCOMPARE(table.Changed().size(), 3);
    // Down again from the top: the first two swap back.
    QVERIFY(table.MoveNew(false));
    QCOMPARE(table.Rows().at(0).COLLECTION_ID, u"7000000000001"_s);
    QCOMPARE(table.Rows().at(0).ORDER_ID, 5);
    // After Clear there is no new row, so moving in either direction reports no change.
    table.Clear();
    QVERIFY(!table.MoveNew(true)); // no new row
}

TAVLORA_REGISTER_TEST(TestImport);
#include "tst_import.moc"
