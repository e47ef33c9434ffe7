/*
 * Shows one student's board in a lesson room: a top bar with the collection slot, the student's
 * name, the connection state and a close button; a tool column; the board; a results column; the
 * student's moves; and a bottom bar with task navigation and material. Most controls forward their
 * clicks to the TStudentBoardState member FState. Its boardChanged, controlsChanged and
 * startChanged signals drive the redraws of the board picture and the panels. Pictures are asked
 * of the room's renderer under three keys: the board, the start-position preview and the task
 * chooser. Without a renderer they are drawn in place. Mouse events on the board image return to
 * the frame, which turns left drags into manual moves and right drags into marks and arrows,
 * previewing both on a transparent overlay.
 */
#include "TfrStudentBoard.h"

#include "IBoardRoom.h"
#include "Lang.h"
#include "LangWidgets.h"
#include "LessonWidgets.h"
#include "TBoardRenderer.h"
#include "TFENData.h"
#include "TfrmEditBoard.h"
#include "TPictureList.h"
#include "TRegistry.h"
#include "TSvgPath.h"

#include <cmath>
#include <numbers>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

// The fixed height of the top and bottom bars. PlaceOverlays also uses it to keep the task chooser
// above the bottom bar.
constexpr int kBarHeight = 26;
// The width of the tool column. The results column is 4 wider, and the moves line uses it as its
// left margin.
constexpr int kColumnWidth = 28;
constexpr int kMovesHeight = 20;
// Given as TBoardPicture::DarkSquare to the start-position preview in DrawStartFEN, so the
// preview's dark squares differ from the board's.
constexpr QRgb kPreviewDark = 0xFF5F9EA0;
// The corner frame of the square under a dragged piece, drawn by RefreshOverlay.
constexpr QRgb kDragTarget = 0xFFFF0000;
// The corner frame of the square a drag started from.
constexpr QRgb kDragStart = 0xFF000080;
// Used for both the shaft and the head of the arrow previewed during a right drag.
constexpr QRgb kArrowPreview = 0xFF4169E1;

// The images of the board's own picture list (answer modes, rules, counts) by index.
enum TImageListBoard
{
    // Indices understood by DrawBoardImage; the paint boxes of the tool column pick one from the
    // state.
    ilStockfish = 0,
    ilManual = 1,
    ilNone = 2,
    ilMovesOn = 3,
    ilMovesOff = 4,
    ilMarkersOn = 7,
    ilMarkersOff = 8,
    // pbCountMoves passes this value itself for any count outside 1 to 9, so n is 0 and ∞ is
    // drawn. The 999 of the menu's first entry is such a count.
    ilCountOver9 = 9, // 9 + n for n moves
};

// Draws an image of the board's list into a paint box, inset 2 at the left and top and 3 at
// the right and bottom.
void DrawBoardImage(QPainter& painter, const QRect& box, int index)
{
    // For a 20 by 20 box the picture goes into the 15 by 15 square whose corner is at (2, 2).
    const QRectF target = QRectF(box).adjusted(2, 2, -3, -3);
    // Named images return at once; any other index falls through to the move-count drawing.
    switch (index) {
    case ilStockfish: DrawPicture(painter, target, TPictureList::AnswerStockFishEnable); return;
    case ilManual: DrawPicture(painter, target, TPictureList::AnswerManualEnable); return;
    case ilNone: DrawPicture(painter, target, TPictureList::AnswerNoneEnable); return;
    case ilMovesOn: DrawPicture(painter, target, TPictureList::move_enabled); return;
    case ilMovesOff: DrawPicture(painter, target, TPictureList::move_disabled); return;
    case ilMarkersOn: DrawPicture(painter, target, TPictureList::marker_moves); return;
    case ilMarkersOff: {
        // Markers off: the same picture at 35% opacity, crossed from bottom-left to top-right.
        DrawPicture(painter, target, TPictureList::marker_moves, 0.35);
        painter.setPen(QPen(QColor(0xC6, 0x28, 0x28), 2));
        painter.drawLine(target.bottomLeft(), target.topRight());
        return;
    }
    default: break;
    }
    // Move counts: a number in a rounded box, "∞" for no limit.
    const int n = index - ilCountOver9;
    painter.setPen(QPen(QColor(0x37, 0x47, 0x4F), 1.5));
    painter.setBrush(QColor(0xEC, 0xEF, 0xF1));
    painter.drawRoundedRect(target, 4, 4);
    QFont font = painter.font();
    font.setBold(true);
    // The infinity sign gets a larger pixel size than the digits.
    font.setPixelSize(n == 0 ? 16 : 13);
    painter.setFont(font);
    painter.setPen(QColor(0x26, 0x32, 0x38));
    painter.drawText(target, Qt::AlignCenter, n == 0 ? QStringLiteral("\u221E") : QString::number(n));
}

// A piece as a small picture, from the piece set's outline.
QPixmap PiecePixmap(const TFENData& model, QChar piece, int size, qreal dpr)
{
    // Sized in device pixels and tagged with dpr, so it lays out at size logical pixels. For size
    // 16 at dpr 2 that is 32 by 32 device pixels.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    const QPainterPath source = TSvgPath::parse(model.GetPiecePath(piece));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Piece outlines are laid out in a 160-unit square; size 16 scales them by 0.1.
    painter.scale(size / 160.0, size / 160.0);
    // A lower-case letter is a black piece. It is filled black with a white stroke, and a white
    // piece the other way round, so either reads on either chip.
    const bool black = piece.isLower();
    // The stroke comes before the fill, so the fill covers the inner half of the 8-unit pen.
    painter.strokePath(source, QPen(black ? Qt::white : Qt::black, 8));
    painter.fillPath(source, black ? Qt::black : Qt::white);
    return pixmap;
}

// The dragged piece: its outline filled, a square of side s, stroked 2 pixels wide.
QImage DragPicture(QChar piece, int s, qreal dpr)
{
    // A premultiplied ARGB image, later painted onto the overlay at reduced opacity.
    QImage picture(QSize(s, s) * dpr, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    // One model is shared by every call; PrepareModel still runs on it each time.
    static TFENData model;
    TBoardRenderer::PrepareModel(model);
    const QPainterPath source = TSvgPath::parse(model.GetPiecePath(piece));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(s / 160.0, s / 160.0);
    const bool black = piece.isLower();
    // In model units this pen becomes 2 pixels after the scale. For s = 40 the width is 8 units,
    // times 40/160, which gives 2.
    painter.strokePath(source, QPen(black ? Qt::white : Qt::black, 2 * 160.0 / s));
    painter.fillPath(source, black ? Qt::black : Qt::white);
    return picture;
}

// Takes the column-row digits made by SquareAt, such as "28", and passes their number to
// FieldsToStr. Non-digit text becomes 0.
QString SquareName(const QString& twoDigits)
{
    return FieldsToStr(twoDigits.toInt());
}

} // namespace

// ------------------------------------------------------------------ board image

TBoardImage::TBoardImage(TfrStudentBoard& board, const char* name, QWidget* parent)
    : QWidget(parent), FBoard(board)
{
    setObjectName(QLatin1String(name));
    // Not opaque: Qt paints what lies beneath first, which the mostly transparent overlay relies
    // on.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Moves arrive with no button held too, so a plain hover reaches RefreshOverlay and can wipe a
    // stale preview.
    setMouseTracking(true);
}

void TBoardImage::paintEvent(QPaintEvent*)
{
    // Nothing is drawn until the first picture arrives.
    if (Picture.isNull()) return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), Picture);
    // What the teacher sees now is the newest picture.
    if (!Overlay && Fresh) {
        Fresh = false;
        ++FBoard.FPicturesShown;
        emit FBoard.pictureShown();
    }
}

void TBoardImage::mousePressEvent(QMouseEvent* event)
{
    // The overlay is a TBoardImage covering its parent at (0, 0) with the same size, so whichever
    // image gets the event, positions are in board coordinates.
    FBoard.imgBoardMouseDown(event);
}

void TBoardImage::mouseMoveEvent(QMouseEvent* event)
{
    FBoard.imgBoardMouseMove(event);
}

void TBoardImage::mouseReleaseEvent(QMouseEvent* event)
{
    FBoard.imgBoardMouseUp(event);
}

