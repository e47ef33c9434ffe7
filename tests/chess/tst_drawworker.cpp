// The drawing worker: one thread for all jobs of an owner, pictures handed back on the caller's
// thread, and nothing delivered for a cancelled job or a receiver that has gone.
#include "TDrawBoardThread.h"
#include "TestRegistry.h"

#include <memory>
#include <QElapsedTimer>
#include <QThread>

namespace {

TBoardPictureJob Job(const QString& position, int size)
{
    TBoardPictureJob job;
    job.Position = position;
    job.SizeBoard = size;
    return job;
}

QImage Expected(const TBoardPictureJob& job)
{
    TFENData board;
    TDrawBoardThread::PrepareBoard(board);
    return TDrawBoardThread::Draw(job, board);
}

} // namespace

class TestDrawWorker : public QObject
{
    Q_OBJECT
private slots:
    void picturesComeBackOnTheCallersThread();
    void cancelledAndGoneReceiveNothing();
    void destructorDropsTheQueue();
};

void TestDrawWorker::picturesComeBackOnTheCallersThread()
{
    TDrawBoardThread worker;
    QObject receiver;
    TBoardPictureJob marked = Job(TFENData::kStartFEN, 360);
    marked.ShowLetter = true;
    marked.DevicePixelRatio = 2;
    marked.Selected = {{54, RedSelection}};
    auto arrows = std::make_shared<TArrows>();
    arrows->AddArrow(QStringLiteral("e2e4"), BlueSelection);
    marked.Arrows = arrows;
    const QList<TBoardPictureJob> jobs{Job(QStringLiteral("8/8/8/8/8/8/8/K6k w - -"), 130), marked,
                                       Job(QStringLiteral("xyz"), 200)};
    QList<QImage> pictures;
    QList<QThread*> threads;
    for (const TBoardPictureJob& job : jobs) {
        worker.Post(job, &receiver, [&](TDrawBoardThread::TTicket, const QImage& picture) {
            pictures.append(picture);
            threads.append(QThread::currentThread());
        });
    }
    QCOMPARE(worker.Pending(), 3);
    QTRY_COMPARE(pictures.size(), 3);
    QCOMPARE(worker.Pending(), 0);
    for (int i = 0; i < jobs.size(); ++i) {
        QCOMPARE(threads[i], QThread::currentThread());
        QCOMPARE(pictures[i], Expected(jobs[i]));
    }
    QCOMPARE(pictures[1].devicePixelRatio(), 2.0);
    QCOMPARE(pictures[1].width(), 360);
    QVERIFY(pictures[1] != Expected(Job(TFENData::kStartFEN, 360))); // marks, arrow, letters
    // An unreadable position is drawn as the empty board; too small a size gives nothing.
    QCOMPARE(pictures[2], Expected(Job(QString(), 200)));
    QVERIFY(TDrawBoardThread::Draw(Job(TFENData::kStartFEN, 17), *std::make_unique<TFENData>())
                .isNull());

    // The same thread waits for the next job.
    QVERIFY(worker.isRunning());
    worker.Post(
        Job(TFENData::kStartFEN, 90), &receiver,
        [&](TDrawBoardThread::TTicket, const QImage& picture) { pictures.append(picture); });
    QTRY_COMPARE(pictures.size(), 4);
    QCOMPARE(worker.DrawnCount(), quint64(4));
}

void TestDrawWorker::cancelledAndGoneReceiveNothing()
{
    TDrawBoardThread worker;
    QObject stays;
    auto goes = std::make_unique<QObject>();
    int staysGot = 0, goesGot = 0;
    QList<TDrawBoardThread::TTicket> delivered;
    const auto count = [&](int& counter) {
        return [&counter, &delivered](TDrawBoardThread::TTicket ticket, const QImage&) {
            ++counter;
            delivered.append(ticket);
        };
    };
    QList<TDrawBoardThread::TTicket> tickets;
    for (int i = 0; i < 20; ++i) {
        tickets.append(worker.Post(Job(TFENData::kStartFEN, 720), &stays, count(staysGot)));
        worker.Post(Job(TFENData::kStartFEN, 720), goes.get(), count(goesGot));
    }
    QVERIFY(!tickets.contains(0));
    // Cancelled while queued, or while drawn: neither is delivered.
    worker.Cancel(tickets[0]);
    worker.Cancel(tickets[19]);
    worker.Cancel(987654); // unknown: ignored
    // The receiver goes while its jobs are queued, drawn or already posted back.
    QThread::msleep(30);
    goes.reset();
    QTRY_COMPARE(worker.Pending(), 0);
    QCOMPARE(staysGot, 18);
    QCOMPARE(goesGot, 0);
    QVERIFY(!delivered.contains(tickets[0]) && !delivered.contains(tickets[19]));

    // A receiver that cancels everything it asked for gets nothing either.
    for (int i = 0; i < 5; ++i)
        worker.Post(Job(TFENData::kStartFEN, 720), &stays, count(staysGot));
    worker.CancelAll(&stays);
    QCOMPARE(worker.Pending(), 0);
    QTest::qWait(100);
    QCOMPARE(staysGot, 18);
}

void TestDrawWorker::destructorDropsTheQueue()
{
    QObject receiver;
    int got = 0;
    QElapsedTimer timer;
    {
        TDrawBoardThread worker;
        for (int i = 0; i < 200; ++i)
            worker.Post(Job(TFENData::kStartFEN, 2000), &receiver,
                        [&](TDrawBoardThread::TTicket, const QImage&) { ++got; });
        QThread::msleep(20);
        timer.start();
    }
    // At most the board being drawn is finished.
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QTest::qWait(50);
    QCOMPARE(got, 0);
}

TAVLORA_REGISTER_TEST(TestDrawWorker);
#include "tst_drawworker.moc"
