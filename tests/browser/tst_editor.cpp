// The board editor on real widgets, offscreen: its rules for castling, en passant, the side to
// move and the placing of pieces by mouse, and its answer to whoever opened it.
#include "BrowserFixture.h"
#include "Lang.h"
#include "TArrows.h"
#include "TestRegistry.h"
#include "TfrmEditBoard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kStart = QString::fromLatin1(TFENData::kStartFEN);

// The editor shown with a position, past its delayed first drawing.
struct TEditor
{
    TfrmEditBoard Window;
    explicit TEditor(const QString& position)
    {
        Window.setFENPosition(position);
        Window.show();
        Window.TimerShowRedrawTimer();
    }
    template <typename T = QWidget> T* Control(const char* name)
    {
        return Window.findChild<T*>(QLatin1String(name));
    }
    QWidget* Overlay() { return Control("imgSelection"); }
    QPoint At(int field) { return Window.FieldCentre(field).toPoint(); }
    QString Fen() { return Window.FENPosition(); }
    QChar Square(int field) { return Window.Model().GetFieldValue(field); }
};

} // namespace

class TestEditor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { LoadLanguage(u"en"_s); }
    void opensOnThePosition();
    void castlingFollowsThePieces();
    void boardDrags();
    void rightClickPlacing();
    void paletteDrag();
    void enPassantOffers_data();
    void enPassantOffers();
    void topBar();
    void copy();
    void editPositionForOthers();
};

void TestEditor::opensOnThePosition()
{
    TEditor e(kStart);
    QCOMPARE(e.Window.size(), QSize(600, 600));
    for (const char* name : {"sbWhiteKingCastling", "sbWhiteQueenCastling", "sbBlackKingCastling",
                             "sbBlackQueenCastling"}) {
        QVERIFY2(e.Control<QToolButton>(name)->isEnabled(), name);
        QVERIFY2(e.Control<QToolButton>(name)->isChecked(), name);
    }
    QVERIFY(e.Window.Model().WhiteMove());
    QCOMPARE(e.Control<QLabel>("lblWeightWhitePieces")->text(), u"39"_s);
    QCOMPARE(e.Control<QLabel>("lblWeightBlackPieces")->text(), u"39"_s);
    QCOMPARE(e.Fen(), kStart);
    QCOMPARE(e.Control<QLabel>("lblEnPassant")->text(), u"Field en passant"_s);
    QCOMPARE(e.Window.windowTitle(), u"Board editor"_s);
    // The board, with its coordinates, drawn by the worker to the size of its place.
    QVERIFY(e.Window.BoardUnit() > 0);
    QTRY_VERIFY(!e.Window.BoardPicture().isNull());
    QCOMPARE(e.Window.BoardPicture().deviceIndependentSize().toSize(),
             QSize(18 * e.Window.BoardUnit(), 18 * e.Window.BoardUnit()));
    // The palettes hold the board's pieces, their tags the letters' codes.
    QCOMPARE(e.Control("rectWKing")->property("Tag").toInt(), int('K'));
    QCOMPARE(e.Control("imgBFail")->property("Tag").toInt(), int('f'));
    const QImage king = e.Control("rectWKing")->grab().toImage();
    QVERIFY(king.pixelColor(king.width() / 2, king.height() / 2).lightness() < 250 ||
            king.pixelColor(king.width() / 2, king.height() / 3).lightness() < 250);
    // Resizing gives the board the room.
    e.Window.resize(800, 800);
    QTRY_VERIFY(e.Window.BoardUnit() * 18 > 500);

    // Text that is no FEN opens the empty board.
    TEditor bad(u"no position at all"_s);
    QCOMPARE(bad.Window.Model().CountPieces(), 0);
}

void TestEditor::castlingFollowsThePieces()
{
    TEditor e(kStart);
    auto* whiteShort = e.Control<QToolButton>("sbWhiteKingCastling");
    auto* whiteLong = e.Control<QToolButton>("sbWhiteQueenCastling");
    // The king goes from e1 to e2 (the pawn there is taken off first).
    QTest::mouseClick(e.Overlay(), Qt::RightButton, {}, e.At(52));
    QCOMPARE(e.Square(52), QChar(u' '));
    QTest::mousePress(e.Overlay(), Qt::LeftButton, {}, e.At(51));
    QTest::mouseMove(e.Overlay(), e.At(52));
    QTest::mouseRelease(e.Overlay(), Qt::LeftButton, {}, e.At(52));
    QCOMPARE(e.Square(52), QChar(u'K'));
    QVERIFY(!whiteShort->isEnabled() && !whiteShort->isChecked());
    QVERIFY(!whiteLong->isEnabled() && !whiteLong->isChecked());
    QCOMPARE(e.Fen(), u"rnbqkbnr/pppppppp/8/8/8/8/PPPPKPPP/RNBQ1BNR w kq - 0 1"_s);

    // Back home, the buttons come back released; pressing one gives the right again.
    QTest::mousePress(e.Overlay(), Qt::LeftButton, {}, e.At(52));
    QTest::mouseRelease(e.Overlay(), Qt::LeftButton, {}, e.At(51));
    QVERIFY(whiteShort->isEnabled() && !whiteShort->isChecked());
    whiteShort->click();
    QCOMPARE(e.Fen(), u"rnbqkbnr/pppppppp/8/8/8/8/PPPP1PPP/RNBQKBNR w Kkq - 0 1"_s);
    // A rook leaving its corner takes its side's right.
    QTest::mouseClick(e.Overlay(), Qt::RightButton, {}, e.At(18));
    QVERIFY(!e.Control<QToolButton>("sbBlackQueenCastling")->isEnabled());
    QCOMPARE(e.Fen().section(u' ', 2, 2), u"Kk"_s);
}

