// The live room's data without widgets: the layout table, the room id, the users answer with
// its digest, the tasks of a slot, the room file, and the board-drawing threads.

#include "Lang.h"
#include "TBoardRenderer.h"
#include "TestRegistry.h"
#include "TextFile.h"
#include "TFENData.h"
#include "TNameValueList.h"
#include "TRoomData.h"
#include "TRoomFile.h"
#include "TRoomInfoData.h"
#include "TRoomLayout.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRoomData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SetLanguageFolder(QDir::tempPath() + QStringLiteral("/no-such-language-folder/"));
        LoadLanguage(QStringLiteral("en"));
    }

    void layoutTable_data()
    {
        QTest::addColumn<int>("boards");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        const int table[][3] = {{0, 1, 1},  {1, 1, 1},  {2, 1, 2},  {3, 2, 2},  {4, 2, 2},
                                {5, 2, 3},  {6, 2, 3},  {7, 3, 3},  {9, 3, 3},  {10, 4, 3},
                                {12, 4, 3}, {13, 4, 4}, {16, 4, 4}, {17, 1, 1}};
        for (const auto& row : table)
            QTest::addRow("%d boards", row[0]) << row[0] << row[1] << row[2];
    }
    void layoutTable()
    {
        QFETCH(int, boards);
        QFETCH(int, rows);
        QFETCH(int, columns);
        int r = 0, c = 0;
        TRoomLayout::RowsColumns(boards, r, c);
        QCOMPARE(r, rows);
        QCOMPARE(c, columns);
    }

    void layoutPlaces()
    {
        // 1000 x 700 with 4 boards: max(375, min(484, 350)) = 375.
        QCOMPARE(TRoomLayout::SetScene(1000, 700, 4).Side, 375);

        // 5 boards in 1232 x 900: two rows of three places of 400; the last row holds two,
        // each centred on half the width.
        const TRoomLayout five = TRoomLayout::SetScene(1232, 900, 5);
        QCOMPARE(five.Side, 400);
        QCOMPARE(five.Boards.size(), 5);
        QCOMPARE(five.Boards[0], QRect(32, 25, 400, 400));
        QCOMPARE(five.Boards[2], QRect(832, 25, 400, 400));
        QCOMPARE(five.Boards[3], QRect(32 + 100, 475, 400, 400));
        QCOMPARE(five.Boards[4], QRect(32 + 600 + 100, 475, 400, 400));
        QCOMPARE(five.Content, QSize(1232, 900));

        // Rows that do not fit follow one another from the top; the room scrolls.
        const TRoomLayout tall = TRoomLayout::SetScene(1888, 900, 16);
        QCOMPARE(tall.Side, 375);
        QCOMPARE(tall.Boards[15].top(), 3 * 375);
        QCOMPARE(tall.Content.height(), 4 * 375);
        QCOMPARE(tall.Content.width(), 1888);
    }

    // A panel too narrow for its columns puts the places side by side and scrolls sideways,
    // rather than laying them over one another.
    void layoutNeverOverlaps_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("boards");
        QTest::newRow("16 in 1000 x 700") << 1000 << 700 << 16;
        QTest::newRow("3 in 500 x 300") << 500 << 300 << 3;
        QTest::newRow("7 in 1920 x 1000") << 1920 << 1000 << 7;
        QTest::newRow("1 in 100 x 100") << 100 << 100 << 1;
    }
    void layoutNeverOverlaps()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, boards);
        const TRoomLayout layout = TRoomLayout::SetScene(width, height, boards);
        for (int i = 0; i < layout.Boards.size(); ++i) {
            QVERIFY(layout.Boards[i].left() >= 0 && layout.Boards[i].top() >= 0);
            QVERIFY(QRect(QPoint(0, 0), layout.Content).contains(layout.Boards[i]));
            for (int j = i + 1; j < layout.Boards.size(); ++j)
                QVERIFY2(!layout.Boards[i].intersects(layout.Boards[j]),
                         qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
        }
    }

    void roomId_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("kept");
        QTest::newRow("plain") << "1234567890" << "1234567890";
        QTest::newRow("with separators") << "123-456-7890" << "1234567890";
        QTest::newRow("grouped") << " 123 456 7890 " << "1234567890";
        QTest::newRow("ten zeros") << "0000000000" << "5555555555";
        QTest::newRow("nine digits") << "123456789" << "5555555555";
        QTest::newRow("eleven digits") << "12345678901" << "5555555555";
        QTest::newRow("other digits") << QString::fromUtf8("١٢٣٤٥٦٧٨٩٠") << "5555555555";
    }
    void roomId()
    {
        QFETCH(QString, given);
        QFETCH(QString, kept);
        TRoomData room;
        QVERIFY(room.setRoom_Id(QStringLiteral("5555555555")));
        room.setRoom_Id(given);
        QCOMPARE(room.Room_Id(), kept);
        // The room details take the same ids, but only as bare digits.
        TRoomInfoData details;
        QCOMPARE(details.setRoom_Id(given), given == kept);
        QCOMPARE(TRoomData::GroupedId(QStringLiteral("1234567890")), QStringLiteral("123 456 7890"));
    }

    // A users answer is applied only when it differs from the last one; the room's own board
    // takes its name from the language table; members that are not workplace ids are skipped;
    // the rows keep the answer's order.
    void usersAnswer()
    {
        TRoomData room;
        QCOMPARE(room.UserCountText(), QStringLiteral("-"));
        const QString first = QStringLiteral(
            "{\"success\":1,\"0000000000\":\"RoomBoard\",\"9000000001\":\"Mia\","
            "\"1000000002\":\"Leo\",\"123456789\":\"short\",\"abcdefghij\":\"letters\"}");
        QVERIFY(room.ApplyUsers(first));
        QCOMPARE(room.TblUsersInRoom().size(), 3);
        QCOMPARE(room.TblUsersInRoom()[0].NameUser, QStringLiteral("Room board"));
        QCOMPARE(room.TblUsersInRoom()[1].WorkPlaceID, QStringLiteral("9000000001"));
        QCOMPARE(room.TblUsersInRoom()[2].NameUser, QStringLiteral("Leo"));
        QCOMPARE(room.UserCountText(), QStringLiteral("2"));
        QCOMPARE(room.UsersMD5Hash().size(), 32);

        // The same answer again: nothing changes.
        QVERIFY(!room.ApplyUsers(first));
        // Leo left, Mia renamed herself, Ann joined.
        QVERIFY(room.ApplyUsers(QStringLiteral(
            "{\"success\":1,\"0000000000\":\"RoomBoard\",\"9000000001\":\"Maria\","
            "\"1000000003\":\"Ann\"}")));
        QCOMPARE(room.TblUsersInRoom().size(), 3);
        QCOMPARE(room.TblUsersInRoom()[1].NameUser, QStringLiteral("Maria"));
        QCOMPARE(room.TblUsersInRoom()[2].NameUser, QStringLiteral("Ann"));

        // Only the room's board: no student.
        QVERIFY(room.ApplyUsers(QStringLiteral("{\"success\":1,\"0000000000\":\"RoomBoard\"}")));
        QCOMPARE(room.UserCountText(), QStringLiteral("-"));
        // Not JSON: the table stays.
        QVERIFY(!room.ApplyUsers(QStringLiteral("{\"success\":1,")));
        QCOMPARE(room.TblUsersInRoom().size(), 1);
    }

    // A slot's tasks: the puzzle lines of its collection file, in file order; title, section
    // markers and games are no tasks; a missing file changes nothing.
    void slotTasks()
    {
        QTemporaryDir folder;
        const QString collections = folder.path() + u'/';
        QVERIFY(WriteFile(collections + QStringLiteral("1000000000001.tvl"),
                          "\xEF\xBB\xBF#School.Mates\r\n#EPD\r\n6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - "
                          "bm Rd8#;\r\n\r\n3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - -\r\n#PGN\r\n[Event "
                          "\"x\"]\r\n1. e4 e5 *\r\n#EPD\r\n8/8/8/8/8/8/8/K6k w - -\r\n"));
        TRoomData room;
        QVERIFY(room.LoadSlotTasks(QStringLiteral("1000000000001"), 3, collections));
        QCOMPARE(room.TasksOfSlot(3).size(), 3);
        QCOMPARE(room.TasksOfSlot(3)[0].FEN,
                 QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;"));
        QCOMPARE(room.TasksOfSlot(3)[2].FEN, QStringLiteral("8/8/8/8/8/8/8/K6k w - -"));
        QCOMPARE(room.TasksOfSlot(3)[2].ID, 3);
        // Loaded again: the slot's rows are replaced, the ids go on.
        QVERIFY(room.LoadSlotTasks(QStringLiteral("1000000000001"), 3, collections));
        QCOMPARE(room.TasksOfSlot(3).size(), 3);
        QCOMPARE(room.TasksOfSlot(3)[0].ID, 4);
        QCOMPARE(room.TaskCounter(), 6);
        // Missing, or not a collection id (even with its file there): nothing changes.
        QVERIFY(!room.LoadSlotTasks(QStringLiteral("1000000000009"), 3, collections));
        QVERIFY(!room.LoadSlotTasks(QStringLiteral("../1000000000001"), 4, collections));
        QVERIFY(QFile::copy(collections + QStringLiteral("1000000000001.tvl"),
                            collections + QStringLiteral("12345.tvl")));
        QVERIFY(!room.LoadSlotTasks(QStringLiteral("12345"), 4, collections));
        QCOMPARE(room.TblFENsFull().size(), 3);
    }

    // The room file: UTF-8 with a byte-order mark and CR LF, into the rooms folder and its
    // ToSend copy; unknown entries kept, empty values left out; Board keys for the boards there
    // are, "-" for a board without a student.
    void roomFile()
    {
        QTemporaryDir folder;
        const QString rooms = folder.path() + u'/';
        QVERIFY(WriteFile(rooms + QStringLiteral("1234567890.room"),
                          "\xEF\xBB\xBFNameRoom=Chess club\r\nCollection2=1000000000001\r\n"
                          "Board5=9000000005\r\nTheme=Knights\r\nEmpty=\r\n"));
        TRoomData room;
        QVERIFY(room.setRoom_Id(QStringLiteral("1234567890")));
        room.LoadDataRoom(rooms, rooms);
        QCOMPARE(room.LessonParams.Value(QStringLiteral("NameRoom")), QStringLiteral("Chess club"));
        room.LessonParams.SetValue(QStringLiteral("Board_9000000001_SelectedCollection"),
                                   QStringLiteral("2"));
        QVERIFY(room.SaveDataRoom(rooms, {QStringLiteral("9000000001"), QString()}));
        const QByteArray expected =
            "\xEF\xBB\xBFNameRoom=Chess club\r\nCollection2=1000000000001\r\nTheme=Knights\r\n"
            "Board_9000000001_SelectedCollection=2\r\nBoard1=9000000001\r\nBoard2=-\r\n";
        QCOMPARE(ReadFile(rooms + QStringLiteral("1234567890.room")), expected);
        QCOMPARE(ReadFile(rooms + QStringLiteral("ToSend/1234567890.room")), expected);

        // Saved again with nothing changed: nothing is written, no upload is queued.
        const QString toSend = rooms + QStringLiteral("ToSend/1234567890.room");
        QVERIFY(QFile::remove(toSend));
        QVERIFY(room.SaveDataRoom(rooms, {QStringLiteral("9000000001"), QString()}));
        QVERIFY(!QFile::exists(toSend));

        // An upload copy that cannot be written: not saved, and the room file stays as it was,
        // so the change cannot be lost to the next synchronisation.
        QVERIFY(QDir().mkpath(toSend));
        room.LessonParams.SetValue(QStringLiteral("Theme"), QStringLiteral("Bishops"));
        QVERIFY(!room.SaveDataRoom(rooms, {QStringLiteral("9000000001"), QString()}));
        QCOMPARE(ReadFile(rooms + QStringLiteral("1234567890.room")), expected);
        QVERIFY(QDir(toSend).removeRecursively());
        room.LessonParams.SetValue(QStringLiteral("Theme"), QStringLiteral("Knights"));

        // Read back into another room; a file that is not there leaves the parameters alone.
        TNameValueList params;
        QVERIFY(TRoomFile::Load(rooms + QStringLiteral("1234567890.room"), params));
        QCOMPARE(params.Value(QStringLiteral("Board2")), QStringLiteral("-"));
        QVERIFY(!TRoomFile::Load(rooms + QStringLiteral("0987654321.room"), params));
        QCOMPARE(params.Count(), 6);

        // No id, no file; no rooms folder (no settings holder), no save.
        QString error;
        QVERIFY(!TRoomFile::Save(rooms, QStringLiteral("../../x"), params, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!room.SaveDataRoom(QString(), {}));
    }

    // A board that changes faster than it is drawn is drawn for its last state; a cancelled
    // board gets nothing; the picture has the side asked for at the device's pixel ratio.
    void rendererKeepsTheLastRequest()
    {
        TBoardRenderer renderer(1);
        const quint64 key = TBoardRenderer::NewKey();
        QList<QImage> answers;
        TBoardPicture picture;
        picture.Side = 200;
        picture.Dpr = 2;
        for (const char* fen : {"8/8/8/8/8/8/8/K6k w - - 0 1", "8/8/8/8/8/8/8/KQ5k w - - 0 1",
                                "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"}) {
            picture.FEN = QLatin1String(fen);
            renderer.Request(key, picture, [&answers](const QImage& image) {
                answers.append(image);
            });
        }
        const quint64 gone = TBoardRenderer::NewKey();
        bool goneAnswered = false;
        renderer.Request(gone, picture, [&goneAnswered](const QImage&) { goneAnswered = true; });
        renderer.Cancel(gone);
        QTRY_COMPARE(renderer.Pending(), 0);
        QCOMPARE(answers.size(), 1);
        QVERIFY(!goneAnswered);
        QCOMPARE(answers[0].width(), 396); // 18 units of 22 device pixels
        QCOMPARE(answers[0].devicePixelRatio(), 2.0);
        TFENData model;
        TBoardRenderer::PrepareModel(model);
        QCOMPARE(answers[0], TBoardRenderer::Draw(picture, model));
    }
};

TAVLORA_REGISTER_TEST(TestRoomData);
#include "tst_roomdata.moc"
