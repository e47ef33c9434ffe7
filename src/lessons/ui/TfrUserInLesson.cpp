/*
 * A tile for one student of the lesson, showing the student's name, a workplace line, a badge with
 * the number of the board that shows the student, and a button that puts the student on a board
 * through the room. The badge and the button both ask the room, by the stored workplace ID,
 * whether a board shows this student. The badge asks at each paint, but the button's state changes
 * only when Refresh runs, so Refresh must run again whenever the room's boards change for the two
 * to agree.
 */
#include "TfrUserInLesson.h"

#include "LessonWidgets.h"
#include "TfrRoom.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

TfrUserInLesson::TfrUserInLesson(TfrRoom& room, int number, QWidget* parent)
    : QWidget(parent), FRoom(room)
{
    // The language table's keys of the tile are those of frUserInLesson.
    setObjectName(u"frUserInLesson_" + QString::number(number));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(2, 3, 2, 3);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(0);
    pbNumBoard = new TPaintBox("pbNumBoard", this);
    pbNumBoard->setFixedSize(28, 28);
    pbNumBoard->setCursor(Qt::ArrowCursor);
    pbNumBoard->OnPaint = [this](QPainter& p, const QRect& box) {
        // The number of the board that shows this student, when one does.
        const int board = FRoom.FindBoard(FWorkplaceID);
        if (board <= 0) return;
        // The inset is 5 px on the left and top and 6 px on the right and bottom, so the 28 px box
        // leaves a 17 px square for the badge.
        const QRectF inner = QRectF(box).adjusted(5, 5, -6, -6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x15, 0x65, 0xC0));
        p.drawRoundedRect(inner, 3, 3);
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(11);
        p.setFont(font);
        p.drawText(inner, Qt::AlignCenter, QString::number(board));
    };
    lblUserName = new QLabel(this);
    lblUserName->setObjectName(QStringLiteral("lblUserName"));
    lblUserName->setTextFormat(Qt::PlainText);
    QFont bold = lblUserName->font();
    bold.setBold(true);
    lblUserName->setFont(bold);
    lblWorkPlaceID = new QLabel(this);
    lblWorkPlaceID->setObjectName(QStringLiteral("lblWorkPlaceID"));
    lblWorkPlaceID->setForegroundRole(QPalette::PlaceholderText);
    QFont small = lblWorkPlaceID->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    lblWorkPlaceID->setFont(small);
    // The panel is narrow: the labels give way rather than push the button out of sight.
    for (QLabel* label : {lblUserName, lblWorkPlaceID})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btnSelectUser = new QPushButton(this);
    btnSelectUser->setObjectName(QStringLiteral("btnSelectUser"));
    // The badge and the button each span both rows, and the two labels stack in the middle column,
    // which takes all spare width.
    layout->addWidget(pbNumBoard, 0, 0, 2, 1);
    layout->addWidget(lblUserName, 0, 1);
    layout->addWidget(lblWorkPlaceID, 1, 1);
    layout->addWidget(btnSelectUser, 0, 2, 2, 1);
    layout->setColumnStretch(1, 1);
    connect(btnSelectUser, &QPushButton::clicked, this, &TfrUserInLesson::btnSelectUserClick);
}

void TfrUserInLesson::setWorkPlaceID(const QString& value)
{
    FWorkplaceID = value;
    Refresh();
}

void TfrUserInLesson::Refresh()
{
    // A student on a board cannot be seated again.
    btnSelectUser->setEnabled(FRoom.FindBoard(FWorkplaceID) <= 0);
    pbNumBoard->update();
}

QString TfrUserInLesson::UserName() const
{
    return lblUserName->text();
}

void TfrUserInLesson::setUserName(const QString& value)
{
    lblUserName->setText(value);
}

void TfrUserInLesson::setWorkPlaceLine(const QString& value)
{
    lblWorkPlaceID->setText(value);
}

void TfrUserInLesson::btnSelectUserClick()
{
    // Passes the label's current text as the name, and the button stays enabled until Refresh runs
    // again.
    FRoom.AddUserBoard(FWorkplaceID, lblUserName->text());
}
