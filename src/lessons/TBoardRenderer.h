#pragma once

#include "TArrows.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QObject>
#include <QString>
#include <QThread>
#include <vector>

class TFENData;

// What one board picture shows: a position with its marks and arrows, at a size.
struct TBoardPicture
{
    struct TArrowSpec
    {
        int From = 0;
        int To = 0;
        TColorSelection Kind = BlueSelection;
    };
    struct TMarkSpec
    {
        int Field = 0;
        TColorSelection Color = BlueSelection;
    };

    QString FEN;
    QList<TMarkSpec> Marks;
    QList<TArrowSpec> Arrows;
    int Side = 0;   // logical pixels
    qreal Dpr = 1;  // device pixels per logical pixel
    bool Letters = true;
    QRgb DarkSquare = 0; // 0: the usual dark squares

    // A copy of the lists, so the picture shares nothing with the board that asked.
    void SetMarks(const TSelectedFields& marks);
    void SetArrows(const TArrows& arrows);
};

// Draws board pictures off the UI thread: the live room's boards hand their pictures here and
// get the finished image back on the UI thread. A newer request of the same key replaces one
// that still waits, a key is drawn by one thread at a time, and an answer that a newer
// request has overtaken is dropped, so a board that changes quickly is drawn once for its
// last state. The drawing is TDrawBoardThread's. Requests, answers and Cancel: UI
// thread.
class TBoardRenderer : public QObject
{
    Q_OBJECT
public:
    using TDone = std::function<void(const QImage&)>;

    // threads 0: one per core beyond the UI thread's, at least one, at most four.
    explicit TBoardRenderer(int threads = 0, QObject* parent = nullptr);
    // Stops the drawing threads; answers still on their way are dropped.
    ~TBoardRenderer() override;

    // A key for one picture of one board (its board image, its preview).
    static quint64 NewKey();
    void Request(quint64 key, const TBoardPicture& picture, TDone done);
    // The key's waiting request and answer are dropped (the board is going).
    void Cancel(quint64 key);
    int ThreadCount() const { return int(FThreads.size()); }
    // Requests that have not been answered yet.
    int Pending() const { return int(FAnswers.size()); }

    // The drawing itself (TDrawBoardThread::Draw); board is the thread's own model with a
    // piece set.
    static QImage Draw(const TBoardPicture& picture, TFENData& board);
    // Gives a model the program's piece set, or the built-in one (TDrawBoardThread::
    // PrepareBoard).
    static void PrepareModel(TFENData& board);

signals:
    // Every answer handed to its board, for measuring.
    void delivered(quint64 key);

private:
    struct TJob
    {
        quint64 Key = 0;
        quint64 Serial = 0;
        TBoardPicture Picture;
    };
    void Work();
    void Deliver(quint64 key, quint64 serial, const QImage& image);

    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<TJob> FJobs;
    // The keys being drawn.
    QSet<quint64> FBusy;
    bool FStop = false;
    std::vector<std::unique_ptr<QThread>> FThreads;

    // UI thread only.
    struct TAnswer
    {
        quint64 Serial = 0;
        TDone Done;
    };
    QHash<quint64, TAnswer> FAnswers;
    quint64 FSerial = 0;
};
