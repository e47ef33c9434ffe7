// Collection files: loading with progress, saving into ToSend and the collections folder,
// editing, the fixtures, and failures.
#include "CollectionTestDoubles.h"
#include "Lang.h"
#include "TChessCollection.h"
#include "TConfig.h"
#include "TestRegistry.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// The identifier, with ".tvl" added, is the collection's file name in the folder.
constexpr qint64 kID = 1700000000001;
const QString kFile = u"1700000000001.tvl"_s;

// An empty result stands for a file that could not be opened or does not exist.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Fixture(const QString& name)
{
    const QByteArray bytes = ReadBytes(QStringLiteral(TAVLORA_FIXTURES "/collections/") + name);
    // Fixtures are never empty, so a missing one stops the whole run.
    if (bytes.isEmpty()) qFatal("fixture %s is missing", qPrintable(name));
    return bytes;
}

QStringList Lines(const QByteArray& bytes)
{
    return TextFile::SplitLines(TextFile::DecodeUtf8(bytes));
}

QByteArray FileOf(const QStringList& lines)
{
    // Produces the form the program saves in: a UTF-8 byte-order mark, with lines joined as the
    // TextFile helper does.
    return TextFile::EncodeUtf8Bom(lines);
}

const TChessPuzzle* PuzzleAt(const TChessCollection& collection, int idx)
{
    const TChessItem* item = collection.GetChessItem(idx);
    // Returns null for a missing item or one that is not a puzzle.
    return item && item->TypeChessLine() == ctlPuzzle ? static_cast<const TChessPuzzle*>(item)
                                                      : nullptr;
}

const QString kP1 = u"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;"_s;
const QString kP2 = u"R7/P4k2/8/8/8/8/r7/6K1 w - - bm Rh8;"_s;
const QString kP3 = u"7k/p7/1R5K/6r1/6p1/6P1/8/8 w - - bm Rb7;"_s;

} // namespace

class TestChessCollection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mixedFixtureRoundTripsByteForByte();
    void winAtChessFixture();
    void titleOnlyFile();
    void missingFile();
    void unreadableFile_data();
    void unreadableFile();
    void progressReported();
    void uiActsWhileLoading_data();
    void uiActsWhileLoading();
    void addPuzzle_data();
    void addPuzzle();
    void deleteItem_data();
    void deleteItem();
    void findByIdAfterDeleteAndAdd();
    void saveFolders_data();
    void saveFolders();
    void failedWriteReported_data();
    void failedWriteReported();
    void loadAfterFileEndingInAGame();

private:
    QString Folder() const { return FDir->path() + u'/'; }
    void PutFile(const QByteArray& bytes, const QString& name = kFile) const;

    // Each test gets a fresh temporary folder from init, and cleanup deletes it.
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestChessCollection::initTestCase()
{
    // The built-in English table, so the progress texts read as users see them.
    static QTemporaryDir languages;
    // An empty temporary folder holds no language files, so LoadLanguage falls back to the
    // built-in English table. The folder is static so that it lasts the whole run.
    SetLanguageFolder(languages.path() + u'/');
    LoadLanguage(u"en"_s);
}

void TestChessCollection::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestChessCollection::cleanup()
{
    FDir.reset();
}

