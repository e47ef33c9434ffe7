/*
 * Builds one 190 by 190 grid tile out of four parts: a painted rounded card, an image area, a name
 * label laid over the top of that image, and a pill-shaped bar holding three buttons along the
 * bottom. SetID switches the tile between its folder look and its task look. The browser fills in
 * the collection ID, position, name, thumbnail and game flag through setters. A click on the
 * picture, the name or the edit button goes to EditBoard, and the delete button goes to
 * DeletePuzzle. Both hand the tile to the browser held in Registry().frCollections, and when no
 * browser is registered a click does nothing.
 */
#include "TfrCollectionInList.h"

#include "Lang.h"
#include "LangWidgets.h"
#include "TfrCollections.h"
#include "TPictureList.h"
#include "TRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

// The rectangle is inset by half a pixel so that the 1-pixel pen lands on whole pixels and its
// outer half is not clipped at the widget's edge. save and restore leave the caller's pen, brush
// and hints as they were, which lets the up tile go on painting its arrow on the same painter.
void PaintTileBackground(QPainter& Painter, const QRect& Rect)
{
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(QPen(QColor(0xC9, 0xBE, 0xA6), 1));
    Painter.setBrush(QColor(0xF6, 0xF2, 0xE8));
    Painter.drawRoundedRect(QRectF(Rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    Painter.restore();
}

// The tile's background.
class TTileBackground : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        PaintTileBackground(p, rect());
    }
};

// Image1: the thumbnail, or for a folder tile the folder picture; a click on it edits or
// opens.
class TTileImage : public QWidget
{
public:
    using QWidget::QWidget;
    // Drawn at its device-independent size and centred, not scaled to fit the widget.
    QImage Picture;
    // Starts true, so a new image area paints the folder picture until SetID gives it a task
    // number.
    bool Folder = true;
    bool Game = false;
    std::function<void()> OnClick;

protected:
    // Checks run in a fixed order: Folder first, then Game, then a missing picture, then the
    // picture itself. A folder tile therefore never shows a thumbnail, even when one has been set.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (Folder) {
            // Below the name band at the top.
            const qreal side = 62;
            // The top 78 starts just under the 77-high name label. With side 62 the picture ends
            // at 140, which fits inside the 145-high image area.
            TPictureList::imgButtons().Draw(p, QRectF((width() - side) / 2, 78, side, side),
                                            TPictureList::folder_open);
            return;
        }
        if (Game) {
            const qreal side = 80;
            TPictureList::imgButtons().Draw(
                p, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                TPictureList::moves32);
            return;
        }
        if (Picture.isNull()) {
            // Until its thumbnail comes: the board's place in light grey.
            const int side = width() * 9 / 10;
            p.fillRect(QRect((width() - side) / 2, (height() - side) / 2, side, side),
                       QColor::fromRgba(0xFFD3D3D3));
            return;
        }
        // deviceIndependentSize divides the pixel size by the image's device pixel ratio. A
        // high-DPI thumbnail thus takes its logical size, and anything larger than the widget is
        // clipped.
        const QSizeF size = Picture.deviceIndependentSize();
        const QPointF at((width() - size.width()) / 2, (height() - size.height()) / 2);
        p.drawImage(QRectF(at, size), Picture);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The click only counts when the button is released inside the widget, so pressing,
        // dragging off and releasing cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            OnClick)
            OnClick();
    }
};

namespace {

// The rounded bar behind the action buttons, in a vertical gradient.
class TActionBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, height(), 0, 0);
        gradient.setColorAt(0, QColor(0xB6, 0x9D, 0x89));
        gradient.setColorAt(1, QColor(0xEA, 0xE6, 0xB3));
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        // A radius of half the height makes both ends fully round.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

// The name label of a folder tile reacts to a click like the picture.
class TClickLabel : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && OnClick) OnClick();
    }
};

// Three 30-wide buttons, two 4-pixel gaps and 8-pixel margins on each side add up to 114, which
// fits in the 136-wide bar. The 28-pixel height plus the 1-pixel top and bottom margins equals the
// bar's 30.
QToolButton* ActionButton(QWidget* parent, const char* name, int picture)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(TPictureList::imgButtons().Icon(picture));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(30, 28);
    button->setAutoRaise(true);
    return button;
}

} // namespace

