// The collections browser on real widgets, offscreen, against the real service: the tree and
// its path rule, the grid, the rights, new collections with their order, import, rename, and
// puzzles made, edited and deleted through the board editor.
#include "BrowserFixture.h"
#include "Lang.h"
#include "TChessCollection.h"
#include "TCollectionGridModel.h"
#include "TCollectionGridView.h"
#include "TCollectionsTreeModel.h"
#include "TestRegistry.h"
#include "TfrCollectionInList.h"
#include "TNameCollectionTable.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

using namespace BrowserFixture;
using namespace Qt::Literals::StringLiterals;

namespace {

// Carries a bm operation after the position, so the tests can check that edits keep it; kPuzzle
// below has no operation.
const QString kPuzzleBm = u"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - bm Qg6;"_s;
const QString kPuzzle = u"8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - -"_s;

// Looks a control up by object name among the descendants of in; when none matches it logs the
// name and returns null.
template <typename T> T* Find(QWidget* in, const QString& name)
{
    auto* widget = in->findChild<T*>(name);
    if (!widget) qWarning() << "no control" << name;
    return widget;
}

// The node of a tag on the browser's tree.
QModelIndex Node(TfrCollections* browser, const QString& tag)
{
    // A linear walk over every tree node; the first node whose tag matches wins, and an unknown
    // tag gives an invalid index.
    for (const QModelIndex& node : browser->Tree().AllNodes())
        if (browser->Tree().Tag(node) == tag) return node;
    return {};
}

// The collections the server lists for the program's account: name -> (id, parent, order).
struct TServerRow
{
    // Id is the JSON key of the row and Parent its parent_id, kept as text.
    QString Id, Parent;
    // Parsed from the order_id string, so a missing or non-numeric value reads as 0.
    int Order = 0;
};
QHash<QString, TServerRow> ServerList(TTVLApiClient& client)
{
    // Keyed by name, so two collections with the same name leave only the one inserted last.
    TNameValueList list;
    QHash<QString, TServerRow> rows;
    // A failed request gives an empty hash, which callers see as zero collections.
    if (!client.GetCollections(list)) return rows;
    const QJsonObject object = QJsonDocument::fromJson(list.Text().toUtf8()).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonObject row = it.value().toObject();
        // Values that are not JSON objects become empty objects and are skipped.
        if (row.isEmpty()) continue;
        rows.insert(row.value("name_collection").toString(),
                    {it.key(), row.value("parent_id").toString(),
                     row.value("order_id").toString().toInt()});
    }
    return rows;
}

} // namespace

class TestBrowserWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs the events still queued when a test returns, before the next test builds its own
    // program.
    void cleanup() { QApplication::processEvents(); }
    // Each slot makes its own TProgram, so every test starts signed in to a fresh account with its
    // own folders.
    void treePathRuleAndGrid();
    void rightsOfSchools();
    void newCollectionAndItsOrder();
    void importFiles();
    void renameCollection();
    void puzzlesThroughTheEditor();
    void deleteTheOnlyTask();

private:
    // An account with Own: Openings (Italian > Two knights, Spanish, French) and Endgames.
    struct TTree
    {
        QString Openings, Italian, TwoKnights, Spanish, French, Endgames;
    };
    bool MakeTree(TTVLApiClient& client, TTree& tree);
    // Each call bumps the counter, giving teacher1, teacher2 and so on, so no two tests share an
    // account on the one service.
    QString Email() { return u"teacher%1@browser.example"_s.arg(++FAccounts); }

    // One service process serves all the tests; it is started once, in initTestCase.
    TServiceProcess FService;
    int FAccounts = 0;
};

void TestBrowserWindows::initTestCase()
{
    LoadLanguage(u"en"_s);
    // The service log goes into the failure message, so a start that fails shows why.
    QVERIFY2(FService.Start(), qPrintable(FService.Log()));
    // The school is added once for the whole run; rightsOfSchools later makes accounts members of
    // it.
    QCOMPARE(FService.Command({u"school"_s, u"add"_s, u"NORTH"_s, u"North School"_s}), 0);
}

