// The rooms list's table and the room details' slots without widgets, and the room file kept by
// its two writers: the live room's boards and the details' slots in one file, neither dropping
// what the other saved.

#include "TblRooms.h"
#include "TestRegistry.h"
#include "TextFile.h"
#include "TNameValueList.h"
#include "TRoomData.h"
#include "TRoomFile.h"
#include "TRoomInfoData.h"

#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>

namespace {

const QString kRoom = QStringLiteral("1234567890");

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString RoomMember(const QString& name, const QString& id, const QString& roomName, int type = 0)
{
    return QStringLiteral("\"%1\":{\"room_id\":\"%2\",\"type_room\":\"%3\",\"name_room\":\"%4\","
                          "\"md5_hash\":\"x\"}")
        .arg(name, id)
        .arg(type)
        .arg(roomName);
}

// A collection file of the collections folder, for the slots.
void WriteCollection(const QString& folder, const QString& id)
{
    QVERIFY(TextFile::WriteLines(folder + id + QStringLiteral(".tvl"),
                                 {u"#Own.Mates " + id, QStringLiteral("#EPD"),
                                  QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;")}));
}

QString Id(int n)
{
    return QStringLiteral("10000000000%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

class TestRooms : public QObject
{
    Q_OBJECT

private slots:
    // Only members named by ten digits (not all zero) whose room_id is a room id are rooms.
    void roomMembers_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<bool>("listed");
        QTest::newRow("room") << "4000000001"
                              << "4000000001" << true;
        QTest::newRow("nine digits") << "400000001"
                                     << "400000001" << false;
        QTest::newRow("eleven digits") << "40000000011"
                                       << "40000000011" << false;
        QTest::newRow("not a number") << "room-00001"
                                      << "4000000001" << false;
        QTest::newRow("signed") << "+400000001"
                                << "4000000001" << false;
        QTest::newRow("blanks") << " 40000001 "
                                << "4000000001" << false;
        QTest::newRow("zero") << "0000000000"
                              << "0000000000" << false;
        QTest::newRow("bad room_id") << "4000000001"
                                     << "../../etc/x" << false;
    }
    void roomMembers()
    {
        QFETCH(QString, member);
        QFETCH(QString, roomId);
        QFETCH(bool, listed);
        QTemporaryDir folder;
        const QString rooms = folder.path() + u'/';
        TblRooms table;
        const QString list = QStringLiteral("{\"success\":1,") +
                             RoomMember(member, roomId, QStringLiteral("Club")) + u'}';
        QCOMPARE(table.Fill(list, QStringLiteral("Start"), rooms), listed ? 1 : 0);
        QCOMPARE(table.Count(), listed ? 1 : 0);
        QCOMPARE(QDir(rooms).entryList(QDir::Files).size(), listed ? 1 : 0);
    }

    // The rows sorted by name as the list shows them, each with its picture and button; a room
    // without a file gets its one-line file, an existing file is never overwritten; a name
    // cannot add a line to the file; a text that is no list leaves the table empty.
    void roomsListFill()
    {
        QTemporaryDir folder;
        const QString rooms = folder.path() + u'/';
        const QByteArray kept = "\xEF\xBB\xBFNameRoom=Old name\r\nCollection1=1000000000001\r\n";
        QVERIFY(TextFile::WriteBytes(rooms + QStringLiteral("4000000002.room"), kept));
        const QString list = QStringLiteral("{\"success\":1,") +
                             RoomMember(QStringLiteral("4000000001"), QStringLiteral("4000000001"),
                                        QStringLiteral("room 10")) +
                             u',' +
                             RoomMember(QStringLiteral("4000000002"), QStringLiteral("4000000002"),
                                        QStringLiteral("Chess club"), 1) +
                             u',' +
                             RoomMember(QStringLiteral("4000000003"), QStringLiteral("4000000003"),
                                        QStringLiteral("Room 9\\r\\nCollection1=666")) +
                             u',' + QStringLiteral("\"4000000004\":\"not an object\"") + u'}';
        TblRooms table;
        QCOMPARE(table.Fill(list, QStringLiteral("Start"), rooms), 3);
        QCOMPARE(table.Tag(), 3);
        QStringList names;
        for (int i = 0; i < table.Count(); ++i)
            names.append(table.Row(i).NameRoom);
        QCOMPARE(names, QStringList({"Chess club", "Room 9 Collection1=666", "room 10"}));
        QCOMPARE(table.Row(0), (TRoomRow{"4000000002", 1, "Chess club", "Start"}));
        QCOMPARE(table.data(table.index(0), TblRooms::DetailRole).toString(), "400 000 0002");
        QCOMPARE(ReadFile(rooms + QStringLiteral("4000000002.room")), kept);
        QCOMPARE(ReadFile(rooms + QStringLiteral("4000000001.room")),
                 QByteArray("\xEF\xBB\xBFNameRoom=room 10\r\n"));
        QCOMPARE(ReadFile(rooms + QStringLiteral("4000000003.room")),
                 QByteArray("\xEF\xBB\xBFNameRoom=Room 9 Collection1=666\r\n"));
        QVERIFY(!QFileInfo::exists(rooms + QStringLiteral("ToSend")));
        QCOMPARE(QDir(rooms).entryList(QDir::Files).size(), 3);

        // A rename takes the room to its new place.
        QVERIFY(table.SetNameRoom(QStringLiteral("4000000001"), QStringLiteral("A-team")));
        QCOMPARE(table.Row(0).Room_ID, "4000000001");
        QCOMPARE(table.Find(QStringLiteral("4000000002")), 1);

        QCOMPARE(table.Fill(QStringLiteral("{\"success\":0,"), QStringLiteral("Start"), rooms), 0);
        QCOMPARE(table.Count(), 0);
    }

    // Slots: the lowest free one takes a collection; a cleared slot is the next one taken;
    // with all 16 taken nothing changes; only collections whose file is there go in.
    void slotsFillAndClear()
    {
        QTemporaryDir folder;
        const QString collections = folder.path() + u'/';
        for (int n = 1; n <= 17; ++n)
            WriteCollection(collections, Id(n));
        TRoomInfoData room;
        QVERIFY(room.setRoom_Id(kRoom));
        for (int n = 1; n <= 5; ++n)
            QCOMPARE(room.SelectCollection(Id(n), collections), n);
        room.ClearCollection(3);
        QVERIFY(!room.SlotTaken(3));
        QCOMPARE(room.SelectCollection(Id(6), collections), 3);
        QCOMPARE(room.SlotTag(3), Id(6));
        // No file, a school's node, a path: no slot.
        QCOMPARE(room.SelectCollection(QStringLiteral("1000000000099"), collections), -1);
        QCOMPARE(room.SelectCollection(QStringLiteral("Own"), collections), -1);
        QCOMPARE(room.SelectCollection(QStringLiteral("../../../x/12"), collections), -1);
        QCOMPARE(room.FirstFreeSlot(), 6);
        for (int n = 7; n <= 17; ++n)
            room.SelectCollection(Id(n), collections);
        QCOMPARE(room.FirstFreeSlot(), -1);
        const TNameValueList before = room.RoomParams;
        QCOMPARE(room.SelectCollection(Id(1), collections), -1);
        QCOMPARE(room.RoomParams, before);
        QString title;
        QVERIFY(room.LoadCollection(Id(2), 16, collections, &title));
        QCOMPARE(title, u"Own.Mates " + Id(2));
    }

    // Saving with slots 2 and 5 taken writes those two Collection keys and no other; a value
    // that is no number leaves its slot free.
    void slotsSaved()
    {
        QTemporaryDir folder;
        const QString rooms = folder.path() + u'/';
        QVERIFY(TextFile::WriteLines(
            rooms + kRoom + QStringLiteral(".room"),
            {QStringLiteral("NameRoom=  Club"), QStringLiteral("Collection1=1000000000001"),
             QStringLiteral("Collection2=1000000000002"), QStringLiteral("Collection7=abc"),
             QStringLiteral("Collection9=1000000000009")}));
        TRoomInfoData room;
        QVERIFY(room.setRoom_Id(kRoom));
        room.LoadDataRoom(rooms);
        QCOMPARE(room.SlotTag(7), "0");
        QCOMPARE(room.SlotTag(9), "1000000000009");
        room.ClearCollection(1);
        room.ClearCollection(9);
        room.setSlotTag(5, QStringLiteral("1000000000005"));
        QVERIFY(room.SaveDataRoom(rooms));
        const QByteArray expected = "\xEF\xBB\xBFNameRoom=  Club\r\nCollection2=1000000000002\r\n"
                                    "Collection5=1000000000005\r\n";
        QCOMPARE(ReadFile(rooms + kRoom + QStringLiteral(".room")), expected);
        QCOMPARE(ReadFile(rooms + QStringLiteral("ToSend/") + kRoom + QStringLiteral(".room")),
                 expected);
        QVERIFY(!room.SaveDataRoom(QString()));
    }

    // One writer's save over the file as the other left it.
    void merge_data()
    {
        QTest::addColumn<QStringList>("base");
        QTest::addColumn<QStringList>("mine");
        QTest::addColumn<QStringList>("onDisk");
        QTest::addColumn<QStringList>("merged");
        const QStringList start{"NameRoom=Club", "Collection1=1000000000001", "Board1=4000000001"};
        QTest::newRow("nothing changed") << start << start << start << start;
        QTest::newRow("mine changed, theirs added")
            << start
            << QStringList{"NameRoom=Club", "Collection1=1000000000002", "Board1=4000000001"}
            << QStringList{"NameRoom=Club", "Collection1=1000000000001", "Board1=4000000001",
                           "Board2=4000000002"}
            << QStringList{"NameRoom=Club", "Collection1=1000000000002", "Board1=4000000001",
                           "Board2=4000000002"};
        QTest::newRow("they changed what I did not")
            << start << start
            << QStringList{"NameRoom=Club", "Collection1=1000000000001", "Board1=4000000009"}
            << QStringList{"NameRoom=Club", "Collection1=1000000000001", "Board1=4000000009"};
        QTest::newRow("I removed a key")
            << start << QStringList{"NameRoom=Club", "Board1=4000000001"} << start
            << QStringList{"NameRoom=Club", "Board1=4000000001"};
        QTest::newRow("they removed a key")
            << start << start << QStringList{"NameRoom=Club", "Collection1=1000000000001"}
            << QStringList{"NameRoom=Club", "Collection1=1000000000001"};
        QTest::newRow("both changed: mine goes last")
            << start
            << QStringList{"NameRoom=Club", "Collection1=1000000000003", "Board1=4000000001"}
            << QStringList{"NameRoom=Club", "Collection1=1000000000002", "Board1=4000000001"}
            << QStringList{"NameRoom=Club", "Collection1=1000000000003", "Board1=4000000001"};
        QTest::newRow("new keys follow, names without regard to case, empty values gone")
            << QStringList{"NameRoom=Club"}
            << QStringList{"NameRoom=Club", "Board1=", "Theme=Forks"}
            << QStringList{"nameroom=Club", "Unknown=kept", "Board1=4000000001"}
            << QStringList{"nameroom=Club", "Unknown=kept", "Board1=4000000001", "Theme=Forks"};
    }
    void merge()
    {
        QFETCH(QStringList, base);
        QFETCH(QStringList, mine);
        QFETCH(QStringList, onDisk);
        QFETCH(QStringList, merged);
        QCOMPARE(
            TRoomFile::Merge(TNameValueList(base), TNameValueList(mine), TNameValueList(onDisk))
                .Lines(),
            merged);
    }

    // The two writers of one room file, each with the list it loaded: the details fill and
    // clear slots while the live room seats students and closes boards.
    void twoWritersKeepEachOthersKeys()
    {
        QTemporaryDir folder;
        const QString rooms = folder.path() + u'/';
        QVERIFY(TextFile::WriteLines(
            rooms + kRoom + QStringLiteral(".room"),
            {QStringLiteral("NameRoom=Club"), QStringLiteral("Collection1=1000000000001"),
             QStringLiteral("Collection3=1000000000003"), QStringLiteral("Theme=Forks")}));
        TRoomInfoData details;
        QVERIFY(details.setRoom_Id(kRoom));
        details.LoadDataRoom(rooms);
        TRoomData live;
        QVERIFY(live.setRoom_Id(kRoom));
        live.LoadDataRoom(rooms, QString());

        // The live room seats two students and keeps a task choice.
        live.LessonParams.SetValue(QStringLiteral("Board_4000000001_SelectedCollection"),
                                   QStringLiteral("3"));
        QVERIFY(
            live.SaveDataRoom(rooms, {QStringLiteral("4000000001"), QStringLiteral("4000000002")}));
        // The details, loaded before that, put a collection into slot 2 and clear slot 3.
        details.setSlotTag(2, QStringLiteral("1000000000002"));
        details.ClearCollection(3);
        QVERIFY(details.SaveDataRoom(rooms));
        TNameValueList file;
        QVERIFY(TRoomFile::Load(rooms + kRoom + QStringLiteral(".room"), file));
        QCOMPARE(file.Lines(),
                 QStringList({"NameRoom=Club", "Collection1=1000000000001", "Theme=Forks",
                              "Board_4000000001_SelectedCollection=3", "Board1=4000000001",
                              "Board2=4000000002", "Collection2=1000000000002"}));
        // The live room closes the second board: its key goes, and the slot it never saw
        // cleared stays cleared, the slot it never saw filled stays filled.
        QVERIFY(live.SaveDataRoom(rooms, {QStringLiteral("4000000001")}));
        QVERIFY(TRoomFile::Load(rooms + kRoom + QStringLiteral(".room"), file));
        QVERIFY(!file.Contains(QStringLiteral("Board2")));
        QVERIFY(!file.Contains(QStringLiteral("Collection3")));
        QCOMPARE(file.Value(QStringLiteral("Collection2")), "1000000000002");
        QCOMPARE(live.LessonParams.Value(QStringLiteral("Collection2")), "1000000000002");
        // And the details' next save does not bring Board2 back.
        details.setSlotTag(4, QStringLiteral("1000000000004"));
        QVERIFY(details.SaveDataRoom(rooms));
        QVERIFY(TRoomFile::Load(rooms + kRoom + QStringLiteral(".room"), file));
        QVERIFY(!file.Contains(QStringLiteral("Board2")));
        QCOMPARE(file.Value(QStringLiteral("Board1")), "4000000001");
        QCOMPARE(file.Value(QStringLiteral("Collection4")), "1000000000004");
        QCOMPARE(ReadFile(rooms + QStringLiteral("ToSend/") + kRoom + QStringLiteral(".room")),
                 ReadFile(rooms + kRoom + QStringLiteral(".room")));

        // A file gone meanwhile (the room no longer on the service) holds nobody's changes:
        // the writer's list is written as it is.
        QVERIFY(QFile::remove(rooms + kRoom + QStringLiteral(".room")));
        QVERIFY(live.SaveDataRoom(rooms, {QStringLiteral("4000000001")}));
        QVERIFY(TRoomFile::Load(rooms + kRoom + QStringLiteral(".room"), file));
        QCOMPARE(file, live.LessonParams);
        QCOMPARE(file.Value(QStringLiteral("NameRoom")), "Club");
        QCOMPARE(file.Value(QStringLiteral("Collection2")), "1000000000002");
    }

    // The live room is loaded again on every return to its tab but saved only on the way to
    // the rooms list: a trip through another tab keeps its task choices, and a slot the details
    // cleared meanwhile loses its tasks.
    void liveRoomReloadKeepsItsChoices()
    {
        QTemporaryDir folder;
        const QString rooms = folder.path() + u'/';
        WriteCollection(rooms, Id(1));
        WriteCollection(rooms, Id(3));
        QVERIFY(TextFile::WriteLines(rooms + kRoom + QStringLiteral(".room"),
                                     {QStringLiteral("NameRoom=Club"), "Collection1=" + Id(1),
                                      "Collection3=" + Id(3)}));
        TRoomData live;
        QVERIFY(live.setRoom_Id(kRoom));
        live.LoadDataRoom(rooms, rooms);
        QCOMPARE(live.TasksOfSlot(3).size(), 1);
        const QString slotKey = QStringLiteral("Board_4000000001_SelectedCollection");
        const QString taskKey = QStringLiteral("Board_4000000001_Collection1_Selected");
        live.LessonParams.SetValue(slotKey, QStringLiteral("1"));
        live.LessonParams.SetValue(taskKey, QStringLiteral("2"));

        TRoomInfoData details;
        QVERIFY(details.setRoom_Id(kRoom));
        details.LoadDataRoom(rooms);
        details.ClearCollection(3);
        details.RoomParams.SetValue(QStringLiteral("NameRoom"), QStringLiteral("Club 2"));
        QVERIFY(details.SaveDataRoom(rooms));

        live.LoadDataRoom(rooms, rooms);
        QCOMPARE(live.LessonParams.Value(slotKey), "1");
        QCOMPARE(live.LessonParams.Value(taskKey), "2");
        QCOMPARE(live.LessonParams.Value(QStringLiteral("NameRoom")), "Club 2");
        QVERIFY(!live.LessonParams.Contains(QStringLiteral("Collection3")));
        QVERIFY(live.TasksOfSlot(3).isEmpty());
        QCOMPARE(live.TasksOfSlot(1).size(), 1);
        // Loaded again without a change in between: nothing moves.
        const TNameValueList before = live.LessonParams;
        live.LoadDataRoom(rooms, rooms);
        QCOMPARE(live.LessonParams, before);

        // Its save keeps both: its choices and the details' cleared slot.
        QVERIFY(live.SaveDataRoom(rooms, {QStringLiteral("4000000001")}));
        TNameValueList file;
        QVERIFY(TRoomFile::Load(rooms + kRoom + QStringLiteral(".room"), file));
        QCOMPARE(file.Value(taskKey), "2");
        QVERIFY(!file.Contains(QStringLiteral("Collection3")));
    }

    // The filter's words and its rule: every word in the item's path, ignoring case; the items
    // above a match stay, so it can be reached.
    void filterWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("blanks") << "  mates   two " << QStringList{"mates", "two"};
        QTest::newRow("separators")
            << "a,b.c:d;e-f+g/h=i!j@k#l$m%n^o&p*q(r)s{t}u[v]w~x`y\"z'A?B\\C|D_E"
            << QString("a b c d e f g h i j k l m n o p q r s t u v w x y z A B C D E").split(u' ');
    }
    void filterWords()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(TRoomInfoData::FilterWords(text), words);
    }
    void filteredTree()
    {
        QStandardItemModel source;
        auto add = [](QStandardItem* parent, const char* text, const char* tag) {
            auto* item = new QStandardItem(QLatin1String(text));
            item->setData(QLatin1String(tag), Qt::UserRole + 7);
            parent->appendRow(item);
            return item;
        };
        QStandardItem* own = add(source.invisibleRootItem(), "Own collection", "Own");
        QStandardItem* beginners = add(own, "Beginners", "1000000000001");
        add(beginners, "Mates in one", "1000000000002");
        add(beginners, "Forks", "1000000000003");
        QStandardItem* school = add(source.invisibleRootItem(), "North School", "NORTH");
        add(school, "Mates in two", "1000000000004");

        QStandardItemModel copy;
        QCOMPARE(TRoomInfoData::CopyTree(source, Qt::UserRole + 7, {}, copy), 6);
        QCOMPARE(copy.item(0)->child(0)->child(1)->data(TRoomInfoData::TagRole).toString(),
                 "1000000000003");
        // "MATES" and "one" in the path: one collection, with the items above it.
        QCOMPARE(TRoomInfoData::CopyTree(source, Qt::UserRole + 7,
                                         TRoomInfoData::FilterWords("MATES, one"), copy),
                 3);
        QCOMPARE(copy.rowCount(), 1);
        QCOMPARE(copy.item(0)->child(0)->child(0)->text(), "Mates in one");
        QCOMPARE(copy.item(0)->child(0)->rowCount(), 1);
        // A word of a parent's name: everything below it.
        QCOMPARE(TRoomInfoData::CopyTree(source, Qt::UserRole + 7, {"north"}, copy), 2);
        QCOMPARE(TRoomInfoData::CopyTree(source, Qt::UserRole + 7, {"mates", "school"}, copy), 2);
        QCOMPARE(TRoomInfoData::CopyTree(source, Qt::UserRole + 7, {"castling"}, copy), 0);
    }
};

TAVLORA_REGISTER_TEST(TestRooms);
#include "tst_rooms.moc"
