/*
 * A modal position editor. A board picture sits under a transparent overlay that passes the mouse
 * and piece drops on to the dialog. Two palettes of nine pieces each let the teacher drag a piece
 * onto the board or press it for right-click placing; castling toggles, a side-to-move switch, an
 * en passant menu and the FEN line complete the editor. Every edit changes the model FEN and then
 * calls Redraw. Redraw pushes the buttons' state into the model, writes the FEN text, posts a new
 * board picture to FDrawer when the FEN has changed and repaints the overlay when the hovered
 * square has changed. EditPosition runs the dialog and returns the text. Save-and-new hands the
 * position to the collections browser.
 */
#include "TfrmEditBoard.h"

#include "LangWidgets.h"
#include "TArrows.h"
#include "TfrCollections.h"
#include "TPictureList.h"
#include "TRegistry.h"

#include <cmath>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The drag format for palette pieces. The overlay ignores any drag without it, and its payload is
// one piece letter in UTF-8.
const char* const kPieceMime = "application/x-tavlora-piece";
constexpr QRgb kPressedCell = 0xFF5F9EA0; // cadet blue
constexpr QRgb kHoverRed = 0xFFFF0000;
constexpr QRgb kFromNavy = 0xFF000080;
constexpr QRgb kHoverRing = 0xFF4169E1; // royal blue
// These tables are in parallel: palette cell i shows kPieceLetters[i], and its object names end in
// kPieceNames[i].
const char* const kPieceNames[] = {"King", "Queen",   "Rook",  "Bishop", "Knight",
                                   "Pawn", "Checker", "Cross", "Fail"};
const char16_t kPieceLetters[] = {u'K', u'Q', u'R', u'B', u'N', u'P', u'C', u'X', u'F'};

// A picture of one piece from the model's piece set, on a transparent square.
QImage PiecePicture(const TFENData& model, QChar piece, int size, qreal ratio)
{
    // The image is made in device pixels and then marked with the ratio, so it paints at size
    // logical pixels. For example, size 34 at a ratio of 1.5 gives a 51×51 image that draws as
    // 34×34; the max keeps it at least one pixel.
    const int px = std::max(1, int(std::lround(size * ratio)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        model.DrawField(p, piece, 1, 1);
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

bool OnBoard(int field)
{
    // Squares are numbered column×10 + row, with both from 1 to 8: a1 is 11, e4 is 54, h8 is 88.
    // So 19, 90 and 0 all fail this test.
    return field / 10 >= 1 && field / 10 <= 8 && field % 10 >= 1 && field % 10 <= 8;
}

} // namespace

// imgBoard: the board picture, centred and square.
class TBoardImage : public QWidget
{
public:
    using QWidget::QWidget;
    QImage Picture;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (Picture.isNull()) return;
        QPainter p(this);
        // Drawn at the picture's logical size from the top-left; the widget is kept the same
        // square as the picture by pnlBoardResize.
        p.drawImage(QRectF(QPointF(0, 0), Picture.deviceIndependentSize()), Picture);
    }
};

// imgSelection: the transparent overlay over the board that takes the mouse and the drops.
class TBoardOverlay : public QWidget
{
public:
    TBoardOverlay(TfrmEditBoard* editor, QWidget* parent) : QWidget(parent), FEditor(editor)
    {
        setAcceptDrops(true);
        setMouseTracking(true);
        // Mouse tracking sends moves without a button held, so the hover ring follows the pointer;
        // drops are taken here because this widget lies on top of the board picture.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        FEditor->PaintOverlay(p);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) FEditor->imgSelectionMouseDown(event->position());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        FEditor->imgBoardMouseMove(event->position());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        FEditor->imgBoardMouseUp(event->button(), event->position());
    }
    void leaveEvent(QEvent*) override { FEditor->imgBoardMouseLeave(); }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (!event->mimeData()->hasFormat(QLatin1String(kPieceMime))) return;
        event->acceptProposedAction();
        // Each enter or move only updates the hovered square and the dragged letter. The piece is
        // placed by EndDrag, after the palette's drag has returned.
        DragAt(event->position(), event->mimeData());
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (!event->mimeData()->hasFormat(QLatin1String(kPieceMime))) return;
        event->acceptProposedAction();
        DragAt(event->position(), event->mimeData());
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { FEditor->DragLeave(); }
    void dropEvent(QDropEvent* event) override
    {
        if (!event->mimeData()->hasFormat(QLatin1String(kPieceMime))) return;
        // The drop refreshes FOverField to the drop point, which EndDrag then uses as the target
        // square.
        DragAt(event->position(), event->mimeData());
        event->acceptProposedAction();
    }

private:
    void DragAt(const QPointF& point, const QMimeData* mime)
    {
        const QString letter = QString::fromUtf8(mime->data(QLatin1String(kPieceMime)));
        // A payload that is not exactly one character is ignored, so the hover does not change.
        if (letter.size() == 1) FEditor->imgBoardDragOver(point, letter.at(0));
    }
    TfrmEditBoard* FEditor;
};

// pbMove: the side-to-move switch.
class TMoveSwitch : public QWidget
{
public:
    TMoveSwitch(const TFENData& pieces, QWidget* parent) : QWidget(parent), FPieces(pieces)
    {
        // With the fixed 120×32 size, the track below is 118×26, the knob 22 across and the king
        // picture 18.
        setFixedSize(120, 32);
        setCursor(Qt::PointingHandCursor);
    }
    int Tag = 0;
    std::function<void()> OnClick;

protected:
    // The look of "Switcher_MoveWhite" (0) and "Switcher_MoveBlack" (1): a track with the
    // king of the side to move at its end.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
        // Tag 0 means white to move, with the knob on the left; any other value means black, with
        // the knob on the right.
        const bool white = Tag == 0;
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
        p.setBrush(white ? QColor(0xF4, 0xF1, 0xE8) : QColor(0x3A, 0x3A, 0x3A));
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const qreal d = track.height() - 4;
        const QRectF knob(white ? track.left() + 2 : track.right() - 2 - d, track.top() + 2, d, d);
        p.setBrush(white ? QColor(Qt::white) : QColor(0x1E, 0x1E, 0x1E));
        p.setPen(QPen(white ? QColor(0x33, 0x33, 0x33) : QColor(0xDD, 0xDD, 0xDD), 1.5));
        p.drawEllipse(knob);
        const int side = int(d) - 4;
        const QImage king = PiecePicture(FPieces, white ? u'K' : u'k', side, devicePixelRatioF());
        p.drawImage(QRectF(knob.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side)),
                    king);
        // Dots on the free side show where the other side's king goes.
        p.setPen(Qt::NoPen);
        p.setBrush(white ? QColor(0xBB, 0xB4, 0xA0) : QColor(0x77, 0x77, 0x77));
        // Four dots, 14 apart and 2.5 in radius, start 10 past the knob's right edge for white, or
        // 12 in from the track's left edge for black.
        const qreal from = white ? knob.right() + 10 : track.left() + 12;
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(from + i * 14, track.center().y()), 2.5, 2.5);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a left release inside the switch counts, so pressing and then dragging off the
        // switch does not toggle it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            OnClick)
            OnClick();
    }