// Openings and Endgames are made first, so they take orders 1 and 2 under Own;
// newCollectionAndItsOrder relies on that.
bool TestBrowserWindows::MakeTree(TTVLApiClient& client, TTree& tree)
{
    tree.Openings = client.CreateNewCollection(u"Openings"_s, u"Own"_s);
    tree.Endgames = client.CreateNewCollection(u"Endgames"_s, u"Own"_s);
    tree.Italian = client.CreateNewCollection(u"Italian"_s, tree.Openings);
    tree.Spanish = client.CreateNewCollection(u"Spanish"_s, tree.Openings);
    tree.French = client.CreateNewCollection(u"French"_s, tree.Openings);
    // Made last because it needs Italian's id as its parent.
    tree.TwoKnights = client.CreateNewCollection(u"Two knights"_s, tree.Italian);
    // Any empty id means a create failed; the ids already made stay on the server either way.
    return !tree.Openings.isEmpty() && !tree.Endgames.isEmpty() && !tree.Italian.isEmpty() &&
           !tree.Spanish.isEmpty() && !tree.French.isEmpty() && !tree.TwoKnights.isEmpty();
}

void TestBrowserWindows::treePathRuleAndGrid()
{
    TProgram program(FService, Email());
    QVERIFY(program.Ok);
    TTree tree;
    QVERIFY(MakeTree(program.Client(), tree));
    // Openings gets two puzzles and Two knights one, which gives the counts 2/2/0 and 1/1/0
    // checked below.
    QVERIFY(program.PutOnServer(tree.Openings, {u"#Openings"_s, u"#EPD"_s, kPuzzleBm, kPuzzle}));
    QVERIFY(program.PutOnServer(tree.TwoKnights, {u"#Two knights"_s, u"#EPD"_s, kPuzzle}));
    TfrCollections* browser = program.Browser;
    browser->UpdateCollections();

    // Nothing chosen before: the root Own, without up tile or tasks.
    QCOMPARE(browser->SelectedTag(), u"Own"_s);
    QCOMPARE(Find<QLabel>(browser, u"lblNameCollections"_s)->text(), u"Own collection"_s);
    QVERIFY(!Find<QWidget>(browser, u"imgUp"_s)->isVisible());
    // The count tag reads all/puzzles/games; the count dialog at the end shows the same three
    // numbers.
    QCOMPARE(browser->CountTag(), u"0/0/0"_s);
    QCOMPARE(Find<QLabel>(browser, u"lblCountInData"_s)->text(), u"0 / 0 / 0"_s);
    QCOMPARE(browser->Tree().rowCount(), 1); // the account belongs to no school
    QVERIFY(Find<QWidget>(browser, u"rrNewCollection"_s)->isVisible());
    QVERIFY(!Find<QWidget>(browser, u"rrNewPuzzle"_s)->isVisible());
    QVERIFY(!Find<QWidget>(browser, u"rrNewGame"_s)->isVisible());
    QCOMPARE(Find<QLabel>(browser, u"lblNewCollectionUpper"_s)->text(), u"Add collection"_s);

    // A folder tile three levels down: the root, then each level expands, and the grid
    // shows that collection.
    QTreeView* view = browser->TreeView();
    // Collapsing first makes the expansion checks below prove that TileEditBoard opened each level
    // itself.
    view->collapseAll();
    TfrCollectionInList folder;
    // The loose tile, given ID -1 and a collection id, is handed to TileEditBoard as a folder tile
    // would be.
    folder.SetID(-1);
    folder.setCollectionID(tree.TwoKnights);
    browser->TileEditBoard(&folder);
    for (const QString& tag : {u"Own"_s, tree.Openings, tree.Italian})
        QVERIFY2(view->isExpanded(Node(browser, tag)), qPrintable(tag));
    // A sibling branch off the path stays collapsed, so only the ancestors of the target were
    // opened.
    QVERIFY(!view->isExpanded(Node(browser, tree.Endgames)));
    QCOMPARE(browser->SelectedTag(), tree.TwoKnights);
    QCOMPARE(program.Config->SelectedCollection(), tree.TwoKnights);
    QCOMPARE(browser->CountTag(), u"1/1/0"_s);
    QCOMPARE(browser->UpTag(), tree.Italian);
    QCOMPARE(Find<QLabel>(browser, u"lblNameCollections"_s)->text(),
             u"Own.Openings.Italian.Two knights"_s);

    // Up twice: the parent, then the school's root.
    browser->sbUpLevelPathClick();
    QCOMPARE(browser->SelectedTag(), tree.Italian);
    // Two more clicks from Italian: Openings, then Own.
    browser->sbUpLevelPathClick();
    browser->sbUpLevelPathClick();
    QCOMPARE(browser->SelectedTag(), u"Own"_s);

    // 850 wide: the up tile and three folders fill row 0, the first task starts row 1.
    TCollectionGridView* grid = browser->GridView();
    // Growing the browser by the difference makes the grid's viewport exactly 850 wide, whatever
    // the frame and scrollbar take.
    browser->resize(browser->width() + 850 - grid->viewport()->width(), browser->height());
    QCOMPARE(grid->viewport()->width(), 850);
    browser->SelectCollection(tree.Openings);
    // The expected positions put cells 200 px apart both ways: up tile at x 0, French in the
    // fourth cell at x 600, row 1 at y 255.
    QCOMPARE(browser->ColCount(), 4);
    QCOMPARE(browser->OffsetCol(), 0);
    QCOMPARE(browser->OffsetRow(), 1);
    QCOMPARE(Find<QWidget>(browser, u"imgUp"_s)->pos(), QPoint(0, 55));
    QCOMPARE(Find<QWidget>(browser, u"frCollection"_s + tree.French)->pos(), QPoint(600, 55));
    // With four columns, cell 4 is the first cell of row 1, where OffsetRow says the tasks begin.
    TfrCollectionInList* first = grid->TileOfCell(4);
    QVERIFY(first);
    QCOMPARE(first->pos(), QPoint(0, 255));
    // Only the 18-character prefix of the object name is compared.
    QCOMPARE(first->objectName().left(18), u"frCollectionInList"_s);
    QCOMPARE(first->ID(), 0);
    // The thumbnail appears later, so it is polled rather than read at once.
    QTRY_VERIFY(!first->Thumbnail().isNull());
    QCOMPARE(first->FENPosition(), kPuzzleBm);
    // A click on a folder tile leads into it.
    browser->TileEditBoard(Find<TfrCollectionInList>(browser, u"frCollection"_s + tree.Spanish));
    QCOMPARE(browser->SelectedTag(), tree.Spanish);

    // A chosen collection that no longer exists: the root Own.
    program.Config->setSelectedCollection(u"1234567890123"_s);
    // The refill falls back to Own when the saved selection matches no node.
    browser->actFillCollectionsExecute();
    QCOMPARE(browser->SelectedTag(), u"Own"_s);

    // The count dialog shows the three counts of the tag.
    browser->SelectCollection(tree.Openings);
    QCOMPARE(browser->CountTag(), u"2/2/0"_s);
    auto* counts = Registry().frmCollectionCountInfo;
    // Queued before the modal call, so the dialog's own event loop runs the poll and the close
    // lets SpeedButton1Click return.
    WhenShown(counts, [counts] { Find<QPushButton>(counts, u"btnClose"_s)->click(); });
    browser->SpeedButton1Click();
    QCOMPARE(counts->AllCount(), u"2"_s);
    QCOMPARE(counts->PuzzlesCount(), u"2"_s);
    QCOMPARE(counts->GamesCount(), u"0"_s);
    QCOMPARE(Find<QLabel>(counts, u"lblTextPuzzlesCount"_s)->text(), u"Puzzles"_s);
}

