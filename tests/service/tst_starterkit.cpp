// The first lesson a local service gives a new teacher: every puzzle is what its line says, and
// the command gives the kit once.

#include "StarterKit.h"
#include "TestRegistry.h"
#include "TextFile.h"
#include "TFENData.h"
#include "TGameRules.h"
#include "TServiceProcess.h"
#include "TSqliteStore.h"
#include "ServiceClient.h"

#include <QRegularExpression>

namespace {

using TGameRules::TMove;
// Collections a teacher has: parent id and order of each.
using TExisting = QList<QPair<QString, int>>;

// Whether the side to move mates within `moves` of its own moves whatever the other side
// does; with `first` only that first move is tried.
bool MatesIn(const QString& fen, int moves, const std::optional<TMove>& first = {})
{
    const TFENData position(fen, TFENData::kRulesOnly);
    // With `first` set only that move is tried; otherwise every legal move of the side to move is
    // a candidate, and one mating line is enough.
    const QList<TMove> candidates = first ? QList<TMove>{*first} : TGameRules::LegalMoves(position);
    for (const TMove& move : candidates) {
        const auto played = TGameRules::Play(fen, move);
        // A move that `TGameRules::Play` rejects is skipped, not counted as a failure.
        if (!played) continue;
        if (played->Result == TGameRules::TGameResult::Checkmate) return true;
        // On the last allowed move, or when the move ends the game some other way than mate, this
        // candidate cannot mate within `moves`, so the loop tries the next one.
        if (moves == 1 || played->Result != TGameRules::TGameResult::None) continue;
        const TFENData after(played->FEN, TFENData::kRulesOnly);
        bool everyReplyLoses = true;
        // Every reply must leave the same side a mate in `moves - 1`; the recursive call passes no
        // `first`, so any of its moves may do it.
        for (const TMove& reply : TGameRules::LegalMoves(after)) {
            const auto answered = TGameRules::Play(played->FEN, reply);
            // A reply that `Play` rejects also counts as an escape, so the candidate fails.
            if (!answered || !MatesIn(answered->FEN, moves - 1)) {
                everyReplyLoses = false;
                break;
            }
        }
        // For example, with `moves` 2 a candidate passes only if each reply allows a mate in one.
        if (everyReplyLoses) return true;
    }
    return false;
}

} // namespace

class TestStarterKit : public QObject
{
    Q_OBJECT
private slots:
    void everyPuzzleIsWhatItSays();
    void commandGivesTheKitOnce();
    void theKitGoesLastAmongOwnCollections_data();
    void theKitGoesLastAmongOwnCollections();
};

void TestStarterKit::everyPuzzleIsWhatItSays()
{
    const QStringList lines =
        TextFile::SplitLines(TextFile::DecodeUtf8(StarterKit::CollectionFile()));
    // The first two lines are the header: "#" plus the collection name, then "#EPD".
    QCOMPARE(lines.value(0), "#" + StarterKit::CollectionName());
    QCOMPARE(lines.value(1), "#EPD");
    // The raw bytes must start with the UTF-8 byte order mark, which `DecodeUtf8` is expected to
    // strip from the lines above.
    QVERIFY(StarterKit::CollectionFile().startsWith("\xEF\xBB\xBF"));
    // Each puzzle line holds the four EPD position fields, the best move in SAN and a mate length
    // of 1 or 2, with nothing else on the line.
    static const QRegularExpression line(
        QStringLiteral("^(\\S+ [wb] \\S+ \\S+) bm (\\S+); TVLcount_moves ([12]);$"));
    int inOne = 0, inTwo = 0;
    for (const QString& text : lines.mid(2)) {
        const auto match = line.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        // EPD has no halfmove or fullmove counters, so " 0 1" completes a full FEN.
        const QString fen = match.captured(1) + QStringLiteral(" 0 1");
        const int moves = match.captured(3).toInt();
        // The best move is a legal move of that notation, and it mates as the line says; a mate
        // in two has no mate in one.
        const TFENData position(fen, TFENData::kRulesOnly);
        std::optional<TMove> best;
        for (const TMove& move : TGameRules::LegalMoves(position))
            if (TGameRules::San(position, move) == match.captured(2)) best = move;
        QVERIFY2(best, qPrintable(text));
        QVERIFY2(MatesIn(fen, moves, best), qPrintable(text));
        // A mate in two that also mates in one would have the wrong count on its line.
        if (moves == 2) QVERIFY2(!MatesIn(fen, 1), qPrintable(text));
        (moves == 1 ? inOne : inTwo)++;
    }
    // The kit must hold at least five mates in one and three mates in two.
    QVERIFY(inOne >= 5);
    QVERIFY(inTwo >= 3);
}