private:
    // A reference: the dialog's piece model must outlive the switch, which holds for the
    // FPieceModel member that the dialog passes in.
    const TFENData& FPieces;
};

// A palette cell ("rect" + colour + piece) with its picture ("img" + colour + piece); both
// carry the piece letter's code as their tag.
class TPaletteCell : public QWidget
{
public:
    TPaletteCell(TfrmEditBoard* editor, QChar piece, const QString& name, QWidget* parent)
        : QWidget(parent), Piece(piece), Tag(piece.unicode()), FEditor(editor)
    {
        setObjectName(QStringLiteral("rect") + name);
        setFixedSize(40, 40);
        Picture = new QWidget(this);
        Picture->setObjectName(QStringLiteral("img") + name);
        Picture->setGeometry(rect());
        // The picture child lets the mouse through, so presses and drags reach the cell itself.
        Picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        Picture->setProperty("Tag", Tag);
        setProperty("Tag", Tag);
        setCursor(Qt::OpenHandCursor);
    }
    QChar Piece;
    int Tag;
    bool Pressed = false;
    QWidget* Picture;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (Pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(kPressedCell));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        }
        p.drawImage(QRectF(3, 3, 34, 34),
                    PiecePicture(FEditor->FPieceModel, Piece, 34, devicePixelRatioF()));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) FPressAt = event->position().toPoint();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A drag starts only with the left button held and after moving the platform's start-drag
        // distance from the press point, so a plain click does not start one.
        if (!(event->buttons() & Qt::LeftButton) ||
            (event->position().toPoint() - FPressAt).manhattanLength() <
                QApplication::startDragDistance())
            return;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData(QLatin1String(kPieceMime), QString(Piece).toUtf8());
        drag->setMimeData(mime);
        // The drag picture is one board square, two units, across. Before the board has a size,
        // the unit is 0 and 40 is used instead.
        const QImage picture = PiecePicture(
            FEditor->FPieceModel, Piece,
            FEditor->BoardUnit() * 2 > 0 ? FEditor->BoardUnit() * 2 : 40, devicePixelRatioF());
        drag->setPixmap(QPixmap::fromImage(picture));
        drag->setHotSpot(QPoint(int(picture.deviceIndependentSize().width() / 2),
                                int(picture.deviceIndependentSize().height() / 2)));
        // exec blocks until the drop or the cancel; the drop has already set FOverField by then,
        // so EndDrag can place the piece or drop nothing.
        drag->exec(Qt::CopyAction);
        FEditor->EndDrag();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A right release toggles this cell as the piece used for right-click placing on the
        // board.
        if (event->button() == Qt::RightButton) FEditor->PaletteRightClick(Piece);
    }

private:
    TfrmEditBoard* FEditor;
    QPoint FPressAt;
};

namespace {

// The copy button, which also reacts to a right click with Ctrl held.
class TCopyButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers)> OnMouseUp;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton && OnMouseUp)
            OnMouseUp(event->button(), event->modifiers());
        // The base handler still runs, so a left click still emits clicked and copies the FEN
        // text.
        QToolButton::mouseReleaseEvent(event);
    }
};

