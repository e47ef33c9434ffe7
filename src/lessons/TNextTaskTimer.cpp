#include "TNextTaskTimer.h"

TNextTaskTimer::TNextTaskTimer(QObject* parent) : QObject(parent)
{
    faTimerNewTask.setObjectName(QStringLiteral("faTimerNewTask"));
    faTimerNewTask.setStartValue(360.0);
    faTimerNewTask.setEndValue(0.0);
    connect(&faTimerNewTask, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        FEndAngle = v.toReal();
        emit changed();
    });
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

int TNextTaskTimer::RemainingMs() const
{
    if (faTimerNewTask.state() == QAbstractAnimation::Stopped) return 0;
    return faTimerNewTask.duration() - faTimerNewTask.currentTime();
}

void TNextTaskTimer::ChangeStatusTimerNextTask(TStatusTimerNextTask Status)
{
    switch (Status) {
    case tntStop:
        FActionPanel = false;
        // Stopped where it is: stop() does not finish the animation, so nothing advances.
        faTimerNewTask.stop();
        break;
    case tntPause:
        FActionPanel = true;
        FPausePlayImage = kImagePaused;
        if (faTimerNewTask.state() == QAbstractAnimation::Running) faTimerNewTask.pause();
        break;
    case tntResume:
        FActionPanel = true;
        FPausePlayImage = kImageRunning;
        if (faTimerNewTask.state() == QAbstractAnimation::Paused) faTimerNewTask.resume();
        break;
    case tntRun:
        FActionPanel = true;
        faTimerNewTask.stop();
        if (FDelay < 1) {
            ChangeStatusTimerNextTask(tntStop);
            return;
        }
        faTimerNewTask.setDuration(FDelay * 1000);
        FEndAngle = 360;
        faTimerNewTask.start();
        FPausePlayImage = kImageRunning;
        break;
    }
    emit changed();
}

void TNextTaskTimer::sbPausePlayClick()
{
    ChangeStatusTimerNextTask(FPausePlayImage == kImageRunning ? tntPause : tntResume);
}

void TNextTaskTimer::faTimerNewTaskFinish()
{
    // Only a countdown that reached its end advances.
    if (faTimerNewTask.currentValue().toReal() > 0) return;
    FEndAngle = 0;
    ChangeStatusTimerNextTask(tntStop);
    emit completed();
}
