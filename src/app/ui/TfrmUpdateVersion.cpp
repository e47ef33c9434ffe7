/*
 * Runs the update dialog. When the program shows it, the dialog asks the web scripts for the size
 * of the newest program. A click on update then starts an asynchronous download, whose progress
 * drives the bar, the byte counts and the speed label. When the download finishes, Completed hands
 * the body to TSelfUpdate::Install. On success it shows the restart message and closes accepted
 * after TimerEnd; otherwise it shows the reason in red and enables the buttons again. FAsyncResult
 * is set from the start of a download until Completed clears it, and Downloading reads it.
 * UpdateWithoutWindow runs the same size check and install without any widgets.
 */
#include "TfrmUpdateVersion.h"

#include "AppUiLog.h"
#include "Lang.h"
#include "LangWidgets.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

namespace {

// Builds the progress line from translated words: for example, read 512 and size 2048 give the
// Downloading word, "512 / 2048", then the Bytes word.
QString DownloadingText(qint64 read, qint64 size)
{
    return Lang(QStringLiteral("Downloading")) + u' ' + QString::number(read) +
           QStringLiteral(" / ") + QString::number(size) + u' ' + Lang(QStringLiteral("Bytes"));
}

// An empty path means the running executable, so the dialog and UpdateWithoutWindow both replace
// the program itself by default.
QString ProgramPath(const QString& exePath)
{
    return exePath.isEmpty() ? QCoreApplication::applicationFilePath() : exePath;
}

} // namespace

TfrmUpdateVersion::TfrmUpdateVersion(const QUrl& webSite, const QString& exePath, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      FScripts(webSite), FExePath(ProgramPath(exePath))
{
    setObjectName(QStringLiteral("frmUpdateVersion"));
    setModal(true);
    setMinimumSize(kClientWidth, kClientHeight);

    lblTextUpdate = new QLabel(this);
    lblTextUpdate->setObjectName(QStringLiteral("lblTextUpdate"));
    lblTextUpdate->setAlignment(Qt::AlignCenter);
    lblTextUpdate->setWordWrap(true);
    QFont big = lblTextUpdate->font();
    big.setPointSize(16);
    lblTextUpdate->setFont(big);
    btnUpdate = new QPushButton(this);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnCancelUpdate = new QPushButton(this);
    btnCancelUpdate->setObjectName(QStringLiteral("btnCancelUpdate"));
    lblDownloading = new QLabel(this);
    lblDownloading->setObjectName(QStringLiteral("lblDownloading"));
    lblDownloading->setWordWrap(true);
    LabelGlobalSpeed = new QLabel(this);
    LabelGlobalSpeed->setObjectName(QStringLiteral("LabelGlobalSpeed"));
    LabelGlobalSpeed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ProgressBarDownload = new QProgressBar(this);
    ProgressBarDownload->setObjectName(QStringLiteral("ProgressBarDownload"));
    ProgressBarDownload->setTextVisible(false);
    // A range of 0 to 1 at value 0 shows an empty bar until SampleDownload sets the announced size
    // as the maximum.
    ProgressBarDownload->setRange(0, 1);
    ProgressBarDownload->setValue(0);

    auto* layout = new QGridLayout(this);
    layout->addWidget(lblTextUpdate, 0, 0, 1, 2);
    layout->addWidget(btnUpdate, 1, 0);
    layout->addWidget(btnCancelUpdate, 1, 1);
    layout->addWidget(lblDownloading, 2, 0);
    layout->addWidget(LabelGlobalSpeed, 2, 1);
    layout->addWidget(ProgressBarDownload, 3, 0, 1, 2);

    TimerCancel = new QTimer(this);
    TimerCancel->setObjectName(QStringLiteral("TimerCancel"));
    TimerCancel->setSingleShot(true);
    TimerCancel->setInterval(kCancelDelayMs);
    // Both timers are single shot and close the window only after their delay, so the last message
    // stays readable: TimerCancel rejects and TimerEnd accepts.
    connect(TimerCancel, &QTimer::timeout, this, [this] { done(QDialog::Rejected); });
    TimerEnd = new QTimer(this);
    TimerEnd->setObjectName(QStringLiteral("TimerEnd"));
    TimerEnd->setSingleShot(true);
    TimerEnd->setInterval(kEndDelayMs);
    connect(TimerEnd, &QTimer::timeout, this, [this] { done(QDialog::Accepted); });

    connect(btnUpdate, &QPushButton::clicked, this, &TfrmUpdateVersion::btnUpdateClick);
    connect(btnCancelUpdate, &QPushButton::clicked, this,
            &TfrmUpdateVersion::btnCancelUpdateClick);

    // A zero count stands here until GetFileSize puts in the announced size.
    lblDownloading->setText(Lang(QStringLiteral("Downloading")) + QStringLiteral(" 0 / 0 ") +
                            Lang(QStringLiteral("Bytes")));
}

TfrmUpdateVersion::~TfrmUpdateVersion()
{
    // A download still running when the dialog goes is cancelled; because FAsyncResult is a
    // QPointer, a download object that is already deleted reads as null here.
    if (FAsyncResult) FAsyncResult->Cancel();
}

void TfrmUpdateVersion::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // only a show the program asks for runs FormShow and the size lookup.
    if (!event->spontaneous()) FormShow();
}

