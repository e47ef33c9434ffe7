#pragma once

#include "TDrawBoardThread.h"
#include "TFENData.h"

#include <array>
#include <optional>
#include <QDialog>
#include <QImage>
#include <QPointF>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class TBoardImage;
class TBoardOverlay;
class TMoveSwitch;
class TPaletteCell;

// The board editor: the teacher sets up a position by hand. Pieces and marker pieces come
// from the two palettes (dragged, or chosen with a right click and placed with right clicks on
// the board), pieces on the board are dragged about (off the board they are gone), castling
// rights follow the pieces, and side to move and the en-passant square are chosen with their
// buttons. No move rule applies. Made once at start-up and shown modally.
//
// For a position of the live room (or anyone's): EditPosition.
class TfrmEditBoard : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kClientSize = 600;

    explicit TfrmEditBoard(QWidget* parent = nullptr);
    ~TfrmEditBoard() override;

    // Edits Position modally and gives the new FEN when the teacher confirms, nothing when
    // the editor is cancelled. Save-and-new is not offered here. A text that is not a FEN
    // starts from the empty board.
    std::optional<QString> EditPosition(const QString& Position);

    // The text of edtPosition; writing it releases every palette cell. The opener writes the
    // position before showing and reads it after OK.
    QString FENPosition() const;
    void setFENPosition(const QString& Value);
    QString EPDPosition() const { return FENPosition(); }
    void setEPDPosition(const QString& Value) { setFENPosition(Value); }
    // The collection item save-and-new stores into, -1 for a new puzzle. Save-and-new sets it
    // to -1 afterwards: what follows is a new puzzle.
    int IdxItem() const { return FIdxItem; }
    void setIdxItem(int Value) { FIdxItem = Value; }

    // The edited position (the model behind the board).
    const TFENData& Model() const { return FEN; }
    // The last board picture received (null before the first).
    QImage BoardPicture() const;
    // The board unit u (the board is 18u, a square 2u); imgBoard's tag.
    int BoardUnit() const { return FUnit; }
    // Square under a point of the board picture as two digits ("52" for e2), empty outside.
    QString FieldAt(const QPointF& Point) const;
    // The centre of a square number on the board picture (for the tests' pointer).
    QPointF FieldCentre(int Field) const;

    // The handlers, reachable for the tests.
    void sbEmptyPositionClick();
    void sbStartPositionClick();
    void sbBoardRotateClick();
    void pbMoveClick();
    // Runs before the en-passant menu opens; gives the texts of the items it shows.
    QStringList mnuEnPassantPopup();
    void selectEnPassant(const QString& Square);
    void sbCopyPositionClick();
    void sbCopyPositionMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers);
    void btnOkClick();
    void btnSaveAndNewClick();
    void TimerShowRedrawTimer();
    // Palette drags: over the board, ended, left.
    void imgBoardDragOver(const QPointF& Point, QChar Piece);
    void EndDrag();
    void DragLeave();
    // A right click on the palette cell of a piece letter.
    void PaletteRightClick(QChar Piece);
    QChar PressedPiece() const { return QChar(char16_t(FPressedPiece)); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TBoardOverlay;
    friend class TPaletteCell;

    void FormShow();
    void pnlBoardResize();
    void Redraw(const QPointF& Pointer = QPointF(-1, -1));
    bool DrawBoard(const QString& Fen);
    void ReleasePalette();
    void setCastling();
    void ShowEnPassant();
    // Mouse on the board overlay.
    void imgSelectionMouseDown(const QPointF& Point);
    void imgBoardMouseMove(const QPointF& Point);
    void imgBoardMouseUp(Qt::MouseButton Button, const QPointF& Point);
    void imgBoardMouseLeave();
    void PaintOverlay(class QPainter& Painter);
    void PlaceAt(const QString& Field, QChar Piece);

    TFENData FEN;
    // The palette's and the floating piece's model: the same piece set, no square colour.
    TFENData FPieceModel;
    QString FOverField;
    int FPressedPiece = 0;
    QString FDrawedFEN;
    QString FDrawedSelected;
    QString FDragedPiece;
    QString FMoveFrom;
    float FLastWidth = kClientSize;
    float FLastHeight = kClientSize;
    int FIdxItem = -1;
    int FUnit = 0;
    int FMoveTag = 0;      // pbMove: 0 white to move, 1 black
    int FEnPassantTag = 0; // sbEnPassant: the square number, 0 for none
    QPointF FPointer{-1, -1};
    bool FEditingPosition = false;
    bool FShowing = false;

    TDrawBoardThread FDrawer;
    TDrawBoardThread::TTicket FBoardTicket = 0;
    QImage FBoardPicture;

    QToolButton* sbEmptyPosition;
    QToolButton* sbStartPosition;
    QToolButton* sbBoardRotate;
    TMoveSwitch* pbMove;
    QLabel* lblEnPassant;
    QToolButton* sbEnPassant;
    QMenu* mnuEnPassant;
    std::array<TPaletteCell*, 18> FPalette{};
    QLabel* lblWeightWhitePieces;
    QLabel* lblWeightBlackPieces;
    QToolButton* sbWhiteKingCastling;
    QToolButton* sbWhiteQueenCastling;
    QToolButton* sbBlackKingCastling;
    QToolButton* sbBlackQueenCastling;
    QWidget* pnlBoard;
    TBoardImage* imgBoard;
    TBoardOverlay* imgSelection;
    QLabel* lblFEN;
    QLineEdit* edtPosition;
    QToolButton* sbCopyPosition;
    QPushButton* btnCancel;
    QPushButton* btnSaveAndNew;
    QPushButton* btnOk;
    QTimer* TimerShowRedraw;
};