void TBoardImage::leaveEvent(QEvent*)
{
    // Leaving either image ends any drag and clears the preview.
    FBoard.imgSelectionMouseLeave();
}

// ------------------------------------------------------------------ frame

TfrStudentBoard::TfrStudentBoard(ILessonApi& api, IBoardRoom* room, TBoardRenderer* renderer,
                                 QWidget* parent, TAudioManager::TPlayer player)
    : QWidget(parent), FState(api, room, std::move(player)), FRoom(room), FRenderer(renderer),
      FPictureKey(TBoardRenderer::NewKey()), FPreviewKey(TBoardRenderer::NewKey()),
      FChooserKey(TBoardRenderer::NewKey())
{
    setObjectName(QStringLiteral("frStudentBoard"));
    // The connections below refer to PieNewTask and rectStartPosition, so they come after
    // BuildControls.
    BuildControls();
    BuildMenus();
    // A board change asks for a new picture, which may arrive later through the renderer; a
    // controls change refreshes every panel.
    connect(&FState, &TStudentBoardState::boardChanged, this, &TfrStudentBoard::RequestPicture);
    connect(&FState, &TStudentBoardState::controlsChanged, this, &TfrStudentBoard::UpdateControls);
    connect(&FState, &TStudentBoardState::startChanged, this, [this] {
        // The preview is redrawn only while it is shown; sbViewStartFENMouseEnter draws it afresh
        // each time it opens.
        if (rectStartPosition->isVisible()) DrawStartFEN();
    });
    // The countdown's frames move the pie alone; only its state switches touch the panels.
    connect(&FState.NextTaskTimer(), &TNextTaskTimer::changed, this,
            &TfrStudentBoard::UpdateTimerControls);
    // The pie's angle is set straight from the timer here, while UpdateTimerControls sets it again
    // on each state switch.
    connect(&FState.NextTaskTimer(), &TNextTaskTimer::angleChanged, PieNewTask,
            &TPie::setEndAngle);
}

TfrStudentBoard::~TfrStudentBoard()
{
    // Withdraws the frame's three requests, whose callbacks capture this, before the frame goes
    // away.
    if (FRenderer) {
        FRenderer->Cancel(FPictureKey);
        FRenderer->Cancel(FPreviewKey);
        FRenderer->Cancel(FChooserKey);
    }
}

