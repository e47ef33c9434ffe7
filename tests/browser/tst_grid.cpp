// The grid as a model: where cells go, which thumbnails are drawn, and how many are kept.
#include "TChessCollection.h"
#include "TCollectionGridModel.h"
#include "TestRegistry.h"

#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList Puzzles(int count)
{
    QStringList lines{u"#Grid"_s, u"#EPD"_s};
    for (int i = 0; i < count; ++i)
        lines.append(i % 2 ? u"4k3/8/8/8/8/8/4P3/4K3 w - - bm e4;"_s
                           : u"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -"_s);
    return lines;
}

} // namespace

class TestGrid : public QObject
{
    Q_OBJECT
private slots:
    void cells_data();
    void cells();
    void cellsInABand();
    void thumbnailsOnlyOnScreen();
    void cacheIsBounded();
    void fastScrollLeavesNoQueue();
    void tilesGoWithTheirItems();
};

void TestGrid::cells_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("colCount");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QPoint>("corner");
    // 850 wide: the up tile and three folders fill row 0, the next tile starts row 1.
    QTest::newRow("850, fifth tile") << 850 << 4 << 4 << QPoint(0, 255);
    QTest::newRow("850, fourth tile") << 850 << 4 << 3 << QPoint(600, 55);
    QTest::newRow("399") << 399 << 1 << 1 << QPoint(0, 255);
    QTest::newRow("400") << 400 << 2 << 3 << QPoint(200, 255);
    // Narrower than a cell: one tile per row all the same.
    QTest::newRow("150") << 150 << 0 << 2 << QPoint(0, 455);
}

void TestGrid::cells()
{
    QFETCH(int, width);
    QFETCH(int, colCount);
    QFETCH(int, cell);
    QFETCH(QPoint, corner);
    TCollectionGridModel grid;
    grid.setViewportWidth(width);
    QCOMPARE(grid.ColCount(), colCount);
    grid.AddUpTile();
    for (int i = 0; i < 3; ++i)
        grid.AddFolder(QString::number(7000000000001LL + i), u"Folder"_s);
    QCOMPARE(grid.FirstTaskCell(), 4);
    QCOMPARE(grid.OffsetCol(), 4 % std::max(1, colCount));
    QCOMPARE(grid.CellRect(cell), QRect(corner, QSize(190, 190)));
    QCOMPARE(grid.index(1).data(TCollectionGridModel::ObjectNameRole).toString(),
             u"frCollection7000000000001"_s);
    QCOMPARE(grid.index(1).data(TCollectionGridModel::ItemIdRole).toInt(), -1);
}

void TestGrid::cellsInABand()
{
    TCollectionGridModel grid;
    grid.setViewportWidth(850);
    QVector<int> tiles;
    for (int i = 0; i < 100; ++i)
        tiles.append(grid.CreateTile(i));
    grid.PlaceTasks(tiles);
    QCOMPARE(grid.ContentHeight(), 55 + 25 * 200);
    using TCells = QPair<int, int>;
    QCOMPARE(grid.CellsIn(0, 600), TCells(0, 11));  // rows 0 to 2
    QCOMPARE(grid.CellsIn(255, 455), TCells(4, 7)); // row 1 only
    QCOMPARE(grid.CellsIn(4900, 9000), TCells(96, 99));
    QCOMPARE(grid.CellsIn(0, 40).second, -1); // the strip's margin holds no cell
}

void TestGrid::thumbnailsOnlyOnScreen()
{
    TCollectionGridModel grid;
    grid.setViewportWidth(850);
    TChessCollection collection;
    collection.setTiles(&grid);
    grid.OnThumbnailWanted = [&](int tile) { collection.Redraw(collection.ItemOfTile(tile)); };
    collection.ReadCollectionLines(Puzzles(10000));
    QCOMPARE(grid.TileCount(), 10000);
    QCOMPARE(grid.ScrollBoxTag(), 10000);
    QVector<int> tiles;
    for (int i = 0; i < collection.GetCount(); ++i)
        tiles.append(collection.GetChessItem(i)->FrameItem());
    grid.PlaceTasks(tiles);
    QCOMPARE(grid.TileName(tiles[41]), u"frCollectionInList42"_s);

    // Three rows show: twelve thumbnails, drawn once each.
    grid.setVisibleCells(0, 11);
    collection.RedrawAll();
    QCOMPARE(collection.CountToDraw(), 12);
    QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
    QTRY_COMPARE(grid.CachedThumbnails(), 12);
    QCOMPARE(changed.count(), 12);
    QVERIFY(grid.Thumbnail(tiles[0]).width() > 0);
    QCOMPARE(grid.TileFENPosition(tiles[1]), Puzzles(2).at(3));
    QVERIFY(grid.Thumbnail(tiles[12]).isNull());

    // Scrolling far down asks for the new rows only; the cells already drawn are not asked
    // for again when they show once more.
    grid.setVisibleCells(9988, 9999);
    QCOMPARE(collection.CountToDraw(), 12);
    QTRY_COMPARE(grid.CachedThumbnails(), 24);
    grid.setVisibleCells(0, 11);
    QCOMPARE(collection.CountToDraw(), 0);

    // A changed puzzle is drawn anew on screen; off screen it forgets its picture and is
    // drawn when it shows.
    auto* first = static_cast<TChessPuzzle*>(collection.GetChessItem(0));
    QVERIFY(first->SetPuzzle(u"8/8/8/8/8/8/8/K6k w - -"_s));
    collection.Redraw(first);
    QVERIFY(!grid.Thumbnail(tiles[0]).isNull()); // the old one shows until the new comes
    QTRY_COMPARE(grid.TileFENPosition(tiles[0]), u"8/8/8/8/8/8/8/K6k w - -"_s);
    auto* last = static_cast<TChessPuzzle*>(collection.GetChessItem(9999));
    QVERIFY(last->SetPuzzle(u"8/8/8/8/8/8/8/k6K w - -"_s));
    collection.Redraw(last);
    QVERIFY(grid.Thumbnail(tiles[9999]).isNull());
    QCOMPARE(collection.CountToDraw(), 0);
    grid.setVisibleCells(9996, 9999);
    QTRY_COMPARE(grid.TileFENPosition(tiles[9999]), u"8/8/8/8/8/8/8/k6K w - -"_s);
}