QToolButton* ToolButton(QWidget* parent, const char* name, int picture)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(TPictureList::imgButtons().Icon(picture));
    button->setIconSize(QSize(26, 26));
    button->setAutoRaise(true);
    return button;
}

QToolButton* CastlingButton(QWidget* parent, const char* name, const char* text)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(QLatin1String(text));
    button->setCheckable(true);
    button->setFixedWidth(40);
    return button;
}

} // namespace

TfrmEditBoard::TfrmEditBoard(QWidget* parent)
    : QDialog(parent), FEN(QString()), FPieceModel(QString())
{
    setObjectName(QStringLiteral("frmEditBoard"));
    // Both models are prepared in the same way. FEN holds the edited position, while FPieceModel
    // is used only to draw single pieces for the palettes, the switch and the drag pictures.
    TDrawBoardThread::PrepareBoard(FEN);
    TDrawBoardThread::PrepareBoard(FPieceModel);
    FPieceModel.setColorWhiteField(0x00000000);
    FPieceModel.setColorBlackField(0x00000000);

    // Top bar.
    sbEmptyPosition = ToolButton(this, "sbEmptyPosition", TPictureList::board);
    sbStartPosition = ToolButton(this, "sbStartPosition", TPictureList::board_with_pieces);
    sbBoardRotate = ToolButton(this, "sbBoardRotate", TPictureList::board_rotate);
    pbMove = new TMoveSwitch(FPieceModel, this);
    pbMove->setObjectName(QStringLiteral("pbMove"));
    pbMove->OnClick = [this] { pbMoveClick(); };
    lblEnPassant = new QLabel(this);
    lblEnPassant->setObjectName(QStringLiteral("lblEnPassant"));
    sbEnPassant = new QToolButton(this);
    sbEnPassant->setObjectName(QStringLiteral("sbEnPassant"));
    sbEnPassant->setMinimumWidth(48);
    mnuEnPassant = new QMenu(this);
    mnuEnPassant->setObjectName(QStringLiteral("mnuEnPassant"));
    // Each menu item keeps its square as its tag, column×10 + rank, for example e6 → 56 and a3 →
    // 13. A click hands over the item's text, and "--" with tag 0 means no square.
    auto addPassant = [this](const QString& name, const QString& text, int tag) {
        QAction* item = mnuEnPassant->addAction(text);
        item->setObjectName(name);
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, text] { selectEnPassant(text); });
    };
    addPassant(QStringLiteral("mnuNoneEnPassant"), QStringLiteral("--"), 0);
    // This gives 17 items in all: "--", then a6 to h6, then a3 to h3.
    for (int rank : {6, 3})
        for (int col = 1; col <= 8; ++col) {
            const QString square = QChar(u'a' + col - 1) + QString::number(rank);
            addPassant(QStringLiteral("mnu") + square.toUpper(), square, col * 10 + rank);
        }
    // The items are filtered for the current position before each popup, so only capturable
    // squares are offered.
    connect(sbEnPassant, &QToolButton::clicked, this, [this] {
        mnuEnPassantPopup();
        mnuEnPassant->popup(QCursor::pos());
    });

    auto* top = new QHBoxLayout;
    top->setSpacing(2);
    top->addWidget(sbEmptyPosition);
    top->addWidget(sbStartPosition);
    top->addWidget(sbBoardRotate);
    top->addStretch(1);
    top->addWidget(pbMove);
    top->addStretch(1);
    top->addWidget(lblEnPassant);
    top->addWidget(sbEnPassant);

    // The palettes with their material labels and castling buttons.
    auto makeColumn = [this](bool white) {
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        for (int i = 0; i < 9; ++i) {
            const QChar letter =
                white ? QChar(kPieceLetters[i]) : QChar(kPieceLetters[i]).toLower();
            auto* cell = new TPaletteCell(this, letter,
                                          (white ? QStringLiteral("W") : QStringLiteral("B")) +
                                              QLatin1String(kPieceNames[i]),
                                          this);
            // Palette slots 0–8 hold the white pieces and 9–17 the black ones, in the order of
            // kPieceLetters.
            FPalette[size_t(i + (white ? 0 : 9))] = cell;
            column->addWidget(cell);
        }
        column->addSpacing(6);
        auto* weight = new QLabel(this);
        weight->setObjectName(white ? QStringLiteral("lblWeightWhitePieces")
                                    : QStringLiteral("lblWeightBlackPieces"));
        weight->setAlignment(Qt::AlignCenter);
        column->addWidget(weight);
        QToolButton* king =
            CastlingButton(this, white ? "sbWhiteKingCastling" : "sbBlackKingCastling", "0-0");
        QToolButton* queen =
            CastlingButton(this, white ? "sbWhiteQueenCastling" : "sbBlackQueenCastling", "0-0-0");
        column->addWidget(king);
        column->addWidget(queen);
        column->addStretch(1);
        for (QToolButton* b : {king, queen})
            connect(b, &QToolButton::toggled, this, [this] { setCastling(); });
        if (white) {
            lblWeightWhitePieces = weight;
            sbWhiteKingCastling = king;
            sbWhiteQueenCastling = queen;
        } else {
            lblWeightBlackPieces = weight;
            sbBlackKingCastling = king;
            sbBlackQueenCastling = queen;
        }
        return column;
    };

    pnlBoard = new QWidget(this);
    pnlBoard->setObjectName(QStringLiteral("pnlBoard"));
    pnlBoard->setMinimumSize(180, 180);
    // The panel's Resize events are caught by eventFilter, so the board and overlay are laid out
    // again whenever the panel changes size.
    pnlBoard->installEventFilter(this);
    imgBoard = new TBoardImage(pnlBoard);
    imgBoard->setObjectName(QStringLiteral("imgBoard"));
    // The overlay is created after the picture, so it lies on top of it and receives the mouse.
    imgSelection = new TBoardOverlay(this, pnlBoard);
    imgSelection->setObjectName(QStringLiteral("imgSelection"));

    auto* middle = new QHBoxLayout;
    middle->addLayout(makeColumn(true));
    // The board panel takes all the spare width between the two palette columns.
    middle->addWidget(pnlBoard, 1);
    middle->addLayout(makeColumn(false));

    // Bottom rows.
    lblFEN = new QLabel(this);
    lblFEN->setObjectName(QStringLiteral("lblFEN"));
    edtPosition = new QLineEdit(this);
    edtPosition->setObjectName(QStringLiteral("edtPosition"));
    auto* copy = new TCopyButton(this);
    copy->setObjectName(QStringLiteral("sbCopyPosition"));
    copy->setIcon(TPictureList::imgButtons().Icon(TPictureList::copy));
    copy->setIconSize(QSize(22, 22));
    copy->setAutoRaise(true);
    copy->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers m) {
        sbCopyPositionMouseUp(b, m);
    };
    sbCopyPosition = copy;
    connect(sbCopyPosition, &QToolButton::clicked, this, &TfrmEditBoard::sbCopyPositionClick);
    auto* fenRow = new QHBoxLayout;
    fenRow->addWidget(lblFEN);
    fenRow->addWidget(edtPosition, 1);
    fenRow->addWidget(sbCopyPosition);

    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnSaveAndNew = new QPushButton(this);
    btnSaveAndNew->setObjectName(QStringLiteral("btnSaveAndNew"));
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    buttons->addWidget(btnSaveAndNew);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(fenRow);
    layout->addLayout(buttons);

    TimerShowRedraw = new QTimer(this);
    TimerShowRedraw->setObjectName(QStringLiteral("TimerShowRedraw"));
    // The single shot holds back the first board drawing by 500 ms after a showing; Redraw does
    // not draw the board while the timer runs.
    TimerShowRedraw->setInterval(500);
    TimerShowRedraw->setSingleShot(true);
    connect(TimerShowRedraw, &QTimer::timeout, this, &TfrmEditBoard::TimerShowRedrawTimer);

    connect(sbEmptyPosition, &QToolButton::clicked, this, &TfrmEditBoard::sbEmptyPositionClick);
    connect(sbStartPosition, &QToolButton::clicked, this, &TfrmEditBoard::sbStartPositionClick);
    connect(sbBoardRotate, &QToolButton::clicked, this, &TfrmEditBoard::sbBoardRotateClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmEditBoard::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSaveAndNew, &QPushButton::clicked, this, &TfrmEditBoard::btnSaveAndNewClick);

    // Centred on the screen once, at creation.
    resize(kClientSize, kClientSize);
    // This uses the primary screen's work area; the dialog is not moved again when it is later
    // shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + area.width() / 2 - kClientSize / 2,
             area.top() + area.height() / 2 - kClientSize / 2);
    }
}