void TestBrowserWindows::rightsOfSchools()
{
    const QString email = Email();
    TProgram program(FService, email);
    QVERIFY(program.Ok);
    // An administrator of North; a collection there made by someone else is not the
    // teacher's own.
    QCOMPARE(FService.Command({u"school"_s, u"member"_s, u"NORTH"_s, email, u"admin"_s}), 0);
    const QString own = program.Client().CreateNewCollection(u"Mine"_s, u"NORTH"_s);
    QVERIFY(!own.isEmpty());
    TfrCollections* browser = program.Browser;
    browser->UpdateCollections();
    // Joining a school adds its root as a second top-level row after Own.
    QCOMPARE(browser->Tree().rowCount(), 2);
    QCOMPARE(browser->Tree().Text(browser->Tree().index(1, 0)), u"North School"_s);

    browser->SelectCollection(u"NORTH"_s);
    QCOMPARE(Find<QLabel>(browser, u"lblNameCollections"_s)->text(), u"North School"_s);
    // Visible here for an admin; after the role is taken away the same check below expects it
    // hidden.
    QVERIFY(Find<QWidget>(browser, u"pbAddonButtons"_s)->isVisible());
    QVERIFY(Find<QWidget>(browser, u"rrNewCollection"_s)->isVisible());
    QVERIFY(!Find<QWidget>(browser, u"rrNewPuzzle"_s)->isVisible());
    browser->SelectCollection(own);
    QVERIFY(Find<QWidget>(browser, u"rrNewCollection"_s)->isVisible());
    QVERIFY(Find<QWidget>(browser, u"rrNewPuzzle"_s)->isVisible());
    QCOMPARE(browser->UpTag(), u"NORTH"_s);

    // A plain member: neither strip button.
    QCOMPARE(FService.Command({u"school"_s, u"member"_s, u"NORTH"_s, email}), 0);
    browser->UpdateCollections();
    // The refill keeps the selection, so the checks below see the rights on that same collection.
    QCOMPARE(browser->SelectedTag(), own);
    QVERIFY(!Find<QWidget>(browser, u"rrNewCollection"_s)->isVisible());
    QVERIFY(Find<QWidget>(browser, u"rrNewPuzzle"_s)->isVisible()); // still its owner
    browser->SelectCollection(u"NORTH"_s);
    QVERIFY(!Find<QWidget>(browser, u"pbAddonButtons"_s)->isVisible());
}