void TfrStudentBoard::BuildControls()
{
    // Top bar, middle row, moves line and bottom bar are stacked in that order.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(3, 2, 3, 2);
    root->setSpacing(1);

    // --- top: slot, student, connection, close ---
    auto* pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFixedHeight(kBarHeight);
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(2);
    // Made with no picture (-1); UpdateControls gives it the icon of the current slot.
    btnCurCollection = new TToolButton("btnCurCollection", -1, pnlTop);
    btnCurCollection->setIconSize(QSize(20, 20));
    lblBoardCollection = new TClickLabel("lblBoardCollection", pnlTop);
    lblBoardCollection->setMinimumWidth(20);
    lblBoardCollection->setCursor(Qt::PointingHandCursor);
    lblBoardUser = new TClickLabel("lblBoardUser", pnlTop);
    {
        QFont font = lblBoardUser->font();
        font.setBold(true);
        // The name is bold and 15% larger than the default font.
        font.setPointSizeF(font.pointSizeF() * 1.15);
        lblBoardUser->setFont(font);
    }
    lblBoardUser->setMinimumWidth(30);
    lblBoardUser->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The name editor is hidden until a double click on the name. The event filter watches it for
    // Enter and Escape.
    edtBoardUser = new QLineEdit(pnlTop);
    edtBoardUser->setObjectName(QStringLiteral("edtBoardUser"));
    edtBoardUser->setMaxLength(50);
    edtBoardUser->hide();
    edtBoardUser->installEventFilter(this);
    sbSetNameUser = new TToolButton("sbSetNameUser", TPictureList::apply, pnlTop);
    sbSetNameUser->hide();
    pbConnectionInfo = new TPaintBox("pbConnectionInfo", pnlTop);
    pbConnectionInfo->setSizeHint(QSize(20, 20));
    pbConnectionInfo->setFixedSize(20, 20);
    pbConnectionInfo->setCursor(Qt::ArrowCursor);
    // The picture follows FState.ConnectionTag(): any value of 0 or more shows Connected.
    pbConnectionInfo->OnPaint = [this](QPainter& p, const QRect& box) {
        DrawPicture(p, QRectF(box).adjusted(2, 2, -3, -3),
                    FState.ConnectionTag() >= 0 ? TPictureList::Connected
                                                : TPictureList::Disconnected);
    };
    btnCloseBoard = new TToolButton("btnCloseBoard", TPictureList::cancel, pnlTop);
    btnCloseBoard->setIconSize(QSize(16, 16));
    top->addWidget(btnCurCollection);
    // The collection label and the name share spare width 2 to 3. The name label and its editor
    // are never shown together, so they take turns in the same share.
    top->addWidget(lblBoardCollection, 2);
    top->addWidget(lblBoardUser, 3);
    top->addWidget(edtBoardUser, 3);
    top->addWidget(sbSetNameUser);
    top->addWidget(pbConnectionInfo);
    top->addWidget(btnCloseBoard);
    root->addWidget(pnlTop);

    // --- middle: tools | board | results ---
    auto* middle = new QHBoxLayout;
    middle->setSpacing(1);
    auto* pnlTools = new QWidget(this);
    pnlTools->setObjectName(QStringLiteral("pnlTools"));
    pnlTools->setFixedWidth(kColumnWidth);
    auto* tools = new QVBoxLayout(pnlTools);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(1);
    sbArrows = new TPaintBox("sbArrows", pnlTools);
    sbArrows->OnPaint = [this](QPainter& p, const QRect& box) {
        // The arrows tool shows its picture with the current number of arrows.
        DrawCountPicture(p, box, TPictureList::move_arrows, FState.Arrows().CountArrows());
    };
    sbSelection = new TPaintBox("sbSelection", pnlTools);
    sbSelection->OnPaint = [this](QPainter& p, const QRect& box) {
        DrawCountPicture(p, box, TPictureList::board, FState.Selected().CountSelections());
    };
    sbClearAllSelection = new TToolButton("sbClearAllSelection", TPictureList::empty, pnlTools);
    sbClearAllSelection->setIconSize(QSize(18, 18));
    pbAnswerType = new TPaintBox("pbAnswerType", pnlTools);
    pbAnswerType->OnPaint = [this](QPainter& p, const QRect& box) {
        // Any answer type other than "stockfish" or "manual", including an empty one, shows the
        // None picture.
        const QString t = FState.AnswerType();
        DrawBoardImage(p, box, t == u"stockfish" ? ilStockfish : t == u"manual" ? ilManual : ilNone);
    };
    pbEnMoves = new TPaintBox("pbEnMoves", pnlTools);
    pbEnMoves->OnPaint = [this](QPainter& p, const QRect& box) {
        DrawBoardImage(p, box, FState.EnableMoves() ? ilMovesOn : ilMovesOff);
    };
    pbCountMoves = new TPaintBox("pbCountMoves", pnlTools);
    pbCountMoves->OnPaint = [this](QPainter& p, const QRect& box) {
        const int n = FState.CountMoves();
        // A count from 1 to 9 shows its number. Anything else, such as the 999 set by the menu's
        // first entry, shows ∞.
        DrawBoardImage(p, box, n >= 1 && n <= 9 ? ilCountOver9 + n : ilCountOver9);
    };
    pbShowMarkers = new TPaintBox("pbShowMarkers", pnlTools);
    pbShowMarkers->OnPaint = [this](QPainter& p, const QRect& box) {
        DrawBoardImage(p, box, FState.ShowMarkers() ? ilMarkersOn : ilMarkersOff);
    };
    pbEditBoard = new TPaintBox("pbEditBoard", pnlTools);
    pbEditBoard->OnPaint = [](QPainter& p, const QRect& box) {
        DrawPicture(p, QRectF(box).adjusted(2, 2, -3, -3), TPictureList::edit_board);
    };
    pbViewStartFEN = new TPaintBox("pbViewStartFEN", pnlTools);
    pbViewStartFEN->OnPaint = [](QPainter& p, const QRect& box) {
        DrawPicture(p, QRectF(box).adjusted(2, 2, -3, -3), TPictureList::view_start_fen);
    };
    // Three groups of tools separated by 6-pixel gaps: drawing tools, task settings, and the board
    // editor with the start preview.
    for (QWidget* w : std::initializer_list<QWidget*>{sbArrows, sbSelection, sbClearAllSelection})
        tools->addWidget(w, 0, Qt::AlignHCenter);
    tools->addSpacing(6);
    for (QWidget* w : std::initializer_list<QWidget*>{pbAnswerType, pbEnMoves, pbCountMoves,
                                                      pbShowMarkers})
        tools->addWidget(w, 0, Qt::AlignHCenter);
    tools->addSpacing(6);
    tools->addWidget(pbEditBoard, 0, Qt::AlignHCenter);
    tools->addWidget(pbViewStartFEN, 0, Qt::AlignHCenter);
    tools->addStretch(1);

    pnlBoard = new QWidget(this);
    pnlBoard->setObjectName(QStringLiteral("pnlBoard"));
    // At the 60-pixel minimum, RecomputeGeometry gives a half square of (60 - 2) / 18 = 3 and a
    // 54-pixel board.
    pnlBoard->setMinimumSize(60, 60);
    // A resize of this panel reaches eventFilter, which calls RecomputeGeometry.
    pnlBoard->installEventFilter(this);
    imgBoard = new TBoardImage(*this, "imgBoard", pnlBoard);
    // The overlay is a child of the board image, so it moves with it. Overlay keeps its paints out
    // of the pictures-shown count.
    imgSelection = new TBoardImage(*this, "imgSelection", imgBoard);
    imgSelection->Overlay = true;

    auto* pnlRight = new QWidget(this);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    pnlRight->setFixedWidth(kColumnWidth + 4);
    auto* right = new QVBoxLayout(pnlRight);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(1);
    btnAction = new TToolButton("btnAction", TPictureList::list, pnlRight);
    sbSoundEnabled = new TToolButton("sbSoundEnabled", TPictureList::sound, pnlRight);
    rectEndResult = new QWidget(pnlRight);
    rectEndResult->setObjectName(QStringLiteral("rectEndResult"));
    // A 28-pixel frame with the 26-pixel button set 1 pixel in, so the frame's Window colour shows
    // as a border. autoFillBackground lets that palette colour paint.
    rectEndResult->setFixedSize(28, 28);
    rectEndResult->setAutoFillBackground(true);
    sbEndResult = new TToolButton("sbEndResult", -1, rectEndResult);
    sbEndResult->setGeometry(1, 1, 26, 26);
    sbEndResult->setIconSize(QSize(22, 22));
    sbIncSolved = new TToolButton("sbIncSolved", TPictureList::apply, pnlRight);
    lblSolvedCount = new QLabel(QStringLiteral("0"), pnlRight);
    lblSolvedCount->setObjectName(QStringLiteral("lblSolvedCount"));
    lblSolvedCount->setAlignment(Qt::AlignCenter);
    {
        QFont font = lblSolvedCount->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.15);
        lblSolvedCount->setFont(font);
    }
    pnlActionNextTaskTimer = new QWidget(pnlRight);
    pnlActionNextTaskTimer->setObjectName(QStringLiteral("pnlActionNextTaskTimer"));
    auto* action = new QVBoxLayout(pnlActionNextTaskTimer);
    action->setContentsMargins(0, 0, 0, 0);
    action->setSpacing(1);
    PieNewTask = new TPie(pnlActionNextTaskTimer);
    sbPausePlay = new TToolButton("sbPausePlay", TPictureList::pause, pnlActionNextTaskTimer);
    sbStopNextTask = new TToolButton("sbStopNextTask", TPictureList::stop, pnlActionNextTaskTimer);
    action->addWidget(PieNewTask, 0, Qt::AlignHCenter);
    action->addWidget(sbPausePlay, 0, Qt::AlignHCenter);
    action->addWidget(sbStopNextTask, 0, Qt::AlignHCenter);
    // Starts hidden. The 4 by 4 placeholder below takes its place, and UpdateTimerControls always
    // shows exactly one of the two.
    pnlActionNextTaskTimer->hide();
    pnlNOActionNextTaskTimer = new QWidget(pnlRight);
    pnlNOActionNextTaskTimer->setObjectName(QStringLiteral("pnlNOActionNextTaskTimer"));
    pnlNOActionNextTaskTimer->setFixedSize(4, 4);
    for (QWidget* w : std::initializer_list<QWidget*>{btnAction, sbSoundEnabled})
        right->addWidget(w, 0, Qt::AlignHCenter);
    right->addSpacing(6);
    right->addWidget(rectEndResult, 0, Qt::AlignHCenter);
    right->addSpacing(6);
    right->addWidget(sbIncSolved, 0, Qt::AlignHCenter);
    right->addWidget(lblSolvedCount, 0, Qt::AlignHCenter);
    right->addSpacing(6);
    right->addWidget(pnlActionNextTaskTimer, 0, Qt::AlignHCenter);
    right->addWidget(pnlNOActionNextTaskTimer, 0, Qt::AlignHCenter);
    right->addStretch(1);

    middle->addWidget(pnlTools);
    middle->addWidget(pnlBoard, 1);
    middle->addWidget(pnlRight);
    root->addLayout(middle, 1);

    // --- the student's moves ---
    pnlMoves = new QWidget(this);
    pnlMoves->setObjectName(QStringLiteral("pnlMoves"));
    pnlMoves->setFixedHeight(kMovesHeight);
    auto* moves = new QHBoxLayout(pnlMoves);
    // The left margin equals the tool column's width, so the moves start under the board panel's
    // left edge.
    moves->setContentsMargins(kColumnWidth, 0, 2, 0);
    lblMoves = new QLabel(pnlMoves);
    lblMoves->setObjectName(QStringLiteral("lblMoves"));
    lblMoves->setTextFormat(Qt::PlainText);
    lblMoves->setMinimumWidth(10);
    // Ignored horizontally so a long move list cannot widen the frame; UpdateControls puts the
    // whole list in the tooltip.
    lblMoves->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    moves->addWidget(lblMoves);
    root->addWidget(pnlMoves);

    // --- bottom: tasks, material ---
    auto* pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(kBarHeight);
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(2);
    btnPriorFEN = new TToolButton("btnPriorFEN", TPictureList::prior_board, pnlBottom);
    lblCurPosition = new TClickLabel("lblCurPosition", pnlBottom);
    lblCurPosition->setCursor(Qt::PointingHandCursor);
    {
        QFont font = lblCurPosition->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.1);
        lblCurPosition->setFont(font);
    }
    lblCountTasks = new QLabel(pnlBottom);
    lblCountTasks->setObjectName(QStringLiteral("lblCountTasks"));
    btnNextFEN = new TToolButton("btnNextFEN", TPictureList::next_board, pnlBottom);
    btnReloadCurrentFEN = new TToolButton("btnReloadCurrentFEN", TPictureList::update, pnlBottom);
    // White's material on a white chip, Black's on a black one, the balance between them.
    lblValueWhitePieces = new QLabel(pnlBottom);
    lblValueWhitePieces->setObjectName(QStringLiteral("lblValueWhitePieces"));
    lblValueWhitePieces->setAlignment(Qt::AlignCenter);
    lblValueWhitePieces->setMinimumWidth(26);
    lblValueWhitePieces->setStyleSheet(QStringLiteral(
        "background: #FFFFFF; color: #000000; border: 1px solid #546E7A; border-radius: 4px;"
        " padding: 0 3px;"));
    lblValueBlackPieces = new QLabel(pnlBottom);
    lblValueBlackPieces->setObjectName(QStringLiteral("lblValueBlackPieces"));
    lblValueBlackPieces->setAlignment(Qt::AlignCenter);
    lblValueBlackPieces->setMinimumWidth(26);
    lblValueBlackPieces->setStyleSheet(QStringLiteral(
        "background: #000000; color: #FFFFFF; border: 1px solid #000000; border-radius: 4px;"
        " padding: 0 3px;"));
    sbBalancePieces = new QLabel(pnlBottom);
    sbBalancePieces->setObjectName(QStringLiteral("sbBalancePieces"));
    // A fixed width, so a balance going from "0" to "+12" does not shift the chips.
    sbBalancePieces->setFixedWidth(30);
    {
        QFont font = sbBalancePieces->font();
        font.setBold(true);
        sbBalancePieces->setFont(font);
    }
    imgWhiteBiggest = new QLabel(pnlBottom);
    imgWhiteBiggest->setObjectName(QStringLiteral("imgWhiteBiggest"));
    imgBlackBiggest = new QLabel(pnlBottom);
    imgBlackBiggest->setObjectName(QStringLiteral("imgBlackBiggest"));
    {
        // The two king pictures are made once, at the device pixel ratio the frame has now. The
        // fixed 16 by 16 labels keep their place even when UpdateControls clears their pixmap.
        TFENData model;
        TBoardRenderer::PrepareModel(model);
        const qreal dpr = devicePixelRatioF();
        FWhiteBiggest = PiecePixmap(model, u'K', 16, dpr);
        FBlackBiggest = PiecePixmap(model, u'k', 16, dpr);
        imgWhiteBiggest->setFixedSize(16, 16);
        imgBlackBiggest->setFixedSize(16, 16);
    }
    bottom->addWidget(btnPriorFEN);
    bottom->addWidget(lblCurPosition);
    bottom->addWidget(lblCountTasks);
    bottom->addWidget(btnNextFEN);
    bottom->addWidget(btnReloadCurrentFEN);
    // The stretch pushes the material group to the right edge.
    bottom->addStretch(1);
    bottom->addWidget(lblValueWhitePieces);
    bottom->addSpacing(2);
    bottom->addWidget(imgWhiteBiggest);
    bottom->addWidget(sbBalancePieces);
    bottom->addWidget(imgBlackBiggest);
    bottom->addSpacing(2);
    bottom->addWidget(lblValueBlackPieces);
    root->addWidget(pnlBottom);

    // --- overlays: the start-position preview and the task chooser ---
    rectStartPosition = new QLabel(this);
    rectStartPosition->setObjectName(QStringLiteral("rectStartPosition"));
    rectStartPosition->setFrameShape(QFrame::Box);
    rectStartPosition->setAlignment(Qt::AlignCenter);
    rectStartPosition->setStyleSheet(QStringLiteral("background: white; border: 1px solid #455A64;"));
    // The preview lies over the board, so it passes mouse events through to what is beneath.
    rectStartPosition->setAttribute(Qt::WA_TransparentForMouseEvents);
    rectStartPosition->hide();
    faStartPosition = new QVariantAnimation(this);
    faStartPosition->setObjectName(QStringLiteral("faStartPosition"));
    // Over 200 ms the side grows from the animation's start value to its end value. Each step sets
    // a square with a fixed corner at (36, 52).
    faStartPosition->setDuration(200);
    connect(faStartPosition, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const int side = v.toInt();
        rectStartPosition->setGeometry(36, 52, side, side);
    });

    pnlSelectPosition = new QWidget(this);
    pnlSelectPosition->setObjectName(QStringLiteral("pnlSelectPosition"));
    pnlSelectPosition->setAutoFillBackground(true);
    // The border is set through an id selector so it does not cascade onto the chooser's child
    // widgets.
    pnlSelectPosition->setStyleSheet(
        QStringLiteral("#pnlSelectPosition { border: 1px solid #455A64; }"));
    auto* chooser = new QVBoxLayout(pnlSelectPosition);
    chooser->setContentsMargins(6, 4, 6, 4);
    chooser->setSpacing(2);
    auto* chooserTop = new QHBoxLayout;
    lblSelectedPosition = new QLabel(pnlSelectPosition);
    lblSelectedPosition->setObjectName(QStringLiteral("lblSelectedPosition"));
    auto* sbAcceptPosition = new TToolButton("sbAcceptPosition", TPictureList::apply, pnlSelectPosition);
    auto* sbCloseSelectPosition =
        new TToolButton("sbCloseSelectPosition", TPictureList::cancel, pnlSelectPosition);
    chooserTop->addWidget(lblSelectedPosition, 1);
    chooserTop->addWidget(sbAcceptPosition);
    chooserTop->addWidget(sbCloseSelectPosition);
    imgSelectPosition = new QLabel(pnlSelectPosition);
    imgSelectPosition->setObjectName(QStringLiteral("imgSelectPosition"));
    imgSelectPosition->setAlignment(Qt::AlignCenter);
    // Ignored both ways, so the pixmap does not dictate the chooser's size; DrawChooserPosition
    // fits the picture to the label instead.
    imgSelectPosition->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* chooserBar = new QHBoxLayout;
    auto* first = new QLabel(QStringLiteral("1"), pnlSelectPosition);
    first->setObjectName(QStringLiteral("lblSelectPositionFirst"));
    sbSelectPosition = new QScrollBar(Qt::Horizontal, pnlSelectPosition);
    sbSelectPosition->setObjectName(QStringLiteral("sbSelectPosition"));
    lblSelectPositionLast = new QLabel(pnlSelectPosition);
    lblSelectPositionLast->setObjectName(QStringLiteral("lblSelectPositionLast"));
    chooserBar->addWidget(first);
    chooserBar->addWidget(sbSelectPosition, 1);
    chooserBar->addWidget(lblSelectPositionLast);
    chooser->addLayout(chooserTop);
    chooser->addWidget(imgSelectPosition, 1);
    chooser->addLayout(chooserBar);
    pnlSelectPosition->hide();

    // --- wiring ---
    connect(btnCurCollection, &QToolButton::clicked, this, &TfrStudentBoard::OpenCollectionMenu);
    // The slot button and the slot caption open the same menu.
    connect(lblBoardCollection, &TClickLabel::clicked, this, &TfrStudentBoard::OpenCollectionMenu);
    connect(lblBoardUser, &TClickLabel::doubleClicked, this, &TfrStudentBoard::lblBoardUserDblClick);
    connect(sbSetNameUser, &QToolButton::clicked, this, &TfrStudentBoard::sbSetNameUserClick);
    connect(btnCloseBoard, &QToolButton::clicked, this, &TfrStudentBoard::btnCloseBoardClick);
    connect(sbArrows, &TPaintBox::clicked, this, &TfrStudentBoard::OpenArrowsMenu);
    // A right click on the arrows tool removes coloured arrows, with Ctrl passed on as a flag.
    connect(sbArrows, &TPaintBox::rightClicked, this, [this](Qt::KeyboardModifiers m) {
        FState.RemoveColourArrows(m & Qt::ControlModifier);
    });
    connect(sbSelection, &TPaintBox::clicked, this, &TfrStudentBoard::OpenMarksMenu);
    connect(sbSelection, &TPaintBox::rightClicked, this, [this](Qt::KeyboardModifiers m) {
        FState.RemoveColourMarks(m & Qt::ControlModifier);
    });
    connect(sbClearAllSelection, &QToolButton::clicked, &FState,
            &TStudentBoardState::sbClearAllSelectionClick);
    connect(sbClearAllSelection, &TToolButton::rightClicked, this, [this](Qt::KeyboardModifiers m) {
        FState.sbClearAllSelectionRightClick(m & Qt::ControlModifier);
    });
    connect(pbAnswerType, &TPaintBox::clicked, &FState, &TStudentBoardState::sbAnswerTypeClick);
    connect(pbEnMoves, &TPaintBox::clicked, &FState, &TStudentBoardState::sbEnMovesClick);
    // The move-count menu opens at the pointer; its entries set the count.
    connect(pbCountMoves, &TPaintBox::clicked, this, [this] { ShowMenuAtPointer(mnuCountMoves); });
    connect(pbShowMarkers, &TPaintBox::clicked, &FState, &TStudentBoardState::sbShowMarkersClick);
    connect(pbEditBoard, &TPaintBox::clicked, this, &TfrStudentBoard::pbEditBoardClick);
    // A right click on the editor tool makes the current position the task's start.
    connect(pbEditBoard, &TPaintBox::rightClicked, &FState,
            &TStudentBoardState::AcceptCurrentAsStart);
    // Hovering the preview tool shows the start position and leaving hides it; no click is needed.
    connect(pbViewStartFEN, &TPaintBox::entered, this, &TfrStudentBoard::sbViewStartFENMouseEnter);
    connect(pbViewStartFEN, &TPaintBox::left, this, &TfrStudentBoard::sbViewStartFENMouseLeave);
    connect(btnAction, &QToolButton::clicked, this, [this] { ShowMenuAtPointer(mnuActions); });
    connect(sbSoundEnabled, &QToolButton::clicked, &FState, &TStudentBoardState::sbSoundEnabledClick);
    // A left click passes true and a right click passes false.
    connect(sbIncSolved, &QToolButton::clicked, this, [this] { FState.sbIncSolvedClick(true); });
    connect(sbIncSolved, &TToolButton::rightClicked, this, [this] { FState.sbIncSolvedClick(false); });
    connect(sbPausePlay, &QToolButton::clicked, &FState.NextTaskTimer(),
            &TNextTaskTimer::sbPausePlayClick);
    connect(sbStopNextTask, &QToolButton::clicked, this, [this] {
        FState.NextTaskTimer().ChangeStatusTimerNextTask(tntStop);
    });
    connect(btnPriorFEN, &QToolButton::clicked, this, [this] {
        // The task step is ±1 from the current one; the state handles the ends of the collection.
        FState.setCurrentFENInCollection(FState.CurrentFENInCollection() - 1);
    });
    connect(btnNextFEN, &QToolButton::clicked, this, [this] {
        FState.setCurrentFENInCollection(FState.CurrentFENInCollection() + 1);
    });
    connect(lblCurPosition, &TClickLabel::doubleClicked, this, &TfrStudentBoard::lblCurPositionDblClick);
    connect(btnReloadCurrentFEN, &QToolButton::clicked, &FState,
            &TStudentBoardState::btnReloadCurrentFENClick);
    connect(btnReloadCurrentFEN, &TToolButton::rightClicked, this, [this](Qt::KeyboardModifiers m) {
        FState.ReloadRightClick(m & Qt::ControlModifier);
    });
    // Fires on each move of the scrollbar, and on programmatic changes unless they are blocked, as
    // lblCurPositionDblClick does.
    connect(sbSelectPosition, &QScrollBar::valueChanged, this, &TfrStudentBoard::sbSelectPositionChange);
    connect(sbAcceptPosition, &QToolButton::clicked, this, &TfrStudentBoard::sbAcceptPositionClick);
    connect(sbCloseSelectPosition, &QToolButton::clicked, this,
            &TfrStudentBoard::sbCloseSelectPositionClick);
}

