/*
 * Builds the borderless start-up window and drives it from a TLoadProcess model. Each ProcessStep
 * asks the model for the step's line, new value and board placement, then adds the line to the
 * list, moves the bar and redraws the picture. After every step the event queue is pumped, so the
 * window repaints while the caller keeps the UI thread busy with start-up work. The constructor
 * also puts the built-in piece set beside the executable, because without it boards are drawn
 * without pieces.
 */
#include "TfrmLoadProcess.h"

#include "AppUiLog.h"
#include "TextFile.h"
#include "TFENData.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

TfrmLoadProcess::TfrmLoadProcess(const QString& exeFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmLoadProcess"));
    setFixedSize(kClientWidth, kClientHeight);
    // Showing the window does not take focus away from whatever window is active.
    setAttribute(Qt::WA_ShowWithoutActivating);

    lbProcess = new QListWidget(this);
    lbProcess->setObjectName(QStringLiteral("lbProcess"));
    lbProcess->setFocusPolicy(Qt::NoFocus);
    lbProcess->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbProcess->setTextElideMode(Qt::ElideRight);
    lbProcess->setStyleSheet(QStringLiteral("QListWidget { padding: 4px; }"));
    imgProcess = new QLabel(this);
    imgProcess->setObjectName(QStringLiteral("imgProcess"));
    imgProcess->setFixedSize(kPictureSize, kPictureSize);
    imgProcess->setAlignment(Qt::AlignCenter);
    pbProcess = new QProgressBar(this);
    pbProcess->setObjectName(QStringLiteral("pbProcess"));
    pbProcess->setRange(0, TLoadProcess::kMaximum);
    pbProcess->setValue(0);
    pbProcess->setFixedHeight(20);
    pbProcess->setTextVisible(false);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(lbProcess, 1);
    top->addWidget(imgProcess);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top, 1);
    layout->addWidget(pbProcess);

    // Subtracting the window's own centre from the screen's centre lines up the two middle points.
    // With no primary screen, the window stays where it was placed.
    if (const QScreen* where = QGuiApplication::primaryScreen())
        move(where->availableGeometry().center() - rect().center());

    const QString folder = exeFolder.isEmpty() ? QCoreApplication::applicationDirPath() : exeFolder;
    if (!EnsurePieceSet(folder))
        qCWarning(lcAppUi) << "cannot write the piece set into" << folder
                           << "- boards are drawn without pieces";
}

bool TfrmLoadProcess::EnsurePieceSet(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("0.pset"));
    // An existing file is kept even when it differs from the built-in set.
    if (QFile::exists(path)) return true;
    QFile source(QStringLiteral(":/pieces/0.pset"));
    if (!source.open(QIODevice::ReadOnly)) return false;
    // Whole or not at all: a cut-off set would be kept as the user's own from then on.
    return TextFile::WriteBytes(path, source.readAll());
}

int TfrmLoadProcess::Value() const
{
    return FModel.Value();
}

QStringList TfrmLoadProcess::Lines() const
{
    QStringList lines;
    for (int i = 0; i < lbProcess->count(); ++i)
        lines.append(lbProcess->item(i)->text());
    return lines;
}

void TfrmLoadProcess::ProcessStep(const QString& NameStep)
{
    const TLoadProcess::TStep step = FModel.Step(NameStep);
    if (step.HasLine) lbProcess->setCurrentRow(AddLine(step.Line));
    // Clamping to the bar's maximum keeps the bar at its end if the model's value ever passes it,
    // instead of handing the bar an out-of-range value.
    pbProcess->setValue(qMin(FModel.Value(), pbProcess->maximum()));
    if (!step.Placement.isEmpty()) DrawPlacement(step.Placement);
    Pump();
}

void TfrmLoadProcess::ProcessStepBy(int CountSteps, const QString& NameStep)
{
    ProcessStep(NameStep);
    // The named step counts as the first one. CountSteps 3 gives one named step and two unnamed
    // ones, with two 50 ms pauses; 0 or 1 gives only the named step.
    for (int i = 1; i < CountSteps; ++i) {
        QThread::msleep(kStepPauseMs);
        ProcessStep(QString());
    }
}

int TfrmLoadProcess::AddLine(const QString& text)
{
    lbProcess->addItem(text);
    lbProcess->scrollToBottom();
    // The new item is the last row, so its index is count minus one; ProcessStep makes it the
    // current row.
    return lbProcess->count() - 1;
}

void TfrmLoadProcess::ReplaceLine(int index, const QString& text)
{
    if (QListWidgetItem* item = lbProcess->item(index)) item->setText(text);
}

void TfrmLoadProcess::DrawPlacement(const QString& placement)
{
    // The picture is drawn at the screen's pixel density, so it stays sharp on a 2x display.
    const qreal ratio = qMax<qreal>(1.0, devicePixelRatioF());
    const int size = int(imgProcess->width() * ratio);
    // The model gives only the piece field. The suffix completes a full FEN (white to move, no
    // castling, no en passant, clocks 0 and 1) so that TFENData can read it. At a ratio of 2, the
    // 250 px label gets a 500 px image.
    TFENData position(placement + QStringLiteral(" w - - 0 1"));
    QImage picture;
    position.DrawBoard(picture, true, size, true);
    if (picture.isNull()) return; // the previous picture stays
    picture.setDevicePixelRatio(ratio);
    FPicture = picture;
    imgProcess->setPixmap(QPixmap::fromImage(picture));
}

void TfrmLoadProcess::Pump()
{
    // Handles the events already waiting, paints included, once and without waiting for more.
    QCoreApplication::processEvents();
}
