#pragma once

#include "TAudioManager.h"
#include "TBoardsRoom.h"
#include "TStudentBoardState.h"

#include <functional>

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class IBoardRoom;
class ILessonApi;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollBar;
class QVariantAnimation;
struct TBoardPicture;
class TBoardRenderer;
class TClickLabel;
class TPaintBox;
class TPie;
class TToolButton;
class TfrStudentBoard;

// The board picture (imgBoard) with its transparent overlay (imgSelection) on top, which shows
// the previews of a drag and of an arrow being drawn. Both hand their mouse to the board.
class TBoardImage : public QWidget
{
    Q_OBJECT
public:
    TBoardImage(TfrStudentBoard& board, const char* name, QWidget* parent);
    QImage Picture;
    bool Overlay = false;
    bool Fresh = false; // a new picture not painted yet

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TfrStudentBoard& FBoard;
};

// One student board of the live room: the teacher's view and remote control of a student's
// workplace. It shows TStudentBoardState and turns the mouse into its calls; the board picture
// is drawn by the room's drawing threads. Snapshots of the polling thread reach it through
// TSnapshotBoard.
class TfrStudentBoard : public QWidget, public TSnapshotBoard
{
    Q_OBJECT
public:
    // renderer may be null: the pictures are then drawn on the UI thread.
    TfrStudentBoard(ILessonApi& api, IBoardRoom* room, TBoardRenderer* renderer,
                    QWidget* parent = nullptr, TAudioManager::TPlayer player = {});
    ~TfrStudentBoard() override;

    TStudentBoardState& State() { return FState; }
    const TStudentBoardState& State() const { return FState; }

    // The initial state, the language table's texts, the first picture.
    void PrepareFrame(const QString& soundsFolder);

    // TSnapshotBoard
    void setDTUpdated(const QDateTime& when) override { FState.setDTUpdated(when); }
    void setCurrentFEN(const QString& fen) override { FState.setCurrentFEN(fen); }
    void setBoardStatus(const QString& status) override { FState.setBoardStatus(status); }
    void setMoves(const QString& moves) override { FState.setMoves(moves); }
    void DrawBoard() override
    {
        FState.DrawBoard();
        emit snapshotApplied();
    }

    // The board's geometry: half a square's side (the image's tag) and the square under a point
    // of the image as its two-digit text, empty off the board.
    int HalfSquare() const { return FHalfSquare; }
    QString SquareAt(const QPoint& point) const;
    // The centre of a square ("e4") in the overlay's coordinates, for tests and tools.
    QPoint SquareCentre(const QString& square) const;
    QWidget* SelectionOverlay() const;
    // The picture on screen and how many were shown.
    QImage Picture() const;
    int PicturesShown() const { return FPicturesShown; }
    // Draws the picture now, on this thread (for measuring).
    void DrawNow();

    // Mouse handlers of the board and its overlay.
    void imgBoardMouseDown(QMouseEvent* event);
    void imgBoardMouseMove(QMouseEvent* event);
    void imgBoardMouseUp(QMouseEvent* event);
    void imgSelectionMouseLeave();

    // The task chooser over the board (a double click on the task number).
    void lblCurPositionDblClick();
    bool TaskChooserShown() const;
    // The start-position preview.
    void sbViewStartFENMouseEnter();
    void sbViewStartFENMouseLeave();
    // The name edit.
    void lblBoardUserDblClick();

    void ApplyLanguage();

signals:
    // A new board picture is on screen.
    void pictureShown();
    // A snapshot of the polling thread has been applied (its redraw asked for).
    void snapshotApplied();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TBoardImage;
    void BuildControls();
    void BuildMenus();
    void UpdateControls();
    // The countdown's panels and pause/play picture; its angle goes to the pie directly.
    void UpdateTimerControls();
    void RequestPicture();
    TBoardPicture BoardPicture(int side) const;
    void Render(quint64 key, const TBoardPicture& picture,
                const std::function<void(const QImage&)>& show);
    void PictureReady(const QImage& image);
    void RecomputeGeometry();
    void RefreshOverlay(const QPoint& pointer, Qt::MouseButtons buttons);
    void PlaceOverlays();
    void DrawStartFEN();
    void DrawChooserPosition(int n);
    void ShowMenuAtPointer(QMenu* menu);
    void OpenCollectionMenu();
    void OpenMarksMenu();
    void OpenArrowsMenu();
    void sbSetNameUserClick();
    void CancelRename();
    void btnCloseBoardClick();
    void sbSelectPositionChange(int value);
    void sbAcceptPositionClick();
    void sbCloseSelectPositionClick();
    void pbEditBoardClick();

