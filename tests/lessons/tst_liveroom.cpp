// The live room against the real board service, its engine and its live link: students join,
// the teacher seats them on boards and pushes tasks, their moves come back through
// "updated", the polling thread and the board; a mate runs the countdown to the next task.

#include "Lang.h"
#include "LiveFixture.h"
#include "TestRegistry.h"
#include "TfrUserInLesson.h"

#include <QJsonObject>

using namespace LiveFixture;

namespace {

QString Text(const QJsonObject& object, const char* name)
{
    return NetText::JsonText(object.value(QLatin1String(name)));
}

} // namespace

class TestLiveRoom : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SetLanguageFolder(QDir::tempPath() + QStringLiteral("/no-such-language-folder/"));
        LoadLanguage(QStringLiteral("en"));
    }

    void aLesson()
    {
        TLesson lesson;
        QVERIFY2(lesson.Open(), qPrintable(lesson.Service.Log()));
        TfrRoom& room = *lesson.Room;
        QVERIFY(lesson.Main->TabShown);
        QCOMPARE(lesson.Main->TabCaption, QStringLiteral("Room\r\n \"Chess club\""));
        QCOMPARE(room.StudentLink().toString(),
                 lesson.Service.ApiBase().toString() + u"/student/?id=" + lesson.RoomId);
        QVERIFY(room.PollingThread());

        // Two students join: the service says "room", the users panel shows them.
        const TStudent mia = lesson.Join(QStringLiteral("Mia"));
        const TStudent leo = lesson.Join(QStringLiteral("Leo"));
        QVERIFY(TTVLApiClient::Check10Digit(mia.WorkplaceId));
        QTRY_COMPARE_WITH_TIMEOUT(room.UserTiles().size(), 3, 10000);
        QCOMPARE(room.UserTiles()[1]->UserName(), QStringLiteral("Mia"));

        // Mia on a board; the teacher gives her slot 1, task 1.
        TfrStudentBoard* board = lesson.Seat(mia, QStringLiteral("Mia"));
        QVERIFY(board);
        QTRY_VERIFY_WITH_TIMEOUT(board->State().ConnectionTag() >= 0, 5000);
        board->State().SetAutoStartNextTaskTime(1);
        board->State().SelectCollection(1);
        QCOMPARE(board->State().SlotCaption(), QStringLiteral("Mates in one"));
        // The queued push reaches her page; the board shows the task set up.
        const QString task1 = QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
        QTRY_COMPARE_WITH_TIMEOUT(board->State().CurrentFEN(), task1, 10000);
        QCOMPARE(Text(lesson.State(mia), "current_position"), task1);

        // She mates: the board shows it and counts down to the next task.
        QCOMPARE(NetText::JsonText(lesson.Move(mia, QStringLiteral("d1d8")).value("success")),
                 QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(board->State().BoardStatus(), QStringLiteral("checkmate"),
                                  10000);
        QCOMPARE(board->State().CurrentFEN(),
                 QStringLiteral("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1"));
        QVERIFY(board->State().Moves().contains(QStringLiteral("Rd8#")));
        QCOMPARE(board->State().ResultImage(), int(TStudentBoardState::kResultCheckmate));
        QVERIFY(board->State().NextTaskTimer().Running());
        QTRY_COMPARE_WITH_TIMEOUT(board->State().SolvedCount(), 1, 5000);
        QCOMPARE(board->State().CurrentFENInCollection(), 2);
        const QString task2 = QStringLiteral("3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1");
        QTRY_COMPARE_WITH_TIMEOUT(Text(lesson.State(mia), "current_position"), task2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(board->State().CurrentFEN(), task2, 10000);
        QCOMPARE(Text(lesson.State(mia), "student_side"), QStringLiteral("b"));

        // Leo on a second board; his wrong move is answered by the engine.
        TfrStudentBoard* second = lesson.Seat(leo, QStringLiteral("Leo"));
        QVERIFY(second);
        QCOMPARE(room.BoardCount(), 2);
        second->State().SelectCollection(1);
        QTRY_COMPARE_WITH_TIMEOUT(second->State().CurrentFEN(), task1, 10000);
        QCOMPARE(NetText::JsonText(lesson.Move(leo, QStringLiteral("h2h3")).value("success")),
                 QStringLiteral("1"));
        QTRY_VERIFY_WITH_TIMEOUT(second->State().CurrentWhiteMove() &&
                                     second->State().CurrentFEN() != task1,
                                 15000);
        QVERIFY(second->State().Moves().startsWith(QStringLiteral("1. h3")));
        QCOMPARE(board->State().SolvedCount(), 1); // the other board is untouched

        // The teacher marks a square on Mia's board: the page gets it as a board parameter.
        board->State().ToggleMark(54, true);
        QTRY_COMPARE_WITH_TIMEOUT(
            lesson.Client->GetParameterFromBoard(mia.WorkplaceId, QStringLiteral("selected")),
            QStringLiteral("e41"), 5000);

        // Leo leaves: his tile goes; his board stays.
        StudentGet(lesson.Service, u"/student/leave/" + leo.WorkplaceId, leo.Key);
        QTRY_COMPARE_WITH_TIMEOUT(room.UserTiles().size(), 2, 10000);
        QCOMPARE(room.BoardCount(), 2);

        // The room is taken down: its file keeps who sat where and what they had.
        room.TakeDown();
        lesson.Room = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!Registry().frRoom);
        QVERIFY(!lesson.Main->TabShown);
        TNameValueList saved;
        QVERIFY(TRoomFile::Load(lesson.Folder("Rooms") + lesson.RoomId + u".room", saved));
        QCOMPARE(saved.Value(QStringLiteral("Board1")), mia.WorkplaceId);
        QCOMPARE(saved.Value(QStringLiteral("Board2")), leo.WorkplaceId);
        QCOMPARE(saved.Value(u"Board_" + mia.WorkplaceId + u"_Collection1_Selected"),
                 QStringLiteral("2"));
        QVERIFY(QFile::exists(lesson.Folder("Rooms") + u"ToSend/" + lesson.RoomId + u".room"));
    }
};

TAVLORA_REGISTER_TEST(TestLiveRoom);
#include "tst_liveroom.moc"