TfrmEditBoard::~TfrmEditBoard() = default;

// ---------------------------------------------------------------- properties

QString TfrmEditBoard::FENPosition() const
{
    return edtPosition->text();
}

void TfrmEditBoard::setFENPosition(const QString& Value)
{
    // Only the text is set here. The model takes it over in FormShow, so the value must be set
    // before the dialog is shown.
    edtPosition->setText(Value);
    ReleasePalette();
}

QImage TfrmEditBoard::BoardPicture() const
{
    // This is the last picture that arrived from the drawer. It is cleared at each showing, so it
    // can be null until a drawing has come in.
    return FBoardPicture;
}

std::optional<QString> TfrmEditBoard::EditPosition(const QString& Position)
{
    setFENPosition(Position);
    // While this flag is set, FormShow hides Save-and-new, so a position edited through this call
    // cannot be stored as a puzzle.
    FEditingPosition = true;
    const int result = exec();
    FEditingPosition = false;
    // Cancel or closing the window gives nullopt; only Ok returns the text, which Redraw has just
    // brought up to date.
    if (result != QDialog::Accepted) return std::nullopt;
    return FENPosition();
}

// ---------------------------------------------------------------- showing and resizing

void TfrmEditBoard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmEditBoard::hideEvent(QHideEvent* event)
{
    // Clearing FShowing stops resize-driven redraws until the next FormShow has loaded the model
    // again.
    FShowing = false;
    TimerShowRedraw->stop();
    QDialog::hideEvent(event);
}

