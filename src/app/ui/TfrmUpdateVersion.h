#pragma once

#include "TSelfUpdate.h"
#include "TWebScripts.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class THttpDownload;

// The update window: offers the newest published version, downloads it with a progress bar
// and the speed, and puts it in place of the running program. It closes by itself 800 ms after
// an installed update (accepted) and 500 ms after a cancel (rejected). A download that fails
// or does not unpack keeps the window open with the reason, and the program untouched.
class TfrmUpdateVersion : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kClientWidth = 583;
    static constexpr int kClientHeight = 110;
    static constexpr int kCancelDelayMs = 500;
    static constexpr int kEndDelayMs = 800;

    // exePath: the program to replace (empty: the running one).
    TfrmUpdateVersion(const QUrl& webSite, const QString& exePath = QString(),
                      QWidget* parent = nullptr);
    ~TfrmUpdateVersion() override;

    void GetFileSize();
    void btnUpdateClick();
    void SampleDownload();
    void btnCancelUpdateClick();
    // Progress of the download: bytes read so far.
    void ReceiveDataEvent(qint64 AReadCount);

    qint64 FileSize() const { return FFileSize; }
    // The outcome of the last download; Installed once the new program is in place.
    bool Installed() const { return FResult == TSelfUpdate::TResult::Installed; }
    TSelfUpdate::TResult Result() const { return FResult; }
    bool Downloading() const { return FAsyncResult; }

    // The update without the window, from the settings window: the message it ends with.
    static QString UpdateWithoutWindow(const QUrl& webSite, const QString& exePath = QString());

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void Completed();
    void ShowCounts(qint64 read);
    void SetButtons();

    TWebScripts FScripts;
    QString FExePath;
    QLabel* lblTextUpdate;
    QPushButton* btnUpdate;
    QPushButton* btnCancelUpdate;
    QLabel* lblDownloading;
    QLabel* LabelGlobalSpeed;
    QProgressBar* ProgressBarDownload;
    QTimer* TimerCancel;
    QTimer* TimerEnd;

    QElapsedTimer FGlobalStart;
    QPointer<THttpDownload> FAsyncResult;
    qint64 FFileSize = 0;
    TSelfUpdate::TResult FResult = TSelfUpdate::TResult::Incomplete;
};
