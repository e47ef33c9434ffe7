#pragma once

#include "TLoadProcess.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QProgressBar;

// The start-up window: the steps of start-up in the active language, a progress bar from 0 to
// 100, and a small animation in which pieces appear one by one until the initial position
// stands. Borderless, on top, centred; the event queue is pumped after every step so that it
// repaints while start-up works on the UI thread.
class TfrmLoadProcess : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kClientWidth = 481;
    static constexpr int kClientHeight = 270;
    static constexpr int kPictureSize = 250;
    static constexpr int kStepPauseMs = 50;

    // Also makes sure that the piece set "0.pset" lies beside the executable (exeFolder, with
    // a trailing delimiter; empty: the running program's folder).
    explicit TfrmLoadProcess(const QString& exeFolder = QString(), QWidget* parent = nullptr);

    // One step: the name's translation as the newest line (none for an empty name), the bar
    // one further, the animation's picture for the new value.
    void ProcessStep(const QString& NameStep);
    // One named step, then CountSteps - 1 unnamed ones 50 ms apart.
    void ProcessStepBy(int CountSteps, const QString& NameStep);
    // A line without a step (the pending-upload count); its index for ReplaceLine.
    int AddLine(const QString& text);
    void ReplaceLine(int index, const QString& text);

    int Value() const;
    QStringList Lines() const;
    const TLoadProcess& Model() const { return FModel; }
    // The picture now on screen (null before the first drawing).
    QImage Picture() const { return FPicture; }

    // Writes the built-in piece set into the folder when it holds no "0.pset"; an existing
    // file is left as it is. False when it was missing and could not be written.
    static bool EnsurePieceSet(const QString& folder);

private:
    void DrawPlacement(const QString& placement);
    void Pump();

    TLoadProcess FModel;
    QProgressBar* pbProcess;
    QLabel* imgProcess;
    QListWidget* lbProcess;
    QImage FPicture;
};
