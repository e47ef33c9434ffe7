// The collections browser with a collection of 10,000 puzzles, against a local board service:
//   build/release/bench/browser_load [--puzzles 10000] [--runs 3]
// Measured, on the real frame in a window 1040 by 700 (offscreen unless QT_QPA_PLATFORM says
// otherwise; under Xvfb: xvfb-run -a build/release/bench/browser_load):
// - click: from the click on the collection's tree node to the first screen of thumbnails
//   (every task tile in the viewport showing its picture), the load of the file included;
// - scroll: the grid scrolled from top to bottom a wheel notch (120 px) per turn of the event
//   loop, as fast as the loop turns; the longest gap between two turns is the longest the UI
//   thread was kept from its events;
// - memory: the process's resident memory before the click and after the scroll;
// - import: a 10,000-line EPD file through the browser's import, split into the program's own
//   work (read, check, write) and the rest (the site's new identifier, the upload, the
//   synchronisation that follows).
#include "ShellFixture.h"
#include "TChessCollection.h"
#include "TCollectionGridModel.h"
#include "TCollectionGridView.h"
#include "TCollectionImport.h"
#include "TCollectionsTreeModel.h"
#include "TConfig.h"
#include "TextFile.h"
#include "TfrCollectionInList.h"
#include "TfrCollections.h"
#include "TfrmSynhronize.h"
#include "TRegistry.h"
#include "TUploadThread.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

const char* const kPositions[] = {
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - bm Qg6;",
    "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - bm Rxb2;",
    "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - bm Rg3;",
    "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - bm Qxh7+;",
    "5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - bm Qc4+;",
    "7k/p7/1R5K/6r1/6p1/6P1/8/8 w - - bm Rb7;",
};

// CPU time of the calling thread: the UI thread's own work, whatever else the machine runs.
qint64 ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double RssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

QStringList Puzzles(int count)
{
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.append(QLatin1String(kPositions[i % std::size(kPositions)]));
    return lines;
}

// Every task tile whose cell is in the viewport shows its thumbnail.
bool ScreenDrawn(TfrCollections* browser)
{
    TCollectionGridView* view = browser->GridView();
    const int top = view->verticalScrollBar()->value();
    const auto [first, last] = browser->Grid().CellsIn(top, top + view->viewport()->height());
    int tasks = 0;
    for (int cell = std::max(first, browser->Grid().FirstTaskCell()); cell <= last; ++cell) {
        TfrCollectionInList* tile = view->TileOfCell(cell);
        if (!tile || tile->Thumbnail().isNull()) return false;
        ++tasks;
    }
    return tasks > 0;
}

struct TFigures
{
    double ClickMs = 0;
    double ScrollMaxGapMs = 0;
    double ScrollP99GapMs = 0;
    double ScrollMaxCpuMs = 0;
    double ScrollMs = 0;
    int ScrollTurns = 0;
    double RssBeforeMb = 0;
    double RssAfterMb = 0;
    int TilesMade = 0;
    int Cached = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption puzzlesOption(QStringLiteral("puzzles"), QStringLiteral("count"),
                                           QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("runs"),
                                        QStringLiteral("n"), QStringLiteral("3"));
    parser.addOptions({puzzlesOption, runsOption});
    parser.process(app);
    const int count = parser.value(puzzlesOption).toInt();
    const int runs = std::max(1, parser.value(runsOption).toInt());
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.warning=false"));

