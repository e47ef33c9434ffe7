/*
 * Implements the small widgets of the lesson frames. TPaintBox leaves drawing to its OnPaint
 * function and reports mouse releases inside itself. TClickLabel reports clicks and double clicks,
 * and TToolButton takes its icon from the button picture list and reports right clicks. TPie draws
 * the countdown disc. The free functions draw button pictures and count badges.
 * TRoomPrompts::Dialogs supplies the real input and message dialogs.
 */
#include "LessonWidgets.h"

#include "TPictureList.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

TPaintBox::TPaintBox(const char* name, QWidget* parent) : QWidget(parent)
{
    setObjectName(QLatin1String(name));
    // The fixed size is taken from FHint once, here; a later setSizeHint changes only what
    // sizeHint reports.
    setFixedSize(FHint);
    setCursor(Qt::PointingHandCursor);
}

void TPaintBox::paintEvent(QPaintEvent*)
{
    if (!OnPaint) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    OnPaint(painter, rect());
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is released outside the box, after a drag away, counts as no click.
    if (!rect().contains(event->position().toPoint())) return;
    if (event->button() == Qt::LeftButton) emit clicked(event->modifiers());
    if (event->button() == Qt::RightButton) emit rightClicked(event->modifiers());
}

void TPaintBox::enterEvent(QEnterEvent*)
{
    emit entered();
}

void TPaintBox::leaveEvent(QEvent*)
{
    emit left();
}

TClickLabel::TClickLabel(const char* name, QWidget* parent) : QLabel(parent)
{
    setObjectName(QLatin1String(name));
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) emit clicked();
    // The base handler still runs, so the label's own mouse handling stays.
    QLabel::mouseReleaseEvent(event);
}

void TClickLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) emit doubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

TToolButton::TToolButton(const char* name, int picture, QWidget* parent) : QToolButton(parent)
{
    setObjectName(QLatin1String(name));
    setAutoRaise(true);
    setIconSize(QSize(20, 20));
    setFocusPolicy(Qt::NoFocus);
    setPicture(picture);
}

void TToolButton::setPicture(int picture)
{
    // Setting the same picture again does nothing; a negative picture clears the icon.
    if (picture == FPicture) return;
    FPicture = picture;
    setIcon(picture >= 0 ? TPictureList::imgButtons().Icon(picture) : QIcon());
}

void TToolButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A right release inside the button emits rightClicked and is not passed on. Every other
    // release goes to QToolButton, which handles left clicks.
    if (event->button() == Qt::RightButton && rect().contains(event->position().toPoint())) {
        emit rightClicked(event->modifiers());
        return;
    }
    QToolButton::mouseReleaseEvent(event);
}

TPie::TPie(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PieNewTask"));
    setFixedSize(22, 22);
}

void TPie::setEndAngle(qreal degrees)
{
    // One is added to both sides because qFuzzyCompare fails when a value is 0, so a pie at 0
    // degrees would otherwise redraw on every call.
    if (qFuzzyCompare(degrees + 1, FEndAngle + 1)) return;
    FEndAngle = degrees;
    update();
}

void TPie::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawEllipse(disc);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2E, 0x7D, 0x32));
    // From twelve o'clock, clockwise.
    painter.drawPie(disc, 90 * 16, -int(FEndAngle * 16));
}

void DrawPicture(QPainter& painter, const QRectF& target, int picture, qreal opacity)
{
    TPictureList::imgButtons().Draw(painter, target, picture, opacity);
}

void DrawCountPicture(QPainter& painter, const QRect& box, int picture, int count)
{
    // The picture is inset 1 pixel on the top and left and 5 on the bottom and right, leaving the
    // corner for the badge. It is drawn faded at 0.45 when there is nothing to count.
    DrawPicture(painter, QRectF(box).adjusted(1, 1, -5, -5), picture, count > 0 ? 1.0 : 0.45);
    if (count <= 0) return;
    // Counts above 25 show as "25", so the number fits the badge.
    const QString text = QString::number(std::min(count, 25));
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    // For a 26 × 26 box at 0,0, right() and bottom() are 25, so the 14 × 12 badge covers x 12..25
    // and y 14..25.
    const QRect badge(box.right() - 13, box.bottom() - 11, 14, 12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x15, 0x65, 0xC0));
    painter.drawRoundedRect(badge, 4, 4);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
}

TRoomPrompts TRoomPrompts::Dialogs(QWidget* owner)
{
    TRoomPrompts prompts;
    // The lambdas keep the owner pointer and use it at call time, so the owner must still exist
    // when a prompt is shown.
    prompts.InputQuery = [owner](const QString& caption, const QString& prompt, QString& value) {
        QInputDialog dialog(owner->window());
        dialog.setObjectName(QStringLiteral("dlgInputNameRoom"));
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextValue(value);
        // Wide enough for the caption and a long name.
        if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMinimumWidth(360);
        // On cancel, value keeps the text it came in with.
        if (dialog.exec() != QDialog::Accepted) return false;
        value = dialog.textValue();
        return true;
    };
    prompts.ShowMessage = [owner](const QString& text) {
        QMessageBox::information(owner->window(), QString(), text);
    };
    return prompts;
}