void TfrmEditBoard::FormShow()
{
    ApplyForm(this);
    FShowing = true;
    // The model is loaded from the text put in by setFENPosition or EditPosition, and everything
    // left over from the last session is reset after it.
    FEN.setFEN(edtPosition->text());
    FBoardPicture = QImage();
    imgBoard->Picture = QImage();
    imgBoard->update();
    FOverField.clear();
    FDrawedFEN.clear();
    FDrawedSelected.clear();
    FPressedPiece = 0;
    FDragedPiece.clear();
    FMoveFrom.clear();
    {
        // Signals are blocked because each toggle runs Redraw, which writes all four buttons into
        // the model. Setting them one at a time would otherwise clear the rights that the later
        // buttons have not yet been set to.
        const QSignalBlocker a(sbWhiteKingCastling), b(sbWhiteQueenCastling),
            c(sbBlackKingCastling), d(sbBlackQueenCastling);
        sbWhiteKingCastling->setChecked(FEN.EnWhiteShortCastling());
        sbWhiteQueenCastling->setChecked(FEN.EnWhiteLongCastling());
        sbBlackKingCastling->setChecked(FEN.EnBlackShortCastling());
        sbBlackQueenCastling->setChecked(FEN.EnBlackLongCastling());
    }
    pbMove->Tag = FEN.WhiteMove() ? 0 : 1;
    pbMove->update();
    FEnPassantTag = StrToFields(FEN.TakeOnPassField());
    ShowEnPassant();
    ReleasePalette();
    // The board comes a moment after the window, which shows at once.
    TimerShowRedraw->start();
    // pnlBoardResize is called directly because resize does not send a Resize event when the size
    // has not changed, and the board must still be laid out for this showing.
    resize(int(FLastWidth), int(FLastHeight));
    pnlBoardResize();
    // Offered only where a collection is open in front of the teacher.
    TfrCollections* browser = Registry().frCollections;
    // Hidden for EditPosition, and hidden when no collections browser is registered or when it is
    // not visible.
    btnSaveAndNew->setVisible(!FEditingPosition && browser && browser->isVisible());
}

void TfrmEditBoard::TimerShowRedrawTimer()
{
    // The board is drawn only once the timer has stopped, since Redraw skips the drawing while it
    // is active.
    TimerShowRedraw->stop();
    Redraw();
}

bool TfrmEditBoard::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == pnlBoard && Event->type() == QEvent::Resize) pnlBoardResize();
    return QDialog::eventFilter(Watched, Event);
}

void TfrmEditBoard::pnlBoardResize()
{
    // Only once the showing has taken the position: before, a redraw would write the old
    // model's FEN over the text the opener gave.
    if (!isVisible() || !FShowing) return;
    // The square board is divided into 18 units: a one-unit margin on each side and eight squares
    // of two units each, with 2 pixels kept spare. For example, a 400×362 panel gives u = 20 and a
    // side of 360 placed at (20,1).
    const int u = (std::min(pnlBoard->width(), pnlBoard->height()) - 2) / 18;
    FUnit = std::max(0, u);
    const int side = 18 * FUnit;
    const QRect box((pnlBoard->width() - side) / 2, (pnlBoard->height() - side) / 2, side, side);
    imgBoard->setGeometry(box);
    imgSelection->setGeometry(box);
    // Clearing the drawn FEN forces a new picture at the new size, even though the position has
    // not changed.
    FDrawedFEN.clear();
    Redraw();
}

// ---------------------------------------------------------------- drawing

void TfrmEditBoard::Redraw(const QPointF& Pointer)
{
    // The material counts are refreshed on every call, so they follow each edit.
    lblWeightWhitePieces->setText(QString::number(FEN.ValueWhitePieces()));
    lblWeightBlackPieces->setText(QString::number(FEN.ValueBlackPieces()));

    // Castling: a right only while its king and rook stand at home.
    struct TCastling
    {
        QToolButton* Button;
        int King;
        char16_t KingPiece;
        int Rook;
        char16_t RookPiece;
    };
    // The king and rook home squares in field numbers: 51 is e1, 81 is h1, 11 is a1, 58 is e8, 88
    // is h8 and 18 is a8.
    const TCastling castlings[] = {
        {sbWhiteKingCastling, 51, u'K', 81, u'R'},
        {sbWhiteQueenCastling, 51, u'K', 11, u'R'},
        {sbBlackKingCastling, 58, u'k', 88, u'r'},
        {sbBlackQueenCastling, 58, u'k', 18, u'r'},
    };
    for (const TCastling& c : castlings) {
        const bool home = FEN.GetFieldValue(c.King) == QChar(c.KingPiece) &&
                          FEN.GetFieldValue(c.Rook) == QChar(c.RookPiece);
        const QSignalBlocker blocker(c.Button);
        c.Button->setEnabled(home);
        // A right whose pieces have left home is unchecked and disabled, with signals blocked so
        // setCastling does not call back into Redraw.
        if (!home) c.Button->setChecked(false);
    }
    // The buttons, the switch and FEnPassantTag are the source of truth here: each call copies
    // them into the model before the FEN text is made.
    FEN.setEnWhiteShortCastling(sbWhiteKingCastling->isChecked());
    FEN.setEnWhiteLongCastling(sbWhiteQueenCastling->isChecked());
    FEN.setEnBlackShortCastling(sbBlackKingCastling->isChecked());
    FEN.setEnBlackLongCastling(sbBlackQueenCastling->isChecked());
    FEN.setWhiteMove(pbMove->Tag == 0);
    FEN.setTakeOnPassField(FieldsToStr(FEnPassantTag));

    const QString fen = FEN.FEN();
    edtPosition->setText(fen);
    // Until the first drawing is due the board stays as it is.
    if (fen != FDrawedFEN && !TimerShowRedraw->isActive() && DrawBoard(fen)) FDrawedFEN = fen;
    // The overlay is repainted only when the hovered square changes, and FPointer is updated only
    // then; moving within one square leaves the dragged piece's picture where it was.
    if (FOverField != FDrawedSelected) {
        FPointer = Pointer;
        imgSelection->update();
    }
    FDrawedSelected = FOverField;
}