void TfrStudentBoard::BuildMenus()
{
    // Slot icons by number; icon 0 goes with "no selection".
    const TPictureList& numbers = TPictureList::imgNumCollection();
    mnuSelCollection = new QMenu(this);
    mnuSelCollection->setObjectName(QStringLiteral("mnuSelCollection"));
    // Entry 0 deselects the collection; it has an icon but its text is left empty.
    auto* none = mnuSelCollection->addAction(QString());
    none->setObjectName(QStringLiteral("mnuNoSelection"));
    none->setIcon(numbers.Icon(0));
    connect(none, &QAction::triggered, this, [this] { FState.SelectCollection(0); });
    // Sixteen slot entries. Their object names let the aboutToShow handler find them again.
    for (int i = 1; i <= 16; ++i) {
        auto* entry = mnuSelCollection->addAction(numbers.Icon(i), QString());
        entry->setObjectName(u"mnuSelCollection" + QString::number(i));
        connect(entry, &QAction::triggered, this, [this, i] { FState.SelectCollection(i); });
    }
    // The state fills CollectionMenu before each showing. The handler reads menu[1] to menu[16]
    // for each entry's visibility and caption.
    connect(mnuSelCollection, &QMenu::aboutToShow, this, [this] {
        FState.mnuSelCollectionPopup();
        const auto& menu = FState.CollectionMenu();
        for (int i = 1; i <= 16; ++i)
            if (QAction* entry = mnuSelCollection->findChild<QAction*>(
                    u"mnuSelCollection" + QString::number(i))) {
                entry->setVisible(menu[i].Visible);
                entry->setText(menu[i].Caption);
            }
    });

    mnuSelection = new QMenu(this);
    mnuSelection->setObjectName(QStringLiteral("mnuSelection"));
    auto* clearMarks = mnuSelection->addAction(QString());
    // This name does not start with "mnuSelection", so OpenMarksMenu's clearing keeps this entry.
    // Argument 0 removes every mark, and the per-mark entries come after the separator.
    clearMarks->setObjectName(QStringLiteral("mnuClearAllSelection"));
    connect(clearMarks, &QAction::triggered, this, [this] { FState.RemoveMarkMenu(0); });
    mnuSelection->addSeparator();

    mnuArrows = new QMenu(this);
    mnuArrows->setObjectName(QStringLiteral("mnuArrows"));
    auto* clearArrows = mnuArrows->addAction(QString());
    clearArrows->setObjectName(QStringLiteral("mnuClearAllArrows"));
    // Argument 0 removes every arrow; OpenArrowsMenu's per-arrow entries pass indices from 1
    // upward.
    connect(clearArrows, &QAction::triggered, this, [this] { FState.RemoveArrowMenu(0); });
    mnuArrows->addSeparator();

    mnuCountMoves = new QMenu(this);
    mnuCountMoves->setObjectName(QStringLiteral("mnuCountMoves"));
    auto* over9 = mnuCountMoves->addAction(QString());
    over9->setObjectName(QStringLiteral("mnuMovesOver9"));
    // The first entry stores 999, which pbCountMoves draws as ∞.
    connect(over9, &QAction::triggered, this, [this] { FState.setCountMoves(999); });
    for (int n = 1; n <= 9; ++n) {
        auto* entry = mnuCountMoves->addAction(QString());
        entry->setObjectName(u"mnuCountMoves" + QString::number(n));
        connect(entry, &QAction::triggered, this, [this, n] { FState.setCountMoves(n); });
    }

    mnuActions = new QMenu(this);
    mnuActions->setObjectName(QStringLiteral("mnuActions"));
    auto* best = mnuActions->addAction(QString());
    best->setObjectName(QStringLiteral("mnuFindBestMove"));
    connect(best, &QAction::triggered, &FState, &TStudentBoardState::mnuFindBestMoveClick);
    // The submenu's own action is checkable; UpdateControls checks it whenever a delay above 0 is
    // set.
    mnuAutoStartNextTask = mnuActions->addMenu(QString());
    mnuAutoStartNextTask->setObjectName(QStringLiteral("mnuAutoStartNextTask"));
    mnuAutoStartNextTask->menuAction()->setCheckable(true);
    // Each entry carries its delay in seconds as data; -1 is the entry that turns auto-start off.
    const std::pair<const char*, int> delays[] = {
        {"mnuNotStart", -1}, {"mnu1Second", 1},   {"mnu2Second", 2},   {"mnu3Second", 3},
        {"mnu5Second", 5},   {"mnu7Second", 7},   {"mnu10Second", 10}, {"mnu15Second", 15},
        {"mnu20Second", 20}, {"mnu30Second", 30}};
    for (const auto& [name, seconds] : delays) {
        auto* entry = mnuAutoStartNextTask->addAction(QString());
        entry->setObjectName(QLatin1String(name));
        entry->setCheckable(true);
        entry->setData(seconds);
        const int tag = seconds;
        connect(entry, &QAction::triggered, this, [this, tag] {
            FState.SetAutoStartNextTaskTime(tag);
        });
    }
    // Before showing, the check mark moves to the entry matching the current delay. The "not
    // start" entry takes any delay below 1, such as 0 or -1. A delay missing from the table, such
    // as 4, leaves every entry unchecked.
    connect(mnuAutoStartNextTask, &QMenu::aboutToShow, this, [this] {
        for (QAction* entry : mnuAutoStartNextTask->actions()) {
            const int seconds = entry->data().toInt();
            entry->setChecked(seconds == FState.NextTaskDelay() ||
                              (seconds == -1 && FState.NextTaskDelay() < 1));
        }
    });
    mnuEnUpdates = mnuActions->addAction(QString());
    mnuEnUpdates->setObjectName(QStringLiteral("mnuEnUpdates"));
    mnuEnUpdates->setCheckable(true);
    connect(mnuEnUpdates, &QAction::triggered, &FState, &TStudentBoardState::ChangeEnUpdates);
}

