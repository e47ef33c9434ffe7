/*
 * Drives TSynchronizer from a single-shot timer. A show the program asks for centres the window,
 * calls Start and arms the timer. Each tick runs one step through RunNext and re-arms the timer
 * with the delay it returns, until a negative delay accepts the dialog. The synchronizer reports
 * changes through OnViewChanged, and ShowState copies its step text and bar values onto the label
 * and progress bar. FWaitedMs adds up every delay the timer is armed with, across all showings.
 */
#include "TfrmSynhronize.h"

#include "LangWidgets.h"
#include "TActivityIndicator.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

TfrmSynhronize::TfrmSynhronize(TConfig& Holder, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      FSynchronizer(Holder)
{
    setObjectName(QStringLiteral("frmSynhronize"));
    setModal(true);

    aniView = new TActivityIndicator(this);
    aniView->setObjectName(QStringLiteral("aniView"));
    aniView->setFixedSize(50, 50);
    lblCurrentStep = new QLabel(this);
    lblCurrentStep->setObjectName(QStringLiteral("lblCurrentStep"));
    lblCurrentStep->setAlignment(Qt::AlignCenter);
    pbStep = new QProgressBar(this);
    pbStep->setObjectName(QStringLiteral("pbStep"));
    pbStep->setTextVisible(false);
    pbStep->setFixedHeight(25);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(aniView, 0, 0);
    layout->addWidget(lblCurrentStep, 0, 1);
    layout->addWidget(pbStep, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    resize(517, 50);

    TimerStart = new QTimer(this);
    TimerStart->setObjectName(QStringLiteral("TimerStart"));
    TimerStart->setInterval(TSynchronizer::kStepSpacingMs);
    TimerStart->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the steps' spacing is meant as written.
    TimerStart->setTimerType(Qt::PreciseTimer);
    connect(TimerStart, &QTimer::timeout, this, &TfrmSynhronize::TimerStartTimer);

    // The destructor clears this callback before FSynchronizer itself is destroyed, so the
    // synchronizer cannot call ShowState on widgets that are being torn down.
    FSynchronizer.OnViewChanged = [this] { ShowState(); };
}

TfrmSynhronize::~TfrmSynhronize()
{
    FSynchronizer.OnViewChanged = nullptr;
}

void TfrmSynhronize::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore from minimised. Only
    // a show the program requests starts a new run.
    if (!event->spontaneous()) FormShow();
}

void TfrmSynhronize::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous()) FormHide();
    QDialog::hideEvent(event);
}

void TfrmSynhronize::FormShow()
{
    if (const QScreen* where = screen())
        move(where->availableGeometry().center() - rect().center());
    aniView->setAnimating(false);
    FSynchronizer.Start();
    ApplyForm(this);
    TimerStart->stop();
    // The first step also waits one spacing after the show, and that wait counts in FWaitedMs like
    // the later ones.
    TimerStart->start(FSynchronizer.StepSpacingMs());
    FWaitedMs += FSynchronizer.StepSpacingMs();
}

void TfrmSynhronize::FormHide()
{
    TimerStart->stop();
    aniView->setAnimating(false);
}

void TfrmSynhronize::TimerStartTimer()
{
    TimerStart->stop();
    aniView->setAnimating(true);
    const int delay = FSynchronizer.RunNext();
    // Closed meanwhile (the user may close the window): the run ends here.
    if (!isVisible()) return;
    // A negative delay means RunNext has no step left. accept ends exec() with the Accepted
    // result.
    if (delay < 0) {
        accept();
        return;
    }
    TimerStart->start(delay);
    FWaitedMs += delay;
}

void TfrmSynhronize::ShowState()
{
    lblCurrentStep->setText(FSynchronizer.StepText());
    // A range of 0 to 0 would turn the bar into a busy indicator.
    const int maximum = qMax(1, FSynchronizer.BarMaximum());
    pbStep->setRange(0, maximum);
    // QProgressBar ignores a value outside its range, so the value is clamped to the nearest end
    // instead.
    pbStep->setValue(qBound(0, FSynchronizer.BarValue(), maximum));
}
