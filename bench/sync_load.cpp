// Synchronisation and large collections against a real tavlora-service on this machine.
//   1. N collections of about 14 KB on the service (default 1,000), the local folder brought in
//      line with it by a first synchronisation.
//   2. Baseline: a synchronisation where nothing changed on the server.
//   3. M collections (default 10) change on the server; a synchronisation brings them. Its
//      time, its requests and its downloads (only the M changed ones may download).
//   4. A 4 MB collection uploaded and downloaded over loopback, R times each (default 5),
//      median and worst; a 14 KB collection as the baseline.
// Times are the work of the steps; the synchronisation window adds its own 500 ms between
// steps on top.
//   sync_load [--collections N] [--changed M] [--repeat R]
#include "SyncFixture.h"
#include "TSynchronizer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

using namespace SyncFixture;

namespace {

std::atomic<int> gRequests{0};
QtMessageHandler gPrevious = nullptr;

// Counts every finished exchange of the HTTP helper (its log line of the end), shows nothing
// else of the libraries' chatter.
void CountRequests(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && qstrcmp(context.category, "tavlora.net") == 0) {
        if (text.contains(QLatin1String(" bytes in ")) ||
            text.contains(QLatin1String("failed after")))
            ++gRequests;
        return;
    }
    if (type >= QtWarningMsg && gPrevious) gPrevious(type, context, text);
}

QByteArray Collection(const QString& name, int lines, int variant)
{
    static const char* const kLines[] = {
        "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - bm Qg6; id \"WAC.001\";",
        "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - bm Rxb2;TVLcount_moves 3;",
        "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - bm Rg3;TVLshow_markers 1;",
        "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - bm Qxh7+;",
    };
    QStringList text{"#" + name, "#EPD"};
    for (int n = 0; n < lines; ++n)
        text.append(QString::fromLatin1(kLines[(n + variant) % std::size(kLines)]));
    return TextFile::EncodeUtf8Bom(text);
}

struct TSyncRun
{
    double Ms = 0;
    int Requests = 0;
    qsizetype Downloads = 0;
};

TSyncRun Synchronise(TConfig& holder)
{
    TSynchronizer sync(holder);
    sync.setStepSpacingMs(0);
    const int before = gRequests.load();
    QElapsedTimer clock;
    clock.start();
    sync.Start();
    for (int guard = 0; guard < 1000000 && sync.RunNext() >= 0; ++guard) {
    }
    return {double(clock.nsecsElapsed()) / 1e6, gRequests.load() - before,
            sync.CollectionToLoad().size()};
}

void Print(const char* what, const TSyncRun& run)
{
    std::printf("%-44s %9.1f ms %6d requests %6lld downloads\n", what, run.Ms, run.Requests,
                static_cast<long long>(run.Downloads));
}

struct TTimes
{
    double Median = 0;
    double Worst = 0;
};

TTimes Summary(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms.isEmpty() ? 0 : ms[ms.size() / 2], ms.isEmpty() ? 0 : ms.last()};
}

int Argument(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int collections = Argument(args, "--collections", 1000);
    const int changed = std::min(collections, Argument(args, "--changed", 10));
    const int repeat = std::max(1, Argument(args, "--repeat", 5));

    QLoggingCategory::setFilterRules(QStringLiteral("tavlora.*.debug=true"));
    gPrevious = qInstallMessageHandler(CountRequests);

    TServiceProcess service;
    if (!service.Start()) {
        std::fprintf(stderr, "the service did not start:\n%s\n", qPrintable(service.Log()));
        return 1;
    }
    THolder h(service.ApiBase());
    if (!h.SignIn(service, QStringLiteral("load@school.example"))) {
        std::fprintf(stderr, "no sign-in\n");
        return 1;
    }
    TTVLApiClient& c = h.Client();
    QTemporaryDir elsewhere; // another machine's uploads

    QElapsedTimer clock;
    clock.start();
    QStringList ids;
    for (int i = 0; i < collections; ++i) {
        const QString id = c.CreateNewCollection(QStringLiteral("C%1").arg(i), "Own");
        const QString path = elsewhere.filePath(id + ".tvl");
        if (id.isEmpty() || !WriteAll(path, Collection("C" + QString::number(i), 200, i)) ||
            !c.UploadCollection(path)) {
            std::fprintf(stderr, "collection %d could not be put on the service\n", i);
            return 1;
        }
        ids.append(id);
    }
    std::printf("%d collections of %lld bytes put on the service in %.1f s\n", collections,
                static_cast<long long>(Collection("C0", 200, 0).size()),
                double(clock.elapsed()) / 1000);

    Print("first synchronisation (all download)", Synchronise(*h.Config));
    const TSyncRun same = Synchronise(*h.Config);
    Print("nothing changed on the server (baseline)", same);

    for (int i = 0; i < changed; ++i) {
        const QString path = elsewhere.filePath(ids[i] + ".tvl");
        if (!WriteAll(path, Collection("Changed " + QString::number(i), 210, i)) ||
            !c.UploadCollection(path)) {
            std::fprintf(stderr, "collection %s could not be changed\n", qPrintable(ids[i]));
            return 1;
        }
    }
    const TSyncRun some = Synchronise(*h.Config);
    char label[64];
    std::snprintf(label, sizeof label, "%d changed on the server", changed);
    Print(label, some);
    int arrived = 0;
    for (int i = 0; i < changed; ++i)
        arrived += ReadAll(h.Collections() + ids[i] + ".tvl") ==
                   Collection("Changed " + QString::number(i), 210, i);
    std::printf("  changed collections in the folder afterwards: %d of %d; extra requests over "
                "the baseline: %d; time over the baseline: %.1f ms\n",
                arrived, changed, some.Requests - same.Requests, some.Ms - same.Ms);

    // Large collections over loopback.
    for (const int lines : {200, 54000}) {
        const QString id = c.CreateNewCollection("Large", "Own");
        const QString path = elsewhere.filePath(id + ".tvl");
        const QByteArray bytes = Collection("Large", lines, 0);
        QList<double> up, down;
        for (int r = 0; r < repeat; ++r) {
            WriteAll(path, bytes);
            QElapsedTimer t;
            t.start();
            if (!c.UploadCollection(path)) {
                std::fprintf(stderr, "upload of %lld bytes failed\n",
                             static_cast<long long>(bytes.size()));
                return 1;
            }
            up.append(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            if (!c.DownloadCollection(id, path) || ReadAll(path) != bytes) {
                std::fprintf(stderr, "download of %lld bytes failed\n",
                             static_cast<long long>(bytes.size()));
                return 1;
            }
            down.append(double(t.nsecsElapsed()) / 1e6);
        }
        const TTimes u = Summary(up), d = Summary(down);
        std::printf("collection of %8lld bytes: upload median %7.1f ms (worst %7.1f), "
                    "download median %7.1f ms (worst %7.1f), %d times\n",
                    static_cast<long long>(bytes.size()), u.Median, u.Worst, d.Median, d.Worst,
                    repeat);
    }
    qInstallMessageHandler(gPrevious);
    return 0;
}