void TestEditor::boardDrags()
{
    TEditor e(kStart);
    // Released off the board, the piece is gone.
    QTest::mousePress(e.Overlay(), Qt::LeftButton, {}, e.At(42));
    QTest::mouseMove(e.Overlay(), QPoint(-30, 10));
    QTest::mouseRelease(e.Overlay(), Qt::LeftButton, {}, QPoint(-30, 10));
    QCOMPARE(e.Square(42), QChar(u' '));
    QCOMPARE(e.Control<QLabel>("lblWeightWhitePieces")->text(), u"38"_s);
    // Onto a piece: it takes its place. From an empty square: nothing moves.
    QTest::mousePress(e.Overlay(), Qt::LeftButton, {}, e.At(71));
    QTest::mouseRelease(e.Overlay(), Qt::LeftButton, {}, e.At(77));
    QCOMPARE(e.Square(77), QChar(u'N'));
    QCOMPARE(e.Square(71), QChar(u' '));
    QTest::mousePress(e.Overlay(), Qt::LeftButton, {}, e.At(44));
    QTest::mouseRelease(e.Overlay(), Qt::LeftButton, {}, e.At(45));
    QCOMPARE(e.Square(45), QChar(u' '));
    QCOMPARE(e.Fen(), u"rnbqkbnr/ppppppNp/8/8/8/8/PPP1PPPP/RNBQKB1R w KQkq - 0 1"_s);
    // The board's margin is off the board too.
    QVERIFY(e.Window.FieldAt(QPointF(e.Window.BoardUnit() - 1, 200)).isEmpty());
    QCOMPARE(e.Window.FieldAt(e.At(11)), u"11"_s);
    QCOMPARE(e.Window.FieldAt(e.At(88)), u"88"_s);
}

void TestEditor::rightClickPlacing()
{
    TEditor e(u"8/8/8/8/8/8/8/8 w - - 0 1"_s);
    // Nothing chosen: a right click leaves an empty square empty.
    QTest::mouseClick(e.Overlay(), Qt::RightButton, {}, e.At(54));
    QCOMPARE(e.Square(54), QChar(u' '));
    // The black rook chosen on its palette: placed, and a second click empties the square.
    QTest::mouseClick(e.Control("rectBRook"), Qt::RightButton);
    QCOMPARE(e.Window.PressedPiece(), QChar(u'r'));
    QTest::mouseClick(e.Overlay(), Qt::RightButton, {}, e.At(54));
    QCOMPARE(e.Square(54), QChar(u'r'));
    QTest::mouseClick(e.Overlay(), Qt::RightButton, {}, e.At(54));
    QCOMPARE(e.Square(54), QChar(u' '));
    // Another square with another piece on it gets the rook.
    QTest::mouseClick(e.Overlay(), Qt::RightButton, {}, e.At(11));
    QTest::mouseClick(e.Control("rectWCross"), Qt::RightButton);
    QCOMPARE(e.Window.PressedPiece(), QChar(u'X'));
    QTest::mouseClick(e.Overlay(), Qt::RightButton, {}, e.At(11));
    QCOMPARE(e.Square(11), QChar(u'X'));
    // A second right click on the chosen cell releases it.
    QTest::mouseClick(e.Control("rectWCross"), Qt::RightButton);
    QCOMPARE(e.Window.PressedPiece(), QChar());
    QTest::mouseClick(e.Overlay(), Qt::RightButton, {}, e.At(12));
    QCOMPARE(e.Square(12), QChar(u' '));
    // Writing a position releases the palette.
    QTest::mouseClick(e.Control("rectBPawn"), Qt::RightButton);
    e.Window.setFENPosition(kStart);
    QCOMPARE(e.Window.PressedPiece(), QChar());
}

void TestEditor::paletteDrag()
{
    TEditor e(u"8/8/8/8/8/8/8/8 w - - 0 1"_s);
    e.Window.imgBoardDragOver(e.At(54), u'Q');
    e.Window.EndDrag();
    QCOMPARE(e.Square(54), QChar(u'Q'));
    // Left the board before the end: nothing placed.
    e.Window.imgBoardDragOver(e.At(55), u'n');
    e.Window.DragLeave();
    e.Window.EndDrag();
    QCOMPARE(e.Square(55), QChar(u' '));
    QCOMPARE(e.Fen(), u"8/8/8/8/4Q3/8/8/8 w - - 0 1"_s);
}

