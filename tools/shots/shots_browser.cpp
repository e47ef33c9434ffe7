// The collections browser: the tree with folder tiles, a collection's task thumbnails, the
// board editor and the name dialog of a new collection. The collections are written into the
// holder's folders, as a synchronisation would leave them; no service is needed.
#include "IMainWindow.h"
#include "Lang.h"
#include "TCollectionFiles.h"
#include "TConfig.h"
#include "TfrCollections.h"
#include "TfrmEditBoard.h"
#include "TfrmMain.h"
#include "TfrmNameCollection.h"
#include "TNameCollectionTable.h"
#include "TRegistry.h"
#include "TShots.h"

#include <QJsonObject>
#include <QTabWidget>

namespace {

// One collection of the sample tree. Parent is "0" for the top entries and otherwise the Id of
// another sample. Order becomes the member's order_id in the list, so siblings are ranked by it.
struct TSample
{
    const char* Id;
    const char* Parent;
    const char* School;
    const char* Name;   // English
    const char* NameRu; // Russian
    int Order;
};

// The collections of two schools. Own has three top entries, and Italian Game and Sicilian Defence
// sit under Openings. NORTH has Club training with two under it. Only the first entry gets a task
// file in Prepare, and it is the one the scene opens for the thumbnails.
const TSample kCollections[] = {
    {"7100000000001", "0", "Own", "Mates in one", "Маты в один ход", 1},
    {"7100000000002", "0", "Own", "Openings", "Дебюты", 2},
    {"7100000000003", "0", "Own", "Endgames", "Эндшпили", 3},
    {"7100000000004", "7100000000002", "Own", "Italian Game", "Итальянская партия", 1},
    {"7100000000005", "7100000000002", "Own", "Sicilian Defence", "Сицилианская защита", 2},
    {"7100000000006", "0", "NORTH", "Club training", "Клубные занятия", 1},
    {"7100000000007", "7100000000006", "NORTH", "Beginners", "Начинающие", 1},
    {"7100000000008", "7100000000006", "NORTH", "Advanced", "Продвинутые", 2},
};

// Set by Collections from the context's language before anything is written or built. This keeps
// every name in the list, the school table and the name dialog in one language.
bool gRussian = false;

// Picks the sample's name in the scene's language. The strings are UTF-8, because the Russian
// names are not Latin-1.
QString NameOf(const TSample& s)
{
    return QString::fromUtf8(gRussian ? s.NameRu : s.Name);
}

// EPD lines of the first collection's task file, each a position followed by its best move. The
// sixth line (index 5) is also put on the board editor, so reordering this table changes that
// shot.
const char* const kMates[] = {
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - bm Qxf7#;",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;",
    "7k/8/5K2/6Q1/8/8/8/8 w - - bm Qg7#;",
    "k7/8/1K6/8/8/8/8/7R w - - bm Rh8#;",
    "rnbqkbnr/ppppp2p/5p2/6p1/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - bm Qh5#;",
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - bm Qg6;",
    "r1b2rk1/pppp1Npp/8/2b1P3/2B5/8/PPP3PP/RNBQK2q w Q - bm Nh6+;",
    "6rk/6pp/8/6N1/8/8/8/6K1 w - - bm Nf7#;",
    "3r2k1/5ppp/8/8/8/8/1Q3PPP/6K1 b - - bm Rd1+;",
    "4r1k1/5ppp/8/8/8/8/5PPP/2R3K1 w - - bm Rc8;",
    "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - bm Rg3;",
    "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - bm Qxh7+;",
};

// One member of the collections list, keyed by the collection's Id and written the way the service
// sends it, with every value as a string, the order number too. The full path is only the school
// code and the sample's own name joined by a dot: for Openings in English it is "Own.Openings",
// and for Italian Game "Own.Italian Game".
QString MemberText(const TSample& s)
{
    return QStringLiteral(R"("%1":{"collection_id":"%1","parent_id":"%2","name_collection":"%3",)"
                          R"("code_school":"%4","is_owner":"1","level_collection":"1",)"
                          R"("full_path_collection":"%5","order_id":"%6"})")
        .arg(QLatin1String(s.Id), QLatin1String(s.Parent), NameOf(s), QLatin1String(s.School))
        .arg(QLatin1String(s.School) + u'.' + NameOf(s))
        .arg(s.Order);
}

// The holder as a synchronisation leaves it: the lists, the schools and the files.
void Prepare(TConfig& config)
{
    // Starts with the success flag. Joined with commas and closed with a brace below, the pieces
    // form one JSON object whose other keys are the collection Ids.
    QStringList members{QStringLiteral("{\"success\":1")};
    for (const TSample& s : kCollections)
        members.append(MemberText(s));
    // The whole object goes into the list as its single line.
    config.CollectionsOnServer() = {members.join(u',') + u'}'};
    // Gives a display name and admin rights to each school code the samples use, Own and NORTH.
    // Only NORTH's name depends on the language.
    config.JSSchool() = QJsonObject{
        {QStringLiteral("Own"), QJsonObject{{QStringLiteral("school_name"), QStringLiteral("Own")},
                                            {QStringLiteral("is_admin"), QStringLiteral("1")}}},
        {QStringLiteral("NORTH"), QJsonObject{{QStringLiteral("school_name"),
                                               gRussian ? QStringLiteral("Шахматная школа «Север»")
                                                        : QStringLiteral("North Chess School")},
                                              {QStringLiteral("is_admin"), QStringLiteral("1")}}},
    };
    // The task file opens with the collection's name line and the #EPD marker, followed by one
    // line per task.
    QStringList mates{u'#' + NameOf(kCollections[0]), QStringLiteral("#EPD")};
    for (const char* line : kMates)
        mates.append(QLatin1String(line));
    // Only this collection gets a file on disk. The other collections exist only in the list.
    CollectionFiles::Write(config.CollectionPath(), QStringLiteral("7100000000001"), mates);
}

void Collections(const Shots::TContext& context)
{
    // Must be set before Prepare, which writes the localised names into the holder.
    gRussian = context.Language == u"ru";
    Prepare(*context.Config);
    context.Config->setSelectedCollection(QStringLiteral("Own"));
    // The main window reads the holder when FormCreate runs, so Prepare and the selection above
    // must come first.
    TfrmMain main(*context.Config);
    TRegistered<IMainWindow> registered(Registry().frmMain, &main);
    main.FormCreate(false);
    main.TabWork()->setCurrentIndex(TfrmMain::tabCollections);
    main.resize(1040, 700);
    main.move(20, 20);
    main.show();
    TfrCollections* browser = main.Collections();
    // Openings is chosen and left to settle before the school itself is chosen for the first shot.
    browser->SelectCollection(QStringLiteral("7100000000002"));
    Shots::Settle(200);
    browser->SelectCollection(QStringLiteral("Own"));
    Shots::Shoot(&main, QStringLiteral("collections"));

    // Choosing the one collection that has a task file shows its twelve thumbnails. The longer
    // settle gives them time to be drawn before the shot.
    browser->SelectCollection(QStringLiteral("7100000000001"));
    Shots::Settle(800);
    Shots::Shoot(&main, QStringLiteral("collection-tasks"));

    TfrmEditBoard editor(&main);
    // The editor is given the whole EPD line, including its best-move part, as its position.
    editor.setFENPosition(QLatin1String(kMates[5]));
    editor.show();
    Shots::Settle(900);
    Shots::Shoot(&editor, QStringLiteral("board-editor"));
    editor.hide();

    // The name dialog's table is filled by hand, mirroring the top of the Own tree.
    TfrmNameCollection name(&main);
    TNameCollectionTable& table = name.Table();
    table.Append({QStringLiteral("7100000000001"), NameOf(kCollections[0]), 1, 1});
    table.Append({QStringLiteral("7100000000002"), NameOf(kCollections[1]), 2, 2});
    // The third row is the new collection. It has a fresh Id, the localised default name, and -1
    // in the last field, where the other rows repeat their position number.
    table.Append({TNameCollectionTable::NewID(), Lang(QStringLiteral("NewCollectionName")), 3, -1});
    table.Append({QStringLiteral("7100000000003"), NameOf(kCollections[2]), 4, 4});
    name.show();
    Shots::Settle(600);
    Shots::Shoot(&name, QStringLiteral("new-collection"));
    name.hide();
}

} // namespace

TAVLORA_SHOT_SCENE("collections", Collections);