void TestGrid::cacheIsBounded()
{
    TCollectionGridModel grid;
    grid.setViewportWidth(850);
    TChessCollection collection;
    collection.setTiles(&grid);
    grid.OnThumbnailWanted = [&](int tile) { collection.Redraw(collection.ItemOfTile(tile)); };
    collection.ReadCollectionLines(Puzzles(200));
    QVector<int> tiles;
    for (int i = 0; i < collection.GetCount(); ++i)
        tiles.append(collection.GetChessItem(i)->FrameItem());
    grid.PlaceTasks(tiles);
    grid.setVisibleCells(0, 0);
    QTRY_COMPARE(grid.CachedThumbnails(), 1);
    // Room for 20 thumbnails.
    grid.setCacheLimitBytes(20 * grid.Thumbnail(tiles[0]).sizeInBytes());
    for (int row = 3; row < 50; row += 3) {
        grid.setVisibleCells(row * 4, row * 4 + 11);
        QTRY_COMPARE(collection.CountToDraw(), 0);
        QVERIFY(grid.CachedBytes() <= grid.CacheLimitBytes());
    }
    QVERIFY(grid.CachedThumbnails() <= 20);
    // What scrolled out of the cache is drawn again when it shows.
    QVERIFY(grid.Thumbnail(tiles[0]).isNull());
    grid.setVisibleCells(0, 11);
    QCOMPARE(collection.CountToDraw(), 12);
    QTRY_VERIFY(!grid.Thumbnail(tiles[0]).isNull());
}

void TestGrid::fastScrollLeavesNoQueue()
{
    TCollectionGridModel grid;
    grid.setViewportWidth(850);
    TChessCollection collection;
    collection.setTiles(&grid);
    grid.OnThumbnailWanted = [&](int tile) { collection.Redraw(collection.ItemOfTile(tile)); };
    grid.OnThumbnailUnwanted = [&](int tile) {
        collection.CancelRedraw(collection.ItemOfTile(tile));
    };
    collection.ReadCollectionLines(Puzzles(10000));
    QVector<int> tiles;
    for (int i = 0; i < collection.GetCount(); ++i)
        tiles.append(collection.GetChessItem(i)->FrameItem());
    grid.PlaceTasks(tiles);

    // Scrolled through every row without a pause: only the band it stops on waits to be drawn.
    for (int row = 0; row + 3 <= 2500; ++row)
        grid.setVisibleCells(row * 4, row * 4 + 11);
    QVERIFY2(collection.CountToDraw() <= 12, qPrintable(QString::number(collection.CountToDraw())));
    QTRY_VERIFY(!grid.Thumbnail(tiles[9999]).isNull() && !grid.Thumbnail(tiles[9988]).isNull());
    QCOMPARE(collection.CountToDraw(), 0);

    // What was passed over unseen is asked for again when it shows.
    QVERIFY(grid.Thumbnail(tiles[0]).isNull());
    grid.setVisibleCells(0, 11);
    QCOMPARE(collection.CountToDraw(), 12);
    QTRY_VERIFY(!grid.Thumbnail(tiles[0]).isNull() && !grid.Thumbnail(tiles[11]).isNull());
}

void TestGrid::tilesGoWithTheirItems()
{
    TCollectionGridModel grid;
    TChessCollection collection;
    collection.setTiles(&grid);
    collection.ReadCollectionLines(Puzzles(3));
    QVector<int> tiles;
    for (int i = 0; i < 3; ++i)
        tiles.append(collection.GetChessItem(i)->FrameItem());
    grid.PlaceTasks(tiles);
    collection.ClearLines();
    QCOMPARE(grid.TileCount(), 0);
    // The cells stay until the grid is placed again, and show no task.
    QCOMPARE(grid.rowCount(), 3);
    QCOMPARE(grid.index(0).data(TCollectionGridModel::TileRole).toInt(), -1);
    grid.setVisibleCells(0, 2); // asks nothing of tiles that are gone
}

TAVLORA_REGISTER_TEST(TestGrid);
#include "tst_grid.moc"