bool TfrmEditBoard::DrawBoard(const QString& Fen)
{
    const int side = std::min(imgBoard->width(), imgBoard->height());
    // With a board under 18 pixels or a hidden window nothing is posted, and returning false
    // leaves FDrawedFEN unchanged so that a later call tries again.
    if (side < 18 || !isVisible()) return false;
    // A newer job replaces an older one that is still pending; the callback's ticket check also
    // drops any older picture that arrives.
    if (FBoardTicket) FDrawer.Cancel(FBoardTicket);
    TBoardPictureJob job;
    job.Position = Fen;
    job.ShowLetter = true;
    const qreal ratio = devicePixelRatioF();
    // The job is sized in device pixels, for example a 360 side at a ratio of 2 gives 720, and it
    // carries the ratio so the picture paints at 360.
    job.SizeBoard = int(std::lround(side * ratio));
    job.DevicePixelRatio = ratio;
    FBoardTicket =
        FDrawer.Post(job, this, [this](TDrawBoardThread::TTicket ticket, const QImage& picture) {
            if (ticket != FBoardTicket) return;
            FBoardTicket = 0;
            FBoardPicture = picture;
            imgBoard->Picture = picture;
            imgBoard->update();
        });
    return true;
}

void TfrmEditBoard::PaintOverlay(QPainter& Painter)
{
    // s is one square, two units of the 18, and half of s is the margin; this matches FieldAt and
    // FieldCentre.
    const int s = std::min(imgSelection->width(), imgSelection->height()) / 9;
    if (s <= 0) return;
    Painter.setRenderHint(QPainter::Antialiasing);
    // Only a two-digit square on the board counts as hovered; an empty FOverField draws nothing.
    const int hovered = FOverField.size() == 2 ? FOverField.toInt() : 0;
    const bool hover = hovered >= 11 && hovered <= 89 && OnBoard(hovered);
    if (!hover) return;
    const int col = hovered / 10, row = hovered % 10;
    if (!FDragedPiece.isEmpty()) {
        const QChar piece = FDragedPiece.at(0);
        // A letter the piece set has no picture for draws nothing at all, not even the corners.
        if (FPieceModel.GetPiecePath(piece).isEmpty()) return;
        TFENData::DrawFieldCorners(Painter, col - 1, row, s, kHoverRed);
        const int from = StrToFields(FMoveFrom);
        // The origin square is marked only for a move from the board; a drag from the palette has
        // no FMoveFrom.
        if (from >= 11 && from <= 89 && OnBoard(from))
            TFENData::DrawFieldCorners(Painter, from / 10 - 1, from % 10, s, kFromNavy);
        if (FPointer.x() >= 0 && FPointer.y() >= 0) {
            const QImage picture = PiecePicture(FPieceModel, piece, s, devicePixelRatioF());
            Painter.setOpacity(0.7);
            // The translucent piece is 0.8 of a square, centred on the pointer.
            Painter.drawImage(
                QRectF(FPointer.x() - 0.4 * s, FPointer.y() - 0.4 * s, 0.8 * s, 0.8 * s), picture);
            Painter.setOpacity(1);
        }
        return;
    }
    const int inset = s / 10;
    Painter.setOpacity(0.7);
    Painter.setPen(QPen(QColor::fromRgba(kHoverRing), s / 10.0));
    Painter.setBrush(Qt::NoBrush);
    // Row 8 is drawn at the top: for example, with s = 40, e4 gives a square at x = 20 + 4·40 =
    // 180 and y = 20 + 4·40 = 180.
    const QRectF square(s / 2.0 + (col - 1) * s, s / 2.0 + (8 - row) * s, s, s);
    Painter.drawEllipse(square.adjusted(inset, inset, -inset, -inset));
    Painter.setOpacity(1);
}

// ---------------------------------------------------------------- squares

QString TfrmEditBoard::FieldAt(const QPointF& Point) const
{
    const int u = FUnit;
    const int width = imgSelection->width();
    // The overlay is square, so its width bounds both axes. A point in the one-unit margin or
    // outside the board gives an empty string.
    if (u <= 0 || Point.x() < u || Point.x() >= width - u || Point.y() < u ||
        Point.y() >= width - u)
        return QString();
    // For example, with u = 20 the point (25,25) gives column int(5/40)+1 = 1 and row 8 −
    // int(5/40) = 8, so "18", which is a8.
    const int col = int((Point.x() - u) / (2 * u)) + 1;
    const int row = 8 - int((Point.y() - u) / (2 * u));
    return QString::number(col) + QString::number(row);
}