void TestStarterKit::commandGivesTheKitOnce()
{
    TServiceProcess service;
    const QString email = QStringLiteral("teacher@tavlora.local");
    QVERIFY(!service.AddAccount(email).isEmpty());
    QString output;
    // On success the command prints two ids separated by a space: a 13-character collection id,
    // then a 10-character room id.
    QCOMPARE(service.Command({"starter", email}, &output), 0);
    const QStringList ids = output.trimmed().split(u' ');
    QCOMPARE(ids.size(), 2);
    QCOMPARE(ids[0].size(), 13);
    QCOMPARE(ids[1].size(), 10);
    QVERIFY(service.Command({"starter", email}) != 0); // once only
    // An email with no account is refused as well.
    QVERIFY(service.Command({"starter", "nobody@tavlora.local"}) != 0);

    // What the teacher's program finds after signing in.
    QVERIFY2(service.Start(), qPrintable(service.Log()));
    // The value `AddAccount` returns for the existing email is used as the sign-in code;
    // `LatestCode` supplies the check code, and the returned "token" authorizes the calls below.
    const QByteArray code = service.AddAccount(email).toLatin1();
    TClient client(service.ApiBase());
    QVERIFY(client.Get("/user/code/new/" + code).Success());
    client.setToken(client.Get("/user/code/check/" + code + "/" + service.LatestCode(email).toLatin1())
                        .Member("token")
                        .toLatin1());
    const TReply collections = client.Get("/collection/list");
    // The list is a JSON object keyed by collection id.
    QCOMPARE(collections.Json.value(ids[0]).toObject().value("name_collection").toString(),
             StarterKit::CollectionName());
    // The stored collection comes back byte for byte, byte order mark included.
    QCOMPARE(client.Get("/collection/get/" + ids[0].toLatin1()).Body, StarterKit::CollectionFile());
    const QString room = TextFile::DecodeUtf8(client.Get("/room/get/" + ids[1].toLatin1()).Body);
    // The room file has exactly two lines, its name and the kit as its only collection.
    QCOMPARE(TextFile::SplitLines(room),
             QStringList({"NameRoom=" + StarterKit::RoomName(), "Collection1=" + ids[0]}));
}

void TestStarterKit::theKitGoesLastAmongOwnCollections_data()
{
    QTest::addColumn<TExisting>("existing");
    QTest::addColumn<int>("order");
    // Only top-level collections count: with none the kit gets order 1, and after top-level orders
    // 1 and 2 it gets 3; in the third row the collection with order 4 sits inside the first one,
    // so the kit gets 2.
    QTest::newRow("none") << TExisting{} << 1;
    QTest::newRow("two at the top") << TExisting{{"0", 1}, {"0", 2}} << 3;
    QTest::newRow("one inside another")
        << TExisting{{"0", 1}, {"1000000000001", 4}} << 2;
}

void TestStarterKit::theKitGoesLastAmongOwnCollections()
{
    QFETCH(TExisting, existing);
    QFETCH(int, order);
    TSqliteStore store(":memory:");
    QVERIFY(store.Open(nullptr));
    QCOMPARE(store.CreateAccount("8d65ce80-972b-4e49-b78c-82e7a943f5cf", "a@b.example", 1),
             TInsertResult::Ok);
    const qint64 account = store.AccountByEMail("a@b.example")->Id;
    for (int i = 0; i < existing.size(); ++i) {
        TCollection own;
        // Ids start at 1000000000001, so the first collection here has the parent id used in the
        // third row.
        own.Id = QString::number(1000000000001LL + i);
        own.OwnerId = account;
        own.SchoolCode = "Own";
        own.ParentId = existing[i].first;
        own.Name = "Openings " + QString::number(i);
        own.OrderId = existing[i].second;
        own.Content = "#Openings\r\n#EPD\r\n";
        own.Md5 = "d41d8cd98f00b204e9800998ecf8427e";
        QCOMPARE(store.CreateCollection(own, 1), TInsertResult::Ok);
    }
    const auto given = StarterKit::Give(store, account, 2);
    QVERIFY(given);
    const auto kit = store.Collection(given->CollectionId, false);
    QVERIFY(kit);
    // The kit is always placed at the top level, whatever the existing collections are.
    QCOMPARE(kit->ParentId, "0");
    QCOMPARE(kit->OrderId, order);
}

TAVLORA_REGISTER_TEST(TestStarterKit);
#include "tst_starterkit.moc"