void TestBrowserWindows::newCollectionAndItsOrder()
{
    TProgram program(FService, Email());
    QVERIFY(program.Ok);
    TTree tree;
    QVERIFY(MakeTree(program.Client(), tree));
    TfrCollections* browser = program.Browser;
    browser->UpdateCollections();
    QCOMPARE(browser->SelectedTag(), u"Own"_s);
    const int before = ServerList(program.Client()).size();

    // Cancelled: nothing is made.
    TfrmNameCollection* dialog = Registry().frmNameCollection;
    // Cancel makes NewCollection return at once; the server count shows that nothing was made.
    WhenShown(dialog, [dialog] { Find<QPushButton>(dialog, u"btnCancel"_s)->click(); });
    browser->NewCollection();
    QCOMPARE(ServerList(program.Client()).size(), before);

    // Openings (1) and Endgames (2) are there; the new one comes third and moves up once. An
    // empty name may not be confirmed.
    int rows = 0;
    bool emptyRefused = false;
    WhenShown(dialog, [&] {
        // Counts the two top-level collections plus the row for the one being made, hence 3.
        rows = dialog->Table().Count();
        auto* name = Find<QLineEdit>(dialog, u"edtNewName"_s);
        auto* ok = Find<QPushButton>(dialog, u"btnOk"_s);
        QCOMPARE(name->text(), u"NewCollection Name"_s);
        // A name of spaces only must leave OK disabled, the same as an empty one.
        name->setText(u"   "_s);
        emptyRefused = !ok->isEnabled();
        name->setText(u"Middlegames"_s);
        // The new row starts third and moves up one place, ahead of Endgames.
        Find<QToolButton>(dialog, u"sbOrderUp"_s)->click();
        ok->click();
    });
    browser->NewCollection();
    QCOMPARE(rows, 3);
    QVERIFY(emptyRefused);
    const QHash<QString, TServerRow> after = ServerList(program.Client());
    QCOMPARE(after.size(), before + 1);
    QVERIFY(after.contains(u"Middlegames"_s));
    // Top-level collections under Own have parent_id "0".
    QCOMPARE(after.value(u"Middlegames"_s).Parent, u"0"_s);
    // Middlegames takes order 2 and pushes Endgames from 2 to 3; Openings keeps 1.
    QCOMPARE(after.value(u"Middlegames"_s).Order, 2);
    QCOMPARE(after.value(u"Endgames"_s).Order, 3);
    QCOMPARE(after.value(u"Openings"_s).Order, 1);
    // The browser shows the node it was made under, the new folder in its place.
    QCOMPARE(browser->SelectedTag(), u"Own"_s);
    const QString middle = after.value(u"Middlegames"_s).Id;
    // The new collection also gets its .tvl file in the collections folder.
    QVERIFY(QFileInfo::exists(program.CollectionsFolder() + middle + u".tvl"_s));
    // Middlegames sits between Openings and Endgames in the Own grid, so it takes the next cell
    // after Openings.
    QCOMPARE(Find<QWidget>(browser, u"frCollection"_s + middle)->pos().x(),
             browser->ColCount() >= 3 ? 200 : 0);
}

