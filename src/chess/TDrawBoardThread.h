#pragma once

#include "TArrows.h"
#include "TFENData.h"

#include <functional>
#include <memory>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QThread>

// Everything one board picture needs, copied on the caller's thread: the worker shares nothing
// with the caller's models, which may change or go while the picture is drawn.
struct TBoardPictureJob
{
    // A FEN or a puzzle line; only its first four fields are read.
    QString Position;
    // Side of the picture in device pixels; the board is 18u with u = SizeBoard / 18.
    int SizeBoard = 0;
    // Carried by the finished picture, so a 2x picture shows at its logical size.
    qreal DevicePixelRatio = 1;
    bool ShowLetter = false;
    // Drawn in their own colours; null for none. Never changed once posted.
    std::shared_ptr<const TArrows> Arrows;
    // Marked squares: square number and kind.
    QList<QPair<int, TColorSelection>> Selected;
    QRgb WhiteField = TFENData::kDefaultWhiteField;
    QRgb BlackField = TFENData::kDefaultBlackField;
};

// The one long-lived drawing worker of an owner (the open collection's thumbnails, a live
// room's boards, any preview): a queue of picture jobs drawn one after the other below the UI
// thread's priority, each finished picture handed to the caller's thread through its callback,
// never waiting for that thread. Cancelled jobs, and jobs of a receiver that has gone, are
// never delivered.
//
//     TDrawBoardThread drawer;
//     TBoardPictureJob job;
//     job.Position = fen;
//     job.SizeBoard = 290;
//     drawer.Post(job, this, [this](TDrawBoardThread::TTicket, const QImage& picture) {
//         label->setPixmap(QPixmap::fromImage(picture)); // on this object's thread
//     });
class TDrawBoardThread : public QThread
{
    Q_OBJECT

public:
    using TTicket = quint64;
    // Runs on the receiver's thread; the picture is null when the job could not be drawn.
    using TDone = std::function<void(TTicket Ticket, const QImage& Picture)>;

    explicit TDrawBoardThread(QObject* parent = nullptr);
    // Drops the queued jobs and waits for the one being drawn; nothing is delivered after.
    ~TDrawBoardThread() override;

    // Queues a job and gives its ticket (never 0). Done runs on Receiver's thread once the
    // picture is drawn, unless the job was cancelled or Receiver destroyed before. The thread
    // starts with the first job. Any thread.
    TTicket Post(TBoardPictureJob Job, QObject* Receiver, TDone Done);
    // The job is dropped from the queue, or its picture thrown away when it is being drawn or
    // already on its way. Unknown tickets are ignored.
    void Cancel(TTicket Ticket);
    // Every job posted for the receiver.
    void CancelAll(const QObject* Receiver);
    // Jobs queued, being drawn or on their way to their receivers.
    int Pending() const;
    // Pictures drawn since the start, delivered or not.
    quint64 DrawnCount() const;

    // One picture on the calling thread, with a model of the caller's (which keeps its piece
    // set from call to call). Null when the size is too small.
    static QImage Draw(const TBoardPictureJob& Job, TFENData& Board);
    // A position model for pictures: the program's piece set, else the built-in one.
    static void PrepareBoard(TFENData& Board);

protected:
    void run() override;

private:
    struct TState;
    std::shared_ptr<TState> FState;
};