    TServiceProcess service;
    if (!service.Start()) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }
    ShellFixture::TProgramFolders folders;
    if (!folders.Prepare(service, QStringLiteral("bench@browser.example"))) return 1;
    TConfig config(folders.ExeFolder(), folders.DocumentsFolder());
    config.LoadParams();
    config.CreateAPIClient();
    if (!config.SignIn(nullptr)) return 1;
    Registry().Config = &config;
    TfrmSynhronize sync(config);
    sync.Synchronizer().setStepSpacingMs(0);
    Registry().frmSynhronize = &sync;
    TUploadThread upload(*config.APIClient());
    upload.setCollectionsPathToSend(config.FolderCollections() + QStringLiteral("ToSend"));
    upload.setRoomsPathToSend(config.FolderRooms() + QStringLiteral("ToSend"));
    upload.setUserUUID(config.RegCode());
    upload.start();
    Registry().UploadThread = &upload;

    // The big collection, on the server as another computer left it.
    const QString big =
        config.APIClient()->CreateNewCollection(QStringLiteral("Big"), QStringLiteral("Own"));
    QTemporaryDir dir;
    {
        const QString file = dir.filePath(big + QStringLiteral(".tvl"));
        QStringList lines{QStringLiteral("#Big"), QStringLiteral("#EPD")};
        lines.append(Puzzles(count));
        if (!TextFile::WriteLines(file, lines) || !config.APIClient()->UploadCollection(file))
            return 1;
    }

    QWidget window;
    window.resize(1040, 700);
    auto* browser = new TfrCollections(config, &window);
    browser->resize(window.size());
    browser->PrepareFrame();
    window.show();
    browser->UpdateCollections();

    std::vector<TFigures> figures;
    for (int run = 0; run < runs; ++run) {
        TFigures f;
        browser->SelectCollection(QStringLiteral("Own"));
        QTest::qWait(200);
        f.RssBeforeMb = RssMb();

        // The click on the tree node.
        QTreeView* tree = browser->TreeView();
        QModelIndex node;
        for (const QModelIndex& each : browser->Tree().AllNodes())
            if (browser->Tree().Tag(each) == big) node = each;
        tree->scrollTo(node);
        const QPoint at = tree->visualRect(node).center();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        while (!ScreenDrawn(browser) && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        f.ClickMs = double(clock.nsecsElapsed()) / 1e6;

        // Top to bottom, a wheel notch per turn of the loop.
        QScrollBar* bar = browser->GridView()->verticalScrollBar();
        QElapsedTimer sinceLast;
        qint64 maxGap = 0;
        std::vector<qint64> gaps;
        gaps.reserve(8000);
        qint64 cpuLast = 0;
        qint64 maxCpu = 0;
        QEventLoop loop;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, &loop, [&] {
            maxGap = std::max(maxGap, sinceLast.nsecsElapsed());
            gaps.push_back(sinceLast.nsecsElapsed());
            const qint64 cpu = ThreadCpuNs();
            maxCpu = std::max(maxCpu, cpu - cpuLast);
            cpuLast = cpu;
            sinceLast.restart();
            ++f.ScrollTurns;
            if (bar->value() >= bar->maximum()) {
                if (ScreenDrawn(browser)) loop.quit();
                return;
            }
            bar->setValue(bar->value() + 120);
        });
        clock.restart();
        sinceLast.start();
        cpuLast = ThreadCpuNs();
        turn.start();
        loop.exec();
        f.ScrollMs = double(clock.nsecsElapsed()) / 1e6;
        f.ScrollMaxGapMs = double(maxGap) / 1e6;
        f.ScrollMaxCpuMs = double(maxCpu) / 1e6;
        std::sort(gaps.begin(), gaps.end());
        f.ScrollP99GapMs = gaps.empty() ? 0 : double(gaps[gaps.size() * 99 / 100]) / 1e6;
        f.RssAfterMb = RssMb();
        f.TilesMade = browser->GridView()->TilesMade();
        f.Cached = browser->Grid().CachedThumbnails();
        figures.push_back(f);
        std::printf(
            "run %d: click to first screen %.1f ms; scroll %d turns in %.0f ms, longest "
            "gap %.2f ms (99th percentile %.2f ms, most UI-thread CPU between two turns %.2f ms); "
            "memory %.1f -> %.1f MB (+%.1f); "
            "tile widgets %d, thumbnails kept %d\n",
            run + 1, f.ClickMs, f.ScrollTurns, f.ScrollMs, f.ScrollMaxGapMs, f.ScrollP99GapMs,
            f.ScrollMaxCpuMs, f.RssBeforeMb, f.RssAfterMb, f.RssAfterMb - f.RssBeforeMb,
            f.TilesMade, f.Cached);
        std::fflush(stdout);
    }

    // Import of a 10,000-line EPD file.
    const QString epd = dir.filePath(QStringLiteral("import.epd"));
    TextFile::WriteLines(epd, Puzzles(10000));
    QElapsedTimer ownWork;
    ownWork.start();
    {
        QFile file(epd);
        file.open(QIODevice::ReadOnly);
        const QStringList lines = TextFile::SplitLines(CollectionImport::Decode(file.readAll()));
        const auto result = CollectionImport::ReadPositions(lines, [](int) {});
        TextFile::WriteLines(dir.filePath(QStringLiteral("check.tvl")),
                             CollectionImport::CollectionLines(QStringLiteral("x"), result));
    }
    const double ownMs = double(ownWork.nsecsElapsed()) / 1e6;
    browser->Prompts.ChooseImportFile = [&](QWidget*) { return epd; };
    browser->Prompts.InputQuery = [](const QString&, const QString&, QString& value) {
        value = QStringLiteral("Imported");
        return true;
    };
    QString told;
    browser->Prompts.ShowMessage = [&](const QString& text) { told = text; };
    QElapsedTimer whole;
    whole.start();
    browser->actImportCollectionExecute();
    const double wholeMs = double(whole.nsecsElapsed()) / 1e6;
    std::printf("import of 10000 EPD lines: read, check and write %.1f ms; the whole action "
                "(site, upload of the file, synchronisation and refill) %.0f ms; told: %s\n",
                ownMs, wholeMs, qPrintable(told));

    std::sort(figures.begin(), figures.end(),
              [](const TFigures& a, const TFigures& b) { return a.ClickMs < b.ClickMs; });
    const TFigures& median = figures[figures.size() / 2];
    double worstGap = 0, worstGrowth = 0, worstCpu = 0;
    for (const TFigures& f : figures) {
        worstGap = std::max(worstGap, f.ScrollMaxGapMs);
        worstCpu = std::max(worstCpu, f.ScrollMaxCpuMs);
        worstGrowth = std::max(worstGrowth, f.RssAfterMb - f.RssBeforeMb);
    }
    std::printf("%d puzzles, %d runs: click to first screen median %.1f ms; longest UI gap "
                "while scrolling %.2f ms (UI-thread CPU at most %.2f ms); memory growth at most "
                "%.1f MB\n",
                count, runs, median.ClickMs, worstGap, worstCpu, worstGrowth);

    browser->Shutdown();
    upload.StopAndWait(10000);
    Registry().UploadThread = nullptr;
    Registry().frmSynhronize = nullptr;
    Registry().Config = nullptr;
    return 0;
}
