#pragma once

#include <QImage>
#include <QWidget>

class QLabel;
class QPainter;
class QToolButton;
class TTileImage;

// The rounded card every tile of the grid stands on (the up tile too), filling Rect.
void PaintTileBackground(QPainter& Painter, const QRect& Rect);

// A tile of the browser's grid, 190 by 190: a task of the open collection (its thumbnail, an
// edit and a delete button) or a child collection (a folder tile that leads into it). The
// browser keeps tiles only for the cells on screen and gives each the cell it shows.
class TfrCollectionInList : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 190;
    static constexpr int kImage = 145;

    explicit TfrCollectionInList(QWidget* parent = nullptr);

    // SetID(-1).
    void PrepareFrame();
    // The task's number, -1 for a folder tile: the name label shows exactly for -1, the action
    // bar exactly for 0 and more.
    void SetID(int ID);
    int ID() const { return FID; }
    QString CollectionID() const { return FCollectionID; }
    void setCollectionID(const QString& Value) { FCollectionID = Value; }
    QString FENPosition() const { return FENPositionText; }
    void setFENPosition(const QString& Value) { FENPositionText = Value; }
    // The folder tile's name.
    void setName(const QString& Name);
    QString Name() const;
    // The thumbnail (null: none yet); a folder tile shows its folder picture instead.
    void setThumbnail(const QImage& Image);
    // A game's tile shows a score sheet instead of a board.
    void setGame(bool Game);
    QImage Thumbnail() const;

    // The hints of the buttons. A tile's name carries its number, so the table's keys
    // ("frCollectionInList_" + control) are looked up here.
    void ApplyLanguage();

    // A click on the thumbnail, the name or the edit button.
    void EditBoard();
    // A click on the delete button.
    void DeletePuzzle();

private:
    int FID = -1;
    QString FCollectionID;
    QString FENPositionText;
    QWidget* imgFon;
    TTileImage* Image1;
    QLabel* lblName;
    QWidget* pbActions;
    QWidget* rrCenter;
    QToolButton* SpeedButton1;
    QToolButton* sbAddToPrintList;
    QToolButton* sdDeletePuzzleGame;
};