QPointF TfrmEditBoard::FieldCentre(int Field) const
{
    const int u = FUnit;
    // This gives the centre of a two-unit square: with u = 20, field 54 (e4) gives (200,200).
    return QPointF(u + (Field / 10 - 1) * 2 * u + u, u + (8 - Field % 10) * 2 * u + u);
}

void TfrmEditBoard::PlaceAt(const QString& Field, QChar Piece)
{
    const int field = Field.toInt();
    // A target that is not on the board, such as an empty or malformed string, leaves the model
    // unchanged.
    if (OnBoard(field)) FEN.SetFieldValue(field, Piece);
}

// ---------------------------------------------------------------- palette

void TfrmEditBoard::ReleasePalette()
{
    for (TPaletteCell* cell : FPalette) {
        if (cell && cell->Pressed) {
            cell->Pressed = false;
            cell->update();
        }
    }
    // After this call no piece is set for right-click placing.
    FPressedPiece = 0;
}

void TfrmEditBoard::PaletteRightClick(QChar Piece)
{
    for (TPaletteCell* cell : FPalette) {
        if (cell->Piece != Piece) continue;
        // Right-clicking the pressed cell releases it. Right-clicking another cell moves the press
        // there: pressing 'q' while 'Q' is held releases 'Q' and sets FPressedPiece to 113.
        const bool press = !cell->Pressed;
        ReleasePalette();
        cell->Pressed = press;
        cell->update();
        FPressedPiece = press ? cell->Tag : 0;
        return;
    }
}

void TfrmEditBoard::imgBoardDragOver(const QPointF& Point, QChar Piece)
{
    FOverField = FieldAt(Point);
    // This is called for each enter, move and drop of a palette drag. The letter kept here is what
    // EndDrag places.
    FDragedPiece = QString(Piece);
    Redraw(Point);
}

void TfrmEditBoard::EndDrag()
{
    // The piece is placed only if the drag ended over a board square. A drag that left the board
    // cleared FOverField through DragLeave, so nothing is placed.
    if (!FOverField.isEmpty() && FOverField != u"a0" && !FDragedPiece.isEmpty())
        PlaceAt(FOverField, FDragedPiece.at(0));
    // The first Redraw commits the placed piece; the second, after the hover has been cleared,
    // repaints the overlay without the drag marks.
    Redraw();
    ReleasePalette();
    FOverField.clear();
    FDragedPiece.clear();
    Redraw();
}

void TfrmEditBoard::DragLeave()
{
    FOverField.clear();
    Redraw();
}

// ---------------------------------------------------------------- the board's mouse

void TfrmEditBoard::imgSelectionMouseDown(const QPointF& Point)
{
    // A board press is ignored while a piece is still being dragged.
    if (!FDragedPiece.isEmpty()) return;
    const QString field = FieldAt(Point);
    if (field.isEmpty()) return;
    const int number = field.toInt();
    FMoveFrom = FieldsToStr(number);
    // An empty square trims to an empty string, so pressing there starts no drag and the release
    // only clears the state.
    FDragedPiece = QString(FEN.GetFieldValue(number)).trimmed();
    FOverField = field;
    // "-" never matches a square, so Redraw always repaints the overlay for the press.
    FDrawedSelected = QStringLiteral("-"); // the overlay shows the drag at once
    Redraw(Point);
}

void TfrmEditBoard::imgBoardMouseMove(const QPointF& Point)
{
    FOverField = FieldAt(Point);
    Redraw(Point);
}

void TfrmEditBoard::imgBoardMouseUp(Qt::MouseButton Button, const QPointF& Point)
{
    const QString field = FieldAt(Point);
    if (Button == Qt::RightButton) {
        if (field.isEmpty()) return;
        const int number = field.toInt();
        // With a piece pressed, a right click puts it on the square, and a second right click on
        // the same square clears it. With no piece pressed, a right click clears the square.
        if (FPressedPiece != 0 && FEN.GetFieldValue(number) != QChar(char16_t(FPressedPiece)))
            FEN.SetFieldValue(number, QChar(char16_t(FPressedPiece)));
        else
            FEN.SetFieldValue(number, QChar(u' '));
        Redraw(Point);
        return;
    }
    if (Button != Qt::LeftButton) return;
    if (!FDragedPiece.isEmpty()) {
        const int from = StrToFields(FMoveFrom);
        const QChar piece = FDragedPiece.at(0);
        // The origin is emptied first, so releasing on the same square puts the piece back where
        // it was.
        if (OnBoard(from)) FEN.SetFieldValue(from, QChar(u' '));
        // Released off the board, the piece is gone.
        if (!field.isEmpty()) PlaceAt(field, piece);
    }
    FOverField.clear();
    FDragedPiece.clear();
    FMoveFrom.clear();
    Redraw();
}