void TfrStudentBoard::PrepareFrame(const QString& soundsFolder)
{
    // The state is prepared first, so everything read below comes from it. Then the name editor
    // and both overlays are reset.
    FState.PrepareFrame(soundsFolder);
    edtBoardUser->hide();
    sbSetNameUser->hide();
    lblBoardUser->show();
    rectStartPosition->hide();
    pnlSelectPosition->hide();
    ApplyLanguage();
    UpdateControls();
    // Geometry comes last; it asks for a picture only when the half square changed.
    RecomputeGeometry();
}

void TfrStudentBoard::ApplyLanguage()
{
    ApplyFrame(this);
}

// ------------------------------------------------------------------ showing the state

void TfrStudentBoard::UpdateControls()
{
    const TPictureList& numbers = TPictureList::imgNumCollection();
    // The icon is replaced only when the slot differs from the one last shown.
    if (const int slot = FState.CurrentCollection(); slot != FShownSlot) {
        FShownSlot = slot;
        btnCurCollection->setIcon(numbers.Icon(slot));
    }
    lblBoardCollection->setText(FState.SlotCaption());
    lblBoardCollection->setToolTip(FState.SlotHint());
    lblBoardUser->setText(FState.UserName());
    lblCurPosition->setText(QString::number(FState.CurrentFENInCollection()));
    // Shown beside the current task number, for example "/ 12" after "3".
    lblCountTasks->setText(u"/ " + QString::number(FState.TblFENs().size()));
    lblMoves->setText(FState.Moves());
    lblMoves->setToolTip(FState.Moves());
    lblSolvedCount->setText(QString::number(FState.SolvedCount()));

    // Clearing is offered only when there is an arrow or a mark; its picture switches between
    // cancel and empty.
    const bool any = FState.Arrows().CountArrows() > 0 || FState.Selected().CountSelections() > 0;
    sbClearAllSelection->setEnabled(any);
    sbClearAllSelection->setPicture(any ? TPictureList::cancel : TPictureList::empty);
    sbSoundEnabled->setPicture(FState.EnableSound() ? TPictureList::sound : TPictureList::no_sound);
    mnuEnUpdates->setChecked(FState.EnUpdates());
    mnuAutoStartNextTask->menuAction()->setChecked(FState.NextTaskDelay() > 0);

    // The result: a filled frame with its picture.
    const int result = FState.ResultImage();
    sbEndResult->setPicture(result);
    QPalette palette = rectEndResult->palette();
    palette.setColor(QPalette::Window,
                     !FState.ResultFill()                       ? Qt::transparent
                     : result == TStudentBoardState::kResultDraw ? QColor(0xCF, 0xD8, 0xDC)
                                                                 : QColor(0xFF, 0xCD, 0xD2));
    rectEndResult->setPalette(palette);

    // The material: White's and Black's values and the balance, leaning to the side ahead.
    const int balance = FState.Balance();
    lblValueWhitePieces->setText(QString::number(FState.ValueWhitePieces()));
    lblValueBlackPieces->setText(QString::number(FState.ValueBlackPieces()));
    // A positive balance gets a '+'; a negative one already carries its '-'. Balance 3 shows "+3"
    // leaning towards White's chip, and -2 shows "-2" leaning towards Black's.
    sbBalancePieces->setText(balance > 0 ? u'+' + QString::number(balance)
                                         : QString::number(balance));
    sbBalancePieces->setAlignment((balance > 0   ? Qt::AlignLeading
                                   : balance < 0 ? Qt::AlignTrailing
                                                 : Qt::AlignHCenter) |
                                  Qt::AlignVCenter);
    // Both keep their place, so the chips do not move with the balance.
    imgWhiteBiggest->setPixmap(balance > 0 ? FWhiteBiggest : QPixmap());
    // Only the king of the side ahead is shown; at 0 both are empty.
    imgBlackBiggest->setPixmap(balance < 0 ? FBlackBiggest : QPixmap());
    imgWhiteBiggest->setProperty("shown", balance > 0);
    imgBlackBiggest->setProperty("shown", balance < 0);

    // Panels can change together with the timer, so the timer's controls are refreshed here too.
    UpdateTimerControls();

    // The paint boxes redraw from the state through their OnPaint handlers.
    for (QWidget* box : std::initializer_list<QWidget*>{sbArrows, sbSelection, pbAnswerType,
                                                        pbEnMoves, pbCountMoves, pbShowMarkers,
                                                        pbConnectionInfo})
        box->update();
}

