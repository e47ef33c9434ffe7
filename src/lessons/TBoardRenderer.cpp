/*
 * Worker threads take board pictures from a shared queue under one mutex, each drawing with its
 * own board model, and post the image back to this object's thread. Request stores the caller's
 * callback with a rising serial and queues the job; Work picks a job whose key no thread is
 * drawing; Deliver hands the image over only if the serial still matches. Cancel and the
 * destructor empty the queue so no new drawing starts.
 */
#include "TBoardRenderer.h"

#include "LessonsLog.h"
#include "TDrawBoardThread.h"
#include "TFENData.h"

#include <algorithm>
#include <atomic>
#include <exception>

// Null selections are skipped, so Marks may hold fewer entries than CountSelections.
void TBoardPicture::SetMarks(const TSelectedFields& marks)
{
    Marks.clear();
    for (int i = 0; i < marks.CountSelections(); ++i)
        if (const TSelectField* mark = marks.Selections(i))
            Marks.append({mark->NumField(), mark->Color()});
}

void TBoardPicture::SetArrows(const TArrows& arrows)
{
    Arrows.clear();
    for (int i = 0; i < arrows.CountArrows(); ++i)
        if (const TArrow* arrow = arrows.Arrows(i))
            Arrows.append({arrow->FromField(), arrow->ToField(), arrow->TypeArrow()});
}

TBoardRenderer::TBoardRenderer(int threads, QObject* parent) : QObject(parent)
{
    // One thread fewer than the ideal count, kept between one and four: 8 gives 4, 3 gives 2, 1
    // gives 1.
    if (threads <= 0) threads = std::clamp(QThread::idealThreadCount() - 1, 1, 4);
    for (int i = 0; i < threads; ++i) {
        // Each thread runs Work until FStop is set.
        auto thread = std::unique_ptr<QThread>(QThread::create([this] { Work(); }));
        thread->setObjectName(QStringLiteral("BoardRenderer"));
        thread->start();
        FThreads.push_back(std::move(thread));
    }
}

TBoardRenderer::~TBoardRenderer()
{
    {
        std::lock_guard lock(FMutex);
        FStop = true;
        // Cleared under the lock, so no thread can take another job once FStop is seen.
        FJobs.clear();
    }
    FWake.notify_all();
    // Each thread finishes the picture it is drawing before it returns.
    for (auto& thread : FThreads)
        thread->wait();
}

quint64 TBoardRenderer::NewKey()
{
    // Shared by every renderer; starts at 1, so no key is 0.
    static std::atomic<quint64> next{1};
    return next++;
}

void TBoardRenderer::PrepareModel(TFENData& board)
{
    TDrawBoardThread::PrepareBoard(board);
}

QImage TBoardRenderer::Draw(const TBoardPicture& picture, TFENData& board)
{
    // The program's one board drawing, with the board's marks and arrows in their kinds'
    // usual colours.
    TBoardPictureJob job;
    job.Position = picture.FEN;
    // Device pixels: Side 300 at Dpr 1.5 gives 450.
    job.SizeBoard = int(picture.Side * picture.Dpr);
    job.DevicePixelRatio = picture.Dpr;
    job.ShowLetter = picture.Letters;
    if (!picture.Arrows.isEmpty()) {
        auto arrows = std::make_shared<TArrows>();
        for (const TBoardPicture::TArrowSpec& arrow : picture.Arrows)
            arrows->AddArrow(arrow.From, arrow.To, arrow.Kind);
        job.Arrows = std::move(arrows);
    }
    for (const TBoardPicture::TMarkSpec& mark : picture.Marks)
        job.Selected.append({mark.Field, mark.Color});
    // A DarkSquare of 0 leaves the job's own default colour.
    if (picture.DarkSquare) job.BlackField = picture.DarkSquare;
    return TDrawBoardThread::Draw(job, board);
}

void TBoardRenderer::Request(quint64 key, const TBoardPicture& picture, TDone done)
{
    // Incremented on every request, so the latest request of a key always holds the highest
    // serial.
    const quint64 serial = ++FSerial;
    // Replaces any earlier answer of the key: only the latest callback can ever run.
    FAnswers.insert(key, {serial, std::move(done)});
    {
        std::lock_guard lock(FMutex);
        // A waiting picture of the same board is out of date: this one takes its place.
        auto waiting = std::find_if(FJobs.begin(), FJobs.end(),
                                    [key](const TJob& job) { return job.Key == key; });
        if (waiting != FJobs.end())
            *waiting = {key, serial, picture};
        else
            FJobs.push_back({key, serial, picture});
    }
    FWake.notify_one();
}

void TBoardRenderer::Cancel(quint64 key)
{
    // Without its answer, a picture already being drawn for this key is dropped in Deliver.
    FAnswers.remove(key);
    std::lock_guard lock(FMutex);
    std::erase_if(FJobs, [key](const TJob& job) { return job.Key == key; });
}

void TBoardRenderer::Work()
{
    TFENData board;
    PrepareModel(board);
    for (;;) {
        TJob job;
        {
            std::unique_lock lock(FMutex);
            // A board's picture is drawn by one thread at a time: its next request waits
            // there, so a newer one can still take its place.
            auto next = FJobs.end();
            FWake.wait(lock, [this, &next] {
                if (FStop) return true;
                // The first job whose key is not being drawn; jobs of busy keys are passed over,
                // so a later board can go first.
                next = std::find_if(FJobs.begin(), FJobs.end(), [this](const TJob& waiting) {
                    return !FBusy.contains(waiting.Key);
                });
                return next != FJobs.end();
            });
            if (FStop) return;
            job = std::move(*next);
            FJobs.erase(next);
            // Other threads now skip this key's newer requests until this drawing ends.
            FBusy.insert(job.Key);
        }
        QImage image;
        // A failed drawing leaves the image null, and that null image is still delivered.
        try {
            image = Draw(job.Picture, board);
        } catch (const std::exception& e) {
            qCWarning(lcLessons) << "a board picture failed:" << e.what();
        }
        {
            std::lock_guard lock(FMutex);
            FBusy.remove(job.Key);
        }
        // All threads, since any of them may now take a waiting job of this key.
        FWake.notify_all();
        // Never waits for the UI thread, so the destructor can always wait for this thread.
        QMetaObject::invokeMethod(
            this, [this, key = job.Key, serial = job.Serial, image] { Deliver(key, serial, image); },
            Qt::QueuedConnection);
    }
}

void TBoardRenderer::Deliver(quint64 key, quint64 serial, const QImage& image)
{
    // Runs on this object's thread through the queued call.
    const auto found = FAnswers.constFind(key);
    // Cancelled, or overtaken by a newer request whose answer comes later.
    if (found == FAnswers.constEnd() || found->Serial != serial) return;
    // Copied before removal, since removing the entry destroys the stored callback, which may
    // itself make a new request.
    const TDone done = found->Done;
    FAnswers.remove(key);
    if (done) done(image);
    emit delivered(key);
}
