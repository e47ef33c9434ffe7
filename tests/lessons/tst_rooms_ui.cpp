// The rooms list and the room details on real widgets, offscreen, without a service: the
// chooser's pause, the details' name and slots through their controls, the room file they
// write, and the lesson data dialog.

#include "Lang.h"
#include "RoomsFixture.h"
#include "TestRegistry.h"
#include "TfrmLessonData.h"
#include "TNameValueList.h"
#include "TRoomFile.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>

using namespace RoomsFixture;

namespace {

template <typename T> T* Find(QWidget* parent, const QString& name)
{
    auto* widget = parent->findChild<T*>(name);
    if (!widget) qWarning() << "no control" << name;
    return widget;
}

// The tree's first item whose text is name, depth first.
QModelIndex ItemNamed(const QAbstractItemModel& tree, const QString& name)
{
    return tree.match(tree.index(0, 0), Qt::DisplayRole, name, 1,
                      Qt::MatchFixedString | Qt::MatchCaseSensitive | Qt::MatchRecursive)
        .value(0);
}

// A teacher's double click on an item of the details' tree.
bool DoubleClick(TfrRoomInfo& details, const QString& name)
{
    QTreeView* view = details.TreeView();
    const QModelIndex index = ItemNamed(details.Tree(), name);
    if (!index.isValid()) return false;
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    return true;
}

TNameValueList RoomFile(const TRoomsTab& tab, const QString& id)
{
    TNameValueList params;
    TRoomFile::Load(tab.RoomsFolder() + id + QStringLiteral(".room"), params);
    return params;
}

} // namespace

class TestRoomsUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SetLanguageFolder(QDir::tempPath() + QStringLiteral("/no-such-language-folder/"));
        LoadLanguage(QStringLiteral("en"));
    }

    // The list shows the rooms sorted by name; the details of the room under the cursor come
    // 300 ms after its last move: three quick moves show only the last room.
    void chooserShowsTheLastOfQuickMoves()
    {
        TRoomsTab tab({{"4000000001", "Juniors"},
                       {"4000000002", "Chess club"},
                       {"4000000003", "Masters"},
                       {"4000000004", "Beginners"}});
        QSignalSpy chosen(tab.List, &TfrRooms::roomChosen);
        tab.List->FillRooms();
        QListView* list = Find<QListView>(tab.List, QStringLiteral("lvLessons"));
        QCOMPARE(list->model()->index(0, 0).data().toString(), "Beginners");
        QCOMPARE(list->model()->index(3, 0).data().toString(), "Masters");
        // The filling's own moves do not count; the cursor put on the first room does.
        QTRY_COMPARE(chosen.size(), 1);
        QCOMPARE(chosen.takeFirst().value(0).toString(), "4000000004");
        QCOMPARE(tab.Details()->Room_Id(), "4000000004");
        QVERIFY(!Find<QLabel>(tab.Right, QStringLiteral("lblEmptyLessonInfo"))->isVisible());

        list->setFocus();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(tab.List->ChooserRunning());
        QVERIFY(chosen.isEmpty());
        QTRY_VERIFY(!tab.List->ChooserRunning());
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().value(0).toString(), "4000000003");
        QCOMPARE(tab.Details()->Room_Id(), "4000000003");
        QCOMPARE(tab.Rooms->Count(), 2);
        QCOMPARE(tab.Details()->NameLabel(), "  Masters");

        // An item's Start button shows its room at once, without the chooser's pause.
        chosen.clear();
        const QRect item = list->visualRect(list->model()->index(1, 0));
        const QPoint start(item.right() - 30, item.center().y());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, start);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.takeFirst().value(0).toString(), "4000000002");
        QCOMPARE(tab.Details()->Room_Id(), "4000000002");
        QVERIFY(!tab.List->ChooserRunning());
        QTest::qWait(TfrRooms::kChooseDelayMs * 2);
        QVERIFY(chosen.isEmpty());
        list->setCurrentIndex(list->model()->index(3, 0));
        QTRY_COMPARE(chosen.size(), 1);
        QCOMPARE(tab.Details()->Room_Id(), "4000000003");

        // A refresh keeps the room chosen.
        chosen.clear();
        tab.List->FillRooms();
        QTRY_COMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().value(0).toString(), "4000000003");

        // A new room the service does not make is said, and nothing changes.
        QStringList messages;
        tab.List->Prompts.ShowMessage = [&messages](const QString& text) { messages.append(text); };
        tab.List->Prompts.InputQuery = [](const QString&, const QString&, QString& value) {
            value = QStringLiteral("Saturday group");
            return true;
        };
        chosen.clear();
        Find<QToolButton>(tab.List, QStringLiteral("sbNewLesson"))->click();
        QCOMPARE(messages, QStringList{Lang(QStringLiteral("NewRoomRefused"))});
        QCOMPARE(tab.List->Table().Count(), 4);
        QTest::qWait(TfrRooms::kChooseDelayMs * 2);
        QVERIFY(chosen.isEmpty());
        tab.List->FillRooms();
        QTRY_COMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().value(0).toString(), "4000000003");
        QCOMPARE(tab.Rooms->Count(), 3);
    }

    // The details of a room whose file has no name: the name from the rooms list, two blanks
    // before it. Slots fill by double click, the lowest free first, also from a filtered tree;
    // a cleared slot is the next one filled; the file holds exactly the slots taken.
    void detailsSlots()
    {
        TRoomsTab tab(TRooms{{"4000000001", "Chess club"}});
        QVERIFY(TextFile::WriteLines(
            tab.RoomsFolder() + QStringLiteral("4000000001.room"),
            {QStringLiteral("Collection7=1000000000099"), QStringLiteral("Theme=Forks")}));
        tab.List->FillRooms();
        QTRY_VERIFY(tab.Details());
        TfrRoomInfo& details = *tab.Details();
        QCOMPARE(details.NameLabel(), "  Chess club");
        QCOMPARE(details.OpenRoomTag(), "4000000001");
        // A slot whose collection is not among the teacher's says so and can be cleared.
        QVERIFY(details.SlotText(7).startsWith(Lang(QStringLiteral("SlotCollectionMissing"))));
        QVERIFY(details.SlotClearVisible(7));
        QVERIFY(details.SlotText(1).isEmpty());
        QVERIFY(!details.SlotClearVisible(1));

        QVERIFY(DoubleClick(details, QStringLiteral("Mates in one")));
        QCOMPARE(details.SlotText(1), "Own.Beginners.Mates in one");
        QVERIFY(details.SlotClearVisible(1));
        TNameValueList file = RoomFile(tab, QStringLiteral("4000000001"));
        QCOMPARE(file.Value(QStringLiteral("Collection1")), "1000000000002");
        QCOMPARE(file.Value(QStringLiteral("NameRoom")), "  Chess club");
        QCOMPARE(file.Value(QStringLiteral("Theme")), "Forks");

        // The filter: every word in the path, ignoring case.
        auto* filter = Find<QLineEdit>(&details, QStringLiteral("edtFilterTreeCollections"));
        QTest::keyClicks(filter, QStringLiteral("beginners, TWO"));
        Find<QToolButton>(&details, QStringLiteral("sbFiltered"))->click();
        QVERIFY(ItemNamed(details.Tree(), QStringLiteral("Mates in two")).isValid());
        QVERIFY(!ItemNamed(details.Tree(), QStringLiteral("Mates in one")).isValid());
        QVERIFY(!ItemNamed(details.Tree(), QStringLiteral("Endgames")).isValid());
        QVERIFY(DoubleClick(details, QStringLiteral("Mates in two")));
        QCOMPARE(details.SlotText(2), "Own.Beginners.Mates in two");
        Find<QToolButton>(&details, QStringLiteral("sbClearFilter"))->click();
        QVERIFY(filter->text().isEmpty());
        QVERIFY(ItemNamed(details.Tree(), QStringLiteral("Endgames")).isValid());

        for (const char* name : {"Forks", "Endgames", "Pins"})
            QVERIFY(DoubleClick(details, QLatin1String(name)));
        QCOMPARE(details.SlotText(5), "Own.Pins");
        Find<QToolButton>(&details, QStringLiteral("sbClearCollection3"))->click();
        QVERIFY(details.SlotText(3).isEmpty());
        QVERIFY(!details.SlotClearVisible(3));
        QVERIFY(
            !RoomFile(tab, QStringLiteral("4000000001")).Contains(QStringLiteral("Collection3")));
        QVERIFY(DoubleClick(details, QStringLiteral("Beginners")));
        QCOMPARE(details.SlotText(3), "Own.Beginners");
        Find<QToolButton>(&details, QStringLiteral("sbClearCollection7"))->click();

        file = RoomFile(tab, QStringLiteral("4000000001"));
        QStringList slotKeys;
        for (const QString& line : file.Lines())
            if (line.startsWith(QStringLiteral("Collection"))) slotKeys.append(line);
        slotKeys.sort();
        QCOMPARE(slotKeys, QStringList({"Collection1=1000000000002", "Collection2=1000000000003",
                                        "Collection3=1000000000001", "Collection4=1000000000005",
                                        "Collection5=1000000000006"}));

        // A collection the browser's next filling brings shows in the shown details' tree at
        // once; hidden details copy the tree when they are shown again.
        QCOMPARE(tab.Rooms->ShowRoom(QStringLiteral("4000000002")), 0);
        TfrRoomInfo* other = tab.Details();
        QVERIFY(other && other != &details && details.isHidden());
        QString list = tab.Config.CollectionsOnServer().join(QString());
        list.chop(1);
        tab.Config.CollectionsOnServer() = {
            list +
            QStringLiteral(R"(,"1000000000007":{"collection_id":"1000000000007",)"
                           R"("parent_id":"0","name_collection":"Skewers","code_school":"Own",)"
                           R"("is_owner":"1","level_collection":"1",)"
                           R"("full_path_collection":"Own.Skewers","order_id":"7"}})")};
        tab.Browser->actFillCollectionsExecute();
        QVERIFY(ItemNamed(other->Tree(), QStringLiteral("Skewers")).isValid());
        QVERIFY(!ItemNamed(details.Tree(), QStringLiteral("Skewers")).isValid());
        tab.Rooms->ShowRoom(QStringLiteral("4000000001"));
        QCOMPARE(tab.Details(), &details);
        QVERIFY(ItemNamed(details.Tree(), QStringLiteral("Skewers")).isValid());
        QCOMPARE(details.SlotText(1), "Own.Beginners.Mates in one");

        // Without a service the rename is refused and said; the name stays.
        QStringList messages;
        details.Prompts.ShowMessage = [&messages](const QString& text) { messages.append(text); };
        details.Prompts.InputQuery = [](const QString&, const QString& prompt, QString& value) {
            if (prompt != Lang(QStringLiteral("NameLesson")) || value != u"Chess club")
                return false;
            value = QStringLiteral("Chess club B");
            return true;
        };
        Find<QToolButton>(&details, QStringLiteral("sbEditNameRoom"))->click();
        QCOMPARE(messages, QStringList{Lang(QStringLiteral("RenameRoomRefused"))});
        QCOMPARE(details.NameLabel(), "  Chess club");
        // No service, no lesson.
        Find<QPushButton>(&details, QStringLiteral("btnOpenRoom"))->click();
        QVERIFY(!Registry().frRoom);
    }

    // The lesson data dialog: its texts from the table, fixed in size, today's date.
    void lessonDataDialog()
    {
        QWidget main;
        main.resize(800, 600);
        TfrmLessonData dialog(&main);
        dialog.show();
        QCOMPARE(Find<QLabel>(&dialog, QStringLiteral("lblDataLesson"))->text(), "Date lesson");
        QCOMPARE(Find<QLabel>(&dialog, QStringLiteral("lblLessonTheme"))->text(), "Theme lesson");
        QCOMPARE(Find<QPushButton>(&dialog, QStringLiteral("btnOk"))->text(), "Ok");
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(Find<QDateEdit>(&dialog, QStringLiteral("deLessonData"))->date(),
                 QDate::currentDate());
        Find<QPushButton>(&dialog, QStringLiteral("btnOk"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

TAVLORA_REGISTER_TEST(TestRoomsUi);
#include "tst_rooms_ui.moc"