void TfrStudentBoard::UpdateTimerControls()
{
    const TNextTaskTimer& timer = FState.NextTaskTimer();
    // The action panel and its placeholder are always shown the other way round from each other.
    pnlActionNextTaskTimer->setVisible(timer.ActionPanelVisible());
    pnlNOActionNextTaskTimer->setVisible(!timer.ActionPanelVisible());
    PieNewTask->setEndAngle(timer.EndAngle());
    sbPausePlay->setPicture(timer.PausePlayImage());
}

TBoardPicture TfrStudentBoard::BoardPicture(int side) const
{
    // The current position with its marks and arrows, at the requested side and the frame's pixel
    // ratio.
    TBoardPicture picture;
    picture.FEN = FState.CurrentFEN();
    picture.SetMarks(FState.Selected());
    picture.SetArrows(FState.Arrows());
    picture.Side = side;
    picture.Dpr = devicePixelRatioF();
    return picture;
}

void TfrStudentBoard::Render(quint64 key, const TBoardPicture& picture,
                             const std::function<void(const QImage&)>& show)
{
    // Asynchronous: the renderer calls show later, under the given key.
    if (FRenderer) {
        FRenderer->Request(key, picture, show);
        return;
    }
    // Without the room's renderer (a board on its own) the picture is drawn here.
    static thread_local TFENData model;
    TBoardRenderer::PrepareModel(model);
    show(TBoardRenderer::Draw(picture, model));
}

void TfrStudentBoard::RequestPicture()
{
    // The board is 18 half squares: a half-square margin, eight squares of two halves each, and
    // another margin. A side below 18 means the half square is 0.
    const int side = 18 * FHalfSquare;
    if (side < 18) return;
    Render(FPictureKey, BoardPicture(side), [this](const QImage& image) { PictureReady(image); });
}

// Draws at once, on this thread, without the renderer; the result goes through PictureReady like
// any other picture.
void TfrStudentBoard::DrawNow()
{
    const int side = 18 * FHalfSquare;
    if (side < 18) return;
    static thread_local TFENData model;
    TBoardRenderer::PrepareModel(model);
    PictureReady(TBoardRenderer::Draw(BoardPicture(side), model));
}

void TfrStudentBoard::PictureReady(const QImage& image)
{
    imgBoard->Picture = image;
    // Marked fresh so its first paint is counted as shown.
    imgBoard->Fresh = true;
    imgBoard->update();
}

QImage TfrStudentBoard::Picture() const
{
    return imgBoard->Picture;
}

QWidget* TfrStudentBoard::SelectionOverlay() const
{
    return imgSelection;
}

// ------------------------------------------------------------------ geometry

void TfrStudentBoard::RecomputeGeometry()
{
    // For a 400 by 300 panel the half square is (300 - 2) / 18 = 16, so the side is 288, placed at
    // (56, 6).
    const int half = (std::min(pnlBoard->width(), pnlBoard->height()) - 2) / 18;
    const int side = 18 * std::max(half, 0);
    imgBoard->setGeometry((pnlBoard->width() - side) / 2, (pnlBoard->height() - side) / 2, side,
                          side);
    // The overlay covers the board at its parent's origin.
    imgSelection->setGeometry(0, 0, side, side);
    // Compared before storing. A new picture is asked for only when drawing is on and the side
    // exceeds 150, which means a half square of 9 or more.
    const bool changed = half != FHalfSquare;
    FHalfSquare = std::max(half, 0);
    if (changed && FState.EnDrawing() && side > 150) RequestPicture();
}

void TfrStudentBoard::paintEvent(QPaintEvent*)
{
    // A card per board, so sixteen of them read as sixteen.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xB0, 0xBE, 0xC5), 1));
    painter.setBrush(QColor(0xF5, 0xF7, 0xF8));
    // The half-pixel inset puts the 1-pixel pen on pixel centres.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void TfrStudentBoard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The chooser's place depends on the frame's size.
    PlaceOverlays();
}