void TestBrowserWindows::importFiles()
{
    TProgram program(FService, Email());
    QVERIFY(program.Ok);
    TfrCollections* browser = program.Browser;
    browser->UpdateCollections();
    QTemporaryDir dir;
    const QString epd = dir.filePath(u"tactics.epd"_s);
    QVERIFY(TextFile::WriteLines(
        epd, {kPuzzleBm, u"not a position"_s, kPuzzle, u""_s, u"8/8/8/8/8/8/8 w - -"_s, kPuzzle}));
    const QString pgn = dir.filePath(u"games.PGN"_s);
    // Three games: two after a header and one bare movetext line; the upper-case extension is
    // still read as PGN.
    QVERIFY(TextFile::WriteLines(pgn, {u"[Event \"A\"]"_s, u"1. e4 e5 1-0"_s, u"[Event \"B\"]"_s,
                                       u"1. d4 d5 *"_s, u"1. c4 0-1"_s}));
    QString chosen;
    QString offered;
    QString typed;
    bool confirm = true;
    // The lambdas capture the locals by reference, so each import reads the current values of
    // chosen, typed and confirm.
    browser->Prompts.ChooseImportFile = [&](QWidget*) { return chosen; };
    // Offered records the default the prompt proposes before the test's answer replaces it.
    browser->Prompts.InputQuery = [&](const QString&, const QString&, QString& value) {
        offered = value;
        value = typed;
        return confirm;
    };
    // Gives an empty id when no collection on the server has that name.
    const auto idOf = [&](const QString& name) {
        return ServerList(program.Client()).value(name).Id;
    };

    // An EPD file with malformed lines: the good ones come in, the teacher is told.
    chosen = epd;
    typed = u"Imported tactics"_s;
    browser->actImportCollectionExecute();
    // The default name is the path of the selected node followed by a dot; after the first import
    // it becomes the tactics collection's path.
    QCOMPARE(offered, u"Own collection."_s);
    QCOMPARE(program.Messages.value(0),
             u"Imported: 3 puzzles and 0 games. Malformed lines left out: 2."_s);
    const QString tactics = idOf(typed);
    QVERIFY(!tactics.isEmpty());
    QVERIFY(Node(browser, tactics).isValid());
    QStringList lines;
    QVERIFY(TextFile::ReadLines(program.CollectionsFolder() + tactics + u".tvl"_s, lines));
    // Both copies of kPuzzle are kept; only the malformed lines are dropped, and the typed name
    // becomes the header.
    QCOMPARE(lines, QStringList({u"#Imported tactics"_s, u"#EPD"_s, kPuzzleBm, kPuzzle, kPuzzle}));
    browser->SelectCollection(tactics);
    QCOMPARE(browser->CountTag(), u"3/3/0"_s);

    // A PGN file brings its games.
    chosen = pgn;
    typed = u"Imported games"_s;
    browser->actImportCollectionExecute();
    QCOMPARE(offered, u"Own.Imported tactics."_s);
    QCOMPARE(program.Messages.value(1),
             u"Imported: 0 puzzles and 3 games. Malformed lines left out: 0."_s);
    browser->SelectCollection(idOf(typed));
    QCOMPARE(browser->CountTag(), u"3/0/3"_s);
    TfrCollectionInList* game = browser->GridView()->TileOfCell(browser->Grid().FirstTaskCell());
    // The first task tile holds item 0, and the grid model marks its cell as a game.
    QVERIFY(game && game->ID() == 0);
    QVERIFY(browser->Grid()
                .index(browser->Grid().FirstTaskCell())
                .data(TCollectionGridModel::GameRole)
                .toBool());

    // The name prompt cancelled: nothing is imported.
    const int before = ServerList(program.Client()).size();
    confirm = false;
    typed = u"Not wanted"_s;
    browser->actImportCollectionExecute();
    QCOMPARE(ServerList(program.Client()).size(), before);
    // No new message: a cancelled name prompt stays silent.
    QCOMPARE(program.Messages.size(), 2);
    // The open dialog cancelled, or a file that cannot be read.
    confirm = true;
    chosen.clear();
    // An empty choice, as from a cancelled open dialog, adds no message, so the unreadable file's
    // message is the third.
    browser->actImportCollectionExecute();
    chosen = dir.filePath(u"gone.epd"_s);
    browser->actImportCollectionExecute();
    // Only the fixed start is compared, since the rest of the message can hold the file's path.
    QCOMPARE(program.Messages.value(2).left(27), u"The file could not be read:"_s);
    QCOMPARE(ServerList(program.Client()).size(), before);
}

