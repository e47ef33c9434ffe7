/*
 * Wraps one QVariantAnimation whose value runs from 360 to 0 over the delay; the animation's state
 * alone answers the running, paused and panel questions. ChangeStatusTimerNextTask drives it and
 * emits changed each time; each animation value becomes angleChanged, and a finish with the value
 * at 0 emits completed.
 */
#include "TNextTaskTimer.h"

TNextTaskTimer::TNextTaskTimer(QObject* parent) : QObject(parent)
{
    faTimerNewTask.setObjectName(QStringLiteral("faTimerNewTask"));
    faTimerNewTask.setStartValue(360.0);
    faTimerNewTask.setEndValue(0.0);
    connect(&faTimerNewTask, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { emit angleChanged(v.toReal()); });
    connect(&faTimerNewTask, &QVariantAnimation::finished, this,
            &TNextTaskTimer::faTimerNewTaskFinish);
}

bool TNextTaskTimer::Running() const
{
    return faTimerNewTask.state() == QAbstractAnimation::Running;
}

bool TNextTaskTimer::Paused() const
{
    return faTimerNewTask.state() == QAbstractAnimation::Paused;
}

bool TNextTaskTimer::Stopped() const
{
    return faTimerNewTask.state() == QAbstractAnimation::Stopped;
}

qreal TNextTaskTimer::EndAngle() const
{
    return faTimerNewTask.currentValue().toReal();
}

int TNextTaskTimer::RemainingMs() const
{
    if (Stopped()) return 0;
    // Duration minus elapsed: a 5 s countdown 2000 ms in leaves 3000.
    return faTimerNewTask.duration() - faTimerNewTask.currentTime();
}

void TNextTaskTimer::ChangeStatusTimerNextTask(TStatusTimerNextTask Status)
{
    switch (Status) {
    case tntStop:
        // Stopped where it is: stop() does not finish the animation, so nothing advances.
        faTimerNewTask.stop();
        break;
    case tntPause:
        if (Running()) faTimerNewTask.pause();
        break;
    case tntResume:
        if (Paused()) faTimerNewTask.resume();
        break;
    case tntRun:
        // Stopped first so each run starts again from 360; a delay below 1 leaves it stopped.
        faTimerNewTask.stop();
        if (FDelay >= 1) {
            // The delay is in seconds; the animation counts in ms.
            faTimerNewTask.setDuration(FDelay * 1000);
            faTimerNewTask.start();
        }
        break;
    }
    // Emitted for every status, even when the state did not change.
    emit changed();
}

void TNextTaskTimer::sbPausePlayClick()
{
    ChangeStatusTimerNextTask(Paused() ? tntResume : tntPause);
}

void TNextTaskTimer::faTimerNewTaskFinish()
{
    // Only a countdown that reached its end advances.
    if (faTimerNewTask.currentValue().toReal() > 0) return;
    emit changed();
    emit completed();
}