void TfrmUpdateVersion::FormShow()
{
    if (const QScreen* where = QGuiApplication::primaryScreen())
        move(where->availableGeometry().center() - rect().center());
    ApplyForm(this);
    // The buttons stay disabled across the size lookup and are enabled afterwards whatever size
    // came back.
    btnUpdate->setEnabled(false);
    btnCancelUpdate->setEnabled(false);
    GetFileSize();
    btnUpdate->setEnabled(true);
    btnCancelUpdate->setEnabled(true);
}

void TfrmUpdateVersion::GetFileSize()
{
    // The announced size must be positive for SampleDownload to start, and it is passed to Install
    // with the body.
    FFileSize = FScripts.SizeLastExe();
    lblDownloading->setText(DownloadingText(0, FFileSize));
}

void TfrmUpdateVersion::btnUpdateClick()
{
    // Disabling first stops a second click while the download is set up; SetButtons then keeps the
    // button disabled for as long as a download runs.
    btnUpdate->setEnabled(false);
    SampleDownload();
}

void TfrmUpdateVersion::SampleDownload()
{
    // Nothing announced: there is nothing to check a download against, so none starts.
    if (FFileSize <= 0) {
        FResult = TSelfUpdate::TResult::SizeUnknown;
        lblDownloading->setText(Lang(TSelfUpdate::ResultKey(FResult)));
        SetButtons();
        return;
    }
    // The bar holds an int; a program is far below 2 GB.
    ProgressBarDownload->setRange(0, int(qMin<qint64>(FFileSize, INT_MAX)));
    ProgressBarDownload->setValue(0);
    LabelGlobalSpeed->setText(Lang(QStringLiteral("GlobalSpeed")) + QStringLiteral(": 0 KB/s"));
    lblDownloading->setText(DownloadingText(0, FFileSize));
    // The speed is computed from the total received and the time elapsed since this start.
    FGlobalStart.start();
    FAsyncResult = FScripts.LastExeAsync(this);
    // A null result means no download started, so SetButtons leaves the update button enabled for
    // another try.
    if (FAsyncResult) {
        // Only the received count is used; the bar's maximum comes from the announced size, not
        // from the reply's total.
        connect(FAsyncResult, &THttpDownload::progress, this,
                [this](qint64 received, qint64) { ReceiveDataEvent(received); });
        connect(FAsyncResult, &THttpDownload::finished, this, &TfrmUpdateVersion::Completed);
    }
    SetButtons();
}

