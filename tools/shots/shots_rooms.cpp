// The rooms tab: the rooms list with the chosen room's details, its collection slots filled
// from the collections tree, and the box that names a new room; then the lesson just started,
// students coming in. The lists are put into the holder as a synchronisation leaves them; a
// scripted stand-in answers for the service.
#include "ILessonApi.h"
#include "IMainWindow.h"
#include "Lang.h"
#include "TCollectionFiles.h"
#include "TConfig.h"
#include "TextFile.h"
#include "TfrCollections.h"
#include "TfrmMain.h"
#include "TfrRoom.h"
#include "TfrRoomInfo.h"
#include "TfrRooms.h"
#include "TRegistry.h"
#include "TRoomsData.h"
#include "TShots.h"

#include <QApplication>
#include <QInputDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

namespace {

// Set from the language by each of the two scenes before Prepare runs, so every text they write
// comes out in one language.
bool gRussian = false;

// Picks between the two UTF-8 texts by the scene's language.
QString Text(const char* english, const char* russian)
{
    return QString::fromUtf8(gRussian ? russian : english);
}

// One collection of the sample tree. Parent is "0" or the Id of another sample, and the school is
// always Own.
struct TSample
{
    const char* Id;
    const char* Parent;
    const char* Name;
    const char* NameRu;
};

// Three top collections, each with the ones that follow it as children. The slot and filter shots
// depend on the "Mates in one", "Mates in two" and "Opening traps" entries.
const TSample kCollections[] = {
    {"7200000000001", "0", "Beginners", "Начинающие"},
    {"7200000000002", "7200000000001", "Mates in one", "Маты в один ход"},
    {"7200000000003", "7200000000001", "Mates in two", "Маты в два хода"},
    {"7200000000004", "7200000000001", "Forks", "Вилки"},
    {"7200000000005", "0", "Openings", "Дебюты"},
    {"7200000000006", "7200000000005", "Opening traps", "Дебютные ловушки"},
    {"7200000000007", "0", "Endgames", "Эндшпили"},
    {"7200000000008", "7200000000007", "Pawn endings", "Пешечные окончания"},
};

// Four room names, paired by index with the Russian list below. Prepare reads both for i from 0 to
// 3, so the two lists must keep the same length and order.
const char* const kRoomsEn[] = {"Chess club", "Juniors, Tuesday", "Masters group", "Beginners 2"};
const char* const kRoomsRu[] = {"Шахматный кружок", "Юниоры, вторник", "Группа мастеров",
                                "Начинающие 2"};

// Adds only the name of the direct parent. For a top entry, whose parent "0" matches no Id, the
// result is "Own.Beginners", and for a child it is "Own.Beginners.Mates in two".
QString PathOf(const TSample& s)
{
    // As the service writes it: the school's name, then the names down to the collection.
    QString path = QStringLiteral("Own");
    for (const TSample& p : kCollections)
        if (QLatin1String(p.Id) == QLatin1String(s.Parent)) path += u'.' + Text(p.Name, p.NameRu);
    return path + u'.' + Text(s.Name, s.NameRu);
}

// Rewrites the collections list, the school table, a task file per collection, the rooms list and
// the first room's slots.
void Prepare(TConfig& config)
{
    QStringList members{QStringLiteral("{\"success\":1")};
    // Each collection is both a member of the list and a file with one task, headed by the same
    // path as its full_path_collection.
    for (const TSample& s : kCollections) {
        members.append(
            QStringLiteral(R"("%1":{"collection_id":"%1","parent_id":"%2",)"
                           R"("name_collection":"%3","code_school":"Own","is_owner":"1",)"
                           R"("level_collection":"1","full_path_collection":"%4",)"
                           R"("order_id":"1"})")
                .arg(QLatin1String(s.Id), QLatin1String(s.Parent), Text(s.Name, s.NameRu),
                     PathOf(s)));
        CollectionFiles::Write(config.CollectionPath(), QLatin1String(s.Id),
                               {u'#' + PathOf(s), QStringLiteral("#EPD"),
                                QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;")});
    }
    // The whole JSON object becomes the list's single line.
    config.CollectionsOnServer() = {members.join(u',') + u'}'};
    // The only school code the samples use, with admin rights.
    config.JSSchool() = QJsonObject{
        {QStringLiteral("Own"), QJsonObject{{QStringLiteral("school_name"), QStringLiteral("Own")},
                                            {QStringLiteral("is_admin"), QStringLiteral("1")}}}};
    // Room Ids are "481516234" followed by the index, so they run from 4815162340 to 4815162343.
    // The first one is the room whose slots are written below and which both scenes open.
    QStringList rooms{QStringLiteral("{\"success\":1")};
    for (int i = 0; i < 4; ++i)
        rooms.append(QStringLiteral("\"481516234%1\":{\"room_id\":\"481516234%1\",\"type_room\":"
                                    "\"0\",\"name_room\":\"%2\",\"md5_hash\":\"x\"}")
                         .arg(i)
                         .arg(Text(kRoomsEn[i], kRoomsRu[i])));
    config.RoomsOnServer() = {rooms.join(u',') + u'}'};
    // The room's slots as the teacher filled them.
    TextFile::WriteLines(config.LessonsPath() + QStringLiteral("4815162340.room"),
                         {u"NameRoom=  " + Text(kRoomsEn[0], kRoomsRu[0]),
                          QStringLiteral("Collection1=7200000000002"),
                          QStringLiteral("Collection2=7200000000003"),
                          QStringLiteral("Collection3=7200000000006")});
}

// The tree's first item whose text is name, depth first.
QModelIndex ItemNamed(const QAbstractItemModel& tree, const QString& name)
{
    // Searches from the first top-level item through all levels for an exact, case-sensitive match
    // and stops at the first hit. If there is no match, value(0) gives an invalid index, so
    // nothing is selected.
    return tree.match(tree.index(0, 0), Qt::DisplayRole, name, 1,
                      Qt::MatchFixedString | Qt::MatchCaseSensitive | Qt::MatchRecursive)
        .value(0);
}

void Rooms(const Shots::TContext& context)
{
    gRussian = context.Language == u"ru";
    TConfig& config = *context.Config;
    Prepare(config);
    config.setSelectedCollection(QStringLiteral("Own"));
    TfrmMain main(config);
    TRegistered<IMainWindow> registered(Registry().frmMain, &main);
    main.FormCreate(false);
    main.resize(1200, 760);
    main.move(20, 20);
    main.show();
    // The teacher chooses the club.
    QListView* list = main.Rooms()->ListView();
    // Finds the club's row by its room Id and makes it current, just as a click would.
    list->setCurrentIndex(
        main.Rooms()->Table().index(main.Rooms()->Table().Find(QStringLiteral("4815162340"))));
    // Waits past the room list's choose delay, with 300 ms to spare, so that the chosen room's
    // details exist before they are read.
    Shots::Settle(TfrRooms::kChooseDelayMs + 300);
    TfrRoomInfo* details = main.RoomsData()->ActiveRoom();
    // If no details are open, the scene ends without any shot.
    if (!details) return;
    // Selects the slot collection in the details' tree by its localised name.
    details->TreeView()->setCurrentIndex(
        ItemNamed(details->Tree(), Text("Mates in two", "Маты в два хода")));
    Shots::Shoot(&main, QStringLiteral("rooms"));

    // The filter keeps the collections whose path holds every word.
    auto* filter = details->findChild<QLineEdit*>(QStringLiteral("edtFilterTreeCollections"));
    filter->setText(Text("beginners mates", "начинающие маты"));
    // The tree is refilled right after the text is set, and again after clearing, so that later
    // shots start from the full tree. Both "Mates" paths under Beginners hold the two words.
    details->FillTreeCollections();
    Shots::Settle(200);
    Shots::Shoot(&main, QStringLiteral("rooms-filter"));
    filter->clear();
    details->FillTreeCollections();

    // A new room: the box that asks for its name.
    QTimer::singleShot(400, [&main] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QInputDialog*>(window); box && box->isVisible()) {
                box->setTextValue(Text("Saturday group", "Субботняя группа"));
                Shots::Shoot(box, QStringLiteral("new-room"));
                box->reject();
            }
    });
    main.Rooms()->actNewLessonExecute();
    // The rooms are taken down before the main window goes out of scope.
    main.TakeDownRooms();
}

// The service as the lesson sees it: three students have joined.
struct TJoinedService : ILessonApi
{
    // Every command is reported as done, and none is passed on anywhere.
    bool SetBoardParameter(const QString&, const QString&, const QString&, bool) override
    {
        return true;
    }
    bool ReloadBoard(const QString&, bool) override { return true; }
    bool UpdateBoard(const QString&, bool) override { return true; }
    bool SetUserName(const QString&, const QString&) override { return true; }
    bool SendManualMove(const QString&, const QString&, const QString&, bool, bool) override
    {
        return true;
    }
    QString GetMove(const QString&) override { return QString(); }
    // Every board reports the same value, 2.
    int GetTimeoutConnection(const QString&) override { return 2; }
    // Three students in the localised names. Their workplace Ids are the same in both languages.
    bool GetStudentsInRoom(const QString&, TNameValueList& list) override
    {
        list.SetText(
            QStringLiteral("{\"success\":1,\"0000000000\":\"RoomBoard\",") +
            Text("\"9000000011\":\"Mia\",\"9000000012\":\"Leo\",\"9000000013\":\"Sofia\"}",
                 "\"9000000011\":\"Маша\",\"9000000012\":\"Лёва\",\"9000000013\":\"Соня\"}"));
        return true;
    }
    bool OpenRoom(const QString&) override { return true; }
};

// The lesson just started: the code to give the students, the students who came, no board yet.
void LessonStart(const Shots::TContext& context)
{
    // Prepare runs again so that this scene also works alone, as when only it is asked for with
    // --scene.
    gRussian = context.Language == u"ru";
    TConfig& config = *context.Config;
    Prepare(config);
    TfrmMain main(config);
    TRegistered<IMainWindow> registered(Registry().frmMain, &main);
    main.FormCreate(false);
    main.resize(1200, 760);
    main.move(20, 20);
    main.show();
    TJoinedService service;
    TfrRoom::TEnv env = TfrRoom::EnvFromConfig(config, &main);
    env.Api = &service;
    env.Polling = false;
    env.Player = [](const QString&) {};
    // Opens the club whose slots Prepare wrote, under its localised tab caption. No board is
    // added, so the shot shows only the code and the users.
    TfrRoom* room = TfrRoom::OpenRoom(QStringLiteral("4815162340"),
                                      TfrRoom::RoomTabCaption(Text(kRoomsEn[0], kRoomsRu[0])), env);
    Shots::Settle(700);
    Shots::Shoot(&main, QStringLiteral("lesson-start"));
    // The room comes down first, then the rooms tab, while the main window still exists.
    room->TakeDown();
    main.TakeDownRooms();
    Shots::Settle(100);
}

} // namespace

// Both scenes of this file are registered, in this order.
TAVLORA_SHOT_SCENE("rooms", Rooms);
TAVLORA_SHOT_SCENE("lesson-start", LessonStart);
