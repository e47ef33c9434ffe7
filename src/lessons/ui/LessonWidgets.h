#pragma once

#include <functional>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

// The questions the rooms frames put to the teacher: the real dialogs unless a test sets its own.
struct TRoomPrompts
{
    // A text prompt: false when cancelled.
    std::function<bool(const QString& Caption, const QString& Prompt, QString& Value)> InputQuery;
    std::function<void(const QString& Text)> ShowMessage;

    // The real dialogs, over the owner's window.
    static TRoomPrompts Dialogs(QWidget* owner);
};

// Small controls of the lesson frames: a paint box that draws through a function and reports
// its clicks, a label that reports clicks and double clicks, a button that also reports right
// clicks, and the countdown's pie.

class TPaintBox : public QWidget
{
    Q_OBJECT
public:
    explicit TPaintBox(const char* name, QWidget* parent = nullptr);
    // Draws the box; the rectangle is the whole box.
    std::function<void(QPainter&, const QRect&)> OnPaint;
    QSize sizeHint() const override { return FHint; }
    void setSizeHint(const QSize& size) { FHint = size; }

signals:
    void clicked(Qt::KeyboardModifiers modifiers);
    void rightClicked(Qt::KeyboardModifiers modifiers);
    void entered();
    void left();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QSize FHint{26, 26};
};

class TClickLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TClickLabel(const char* name, QWidget* parent = nullptr);

signals:
    void clicked();
    void doubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TToolButton : public QToolButton
{
    Q_OBJECT
public:
    TToolButton(const char* name, int picture, QWidget* parent = nullptr);
    void setPicture(int picture);
    int Picture() const { return FPicture; }

signals:
    void rightClicked(Qt::KeyboardModifiers modifiers);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int FPicture = -1;
};

// The next-task countdown: a disc whose filled part shrinks from 360 degrees to 0.
class TPie : public QWidget
{
    Q_OBJECT
public:
    explicit TPie(QWidget* parent = nullptr);
    void setEndAngle(qreal degrees);
    qreal EndAngle() const { return FEndAngle; }
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal FEndAngle = 360;
};

// A button picture drawn into a rectangle (the list keeps it as a pixmap per size and opacity).
void DrawPicture(QPainter& painter, const QRectF& target, int picture, qreal opacity = 1.0);
// A number drawn on a picture's corner, for the counts of marks and arrows.
void DrawCountPicture(QPainter& painter, const QRect& box, int picture, int count);