bool TfrStudentBoard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pnlBoard && event->type() == QEvent::Resize) RecomputeGeometry();
    // Key releases in the name editor: Enter or Return submits and Escape cancels. The event is
    // passed on either way.
    if (watched == edtBoardUser && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) sbSetNameUserClick();
        if (key == Qt::Key_Escape) CancelRename();
    }
    return QWidget::eventFilter(watched, event);
}

void TfrStudentBoard::PlaceOverlays()
{
    // The chooser: 9/10 of the frame wide, half as high, centred, above the bottom bar.
    const int w = width() * 9 / 10;
    const int h = height() / 2;
    pnlSelectPosition->setGeometry((width() - w) / 2, height() - kBarHeight - 4 - h, w, h);
}

QString TfrStudentBoard::SquareAt(const QPoint& point) const
{
    const int h = FHalfSquare;
    const int side = 18 * h;
    // Points in the margin or past the board give an empty result; with h = 16, x and y must lie
    // from 16 to 271.
    if (h <= 0 || point.x() < h || point.y() < h || point.x() >= side - h ||
        point.y() >= side - h)
        return QString();
    // The column counts from the left and the row from the bottom. With h = 16 the point (50, 40)
    // gives column 34 / 32 + 1 = 2 and row 8 - 24 / 32 = 8, which is "28".
    const int c = (point.x() - h) / (2 * h) + 1;
    const int r = 8 - (point.y() - h) / (2 * h);
    if (c < 1 || c > 8 || r < 1 || r > 8) return QString();
    return QString::number(c * 10 + r);
}

QPoint TfrStudentBoard::SquareCentre(const QString& square) const
{
    // The inverse of SquareAt: StrToFields gives column × 10 + row. With h = 16, 28 maps to (64,
    // 32), the centre of the square holding (50, 40).
    const int number = StrToFields(square);
    const int c = number / 10, r = number % 10;
    const int h = FHalfSquare;
    return QPoint(h + (c - 1) * 2 * h + h, h + (8 - r) * 2 * h + h);
}

// ------------------------------------------------------------------ mouse on the board

void TfrStudentBoard::imgBoardMouseDown(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // A second left press during a drag is ignored.
    if (event->button() == Qt::LeftButton && FDragedPiece.isEmpty()) {
        const QString square = SquareAt(pos);
        if (!square.isEmpty()) {
            // FMoveFrom is kept as FieldsToStr's name of the square, which SendManualMove receives
            // on release.
            FMoveFrom = SquareName(square);
            FCoordFrom = FCoordTo = pos;
            const TFENData model(FState.CurrentFEN(), TFENData::kRulesOnly);
            // Trimmed so a blank square value counts as no piece. Then FDragedPiece stays empty
            // and no drag begins.
            FDragedPiece = QString(model.GetFieldValue(square.toInt())).trimmed();
            // Made once here, not on every move of the drag.
            const int s = 2 * FHalfSquare;
            FDragPicture = FDragedPiece.isEmpty() || s <= 0
                               ? QImage()
                               : DragPicture(FDragedPiece.at(0), s, devicePixelRatioF());
        }
    } else if (event->button() == Qt::RightButton) {
        FCoordFrom = pos;
        // Outside the board the start square is empty, and the release then does nothing.
        FStartSelectField = SquareAt(pos);
    }
}

void TfrStudentBoard::imgBoardMouseMove(QMouseEvent* event)
{
    // Each move redraws the preview from the buttons held now.
    RefreshOverlay(event->position().toPoint(), event->buttons());
}

void TfrStudentBoard::imgSelectionMouseLeave()
{
    // Leaving the board ends a drag without a move.
    FDragedPiece.clear();
    RefreshOverlay(QPoint(-1, -1), Qt::NoButton);
}

void TfrStudentBoard::imgBoardMouseUp(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QString square = SquareAt(pos);
    // A drop on a square sends the move from the stored start square. A drop off the board just
    // ends the drag.
    if (event->button() == Qt::LeftButton && !FDragedPiece.isEmpty()) {
        if (!square.isEmpty()) {
            FCoordTo = pos;
            FState.SendManualMove(FMoveFrom, SquareName(square));
        }
        FDragedPiece.clear();
        RefreshOverlay(QPoint(-1, -1), Qt::NoButton);
    } else if (event->button() == Qt::RightButton) {
        // A right release on its own start square toggles a mark; on another square it toggles an
        // arrow, passing Ctrl and Alt on. Either end off the board does nothing.
        if (!FStartSelectField.isEmpty() && !square.isEmpty()) {
            const bool ctrl = event->modifiers() & Qt::ControlModifier;
            const bool alt = event->modifiers() & Qt::AltModifier;
            if (square == FStartSelectField)
                FState.ToggleMark(square.toInt(), ctrl);
            else
                FState.ToggleArrow(FStartSelectField.toInt(), square.toInt(), ctrl, alt);
        }
        FStartSelectField.clear();
        RefreshOverlay(QPoint(-1, -1), Qt::NoButton);
        // Places the images again; a new picture follows only if the half square changed.
        RecomputeGeometry();
    }
}

void TfrStudentBoard::RefreshOverlay(const QPoint& pointer, Qt::MouseButtons buttons)
{
    const QString square = SquareAt(pointer);
    const int s = 2 * FHalfSquare;
    // The drag preview needs the manual answer type, the left button held and the pointer over a
    // square. The arrow preview needs only the right button and a square different from the start
    // square, which includes an empty one.
    const bool dragShown = !FDragedPiece.isEmpty() && !FDragPicture.isNull() && !square.isEmpty() &&
                           FState.AnswerType() == u"manual" && (buttons & Qt::LeftButton) && s > 0;
    const bool arrowShown = (buttons & Qt::RightButton) && square != FStartSelectField;
    if (!dragShown && !arrowShown) {
        // A plain hover: nothing to draw, and nothing to wipe unless a preview was shown.
        if (!imgSelection->Picture.isNull()) {
            imgSelection->Picture = QImage();
            imgSelection->update();
        }
        return;
    }
    const qreal dpr = devicePixelRatioF();
    // A transparent overlay the board's size at the frame's pixel ratio.
    QImage overlay(imgBoard->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    overlay.setDevicePixelRatio(dpr);
    overlay.fill(Qt::transparent);
    QPainter painter(&overlay);
    painter.setRenderHint(QPainter::Antialiasing);

    if (dragShown) {
        // The dragged piece's outline, centred on the pointer, with the target square framed
        // in red and the start square in navy.
        const int target = square.toInt();
        // DrawFieldCorners takes a 0-based column and the row. Square 28 gives column 1 and row 8.
        TFENData::DrawFieldCorners(painter, target / 10 - 1, target % 10, s, kDragTarget);
        const int from = StrToFields(FMoveFrom);
        // A start square that StrToFields cannot place on the board gets no frame.
        if (from >= 11 && from <= 89)
            TFENData::DrawFieldCorners(painter, from / 10 - 1, from % 10, s, kDragStart);
        painter.setOpacity(0.7);
        // The piece is drawn at 0.8 of a square, at 70% opacity, centred on the pointer.
        const qreal box = 0.8 * s;
        painter.drawImage(QRectF(pointer.x() - box / 2, pointer.y() - box / 2, box, box),
                          FDragPicture);
        painter.setOpacity(1);
    }

    if (arrowShown) {
        // The arrow being drawn, from the press point to the pointer.
        const qreal w = qreal(int(imgBoard->height())) / 9;
        const qreal length = 0.7 * w;
        const QPointF start = FCoordFrom, tip = pointer;
        // atan gives only -π/2 to π/2, so a tip left of the start adds π. A vertical arrow is set
        // directly to avoid dividing by zero. A tip at (-10, 0) from (0, 0) gives 0 + π, pointing
        // left.
        double a;
        if (tip.x() == start.x())
            a = tip.y() > start.y() ? std::numbers::pi / 2 : -std::numbers::pi / 2;
        else {
            a = std::atan((tip.y() - start.y()) / (tip.x() - start.x()));
            if (tip.x() < start.x()) a += std::numbers::pi;
        }
        // π/9 is 20 degrees on either side of the arrow's direction.
        const double twenty = std::numbers::pi / 9;
        // The head's two base corners lie 0.7 of a square back from the tip, rounded to whole
        // pixels.
        const QPointF p1(tip.x() - std::round(length * std::cos(a + twenty)),
                         tip.y() - std::round(length * std::sin(a + twenty)));
        const QPointF p2(tip.x() - std::round(length * std::cos(a - twenty)),
                         tip.y() - std::round(length * std::sin(a - twenty)));
        painter.setOpacity(0.7);
        painter.setPen(QPen(QColor::fromRgba(kArrowPreview), w / 10));
        // The shaft stops at the middle of the head's base so it does not poke through the tip.
        // Its pen is a tenth of a square wide.
        painter.drawLine(start, (p1 + p2) / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kArrowPreview));
        const QPointF head[3] = {p1, p2, tip};
        painter.drawPolygon(head, 3);
    }
    // Painting ends before the image is handed to the overlay.
    painter.end();
    imgSelection->Picture = overlay;
    imgSelection->update();
}