void TestBrowserWindows::renameCollection()
{
    TProgram program(FService, Email());
    QVERIFY(program.Ok);
    TTree tree;
    QVERIFY(MakeTree(program.Client(), tree));
    QVERIFY(program.OpenFromServer(tree.Endgames, {u"#Endgames"_s, u"#EPD"_s, kPuzzle}));
    TfrCollections* browser = program.Browser;

    TfrmCollectionInfo* dialog = Registry().frmCollectionInfo;
    QString shownName, shownId;
    // Reads what the dialog opened with, then renames and confirms.
    WhenShown(dialog, [&] {
        auto* name = Find<QLineEdit>(dialog, u"edtCollectionName"_s);
        shownName = name->text();
        shownId = Find<QLabel>(dialog, u"lblCollectionID"_s)->text();
        name->setText(u"Rook endgames"_s);
        Find<QPushButton>(dialog, u"btnOk"_s)->click();
    });
    browser->actEditCollectionExecute();
    QCOMPARE(shownName, u"Endgames"_s);
    QCOMPARE(shownId, tree.Endgames);
    // The tree shows the new name at once: the refill waited for the file's upload.
    QCOMPARE(browser->Tree().Text(Node(browser, tree.Endgames)), u"Rook endgames"_s);
    QCOMPARE(browser->SelectedTag(), tree.Endgames);
    QCOMPARE(browser->NameCollection(), u"Rook endgames"_s);
    QCOMPARE(browser->CountTag(), u"1/1/0"_s);
    QStringList lines;
    QVERIFY(TextFile::ReadLines(program.CollectionsFolder() + tree.Endgames + u".tvl"_s, lines));
    // The file's header takes the new name while its lines stay the same.
    QCOMPARE(lines, QStringList({u"#Rook endgames"_s, u"#EPD"_s, kPuzzle}));
}