void TestChessCollection::PutFile(const QByteArray& bytes, const QString& name) const
{
    QFile file(Folder() + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

void TestChessCollection::mixedFixtureRoundTripsByteForByte()
{
    // Two puzzles, two real games with comments, a variation and a result, a puzzle; written
    // as the program writes (byte-order mark, CR LF).
    const QByteArray fixture = Fixture(u"mixed.tvl"_s);
    PutFile(fixture);
    TChessCollection collection(Folder());
    QVERIFY(collection.LoadCollection(kID));
    QCOMPARE(collection.CollectionID(), kID);
    QCOMPARE(collection.NameCollection(), u"Комбинации и классика"_s);
    // ctlNone counts items of every type: 3 puzzles and 2 games make 5.
    QCOMPARE(collection.GetCountByType(ctlNone), 5);
    QCOMPARE(collection.GetCountByType(ctlPuzzle), 3);
    QCOMPARE(collection.GetCountByType(ctlGame), 2);
    QCOMPARE(collection.GetCountByType(ctlCourse), 0);
    const QList<TChessTypeLine> kinds{ctlPuzzle, ctlPuzzle, ctlGame, ctlGame, ctlPuzzle};
    for (int i = 0; i < kinds.size(); ++i)
        QCOMPARE(collection.GetChessItem(i)->TypeChessLine(), kinds[i]);
    QCOMPARE(PuzzleAt(collection, 0)->BestMove(), u"Qg6"_s);
    QCOMPARE(PuzzleAt(collection, 1)->CountMoves(), 3);
    QVERIFY(PuzzleAt(collection, 1)->ShowMarkers());
    QCOMPARE(collection.GetChessItem(2)->Source().size(), 11);
    QVERIFY(collection.GetChessItem(3)->Source().last().endsWith(u"23. Be7# 1-0"_s));

    // With the collection file removed first, the byte-for-byte compares show that SaveCollection
    // writes both the ToSend copy and the file itself.
    QFile::remove(Folder() + kFile);
    QVERIFY(collection.SaveCollection());
    QCOMPARE(ReadBytes(Folder() + u"ToSend/"_s + kFile), fixture);
    QCOMPARE(ReadBytes(Folder() + kFile), fixture);
}

void TestChessCollection::winAtChessFixture()
{
    // The 300 positions of "Win at Chess" as they are published: no title, no byte-order mark,
    // LF line ends.
    const QByteArray epd = Fixture(u"win_at_chess.epd"_s);
    const QStringList published = Lines(epd);
    QCOMPARE(published.size(), 300);
    PutFile(epd);

    TChessCollection collection(Folder());
    QVERIFY(collection.LoadCollection(kID));
    QCOMPARE(collection.NameCollection(), QString());
    QCOMPARE(collection.GetCountByType(ctlPuzzle), 300);
    QCOMPARE(collection.GetCountByType(ctlGame), 0);
    // Items loaded from a file take their position as their ID.
    QCOMPARE(collection.FindByID(299), 299);
    QCOMPARE(PuzzleAt(collection, 0)->BestMove(), u"Qg6"_s);
    QCOMPARE(PuzzleAt(collection, 299)->BestMove(), u"g6"_s);
    // WAC.022 lists two best moves: the first part's last two fields become one operation.
    QCOMPARE(PuzzleAt(collection, 21)->BestMove(), QString());
    QCOMPARE(PuzzleAt(collection, 21)->Data().Value(u"Ba2"_s), u"Nxf7"_s);
    // WAC.274 starts with "am"; its "bm" follows a blank after ";" and is not read.
    QCOMPARE(PuzzleAt(collection, 273)->Data().Lines(), QStringList{u"am=Rd6"_s});

    QVERIFY(collection.SaveCollection());
    const QByteArray saved = ReadBytes(Folder() + kFile);
    // Saving adds the "#" title line and the "#EPD" marker before the 300 positions.
    QCOMPARE(Lines(saved), QStringList({u"#"_s, u"#EPD"_s}) + published);
    // It also writes the byte-order mark and CR LF even though the published file had neither.
    QVERIFY(saved.startsWith("\xEF\xBB\xBF#\r\n#EPD\r\n"));

    TChessCollection again(Folder());
    QVERIFY(again.LoadCollection(kID));
    QCOMPARE(again.GetCount(), 300);
    for (int i = 0; i < 300; ++i)
        QCOMPARE(PuzzleAt(again, i)->Puzzle(), published[i]);
    QVERIFY(again.SaveCollection());
    // A second load and save gives back the same bytes, so the format is stable after the first
    // save.
    QCOMPARE(ReadBytes(Folder() + kFile), saved);
}

void TestChessCollection::titleOnlyFile()
{
    PutFile(FileOf({u"#Nothing yet"_s}));
    TChessCollection collection(Folder());
    // A file with only a title loads no items, so LoadCollection returns false. The ID and name
    // are still set, and saving is allowed, writing the title and the marker.
    QVERIFY(!collection.LoadCollection(kID));
    QCOMPARE(collection.CollectionID(), kID);
    QCOMPARE(collection.NameCollection(), u"Nothing yet"_s);
    QVERIFY(collection.SaveCollection());
    QCOMPARE(ReadBytes(Folder() + kFile), FileOf({u"#Nothing yet"_s, u"#EPD"_s}));
}

void TestChessCollection::missingFile()
{
    PutFile(FileOf({u"#Old"_s, kP1}));
    TViewProcessDouble view;
    TChessCollection collection(Folder());
    collection.setViewProcess(&view);
    QVERIFY(collection.LoadCollection(kID));
    // A failed load resets the ID, count and name rather than keeping the previous collection.
    QVERIFY(!collection.LoadCollection(kID + 1));
    QCOMPARE(collection.CollectionID(), 0);
    QCOMPARE(collection.GetCount(), 0);
    QCOMPARE(collection.NameCollection(), QString());
    // A file that is missing shows no progress window.
    QCOMPARE(view.Calls.count(u"hide"_s), 1); // only the first load showed progress
    // Nothing is loaded, so nothing may be saved under a made-up name.
    QVERIFY(!collection.SaveCollection());
    QVERIFY(!collection.AddPuzzle(kP2));
    // No file named after ID 0 may appear in either folder.
    QVERIFY(!QFile::exists(Folder() + u"0.tvl"_s));
    QVERIFY(!QFile::exists(Folder() + u"ToSend/0.tvl"_s));
}

void TestChessCollection::unreadableFile_data()
{
    QTest::addColumn<bool>("folder"); // else a file without read permission
    QTest::newRow("no read permission") << false;
    QTest::newRow("a folder in its place") << true;
}

void TestChessCollection::unreadableFile()
{
    QFETCH(bool, folder);
    const QString path = Folder() + kFile;
    const QByteArray before = FileOf({u"#Set"_s, u"#EPD"_s, kP1, kP2});
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (folder) {
        QVERIFY(QDir().mkpath(path));
    } else {
        PutFile(before);
        // Clearing all permissions is meant to make the file unreadable. The probe catches a user
        // who can read it anyway, and permissions are restored before skipping so the folder can
        // be removed.
        QVERIFY(QFile::setPermissions(path, {}));
        if (QFile probe(path); probe.open(QIODevice::ReadOnly)) {
            QFile::setPermissions(path, permissions);
            QSKIP("permissions do not keep this user from reading");
        }
    }

    TChessCollection collection(Folder());
    // A load that fails to read leaves the collection empty with ID 0, and every edit and save is
    // then refused.
    QVERIFY(!collection.LoadCollection(kID));
    QCOMPARE(collection.CollectionID(), 0);
    QCOMPARE(collection.GetCount(), 0);
    // An edit must not put a near-empty collection in place of the one that was not read.
    QVERIFY(!collection.AddPuzzle(kP3));
    QVERIFY(!collection.DeleteItem(0));
    QVERIFY(!collection.SaveCollection());
    QVERIFY(!QFile::exists(Folder() + u"ToSend/"_s + kFile));
    if (folder) {
        QVERIFY(QFileInfo(path).isDir());
        return;
    }
    QVERIFY(QFile::setPermissions(path, permissions));
    // The file must still hold exactly what it held before.
    QCOMPARE(ReadBytes(path), before);
}

void TestChessCollection::progressReported()
{
    // A title and 24 puzzles: every line is a step, the label follows every 10 lines left.
    QStringList lines{u"#Progress"_s};
    for (int i = 0; i < 24; ++i)
        lines.append(i % 2 ? kP1 : kP2);
    PutFile(FileOf(lines));
    TViewProcessDouble view;
    TChessCollection collection(Folder());
    collection.setViewProcess(&view);
    QVERIFY(collection.LoadCollection(kID));
    // The title plus 24 puzzles make 25 lines, hence "show 25". Each step entry is a run of
    // StepProcess calls folded by the double, and "hide" always ends the log.
    QCOMPARE(view.Calls, (QStringList{u"show 25"_s, u"info Loaded 0 lines"_s, u"steps 5"_s,
                                      u"info Loaded 4 lines"_s, u"events"_s, u"steps 10"_s,
                                      u"info Loaded 14 lines"_s, u"events"_s, u"steps 10"_s,
                                      u"info Loaded 24 lines"_s, u"events"_s, u"hide"_s}));
}

void TestChessCollection::uiActsWhileLoading_data()
{
    QTest::addColumn<QString>("click");
    QTest::addColumn<int>("events"); // how many times the UI got its turn
    // "events" is how many ProcessEvents calls the load makes. The 101-line file gives 11 when the
    // load runs to its end, but only 3 when the third call clears or frees the collection.
    QTest::newRow("edits it") << u"edit"_s << 11;
    QTest::newRow("clears it") << u"clear"_s << 3;
    QTest::newRow("frees it") << u"free"_s << 3;
}

void TestChessCollection::uiActsWhileLoading()
{
    // A click handled while the progress window lets the UI process its events.
    QFETCH(QString, click);
    QFETCH(int, events);
    QStringList lines{u"#Busy"_s};
    for (int i = 0; i < 100; ++i)
        lines.append(kP1);
    const QByteArray file = FileOf(lines);
    PutFile(file);

    TViewProcessDouble view;
    // QPointer becomes null once the collection is deleted inside the hook, which the "free" case
    // checks.
    QPointer<TChessCollection> collection = new TChessCollection(Folder());
    collection->setViewProcess(&view);
    int clicks = 0;
    view.OnProcessEvents = [&] {
        // Only the third ProcessEvents call acts, so the load is part way through the file.
        if (++clicks != 3) return;
        // Another load, or an edit that would save half the collection, is refused.
        QVERIFY(!collection->LoadCollection(kID));
        // While the load runs, deleting, adding and saving are all refused, so no half-read
        // collection reaches the file or ToSend.
        QVERIFY(!collection->DeleteItem(0));
        QVERIFY(!collection->AddPuzzle(kP2));
        QVERIFY(!collection->SaveCollection());
        if (click == u"clear")
            collection->ClearLines();
        else if (click == u"free")
            delete collection.data();
    };
    // After "free", the returned value is all that may be used; the object is gone.
    const bool loaded = collection->LoadCollection(kID);
    QCOMPARE(view.Calls.last(), u"hide"_s);
    QCOMPARE(view.Calls.count(u"events"_s), events);
    QCOMPARE(ReadBytes(Folder() + kFile), file);
    QVERIFY(!QFile::exists(Folder() + u"ToSend/"_s + kFile));
    if (click == u"free") {
        QVERIFY(!collection);
        QVERIFY(!loaded);
        return;
    }
    // Clearing during the load makes it return false with no items. Only the plain edit case
    // finishes with all 100 puzzles.
    QCOMPARE(loaded, click == u"edit");
    QCOMPARE(collection->GetCount(), click == u"edit" ? 100 : 0);
    view.OnProcessEvents = nullptr;
    // With the hook gone, a fresh load works and editing is allowed again.
    QVERIFY(collection->LoadCollection(kID));
    QCOMPARE(collection->GetCount(), 100);
    QVERIFY(collection->DeleteItem(0)); // editing works again once loaded
    delete collection.data();
}

void TestChessCollection::addPuzzle_data()
{
    QTest::addColumn<QString>("puzzle");
    QTest::addColumn<QString>("stored"); // empty when refused
    QTest::newRow("puzzle") << kP2 << kP2;
    // A trailing blank from the editor is trimmed before the puzzle is stored.
    QTest::newRow("editor text with a final blank") << kP3 + u' ' << kP3;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blanks only") << u" \t "_s << QString();
    QTest::newRow("a marker") << u"#PGN"_s << QString();
    // Text that is empty, only blanks, a "#" marker, or spans two lines is refused.
    QTest::newRow("two lines") << kP2 + u"\r\n" + kP3 << QString();
}

void TestChessCollection::addPuzzle()
{
    QFETCH(QString, puzzle);
    QFETCH(QString, stored);
    const QByteArray before = FileOf({u"#Set"_s, u"#EPD"_s, kP1});
    PutFile(before);
    TChessCollection collection(Folder());
    QVERIFY(collection.LoadCollection(kID));

    // A refused puzzle leaves the count at 1, the file untouched and no ToSend copy. An accepted
    // one is saved at once, with "#EPD" added to the header, into both the file and ToSend.
    QCOMPARE(collection.AddPuzzle(puzzle), !stored.isEmpty());
    if (stored.isEmpty()) {
        QCOMPARE(collection.GetCount(), 1);
        QCOMPARE(ReadBytes(Folder() + kFile), before);
        QVERIFY(!QFile::exists(Folder() + u"ToSend/"_s + kFile));
        return;
    }
    QCOMPARE(collection.GetCount(), 2);
    // The new puzzle's ID is the item count at its creation, here 1.
    QCOMPARE(collection.GetChessItem(1)->ID(), 1);
    QCOMPARE(PuzzleAt(collection, 1)->Puzzle(), stored);
    const QByteArray after = FileOf({u"#Set"_s, u"#EPD"_s, kP1, stored});
    QCOMPARE(ReadBytes(Folder() + kFile), after);
    QCOMPARE(ReadBytes(Folder() + u"ToSend/"_s + kFile), after);
}

void TestChessCollection::deleteItem_data()
{
    QTest::addColumn<int>("idx");
    QTest::addColumn<QStringList>("left"); // empty when nothing is deleted
    QTest::newRow("first") << 0 << QStringList{kP2, kP3};
    QTest::newRow("last") << 2 << QStringList{kP1, kP2};
    // An index equal to the count, or below zero, deletes nothing and saves nothing.
    QTest::newRow("equal to the count") << 3 << QStringList();
    QTest::newRow("negative") << -1 << QStringList();
}

void TestChessCollection::deleteItem()
{
    QFETCH(int, idx);
    QFETCH(QStringList, left);
    PutFile(FileOf({u"#Set"_s, u"#EPD"_s, kP1, kP2, kP3}));
    TChessCollection collection(Folder());
    QVERIFY(collection.LoadCollection(kID));

    QCOMPARE(collection.DeleteItem(idx), !left.isEmpty());
    if (left.isEmpty()) {
        QCOMPARE(collection.GetCount(), 3);
        QVERIFY(!QFile::exists(Folder() + u"ToSend/"_s + kFile)); // not saved
        return;
    }
    QCOMPARE(collection.GetCount(), 2);
    // A successful delete saves straight away; the ToSend copy holds the remaining puzzles.
    QCOMPARE(ReadBytes(Folder() + u"ToSend/"_s + kFile),
             FileOf(QStringList{u"#Set"_s, u"#EPD"_s} + left));
}

void TestChessCollection::findByIdAfterDeleteAndAdd()
{
    PutFile(FileOf({u"#Set"_s, kP1, kP2, kP3}));
    TChessCollection collection(Folder());
    QVERIFY(collection.LoadCollection(kID));
    QVERIFY(collection.DeleteItem(0));
    // Loading gives IDs 0, 1 and 2. Deleting index 0 leaves 1 and 2, and the added puzzle takes
    // the count, 2, as its ID.
    QVERIFY(collection.AddPuzzle(kP1));
    // FIDs are item counts at creation: 1, 2 and again 2.
    QCOMPARE(collection.GetChessItem(2)->ID(), 2);
    // Two items now hold ID 2, and FindByID(2) is expected to give index 2, the later one.
    QCOMPARE(collection.FindByID(2), 2);
    QCOMPARE(collection.FindByID(1), 0);
    // ID 0 left with the deleted item, and ID 3 was never given, so both give -1.
    QCOMPARE(collection.FindByID(0), -1);
    QCOMPARE(collection.FindByID(3), -1);
    QVERIFY(!collection.GetChessItem(3));
    QVERIFY(!collection.GetChessItem(-1));
}

void TestChessCollection::saveFolders_data()
{
    QTest::addColumn<bool>("withHolder");
    QTest::newRow("the folder it was loaded from") << false;
    QTest::newRow("the settings holder's collections folder") << true;
}

void TestChessCollection::saveFolders()
{
    QFETCH(bool, withHolder);
    QTemporaryDir other;
    TConfig holder(other.path(), other.path());
    holder.setFolderCollections(other.path());
    PutFile(FileOf({u"#Set"_s, kP1}));

    TChessCollection collection(Folder(), withHolder ? &holder : nullptr);
    QVERIFY(collection.LoadCollection(kID));
    QVERIFY(collection.AddPuzzle(kP2));
    // With a settings holder, saves go to its collections folder, not to the folder the file was
    // loaded from.
    const QString target = withHolder ? other.path() + u'/' : Folder();
    const QByteArray expected = FileOf({u"#Set"_s, u"#EPD"_s, kP1, kP2});
    QCOMPARE(ReadBytes(target + kFile), expected);
    QCOMPARE(ReadBytes(target + u"ToSend/"_s + kFile), expected);
    // In that case the load folder gets no ToSend copy.
    if (withHolder) QVERIFY(!QFile::exists(Folder() + u"ToSend/"_s + kFile));
}

void TestChessCollection::failedWriteReported_data()
{
    QTest::addColumn<QString>("blocked");    // a folder standing where a file must go
    QTest::addColumn<bool>("earlierChange"); // a change not sent yet waits in ToSend
    QTest::addColumn<QString>("edit");
    for (const char* edit : {"add", "delete"}) {
        // Each case blocks one save target by making a folder of that name: the ToSend copy, or
        // the collection file. It runs once for adding and once for deleting.
        QTest::addRow("%s, ToSend copy blocked", edit) << u"ToSend/"_s + kFile << false << edit;
        QTest::addRow("%s, collection file blocked", edit) << kFile << false << edit;
        QTest::addRow("%s, collection file blocked, earlier change pending", edit)
            << kFile << true << edit;
    }
}

// A save that fails leaves the model, the file and its ToSend copy as they were, so "false"
// means "not done" to the caller, to the browser's tiles and to the server alike; the reason
// is there to show.
void TestChessCollection::failedWriteReported()
{
    QFETCH(QString, blocked);
    QFETCH(bool, earlierChange);
    QFETCH(QString, edit);
    const QByteArray before = FileOf({u"#Set"_s, u"#EPD"_s, kP1, kP3});
    PutFile(before);
    const QByteArray pending = FileOf({u"#Set"_s, u"#EPD"_s, kP1});
    if (earlierChange) {
        QVERIFY(QDir().mkpath(Folder() + u"ToSend"_s));
        // The earlier change waits in ToSend and must survive the failed save.
        QVERIFY(TextFile::WriteBytes(Folder() + u"ToSend/"_s + kFile, pending));
    }
    TTilesDouble tiles;
    TChessCollection collection(Folder());
    collection.setTiles(&tiles);
    QVERIFY(collection.LoadCollection(kID));
    // The count of tiles before the edit lets the test see that a refused add creates no tile.
    const size_t tilesBefore = tiles.Tiles.size();
    // To put a folder in place of the collection file, the file is removed first.
    if (blocked == kFile) QVERIFY(QFile::remove(Folder() + kFile));
    QVERIFY(QDir().mkpath(Folder() + blocked));
    QStringList told;
    connect(&collection, &TChessCollection::saveFailed, this,
            [&told](const QString& text) { told.append(text); });

    if (edit == u"add")
        QVERIFY(!collection.AddPuzzle(kP2));
    else
        QVERIFY(!collection.DeleteItem(0));
    QCOMPARE(collection.GetCount(), 2);
    QCOMPARE(PuzzleAt(collection, 0)->Puzzle(), kP1);
    QCOMPARE(PuzzleAt(collection, 1)->Puzzle(), kP3);
    QCOMPARE(tiles.Tiles.size(), tilesBefore); // no tile for a puzzle that was not made
    // saveFailed fires once per failed save, and its text is LastSaveError. That text names the
    // collection's ID and the blocked path.
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first(), collection.LastSaveError());
    QVERIFY2(collection.LastSaveError().startsWith(u"Could not save collection 1700000000001: "_s),
             qPrintable(collection.LastSaveError()));
    QVERIFY2(collection.LastSaveError().contains(blocked), qPrintable(collection.LastSaveError()));
    // ToSend keeps the earlier change, or stays empty if there was none.
    QCOMPARE(ReadBytes(Folder() + u"ToSend/"_s + kFile), earlierChange ? pending : QByteArray());
    if (blocked != kFile) QCOMPARE(ReadBytes(Folder() + kFile), before);
    // A later plain save fails again and reports again, so "told" grows to 2.
    QVERIFY(!collection.SaveCollection());
    QCOMPARE(told.size(), 2);

    // Once the way is free the same edit is made and saved whole.
    QVERIFY(QDir(Folder() + blocked).removeRecursively());
    // Once the folder is removed, the same edit succeeds, clears LastSaveError, and writes the
    // whole collection to both places.
    QVERIFY(edit == u"add" ? collection.AddPuzzle(kP2) : collection.DeleteItem(0));
    QVERIFY(collection.LastSaveError().isEmpty());
    const QByteArray after = edit == u"add" ? FileOf({u"#Set"_s, u"#EPD"_s, kP1, kP3, kP2})
                                            : FileOf({u"#Set"_s, u"#EPD"_s, kP3});
    QCOMPARE(ReadBytes(Folder() + kFile), after);
    QCOMPARE(ReadBytes(Folder() + u"ToSend/"_s + kFile), after);
    QCOMPARE(collection.GetCount(), edit == u"add" ? 3 : 1);
}

void TestChessCollection::loadAfterFileEndingInAGame()
{
    // The reader's place in the first file must not carry over into the next one.
    PutFile(FileOf({u"#Games"_s, u"#PGN"_s, u"1. e4 e5 *"_s}));
    // The second file has no title or marker, so its lines must be read as puzzles, not as the
    // "#PGN" game section the first file ended in.
    PutFile(FileOf({kP1, kP2}), u"1700000000002.tvl"_s);
    TChessCollection collection(Folder());
    QVERIFY(collection.LoadCollection(kID));
    QVERIFY(collection.LoadCollection(kID + 1));
    QCOMPARE(collection.GetCountByType(ctlPuzzle), 2);
    QCOMPARE(PuzzleAt(collection, 0)->Puzzle(), kP1);
}

TAVLORA_REGISTER_TEST(TestChessCollection);
#include "tst_collection.moc"