TfrCollectionInList::TfrCollectionInList(QWidget* parent) : QWidget(parent)
{
    // Layout in tile coordinates: the image area runs from (22, 12) to 167 across and 157 down,
    // and the action strip starts at 160. The two do not overlap.
    setFixedSize(kSize, kSize);
    imgFon = new TTileBackground(this);
    imgFon->setObjectName(QStringLiteral("imgFon"));
    imgFon->setGeometry(0, 0, kSize, kSize);

    Image1 = new TTileImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry((kSize - kImage) / 2, 12, kImage, kImage);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->OnClick = [this] { EditBoard(); };

    // The label is a child of the image area, so it covers the top 77 pixels of the picture and
    // catches clicks there itself.
    auto* name = new TClickLabel(Image1);
    name->OnClick = [this] { EditBoard(); };
    lblName = name;
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setGeometry(0, 0, kImage, 77);
    lblName->setAlignment(Qt::AlignCenter);
    lblName->setWordWrap(true);
    lblName->setMargin(4);
    QFont font = lblName->font();
    font.setBold(true);
    lblName->setFont(font);
    lblName->setCursor(Qt::PointingHandCursor);

    pbActions = new QWidget(this);
    pbActions->setObjectName(QStringLiteral("pbActions"));
    pbActions->setGeometry(0, kSize - 30, kSize, 30);
    rrCenter = new TActionBar(pbActions);
    rrCenter->setObjectName(QStringLiteral("rrCenter"));
    rrCenter->setGeometry((kSize - 136) / 2, 0, 136, 30);
    auto* buttons = new QHBoxLayout(rrCenter);
    buttons->setContentsMargins(8, 1, 8, 1);
    buttons->setSpacing(4);
    SpeedButton1 = ActionButton(rrCenter, "SpeedButton1", TPictureList::edit_board);
    sbAddToPrintList = ActionButton(rrCenter, "sbAddToPrintList", TPictureList::add_to_list);
    sbAddToPrintList->setEnabled(false);
    sdDeletePuzzleGame = ActionButton(rrCenter, "sdDeletePuzzleGame", TPictureList::delete_);
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(sbAddToPrintList);
    buttons->addWidget(sdDeletePuzzleGame);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrCollectionInList::EditBoard);
    connect(sdDeletePuzzleGame, &QToolButton::clicked, this, &TfrCollectionInList::DeletePuzzle);
    // Must come after every child exists, because SetID touches the label, the bar and the image
    // area.
    PrepareFrame();
    ApplyLanguage();
}

void TfrCollectionInList::ApplyLanguage()
{
    // Only these three buttons are looked up, under keys such as
    // "frCollectionInList_SpeedButton1". An empty value leaves the control as it is.
    for (QWidget* control :
         {static_cast<QWidget*>(SpeedButton1), static_cast<QWidget*>(sbAddToPrintList),
          static_cast<QWidget*>(sdDeletePuzzleGame)}) {
        const QString value =
            LangValue(QStringLiteral("frCollectionInList_") + control->objectName());
        if (!value.isEmpty()) ApplyLangValue(control, value);
    }
}

void TfrCollectionInList::PrepareFrame()
{
    SetID(-1);
}

// Only -1 shows the name, and only 0 or more shows the bar. Any other negative hides both and sets
// Folder false, so the image area paints as a task: a game picture, a placeholder or a thumbnail.
void TfrCollectionInList::SetID(int ID)
{
    FID = ID;
    lblName->setVisible(ID == -1);
    rrCenter->setVisible(ID >= 0);
    Image1->Folder = ID == -1;
    Image1->update();
}

void TfrCollectionInList::setName(const QString& Name)
{
    lblName->setText(Name);
}

QString TfrCollectionInList::Name() const
{
    return lblName->text();
}

void TfrCollectionInList::setThumbnail(const QImage& Image)
{
    Image1->Picture = Image;
    Image1->update();
}

void TfrCollectionInList::setGame(bool Game)
{
    // Skips the repaint when nothing changes. setThumbnail, by contrast, repaints on every call.
    if (Image1->Game == Game) return;
    Image1->Game = Game;
    Image1->update();
}

QImage TfrCollectionInList::Thumbnail() const
{
    return Image1->Picture;
}

void TfrCollectionInList::EditBoard()
{
    // The browser tells a folder tile (ID below 0) from a puzzle tile by ID and acts on each
    // differently.
    if (TfrCollections* browser = Registry().frCollections) browser->TileEditBoard(this);
}

void TfrCollectionInList::DeletePuzzle()
{
    if (TfrCollections* browser = Registry().frCollections) browser->TileDeletePuzzle(this);
}