    TStudentBoardState FState;
    IBoardRoom* FRoom;
    QPointer<TBoardRenderer> FRenderer;
    quint64 FPictureKey;
    quint64 FPreviewKey;
    quint64 FChooserKey;
    int FHalfSquare = 0;
    int FPicturesShown = 0;

    // Pointer state.
    QString FMoveFrom;
    QString FDragedPiece;
    QImage FDragPicture; // the dragged piece, made at the press
    QPoint FCoordFrom;
    QPoint FCoordTo;
    QString FStartSelectField;

    // Controls.
    QWidget* pnlBoard = nullptr;
    TBoardImage* imgBoard = nullptr;
    TBoardImage* imgSelection = nullptr;
    TToolButton* btnCurCollection = nullptr;
    TClickLabel* lblBoardCollection = nullptr;
    TClickLabel* lblBoardUser = nullptr;
    QLineEdit* edtBoardUser = nullptr;
    TToolButton* sbSetNameUser = nullptr;
    TPaintBox* pbConnectionInfo = nullptr;
    TToolButton* btnCloseBoard = nullptr;
    TPaintBox* sbArrows = nullptr;
    TPaintBox* sbSelection = nullptr;
    TToolButton* sbClearAllSelection = nullptr;
    TPaintBox* pbAnswerType = nullptr;
    TPaintBox* pbEnMoves = nullptr;
    TPaintBox* pbCountMoves = nullptr;
    TPaintBox* pbShowMarkers = nullptr;
    TPaintBox* pbEditBoard = nullptr;
    TPaintBox* pbViewStartFEN = nullptr;
    TToolButton* btnAction = nullptr;
    TToolButton* sbSoundEnabled = nullptr;
    QWidget* rectEndResult = nullptr;
    TToolButton* sbEndResult = nullptr;
    TToolButton* sbIncSolved = nullptr;
    QLabel* lblSolvedCount = nullptr;
    QWidget* pnlActionNextTaskTimer = nullptr;
    QWidget* pnlNOActionNextTaskTimer = nullptr;
    TPie* PieNewTask = nullptr;
    TToolButton* sbPausePlay = nullptr;
    TToolButton* sbStopNextTask = nullptr;
    TToolButton* btnPriorFEN = nullptr;
    TClickLabel* lblCurPosition = nullptr;
    QLabel* lblCountTasks = nullptr;
    TToolButton* btnNextFEN = nullptr;
    TToolButton* btnReloadCurrentFEN = nullptr;
    QLabel* lblValueWhitePieces = nullptr;
    QLabel* lblValueBlackPieces = nullptr;
    QLabel* sbBalancePieces = nullptr;
    QLabel* imgWhiteBiggest = nullptr;
    QLabel* imgBlackBiggest = nullptr;
    QPixmap FWhiteBiggest;
    QPixmap FBlackBiggest;
    // The slot whose number btnCurCollection shows: its icon is made only when it changes.
    int FShownSlot = -1;
    QWidget* pnlMoves = nullptr;
    QLabel* lblMoves = nullptr;
    // The start-position preview.
    QLabel* rectStartPosition = nullptr;
    QVariantAnimation* faStartPosition = nullptr;
    // The task chooser.
    QWidget* pnlSelectPosition = nullptr;
    QScrollBar* sbSelectPosition = nullptr;
    QLabel* lblSelectedPosition = nullptr;
    QLabel* lblSelectPositionLast = nullptr;
    QLabel* imgSelectPosition = nullptr;
    // Menus.
    QMenu* mnuSelCollection = nullptr;
    QMenu* mnuSelection = nullptr;
    QMenu* mnuArrows = nullptr;
    QMenu* mnuCountMoves = nullptr;
    QMenu* mnuActions = nullptr;
    QMenu* mnuAutoStartNextTask = nullptr;
    QAction* mnuEnUpdates = nullptr;
};
