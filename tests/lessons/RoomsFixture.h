/*
 * Builds the rooms tab without a service by filling a TConfig, rooted in two temporary folders,
 * with the JSON texts a synchronisation stores. These are a collections list from kCollections, a
 * school "Own" where the user is admin, and a rooms list from RoomsList, plus one collection file
 * per entry. The window has a left pane for the rooms list and a right pane for room details,
 * which starts with a placeholder label. The config stays registered in Registry for the life of
 * TRoomsTab, and the destructor removes it last.
 */
#pragma once

// The rooms tab without a service: a settings holder in its own folders holding the lists a
// synchronisation leaves (collections, schools, rooms) and the collection files, the
// collections browser the room details copy, the room details holder over a panel, and the
// rooms list.

#include "TConfig.h"
#include "TextFile.h"
#include "TfrCollections.h"
#include "TfrRoomInfo.h"
#include "TfrRooms.h"
#include "TRegistry.h"
#include "TRoomsData.h"

#include <memory>
#include <QHBoxLayout>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

namespace RoomsFixture {

// Parent "0" marks a top-level collection; Path is the dotted path starting with the school code.
struct TCollection
{
    const char* Id;
    const char* Parent;
    const char* Name;
    const char* Path;
};

inline const TCollection kCollections[] = {
    {"1000000000001", "0", "Beginners", "Own.Beginners"},
    {"1000000000002", "1000000000001", "Mates in one", "Own.Beginners.Mates in one"},
    {"1000000000003", "1000000000001", "Mates in two", "Own.Beginners.Mates in two"},
    {"1000000000004", "1000000000001", "Forks", "Own.Beginners.Forks"},
    {"1000000000005", "0", "Endgames", "Own.Endgames"},
    {"1000000000006", "0", "Pins", "Own.Pins"},
};

using TRooms = QList<QPair<QString, QString>>; // id, name

// For {{"1234567890","Chess club"}}, gives
// {"success":1,"1234567890":{"room_id":"1234567890","type_room":"0","name_room":"Chess
// club","md5_hash":"x"}}.
inline QString RoomsList(const TRooms& rooms)
{
    QStringList members{QStringLiteral("{\"success\":1")};
    for (const auto& [id, name] : rooms)
        members.append(QStringLiteral("\"%1\":{\"room_id\":\"%1\",\"type_room\":\"0\","
                                      "\"name_room\":\"%2\",\"md5_hash\":\"x\"}")
                           .arg(id, name));
    return members.join(u',') + u'}';
}

class TRoomsTab
{
public:
    explicit TRoomsTab(const TRooms& rooms)
    {
        Config.LoadParams();
        Registry().Config = &Config;
        QStringList members{QStringLiteral("{\"success\":1")};
        for (const TCollection& c : kCollections) {
            members.append(QStringLiteral(R"("%1":{"collection_id":"%1","parent_id":"%2",)"
                                          R"("name_collection":"%3","code_school":"Own",)"
                                          R"("is_owner":"1","level_collection":"1",)"
                                          R"("full_path_collection":"%4","order_id":"1"})")
                               .arg(QLatin1String(c.Id), QLatin1String(c.Parent),
                                    QLatin1String(c.Name), QLatin1String(c.Path)));
            // Every collection file holds the same single task under a header of its own path.
            TextFile::WriteLines(Config.CollectionPath() + QLatin1String(c.Id) + u".tvl",
                                 {u'#' + QLatin1String(c.Path), QStringLiteral("#EPD"),
                                  QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;")});
        }
        Config.CollectionsOnServer() = {members.join(u',') + u'}'};
        Config.JSSchool() =
            QJsonObject{{QStringLiteral("Own"),
                         QJsonObject{{QStringLiteral("school_name"), QStringLiteral("Own")},
                                     {QStringLiteral("is_admin"), QStringLiteral("1")}}}};
        Config.RoomsOnServer() = {RoomsList(rooms)};

        Window = std::make_unique<QWidget>();
        Window->resize(1100, 700);
        auto* layout = new QHBoxLayout(Window.get());
        Left = new QWidget(Window.get());
        new QVBoxLayout(Left);
        Right = new QWidget(Window.get());
        new QVBoxLayout(Right);
        auto* empty = new QLabel(QStringLiteral("Choose a room"), Right);
        empty->setObjectName(QStringLiteral("lblEmptyLessonInfo"));
        Right->layout()->addWidget(empty);
        layout->addWidget(Left, 1);
        layout->addWidget(Right, 2);
        Browser = new TfrCollections(Config);
        Browser->PrepareFrame();
        Browser->actFillCollectionsExecute();
        Rooms = std::make_unique<TRoomsData>(Right);
        List = new TfrRooms(Config, Left);
        Left->layout()->addWidget(List);
        List->PrepareFrame();
        Window->show();
    }
    // Rooms goes before Window because its details live in Right, which Window owns; Window's
    // reset deletes Left, Right and List; Browser has no parent, so it is deleted by hand.
    ~TRoomsTab()
    {
        // The details save their rooms while the holder is there.
        Rooms.reset();
        Window.reset();
        delete Browser;
        Registry().Config = nullptr;
    }

    QString RoomsFolder() const { return Config.LessonsPath(); }
    TfrRoomInfo* Details() const { return Rooms->ActiveRoom(); }

    QTemporaryDir Exe;
    QTemporaryDir Documents;
    // Declared after Exe and Documents, so both folders exist when Config is built from their
    // paths.
    TConfig Config{Exe.path(), Documents.path()};
    std::unique_ptr<QWidget> Window;
    QWidget* Left = nullptr;
    QWidget* Right = nullptr;
    TfrCollections* Browser = nullptr;
    std::unique_ptr<TRoomsData> Rooms;
    TfrRooms* List = nullptr;
};

} // namespace RoomsFixture
