#include "TBoardRenderer.h"

#include "LessonsLog.h"
#include "TFENData.h"

#include <algorithm>
#include <atomic>
#include <exception>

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
    if (threads <= 0) threads = std::clamp(QThread::idealThreadCount() - 1, 1, 4);
    for (int i = 0; i < threads; ++i) {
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
        FJobs.clear();
    }
    FWake.notify_all();
    for (auto& thread : FThreads)
        thread->wait();
}

quint64 TBoardRenderer::NewKey()
{
    static std::atomic<quint64> next{1};
    return next++;
}

void TBoardRenderer::PrepareModel(TFENData& board)
{
    if (board.Pieces().IsEmpty()) board.LoadPiecesFromFile(QStringLiteral(":/pieces/0.pset"));
}

QImage TBoardRenderer::Draw(const TBoardPicture& picture, TFENData& board)
{
    const int pixels = int(picture.Side * picture.Dpr);
    if (pixels < 18) return QImage();
    board.setFEN(picture.FEN);
    board.Arrows().ClearArrows();
    for (const TBoardPicture::TArrowSpec& arrow : picture.Arrows)
        board.Arrows().AddArrow(arrow.From, arrow.To, arrow.Kind);
    board.SelectedFields.ClearSelections();
    for (const TBoardPicture::TMarkSpec& mark : picture.Marks)
        board.SelectedFields.AddSelection(mark.Field, mark.Color);
    const QRgb dark = board.ColorBlackField();
    if (picture.DarkSquare) board.setColorBlackField(picture.DarkSquare);
    QImage image = board.RenderBoard(picture.Letters, pixels);
    board.setColorBlackField(dark);
    image.setDevicePixelRatio(picture.Dpr);
    return image;
}

void TBoardRenderer::Request(quint64 key, const TBoardPicture& picture, TDone done)
{
    const quint64 serial = ++FSerial;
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
            FWake.wait(lock, [this] { return FStop || !FJobs.empty(); });
            if (FStop) return;
            job = std::move(FJobs.front());
            FJobs.pop_front();
        }
        QImage image;
        try {
            image = Draw(job.Picture, board);
        } catch (const std::exception& e) {
            qCWarning(lcLessons) << "a board picture failed:" << e.what();
        }
        // Never waits for the UI thread, so the destructor can always wait for this thread.
        QMetaObject::invokeMethod(
            this, [this, key = job.Key, serial = job.Serial, image] { Deliver(key, serial, image); },
            Qt::QueuedConnection);
    }
}

void TBoardRenderer::Deliver(quint64 key, quint64 serial, const QImage& image)
{
    const auto found = FAnswers.constFind(key);
    // Cancelled, or overtaken by a newer request whose answer comes later.
    if (found == FAnswers.constEnd() || found->Serial != serial) return;
    const TDone done = found->Done;
    FAnswers.remove(key);
    if (done) done(image);
    emit delivered(key);
}