void TestBrowserWindows::puzzlesThroughTheEditor()
{
    TProgram program(FService, Email());
    QVERIFY(program.Ok);
    const QString id =
        program.OpenNewOwnCollection(u"Tasks"_s, {u"#Tasks"_s, u"#EPD"_s, kPuzzleBm});
    QVERIFY(!id.isEmpty());
    TfrCollections* browser = program.Browser;
    QCOMPARE(browser->CountTag(), u"1/1/0"_s);
    TfrmEditBoard* editor = Registry().frmEditBoard;
    auto* collection = browser->ChessCollection();
    // Reads item i as a puzzle's position line; every item in this collection is a puzzle.
    const auto line = [&](int i) {
        return static_cast<TChessPuzzle*>(collection->GetChessItem(i))->Puzzle();
    };

    // A new puzzle starts from the empty board and is added at the end.
    QString opened;
    WhenShown(editor, [&] {
        opened = editor->FENPosition();
        editor->sbStartPositionClick();
        editor->btnOkClick();
    });
    Find<QWidget>(browser, u"rrNewPuzzle"_s)->setFocus();
    browser->NewPuzzle();
    // A new puzzle opens on the empty board with move counters 0 1.
    QCOMPARE(opened, u"8/8/8/8/8/8/8/8 w - - 0 1"_s);
    QCOMPARE(browser->CountTag(), u"2/2/0"_s);
    // Choosing the start position in the editor stores the standard start FEN as the second item.
    QCOMPARE(line(1), QString::fromLatin1(TFENData::kStartFEN));

    // Editing a puzzle keeps its operations.
    TfrCollectionInList* tile = browser->GridView()->TileOfCell(browser->Grid().FirstTaskCell());
    QVERIFY(tile);
    QTRY_COMPARE(tile->FENPosition(), kPuzzleBm);
    WhenShown(editor, [&] {
        opened = editor->FENPosition();
        editor->sbBoardRotateClick();
        editor->btnOkClick();
    });
    tile->EditBoard();
    // The first four fields (placement, side, castling, en passant) match, while the trailing bm
    // operation may differ.
    QCOMPARE(opened.section(u' ', 0, 3), kPuzzleBm.section(u' ', 0, 3));
    // Each rank's squares appear reversed, rank order and side to move unchanged, and the bm
    // operation kept.
    QCOMPARE(line(0), u"k3rr2/1pp3pp/p1Nbqnn1/3Np3/4Pp2/1Q3P2/P4BPP/1KR4R w - - bm Qg6;"_s);
    // The tile redraws later, so its position is polled until it shows the edited line.
    QTRY_COMPARE(tile->FENPosition(), line(0));

    // Save-and-new stores the edited puzzle; what the editor holds next is a new one, and OK
    // adds it instead of writing over the first.
    WhenShown(editor, [&] {
        QVERIFY(Find<QPushButton>(editor, u"btnSaveAndNew"_s)->isVisible());
        editor->sbEmptyPositionClick();
        editor->btnSaveAndNewClick();
        // After save-and-new the editor no longer points at item 0, so the OK that follows appends
        // rather than overwrites.
        QCOMPARE(editor->IdxItem(), -1);
        QCOMPARE(editor->FENPosition(), QString::fromLatin1(TFENData::kStartFEN));
        editor->pbMoveClick();
        editor->btnOkClick();
    });
    tile->EditBoard();
    QCOMPARE(browser->CountTag(), u"3/3/0"_s);
    // The emptied board of save-and-new went into item 0, still carrying its bm operation.
    QCOMPARE(line(0), u"8/8/8/8/8/8/8/8 w - - bm Qg6;"_s);
    // The third item is the start placement with black to move, the position left after
    // pbMoveClick.
    QCOMPARE(line(2), u"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"_s);
    QStringList lines;
    QVERIFY(TextFile::ReadLines(program.CollectionsFolder() + id + u".tvl"_s, lines));
    // Two header lines plus three puzzles.
    QCOMPARE(lines.size(), 5);

    // Cancelled: nothing changes.
    WhenShown(editor, [&] {
        editor->sbEmptyPositionClick();
        Find<QPushButton>(editor, u"btnCancel"_s)->click();
    });
    tile->EditBoard();
    // Cancel discards the emptied board; item 0 is still what save-and-new stored.
    QCOMPARE(line(0), u"8/8/8/8/8/8/8/8 w - - bm Qg6;"_s);
}

void TestBrowserWindows::deleteTheOnlyTask()
{
    TProgram program(FService, Email());
    QVERIFY(program.Ok);
    const QString id =
        program.OpenNewOwnCollection(u"Single"_s, {u"#Single"_s, u"#EPD"_s, kPuzzle});
    QVERIFY(!id.isEmpty());
    TfrCollections* browser = program.Browser;
    TfrCollectionInList* tile = browser->GridView()->TileOfCell(browser->Grid().FirstTaskCell());
    QVERIFY(tile);

    // AskYesNo now answers no, and its question is recorded in Messages as the first entry.
    program.AnswerYes = false;
    Find<QToolButton>(tile, u"sdDeletePuzzleGame"_s)->click();
    QCOMPARE(program.Messages.value(0), u"Delete selected puzzle/game?"_s);
    // The refused delete leaves the count as it was.
    QCOMPARE(browser->CountTag(), u"1/1/0"_s);

    program.AnswerYes = true;
    Find<QToolButton>(tile, u"sdDeletePuzzleGame"_s)->click();
    QCOMPARE(browser->CountTag(), u"0/0/0"_s);
    // With its only task gone, the grid has no tile at the first task cell.
    QVERIFY(!browser->GridView()->TileOfCell(browser->Grid().FirstTaskCell()));
    QStringList lines;
    QVERIFY(TextFile::ReadLines(program.CollectionsFolder() + id + u".tvl"_s, lines));
    // The file keeps its two header lines even with no items left.
    QCOMPARE(lines, QStringList({u"#Single"_s, u"#EPD"_s}));
}

TAVLORA_REGISTER_TEST(TestBrowserWindows);
#include "tst_browser_ui.moc"
