// A whole lesson in the teacher's program with real students: the program's own start-up and
// main window (on the X server of Xvfb when there is one) against the real service, its engine
// and live link, and two students on the real students' page in headless Chromium. The teacher
// works through the program's widgets, found by name: a new room in the rooms list, its first
// slot filled from the collections the first synchronisation brought, the lesson started, the
// students seated and given a task.

#include "Lang.h"
#include "ShellFixture.h"
#include "StudentsFixture.h"
#include "TestRegistry.h"
#include "TextFile.h"
#include "TfrmMain.h"
#include "TfrmSynhronize.h"
#include "TfrRoom.h"
#include "TfrRoomInfo.h"
#include "TfrRooms.h"
#include "TfrStudentBoard.h"
#include "TfrUserInLesson.h"
#include "TLiveLink.h"
#include "TNameValueList.h"
#include "TRegistry.h"
#include "TRoomFile.h"
#include "TRoomsData.h"
#include "TShell.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

using namespace ShellFixture;
using namespace StudentsFixture;

namespace {

template <typename T> T* Find(QObject* parent, const QString& name)
{
    auto* object = parent->findChild<T*>(name);
    if (!object) qWarning() << "no control" << name;
    return object;
}

// The teacher types into the input box the next action opens, and confirms it.
void AnswerInputBox(const QString& text)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [text, poll] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            QTimer::singleShot(20, *poll);
            return;
        }
        auto* edit = box->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
    QTimer::singleShot(0, *poll);
}

// The tree's first item whose text is name, depth first.
QModelIndex ItemNamed(const QAbstractItemModel& tree, const QString& name)
{
    return tree.match(tree.index(0, 0), Qt::DisplayRole, name, 1,
                      Qt::MatchFixedString | Qt::MatchCaseSensitive | Qt::MatchRecursive)
        .value(0);
}

TfrUserInLesson* Tile(TfrRoom& room, const QString& name)
{
    for (TfrUserInLesson* tile : room.UserTiles())
        if (tile->UserName() == name) return tile;
    return nullptr;
}

} // namespace

class TestLessonEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void aLessonWithRealStudents()
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/bin/chromium")))
            QSKIP("node or Chromium is not installed");
        QVERIFY2(NpmPackages(), "npm ci failed in tests/e2e");

        TServiceProcess service;
        QVERIFY2(service.Start({QStringLiteral("--engine-movetime-ms"), QStringLiteral("100"),
                                QStringLiteral("--engine-pause-ms"), QStringLiteral("150")}),
                 qPrintable(service.Log()));
        TProgramFolders folders;
        QVERIFY(folders.Prepare(service, QStringLiteral("teacher@school.example")));
        TShell::TOptions options;
        options.ExeFolder = folders.ExeFolder();
        options.DocumentsFolder = folders.DocumentsFolder();
        TShell shell(options);
        QCOMPARE(shell.Start(), TShell::TOutcome::Run);
        TConfig& config = *shell.Config();
        TTVLApiClient& client = *config.APIClient();
        // The service holds a collection of mates in one, as made on another computer.
        const QString beginners =
            client.CreateNewCollection(QStringLiteral("Beginners"), QStringLiteral("Own"));
        const QString mates = client.CreateNewCollection(QStringLiteral("Mates in one"), beginners);
        QVERIFY(TTVLApiClient::Check13Digit(mates));
        {
            QTemporaryDir upload;
            const QString file = upload.filePath(mates + QStringLiteral(".tvl"));
            QVERIFY(TextFile::WriteLines(
                file, {QStringLiteral("#Mates in one"), QStringLiteral("#EPD"),
                       QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;"),
                       QStringLiteral("3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - bm Rd1#;")}));
            QVERIFY(client.UploadCollection(file));
        }
        // The synchronisation's steps follow one another without the window's pauses.
        Registry().frmSynhronize->Synchronizer().setStepSpacingMs(0);
        shell.CreateWindows(true);
        TfrmMain* main = shell.MainWindow();
        main->resize(1600, 1000);
        QVERIFY(QTest::qWaitForWindowExposed(main));
        // The test's service listens on free ports, not on the live link's usual one.
        client.setLiveLinkBase(service.WsBase());
        main->LiveLink().WSReconnect();
        QTRY_VERIFY_WITH_TIMEOUT(main->LiveLink().Confirmed(), 10000);
        QTabWidget* tabs = main->TabWork();
        QCOMPARE(tabs->currentIndex(), int(TfrmMain::tabRooms));
        QVERIFY(QFileInfo::exists(config.CollectionPath() + mates + QStringLiteral(".tvl")));

        // A new room: its name into the box, the list refreshed, the room chosen.
        TfrRooms* rooms = Find<TfrRooms>(main, QStringLiteral("frRooms"));
        QVERIFY(Find<QLabel>(rooms, QStringLiteral("lblNoRooms"))->isVisible());
        AnswerInputBox(QStringLiteral("Chess club"));
        Find<QToolButton>(rooms, QStringLiteral("sbNewLesson"))->click();
        auto* list = Find<QListView>(rooms, QStringLiteral("lvLessons"));
        QCOMPARE(list->model()->rowCount(), 1);
        const QString room = list->model()->index(0, 0).data(TblRooms::RoomIdRole).toString();
        QVERIFY(TTVLApiClient::Check10Digit(room));
        QTRY_VERIFY(main->RoomsData()->ActiveRoom());
        TfrRoomInfo* details = main->RoomsData()->ActiveRoom();
        QCOMPARE(details->Room_Id(), room);
        QVERIFY(details->isVisible());
        QCOMPARE(Find<QLabel>(details, QStringLiteral("lblNameRoom"))->text(),
                 QStringLiteral("  Chess club"));

        // The teacher renames the room: the service, the details and the list have the new name.
        AnswerInputBox(QStringLiteral("Chess club A"));
        Find<QToolButton>(details, QStringLiteral("sbEditNameRoom"))->click();
        QCOMPARE(Find<QLabel>(details, QStringLiteral("lblNameRoom"))->text(),
                 QStringLiteral("  Chess club A"));
        QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("Chess club A"));
        TNameValueList serverRooms;
        QVERIFY(client.GetRooms(serverRooms));
        QVERIFY(serverRooms.Text().contains(QStringLiteral("\"Chess club A\"")));

        // Slot 1 from the collections: the filter finds it, a double click puts it in.
        QTest::keyClicks(Find<QLineEdit>(details, QStringLiteral("edtFilterTreeCollections")),
                         QStringLiteral("mates"));
        Find<QToolButton>(details, QStringLiteral("sbFiltered"))->click();
        auto* tree = Find<QTreeView>(details, QStringLiteral("tvCollections"));
        const QModelIndex item = ItemNamed(*tree->model(), QStringLiteral("Mates in one"));
        QVERIFY(item.isValid());
        const QPoint at = tree->visualRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(Find<QLabel>(details, QStringLiteral("lblCollection1"))->text(),
                 QStringLiteral("Own.Beginners.Mates in one"));

        // The lesson starts in the room tab.
        Find<QPushButton>(details, QStringLiteral("btnOpenRoom"))->click();
        auto* live = dynamic_cast<TfrRoom*>(Registry().frRoom);
        QVERIFY(live);
        QCOMPARE(live->RoomID(), room);
        QCOMPARE(tabs->currentIndex(), int(TfrmMain::tabRoom));
        QCOMPARE(tabs->tabText(TfrmMain::tabRoom), QStringLiteral("Room\r\n \"Chess club A\""));
        QVERIFY(!Find<QLabel>(main, QStringLiteral("lblEmptyLesson"))->isVisible());
        QCOMPARE(Find<QLabel>(live, QStringLiteral("lblLessonNumber"))->text(),
                 room.left(3) + u' ' + room.mid(3, 3) + u' ' + room.mid(6));
        QCOMPARE(Find<QLabel>(live, QStringLiteral("lblNameRoom"))->text(),
                 QStringLiteral("Chess club A"));

        // Two students join from the students' page.
        TStudents students;
        QVERIFY(students.Start(node, service.ApiBase(), room));
        const QJsonObject mia = students.Ask(QStringLiteral("join Mia"), "joined");
        const QJsonObject leo = students.Ask(QStringLiteral("join Leo"), "joined");
        QVERIFY2(mia.contains(u"workplace"), qPrintable(QJsonDocument(mia).toJson()));
        QVERIFY2(leo.contains(u"workplace"), qPrintable(QJsonDocument(leo).toJson()));
        QTRY_VERIFY_WITH_TIMEOUT(Tile(*live, QStringLiteral("Mia")) && Tile(*live, QStringLiteral("Leo")),
                                 10000);

        // The teacher seats both, gives Mia the first task with a one-second countdown.
        Find<QPushButton>(Tile(*live, QStringLiteral("Mia")), QStringLiteral("btnSelectUser"))->click();
        Find<QPushButton>(Tile(*live, QStringLiteral("Leo")), QStringLiteral("btnSelectUser"))->click();
        QCOMPARE(live->BoardCount(), 2);
        TfrStudentBoard* miaBoard = live->Board(0);
        TfrStudentBoard* leoBoard = live->Board(1);
        QCOMPARE(Find<QLabel>(miaBoard, QStringLiteral("lblBoardUser"))->text(), QStringLiteral("Mia"));
        Find<QAction>(miaBoard, QStringLiteral("mnu1Second"))->trigger();
        Find<QAction>(miaBoard, QStringLiteral("mnuSelCollection1"))->trigger();
        QCOMPARE(Find<QLabel>(miaBoard, QStringLiteral("lblBoardCollection"))->text(),
                 QStringLiteral("Mates in one"));
        // Her page gets the task and its caption; her board shows her page is there.
        QTRY_COMPARE_WITH_TIMEOUT(
            students.Ask(QStringLiteral("piece Mia d1"), "piece").value("is").toString(),
            QStringLiteral("R"), 10000);
        QVERIFY(students.Ask(QStringLiteral("page Mia"), "page")
                    .value("caption")
                    .toString()
                    .contains(QStringLiteral("Mates in one")));
        QTRY_VERIFY_WITH_TIMEOUT(miaBoard->State().ConnectionTag() >= 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(miaBoard->State().CurrentFEN(),
                                  QStringLiteral("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"), 10000);

        // She mates: her board shows it, the countdown runs out, the next task reaches her page.
        students.Ask(QStringLiteral("move Mia d1d8"), "moved");
        QTRY_COMPARE_WITH_TIMEOUT(miaBoard->State().BoardStatus(), QStringLiteral("checkmate"), 10000);
        QCOMPARE(miaBoard->State().CurrentFEN(), QStringLiteral("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1"));
        QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>(miaBoard, QStringLiteral("lblSolvedCount"))->text(),
                                  QStringLiteral("1"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(
            students.Ask(QStringLiteral("piece Mia d8"), "piece").value("is").toString(),
            QStringLiteral("r"), 10000);
        QVERIFY(students.Ask(QStringLiteral("page Mia"), "page")
                    .value("caption")
                    .toString()
                    .startsWith(QStringLiteral("Black move")));

        // Leo's wrong move is answered by the engine; his board shows both moves.
        Find<QAction>(leoBoard, QStringLiteral("mnuSelCollection1"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(
            students.Ask(QStringLiteral("piece Leo d1"), "piece").value("is").toString(),
            QStringLiteral("R"), 10000);
        students.Ask(QStringLiteral("move Leo h2h3"), "moved");
        QTRY_VERIFY2_WITH_TIMEOUT(leoBoard->State().Moves().startsWith(QStringLiteral("1. h3")) &&
                                      leoBoard->State().CurrentWhiteMove(),
                                  qPrintable(leoBoard->State().CurrentFEN() + u" / " +
                                             leoBoard->State().Moves()),
                                  30000); // the engine's first answer starts the engine
        QCOMPARE(Find<QLabel>(miaBoard, QStringLiteral("lblSolvedCount"))->text(), QStringLiteral("1"));

        // The program closes: the room goes with the shutdown; its file keeps who sat where
        // beside the slot the details filled.
        main->close();
        QVERIFY(!Registry().frRoom);
        TNameValueList saved;
        QVERIFY(TRoomFile::Load(config.LessonsPath() + room + QStringLiteral(".room"), saved));
        QCOMPARE(saved.Value(QStringLiteral("Board1")), mia.value("workplace").toString());
        QCOMPARE(saved.Value(QStringLiteral("Board2")), leo.value("workplace").toString());
        QCOMPARE(saved.Value(QStringLiteral("Collection1")), mates);
        QCOMPARE(saved.Value(QStringLiteral("NameRoom")), QStringLiteral("  Chess club A"));
    }
};

TAVLORA_REGISTER_TEST(TestLessonEndToEnd);
#include "tst_lesson_e2e.moc"
