#include "TDrawBoardThread.h"

#include <deque>
#include <exception>
#include <QHash>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QWaitCondition>

namespace {
Q_LOGGING_CATEGORY(lcDraw, "tavlora.chess.draw")
} // namespace

// Shared with the deliveries on their way and the watch on each receiver, so that neither ever
// reaches a worker that has gone.
struct TDrawBoardThread::TState
{
    struct TEntry
    {
        TTicket Ticket = 0;
        TBoardPictureJob Job;
        QObject* Receiver = nullptr;
        TDone Done;
    };

    QMutex Mutex;
    QWaitCondition Wake;
    std::deque<TEntry> Queue;
    // Posted and neither delivered nor cancelled, with their receivers.
    QHash<TTicket, const QObject*> Live;
    // The destroyed() watch of each receiver that has posted.
    QHash<const QObject*, QMetaObject::Connection> Watched;
    TTicket NextTicket = 1;
    quint64 Drawn = 0;
    bool Stopping = false;

    // Under the lock.
    void DropReceiver(const QObject* receiver)
    {
        for (auto it = Live.begin(); it != Live.end();) {
            if (it.value() == receiver)
                it = Live.erase(it);
            else
                ++it;
        }
        std::erase_if(Queue, [receiver](const TEntry& e) { return e.Receiver == receiver; });
    }
};

TDrawBoardThread::TDrawBoardThread(QObject* parent)
    : QThread(parent), FState(std::make_shared<TState>())
{
}

TDrawBoardThread::~TDrawBoardThread()
{
    {
        QMutexLocker lock(&FState->Mutex);
        FState->Stopping = true;
        FState->Queue.clear();
        FState->Live.clear();
        for (const QMetaObject::Connection& watch : std::as_const(FState->Watched))
            QObject::disconnect(watch);
        FState->Watched.clear();
        FState->Wake.wakeAll();
    }
    requestInterruption();
    wait();
}

TDrawBoardThread::TTicket TDrawBoardThread::Post(TBoardPictureJob Job, QObject* Receiver,
                                                 TDone Done)
{
    if (!Receiver || !Done) return 0;
    TTicket ticket = 0;
    {
        QMutexLocker lock(&FState->Mutex);
        if (FState->Stopping) return 0;
        ticket = FState->NextTicket++;
        if (!FState->Watched.contains(Receiver)) {
            // A receiver going away takes its jobs with it: after this runs (on the thread that
            // destroys it) nothing more is posted to it, and what was posted dies with it.
            std::weak_ptr<TState> weak = FState;
            FState->Watched.insert(
                Receiver, QObject::connect(Receiver, &QObject::destroyed, [weak](QObject* gone) {
                    if (const auto state = weak.lock()) {
                        QMutexLocker guard(&state->Mutex);
                        state->DropReceiver(gone);
                        state->Watched.remove(gone);
                    }
                }));
        }
        FState->Live.insert(ticket, Receiver);
        FState->Queue.push_back({ticket, std::move(Job), Receiver, std::move(Done)});
        FState->Wake.wakeOne();
    }
    // Below the UI thread, so that drawing never makes a window lag.
    if (!isRunning()) start(QThread::LowPriority);
    return ticket;
}

void TDrawBoardThread::Cancel(TTicket Ticket)
{
    QMutexLocker lock(&FState->Mutex);
    if (!FState->Live.remove(Ticket)) return;
    std::erase_if(FState->Queue, [Ticket](const TState::TEntry& e) { return e.Ticket == Ticket; });
}

void TDrawBoardThread::CancelAll(const QObject* Receiver)
{
    QMutexLocker lock(&FState->Mutex);
    FState->DropReceiver(Receiver);
}

int TDrawBoardThread::Pending() const
{
    QMutexLocker lock(&FState->Mutex);
    return int(FState->Live.size());
}

quint64 TDrawBoardThread::DrawnCount() const
{
    QMutexLocker lock(&FState->Mutex);
    return FState->Drawn;
}

void TDrawBoardThread::PrepareBoard(TFENData& Board)
{
    if (Board.Pieces().IsEmpty()) Board.LoadPiecesFromFile(QStringLiteral(":/pieces/0.pset"));
}

QImage TDrawBoardThread::Draw(const TBoardPictureJob& Job, TFENData& Board)
{
    if (Job.SizeBoard < 18) return QImage();
    Board.setFEN(Job.Position);
    Board.setColorWhiteField(Job.WhiteField);
    Board.setColorBlackField(Job.BlackField);
    Board.Arrows().ClearArrows();
    if (Job.Arrows) {
        Board.Arrows().CopyArrows(*Job.Arrows, true);
        for (int kind = 0; kind < kColorSelectionCount; ++kind)
            Board.Arrows().setArrowsColor(kind, Job.Arrows->ArrowsColor(kind));
    }
    Board.SelectedFields.ClearSelections();
    for (const auto& [field, kind] : Job.Selected)
        Board.SelectedFields.AddSelection(field, kind);
    QImage picture = Board.RenderBoard(Job.ShowLetter, Job.SizeBoard);
    if (!picture.isNull() && Job.DevicePixelRatio > 0)
        picture.setDevicePixelRatio(Job.DevicePixelRatio);
    return picture;
}

void TDrawBoardThread::run()
{
    const std::shared_ptr<TState> state = FState;
    TFENData board;
    PrepareBoard(board);
    for (;;) {
        TState::TEntry entry;
        {
            QMutexLocker lock(&state->Mutex);
            while (state->Queue.empty() && !state->Stopping && !isInterruptionRequested())
                state->Wake.wait(&state->Mutex);
            if (state->Stopping || isInterruptionRequested()) return;
            entry = std::move(state->Queue.front());
            state->Queue.pop_front();
        }
        QImage picture;
        try {
            picture = Draw(entry.Job, board);
        } catch (const std::exception& e) {
            // The caller gets a null picture and keeps what it showed.
            qCWarning(lcDraw) << "board picture failed:" << e.what();
        }
        QMutexLocker lock(&state->Mutex);
        ++state->Drawn;
        // Posted under the lock: a receiver being destroyed waits here in its destroyed()
        // watch, and its posted events go with it.
        if (!state->Live.contains(entry.Ticket)) continue;
        const TTicket ticket = entry.Ticket;
        QMetaObject::invokeMethod(
            entry.Receiver,
            [state, ticket, done = std::move(entry.Done), picture] {
                {
                    QMutexLocker guard(&state->Mutex);
                    if (!state->Live.remove(ticket)) return; // cancelled on the way
                }
                done(ticket, picture);
            },
            Qt::QueuedConnection);
    }
}