void TestEditor::enPassantOffers_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<QStringList>("offers");
    QTest::newRow("white to move")
        << u"4k3/8/8/3Pp3/8/8/8/4K3 w - - 0 1"_s << QStringList{u"--"_s, u"e6"_s};
    QTest::newRow("both sides of the pawn")
        << u"4k3/8/8/3PpP2/8/8/8/4K3 w - - 0 1"_s << QStringList{u"--"_s, u"e6"_s};
    QTest::newRow("edge file") << u"4k3/8/8/pP6/8/8/8/4K3 w - - 0 1"_s
                               << QStringList{u"--"_s, u"a6"_s};
    QTest::newRow("black to move")
        << u"4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1"_s << QStringList{u"--"_s, u"e3"_s};
    QTest::newRow("wrong side to move")
        << u"4k3/8/8/3Pp3/8/8/8/4K3 b - - 0 1"_s << QStringList{u"--"_s};
    QTest::newRow("no neighbour") << u"4k3/8/8/2P1p3/8/8/8/4K3 w - - 0 1"_s << QStringList{u"--"_s};
}

void TestEditor::enPassantOffers()
{
    QFETCH(QString, position);
    QFETCH(QStringList, offers);
    TEditor e(position);
    QCOMPARE(e.Window.mnuEnPassantPopup(), offers);
    if (offers.size() < 2) return;
    e.Window.selectEnPassant(offers.at(1));
    QCOMPARE(e.Fen().section(u' ', 3, 3), offers.at(1));
    QCOMPARE(e.Control<QToolButton>("sbEnPassant")->text(), offers.at(1));
    // Kept through the next changes, until "--" clears it.
    e.Window.sbBoardRotateClick();
    e.Window.sbBoardRotateClick();
    QCOMPARE(e.Fen().section(u' ', 3, 3), offers.at(1));
    e.Window.selectEnPassant(u"--"_s);
    QCOMPARE(e.Fen().section(u' ', 3, 3), u"-"_s);
}

void TestEditor::topBar()
{
    TEditor e(u"r3k3/1p6/8/8/8/8/6P1/4K2R w Kq - 0 1"_s);
    // Mirrored once, files change places; twice, all is as it was.
    e.Window.sbBoardRotateClick();
    QCOMPARE(e.Fen(), u"3k3r/6p1/8/8/8/8/1P6/R2K4 w - - 0 1"_s);
    e.Window.sbBoardRotateClick();
    QCOMPARE(e.Fen(), u"r3k3/1p6/8/8/8/8/6P1/4K2R w - - 0 1"_s);
    // The empty board keeps black to move when the switch shows black.
    e.Window.pbMoveClick();
    e.Window.sbEmptyPositionClick();
    QCOMPARE(e.Fen(), u"8/8/8/8/8/8/8/8 b - - 0 1"_s);
    // The start position presses all four castling buttons and keeps the switch.
    e.Window.sbStartPositionClick();
    QCOMPARE(e.Fen(), u"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"_s);
    // Typing into the box does not change the board; the next redraw writes the board's FEN.
    e.Control<QLineEdit>("edtPosition")->setText(u"8/8/8/8/8/8/8/K6k w - - 0 1"_s);
    e.Window.pbMoveClick();
    QCOMPARE(e.Fen(), kStart);
}

void TestEditor::copy()
{
    TEditor e(kStart);
    QClipboard* clipboard = QGuiApplication::clipboard();
    e.Control<QToolButton>("sbCopyPosition")->click();
    QCOMPARE(clipboard->text(), kStart);
    QTest::mouseClick(e.Control("sbCopyPosition"), Qt::RightButton, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), FENToPositionCode(kStart));
    clipboard->clear();
    QTest::mouseClick(e.Control("sbCopyPosition"), Qt::RightButton);
    QCOMPARE(clipboard->text(), QString());
}

void TestEditor::editPositionForOthers()
{
    TfrmEditBoard editor;
    BrowserFixture::WhenShown(&editor, [&] {
        QVERIFY(!editor.findChild<QPushButton*>(u"btnSaveAndNew"_s)->isVisible());
        editor.sbBoardRotateClick();
        editor.btnOkClick();
    });
    const std::optional<QString> edited = editor.EditPosition(u"8/8/8/8/8/8/8/K6k w - - 0 1"_s);
    QVERIFY(edited);
    QCOMPARE(*edited, u"8/8/8/8/8/8/8/k6K w - - 0 1"_s);
    BrowserFixture::WhenShown(&editor, [&] { editor.reject(); });
    QVERIFY(!editor.EditPosition(kStart));
}

TAVLORA_REGISTER_TEST(TestEditor);
#include "tst_editor.moc"