void TfrmUpdateVersion::SetButtons()
{
    // Cancel always stays usable; update is offered again only when no download is in flight.
    btnCancelUpdate->setEnabled(true);
    btnUpdate->setEnabled(!Downloading());
}

void TfrmUpdateVersion::ReceiveDataEvent(qint64 AReadCount)
{
    // Called for each progress signal and once more from Completed with the full body size. The
    // value is capped at the bar's maximum, so a body larger than announced fills the bar instead
    // of exceeding it. The speed is divided by 1024 for the KB/s label: 204800 gives 200.
    const qint64 speed = TSelfUpdate::Speed(AReadCount, FGlobalStart.elapsed());
    ProgressBarDownload->setValue(int(qMin<qint64>(AReadCount, ProgressBarDownload->maximum())));
    lblDownloading->setText(DownloadingText(AReadCount, FFileSize));
    LabelGlobalSpeed->setText(Lang(QStringLiteral("GlobalSpeed")) +
                              QString::asprintf(": %lld KB/s", speed / 1024));
}

void TfrmUpdateVersion::btnCancelUpdateClick()
{
    // Disabling cancel first prevents a second cancel; with no download running, or one already
    // finished, the window closes rejected after the cancel delay.
    btnCancelUpdate->setEnabled(false);
    if (FAsyncResult && FAsyncResult->IsRunning()) {
        FAsyncResult->Cancel(); // Completed follows and starts the cancel timer
        return;
    }
    TimerCancel->start();
}

void TfrmUpdateVersion::Completed()
{
    // The download object is released and FAsyncResult cleared first, so Downloading is already
    // false when the buttons are set below. The object is released with deleteLater because this
    // runs inside its own finished signal.
    THttpDownload* download = FAsyncResult;
    // A finished signal that arrives after the pointer was cleared, or after the object was
    // deleted, is ignored.
    if (!download) return;
    const THttpResult result = download->Result();
    download->deleteLater();
    FAsyncResult = nullptr;
    // Stopping both timers leaves at most the one started below running.
    TimerCancel->stop();
    TimerEnd->stop();

    // A cancelled download stores no result and closes the window rejected after the delay.
    if (result.Failure == THttpResult::TFailure::Cancelled) {
        TimerCancel->start();
        return;
    }
    if (!result.Ok()) {
        FResult = TSelfUpdate::TResult::Incomplete;
        qCWarning(lcAppUi) << "update download failed:" << result.ErrorText;
    } else {
        // The final count shows the whole body even when the last progress signal reported less.
        ReceiveDataEvent(result.Body.size());
        FResult = TSelfUpdate::Install(FExePath, result.Body, FFileSize);
    }
    // On success both buttons are disabled and the window closes accepted after TimerEnd.
    if (Installed()) {
        lblDownloading->setText(Lang(QStringLiteral("Restart_Application")));
        btnCancelUpdate->setEnabled(false);
        btnUpdate->setEnabled(false);
        TimerEnd->start();
        return;
    }
    // The teacher reads why; the program on disk is the one that runs.
    lblDownloading->setText(Lang(TSelfUpdate::ResultKey(FResult)));
    // No path resets this style sheet, so the red stays for the life of the dialog.
    lblDownloading->setStyleSheet(QStringLiteral("color: #c01c28;"));
    SetButtons();
}

QString TfrmUpdateVersion::UpdateWithoutWindow(const QUrl& webSite, const QString& exePath)
{
    // A size of zero or less skips the download and reports SizeUnknown; otherwise LastExe fetches
    // the body and Install gets it along with the size. The translated message for the outcome is
    // returned.
    const TWebScripts scripts(webSite);
    const qint64 size = scripts.SizeLastExe();
    const TSelfUpdate::TResult result =
        size > 0 ? TSelfUpdate::Install(ProgramPath(exePath), scripts.LastExe(), size)
                 : TSelfUpdate::TResult::SizeUnknown;
    return Lang(TSelfUpdate::ResultKey(result));
}
