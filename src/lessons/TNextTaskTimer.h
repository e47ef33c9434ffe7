#pragma once

#include <QObject>
#include <QVariantAnimation>

// The states of a board's next-task countdown, in the design's order.
enum TStatusTimerNextTask
{
    tntStop,
    tntPause,
    tntRun,
    tntResume,
};

// The countdown to the next task after a student's mate: a pie's end angle animated from 360
// to 0 over the delay (faTimerNewTask). What the board shows follows from the animation's
// state and value: which of the two panels is visible, the pause/play picture and the angle.
// UI thread.
class TNextTaskTimer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kImageRunning = 47; // pause: the countdown runs
    static constexpr int kImagePaused = 48;  // play: the countdown waits

    explicit TNextTaskTimer(QObject* parent = nullptr);

    // Seconds; below 1 no countdown runs.
    int Delay() const { return FDelay; }
    void setDelay(int seconds) { FDelay = seconds; }

    void ChangeStatusTimerNextTask(TStatusTimerNextTask Status);
    // The pause/play button: pauses a running countdown, continues a paused one.
    void sbPausePlayClick();

    // pnlActionNextTaskTimer visible (else pnlNOActionNextTaskTimer): a countdown runs or waits.
    bool ActionPanelVisible() const { return !Stopped(); }
    int PausePlayImage() const { return Paused() ? kImagePaused : kImageRunning; }
    bool Running() const;
    bool Paused() const;
    // The pie's end angle, 360 at the start, 0 at the end.
    qreal EndAngle() const;
    // Time left in ms, for the tests and the tooltip.
    int RemainingMs() const;

signals:
    // The countdown started, paused, resumed or stopped: panels and picture may differ.
    void changed();
    // The pie's angle moved; once per animation frame while the countdown runs.
    void angleChanged(qreal degrees);
    // The countdown ran out (not stopped early): the next task is due.
    void completed();

private:
    void faTimerNewTaskFinish();
    bool Stopped() const;

    QVariantAnimation faTimerNewTask;
    int FDelay = 0;
};