// ------------------------------------------------------------------ menus and tools

void TfrStudentBoard::ShowMenuAtPointer(QMenu* menu)
{
    // Opens at the pointer's screen position without waiting for a choice.
    menu->popup(QCursor::pos());
}

void TfrStudentBoard::OpenCollectionMenu()
{
    ShowMenuAtPointer(mnuSelCollection);
}

void TfrStudentBoard::OpenMarksMenu()
{
    // With no marks the menu is not opened.
    if (FState.Selected().CountSelections() == 0) return;
    // The menu is rebuilt from the current marks each time it opens. Old per-mark entries go; the
    // clear-all entry and the separator stay. Each new entry removes its mark by square number.
    for (QAction* entry : mnuSelection->actions())
        if (entry->objectName().startsWith(u"mnuSelection")) delete entry;
    for (int i = 0; i < FState.Selected().CountSelections(); ++i) {
        const int square = FState.Selected().Selections(i)->NumField();
        auto* entry = mnuSelection->addAction(FieldsToStr(square));
        entry->setObjectName(u"mnuSelection" + QString::number(square));
        connect(entry, &QAction::triggered, this, [this, square] { FState.RemoveMarkMenu(square); });
    }
    ShowMenuAtPointer(mnuSelection);
}

void TfrStudentBoard::OpenArrowsMenu()
{
    if (FState.Arrows().CountArrows() == 0) return;
    // Arrow entries are numbered from 1 in the current order, so an entry removes the arrow at
    // that place as it was when the menu opened.
    for (QAction* entry : mnuArrows->actions())
        if (entry->objectName().startsWith(u"mnuArrow") && entry->objectName() != u"mnuArrows")
            delete entry;
    for (int i = 0; i < FState.Arrows().CountArrows(); ++i) {
        const TArrow* arrow = FState.Arrows().Arrows(i);
        auto* entry = mnuArrows->addAction(FieldsToStr(arrow->FromField()) + u" -> " +
                                           FieldsToStr(arrow->ToField()));
        entry->setObjectName(u"mnuArrow" + QString::number(i + 1));
        connect(entry, &QAction::triggered, this, [this, i] { FState.RemoveArrowMenu(i + 1); });
    }
    ShowMenuAtPointer(mnuArrows);
}

void TfrStudentBoard::pbEditBoardClick()
{
    // The student's position in the board editor; confirmed, it goes to the workplace. The
    // task's start stays as it was.
    TfrmEditBoard* editor = Registry().frmEditBoard;
    if (!editor) return;
    if (const std::optional<QString> position = editor->EditPosition(FState.CurrentFEN()))
        FState.SendEditedPosition(*position);
}

void TfrStudentBoard::btnCloseBoardClick()
{
    // The room removes the board by the board's name; a frame with no room ignores the click.
    if (FRoom) FRoom->DelBoard(FState.BoardName());
}

// ------------------------------------------------------------------ start-position preview

void TfrStudentBoard::sbViewStartFENMouseEnter()
{
    // Starts as a zero-size square, drawn before it is shown. The animation is stopped first so a
    // second entry restarts it from 0.
    rectStartPosition->setGeometry(36, 52, 0, 0);
    DrawStartFEN();
    rectStartPosition->show();
    rectStartPosition->raise();
    faStartPosition->stop();
    faStartPosition->setStartValue(0);
    // A 288-pixel board grows the preview to 259 pixels.
    faStartPosition->setEndValue(imgBoard->width() * 9 / 10);
    faStartPosition->start();
}

void TfrStudentBoard::sbViewStartFENMouseLeave()
{
    // Stopped before hiding, so no later animation step resizes the hidden preview.
    faStartPosition->stop();
    rectStartPosition->hide();
}

void TfrStudentBoard::DrawStartFEN()
{
    TBoardPicture picture;
    picture.FEN = FState.StartFEN();
    // A known best move adds a help arrow: its first two characters are the from-square and the
    // next two the to-square.
    const QString best = FState.BestMoveFor(FState.StartFEN());
    if (!best.isEmpty())
        picture.Arrows.append({StrToFields(best.left(2)), StrToFields(best.mid(2, 2)), HelpSelection});
    picture.DarkSquare = kPreviewDark;
    // Sized from the board's width at the moment of drawing.
    picture.Side = imgBoard->width() * 9 / 10;
    picture.Dpr = devicePixelRatioF();
    Render(FPreviewKey, picture, [this](const QImage& image) {
        rectStartPosition->setPixmap(QPixmap::fromImage(image));
    });
}

// ------------------------------------------------------------------ task chooser

void TfrStudentBoard::lblCurPositionDblClick()
{
    const int count = int(FState.TblFENs().size());
    // The chooser opens only with at least two tasks.
    if (count <= 1) return;
    PlaceOverlays();
    lblSelectPositionLast->setText(QString::number(count));
    // Signals are blocked while range and value are set, so the handler is not run twice. It is
    // then called once directly. CurrentRecord counts from 0 and the scrollbar from 1.
    const QSignalBlocker block(sbSelectPosition);
    sbSelectPosition->setRange(1, count);
    sbSelectPosition->setValue(FState.CurrentRecord() + 1);
    pnlSelectPosition->show();
    pnlSelectPosition->raise();
    sbSelectPositionChange(sbSelectPosition->value());
}

bool TfrStudentBoard::TaskChooserShown() const
{
    return pnlSelectPosition->isVisible();
}

void TfrStudentBoard::sbSelectPositionChange(int value)
{
    // Called on every move of the scrollbar, with the 1-based task number.
    FState.ChooseRecord(value);
    lblSelectedPosition->setText(Lang(QStringLiteral("Selected")) + u" - " + QString::number(value));
    DrawChooserPosition(value);
}

void TfrStudentBoard::DrawChooserPosition(int n)
{
    // Task numbers run from 1 to the count; the list is indexed from 0.
    if (n < 1 || n > FState.TblFENs().size()) return;
    TBoardPicture picture;
    picture.FEN = FState.TblFENs()[n - 1].FEN;
    // No coordinate letters. The side fits the label but is never below 18.
    picture.Letters = false;
    picture.Side = std::max(18, std::min(imgSelectPosition->width(), imgSelectPosition->height()));
    picture.Dpr = devicePixelRatioF();
    Render(FChooserKey, picture, [this](const QImage& image) {
        imgSelectPosition->setPixmap(QPixmap::fromImage(image));
    });
}

void TfrStudentBoard::sbAcceptPositionClick()
{
    pnlSelectPosition->hide();
    // The scrollbar's value is the 1-based task number, the same numbering lblCurPosition shows.
    FState.setCurrentFENInCollection(sbSelectPosition->value());
}

void TfrStudentBoard::sbCloseSelectPositionClick()
{
    pnlSelectPosition->hide();
}

// ------------------------------------------------------------------ the student's name

void TfrStudentBoard::lblBoardUserDblClick()
{
    // The name label gives way to the editor, prefilled with the name and fully selected so typing
    // replaces it.
    lblBoardUser->hide();
    edtBoardUser->setText(lblBoardUser->text());
    edtBoardUser->show();
    sbSetNameUser->show();
    edtBoardUser->setFocus();
    edtBoardUser->selectAll();
}

void TfrStudentBoard::sbSetNameUserClick()
{
    // An empty edit stays open; a name the service took closes it.
    if (!FState.Rename(edtBoardUser->text())) return;
    CancelRename();
}

void TfrStudentBoard::CancelRename()
{
    // Leaves the name as it was; the label's text comes from UpdateControls.
    edtBoardUser->hide();
    sbSetNameUser->hide();
    lblBoardUser->show();
}