void TfrmEditBoard::imgBoardMouseLeave()
{
    // Leaving the board cancels a move in progress; the model was not changed at the press, so the
    // piece stays on its square.
    FOverField.clear();
    FDragedPiece.clear();
    FMoveFrom.clear();
    Redraw();
}

// ---------------------------------------------------------------- buttons

void TfrmEditBoard::setCastling()
{
    Redraw();
}

void TfrmEditBoard::sbEmptyPositionClick()
{
    // The castling buttons are not touched here; Redraw disables and unchecks them because no king
    // or rook stands at home.
    FEN.SetEmptyPosition();
    ReleasePalette();
    Redraw();
}

void TfrmEditBoard::sbStartPositionClick()
{
    FEN.SetStartPosition();
    // All four rights are enabled and checked with signals blocked; the Redraw below then writes
    // them into the model.
    for (QToolButton* b :
         {sbWhiteKingCastling, sbWhiteQueenCastling, sbBlackKingCastling, sbBlackQueenCastling}) {
        const QSignalBlocker blocker(b);
        b->setEnabled(true);
        b->setChecked(true);
    }
    ReleasePalette();
    Redraw();
}

void TfrmEditBoard::sbBoardRotateClick()
{
    // Each rank is mirrored left to right: columns 1–4 are swapped with 9 − column, so a1 and h1
    // trade places while the colours stay as they are.
    for (int row = 1; row <= 8; ++row) {
        for (int col = 1; col <= 4; ++col) {
            const QChar left = FEN.GetFieldValue(col, row);
            FEN.SetFieldValue(col, row, FEN.GetFieldValue(9 - col, row));
            FEN.SetFieldValue(9 - col, row, left);
        }
    }
    ReleasePalette();
    Redraw();
}

void TfrmEditBoard::pbMoveClick()
{
    // The switch only stores the side to move; Redraw writes it into the model.
    pbMove->Tag = pbMove->Tag == 0 ? 1 : 0;
    pbMove->update();
    Redraw();
}

void TfrmEditBoard::ShowEnPassant()
{
    const QString field = FEnPassantTag ? FieldsToStr(FEnPassantTag) : QString();
    sbEnPassant->setText(field.isEmpty() ? QStringLiteral("--") : field);
}

QStringList TfrmEditBoard::mnuEnPassantPopup()
{
    // The visibility check reads the FEN text through a separate scratch model, so the edited
    // model is not touched.
    const TFENData scratch(edtPosition->text(), TFENData::kRulesOnly);
    const bool white = pbMove->Tag == 0;
    QStringList shown;
    for (QAction* item : mnuEnPassant->actions()) {
        const int tag = item->data().toInt();
        bool show = tag == 0;
        if (tag != 0) {
            const int col = tag / 10, row = tag % 10;
            // The pawn that made the double step, and one of the mover's beside it.
            const int pawnRow = white ? 5 : 4;
            const QChar passed = white ? u'p' : u'P';
            const QChar taker = white ? u'P' : u'p';
            // A square is offered only on the right rank, with the opponent's pawn just past it
            // and one of the mover's pawns beside that pawn. For example, with white to move, a
            // black pawn on e5 and a white pawn on d5, e6 (56) is shown.
            show = row == (white ? 6 : 3) && scratch.GetFieldValue(col, pawnRow) == passed &&
                   ((col > 1 && scratch.GetFieldValue(col - 1, pawnRow) == taker) ||
                    (col < 8 && scratch.GetFieldValue(col + 1, pawnRow) == taker));
        }
        item->setVisible(show);
        if (show) shown.append(item->text());
    }
    // This returns the texts of the visible items; "--" is always among them.
    return shown;
}

void TfrmEditBoard::selectEnPassant(const QString& Square)
{
    FEN.setTakeOnPassField(Square == u"--" ? QString() : Square);
    FEnPassantTag = StrToFields(FEN.TakeOnPassField());
    ShowEnPassant();
    // The FEN text is written directly, without a Redraw. The next Redraw writes FEnPassantTag
    // back into the model, so the choice is kept.
    edtPosition->setText(FEN.FEN());
}

void TfrmEditBoard::sbCopyPositionClick()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(edtPosition->text());
}

void TfrmEditBoard::sbCopyPositionMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers)
{
    // Only a right click with Ctrl held copies the position code instead of the FEN text.
    if (Button != Qt::RightButton || !(Modifiers & Qt::ControlModifier)) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(FENToPositionCode(edtPosition->text()));
}

void TfrmEditBoard::btnOkClick()
{
    // Redraw first, so the text returned by EditPosition reflects the latest button states.
    Redraw();
    accept();
}

void TfrmEditBoard::btnSaveAndNewClick()
{
    Redraw();
    TfrCollections* browser = Registry().frCollections;
    // FIdxItem is the puzzle's index in the open collection, with −1 for a new one. Nothing
    // changes when the browser is missing or refuses to store the position.
    if (!browser || !browser->StorePuzzle(FIdxItem, edtPosition->text())) return;
    // What follows is a new puzzle: the one just saved is not written over.
    FIdxItem = -1;
    // The next puzzle starts from the start position, with all castling rights set and the palette
    // released.
    sbStartPositionClick();
}
