// The collections table, the tree built from it and the walks that select a node.
#include "Lang.h"
#include "TblCollections.h"
#include "TCollectionsTreeModel.h"
#include "TestRegistry.h"

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

QJsonObject Schools(bool withOwn = true)
{
    QJsonObject schools{
        {u"success"_s, 1},
        {u"NORTH"_s, QJsonObject{{u"school_name"_s, u"North School"_s}, {u"is_admin"_s, u"1"_s}}},
        {u"EAST"_s, QJsonObject{{u"school_name"_s, u"East School"_s}, {u"is_admin"_s, u"0"_s}}},
        {u"GHOST"_s, QJsonObject{{u"is_admin"_s, u"1"_s}}}, // no name: no school
    };
    if (withOwn)
        schools.insert(u"Own"_s,
                       QJsonObject{{u"school_name"_s, u"Own"_s}, {u"is_admin"_s, u"1"_s}});
    return schools;
}

QString Member(const char* id, const char* parent, const char* name, const char* school,
               const char* order = "1", const char* owner = "1")
{
    return QStringLiteral(R"("%1":{"collection_id":"%1","parent_id":"%2","name_collection":"%3",)"
                          R"("code_school":"%4","is_owner":"%6","level_collection":"1",)"
                          R"("full_path_collection":"%4.%3","order_id":"%5"})")
        .arg(QLatin1String(id), QLatin1String(parent), QLatin1String(name), QLatin1String(school),
             QLatin1String(order), QLatin1String(owner));
}

// Own: Openings > Italian > Two knights, and Endgames; North: Rooks; East: Tactics. Written in
// an order a sorted object would not keep.
QString List()
{
    return u"{\"success\":1,\"count\":6,"_s + Member("9000000000001", "0", "Openings", "Own", "2") +
           u',' + Member("2000000000002", "9000000000001", "Italian", "Own") + u',' +
           Member("5000000000003", "2000000000002", "Two knights", "Own") + u',' +
           Member("1000000000004", "0", "Endgames", "Own", "3") + u',' +
           Member("3000000000005", "0", "Rooks", "NORTH", "1", "0") + u',' +
           Member("4000000000006", "0", "Tactics", "EAST", "1", "0") + u'}';
}

} // namespace

class TestTable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { LoadLanguage(u"en"_s); }
    void fillKeepsTheServersOrder();
    void badMembersLeftOut_data();
    void badMembersLeftOut();
    void selectionPath_data();
    void selectionPath();
    void treeBySchool();
    void walks();
};

void TestTable::fillKeepsTheServersOrder()
{
    TblCollections table;
    QVERIFY(table.Fill(List(), Schools()));
    QCOMPARE(table.Count(), 6);
    QStringList ids;
    for (const TCollectionRow& row : table.Rows())
        ids.append(row.COLLECTION_ID);
    QCOMPARE(ids, QStringList({u"9000000000001"_s, u"2000000000002"_s, u"5000000000003"_s,
                               u"1000000000004"_s, u"3000000000005"_s, u"4000000000006"_s}));
    const TCollectionRow& rooks = table.Row(4);
    QCOMPARE(rooks.ID_LINE, 5);
    QCOMPARE(rooks.NameSchool, u"North School"_s);
    QVERIFY(rooks.IS_ADMIN);
    QVERIFY(!rooks.IS_OWNER);
    QCOMPARE(rooks.FileName, rooks.COLLECTION_ID);
    QCOMPARE(rooks.FullPath, u"NORTH.Rooks"_s);
    QVERIFY(!table.Row(5).IS_ADMIN);
    QCOMPARE(table.Row(0).ORDER_ID, 2);
    QCOMPARE(table.Children(u"Own"_s), QList<int>({0, 3}));
    QCOMPARE(table.Children(u"9000000000001"_s), QList<int>({1}));
    // The roots: the own collections first, then the schools by name; a member without a
    // name is no school.
    QCOMPARE(table.SchoolCodes(), QStringList({u"Own"_s, u"EAST"_s, u"NORTH"_s}));

    QVERIFY(!table.Fill(u"not json"_s, Schools()));
    QCOMPARE(table.Count(), 0);

    // The built-in school list of a program that has not synchronised yet names its one
    // school by school_code.
    const QJsonObject builtIn =
        QJsonDocument::fromJson(R"({"success":1,"count":1,"0":{"school_id":0,)"
                                R"("school_code":"Own","school_name":"Own","is_admin":1}})")
            .object();
    QVERIFY(table.Fill(List(), builtIn));
    QCOMPARE(table.SchoolCodes(), QStringList{u"Own"_s});
    QVERIFY(table.SchoolIsAdmin(u"Own"_s));
    QCOMPARE(table.Row(0).NameSchool, u"Own"_s);
}

void TestTable::badMembersLeftOut_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<bool>("kept");
    QTest::newRow("counts") << u"\"count\":{\"collection_id\":\"7000000000001\"}"_s << false;
    QTest::newRow("zero id") << u"\"0000000000000\":{\"collection_id\":\"0000000000000\"}"_s
                             << false;
    QTest::newRow("not an object") << u"\"7000000000001\":\"7000000000001\""_s << false;
    // The identifier names a file: nothing but 13 digits may pass.
    QTest::newRow("path as id") << u"\"7000000000001\":{\"collection_id\":\"../../../etc/x\"}"_s
                                << false;
    QTest::newRow("half read") << u"\"7000000000001\":{\"collection_id\":\"7000000000001\","
                                  "\"order_id\":\"first\",\"level_collection\":[]}"_s
                               << true;
}

void TestTable::badMembersLeftOut()
{
    QFETCH(QString, member);
    QFETCH(bool, kept);
    TblCollections table;
    QVERIFY(table.Fill(u"{\"success\":1,"_s + member + u'}', Schools()));
    QCOMPARE(table.Count(), kept ? 1 : 0);
    if (!kept) return;
    const TCollectionRow& row = table.Row(0);
    QCOMPARE(row.Parent_ID, u"0"_s); // no parent: the top of its school
    QCOMPARE(row.ORDER_ID, 0);
    QCOMPARE(row.NumLevel, 0);
    QVERIFY(row.NameSchool.isEmpty());
}

void TestTable::selectionPath_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("path");
    QTest::newRow("school") << u"NORTH"_s << QStringList{u"NORTH"_s};
    QTest::newRow("three levels down")
        << u"5000000000003"_s
        << QStringList{u"5000000000003"_s, u"2000000000002"_s, u"9000000000001"_s, u"Own"_s};
    QTest::newRow("top of a school")
        << u"3000000000005"_s << QStringList{u"3000000000005"_s, u"NORTH"_s};
    QTest::newRow("gone") << u"1234567890123"_s << QStringList{u"Own"_s};
    QTest::newRow("no school") << u"WEST"_s << QStringList{u"Own"_s};
    QTest::newRow("empty") << QString() << QStringList{u"Own"_s};
}

void TestTable::selectionPath()
{
    QFETCH(QString, tag);
    QFETCH(QStringList, path);
    TblCollections table;
    QVERIFY(table.Fill(List(), Schools()));
    QCOMPARE(table.SelectionPath(tag), path);
}

void TestTable::treeBySchool()
{
    TblCollections table;
    QVERIFY(table.Fill(List(), Schools()));
    TCollectionsTreeModel tree;
    tree.Build(table, u"Own collection"_s);
    QCOMPARE(tree.rowCount(), 3);
    QStringList nodes;
    for (const QModelIndex& node : tree.AllNodes()) {
        QString indent;
        for (QModelIndex up = node.parent(); up.isValid(); up = up.parent())
            indent += u"  "_s;
        nodes.append(indent + tree.Text(node));
    }
    QCOMPARE(nodes, QStringList({u"Own collection"_s, u"  Openings"_s, u"    Italian"_s,
                                 u"      Two knights"_s, u"  Endgames"_s, u"East School"_s,
                                 u"  Tactics"_s, u"North School"_s, u"  Rooks"_s}));
    QCOMPARE(tree.Tag(tree.index(2, 0)), u"NORTH"_s);

    // Collections that point at each other never reach a root and are not shown; a deep chain
    // is built without recursion.
    QString list = u"{"_s + Member("7000000000001", "7000000000002", "A", "Own") + u',' +
                   Member("7000000000002", "7000000000001", "B", "Own");
    QString parent = u"0"_s;
    for (int i = 0; i < 5000; ++i) {
        const QString id = QString::number(8000000000000LL + i);
        list += u',' + Member(qPrintable(id), qPrintable(parent), "Deep", "Own");
        parent = id;
    }
    QVERIFY(table.Fill(list + u'}', Schools()));
    tree.Build(table, u"Own"_s);
    QCOMPARE(tree.AllNodes().size(), 3 + 5000);
    QCOMPARE(table.SelectionPath(u"7000000000001"_s).last(), u"7000000000002"_s);
}

void TestTable::walks()
{
    TblCollections table;
    QVERIFY(table.Fill(List(), Schools()));
    TCollectionsTreeModel tree;
    tree.Build(table, u"Own collection"_s);
    const auto tags = [&](const QModelIndexList& nodes) {
        QStringList out;
        for (const QModelIndex& node : nodes)
            out.append(tree.Tag(node));
        return out;
    };

    // Three levels down: the school's root is expanded, then each level.
    TCollectionsTreeModel::TWalk walk = tree.WalkSelection(table.SelectionPath(u"5000000000003"_s));
    QCOMPARE(tags(walk.Expanded),
             QStringList({u"Own"_s, u"9000000000001"_s, u"2000000000002"_s, u"5000000000003"_s}));
    QCOMPARE(tree.Tag(walk.Reached), u"5000000000003"_s);
    walk = tree.WalkFolder(table.FolderPath(u"5000000000003"_s, nullptr), u"Own"_s);
    QCOMPARE(tags(walk.Expanded),
             QStringList({u"Own"_s, u"9000000000001"_s, u"2000000000002"_s, u"5000000000003"_s}));

    // A collection that is gone selects the root Own, or the first root without one.
    walk = tree.WalkSelection(table.SelectionPath(u"1234567890123"_s));
    QCOMPARE(tree.Tag(walk.Reached), u"Own"_s);
    QVERIFY(table.Fill(List(), Schools(false)));
    tree.Build(table, u"Own"_s);
    walk = tree.WalkSelection(table.SelectionPath(u"1234567890123"_s));
    QCOMPARE(tree.Tag(walk.Reached), u"EAST"_s);
    QCOMPARE(tree.Text(walk.Reached), u"East School"_s);
    // A folder whose chain does not reach a root on the tree selects nothing.
    QString school;
    walk = tree.WalkFolder(table.FolderPath(u"5000000000003"_s, &school), school);
    QCOMPARE(school, u"Own"_s);
    QVERIFY(!walk.Reached.isValid());
    QVERIFY(table.FolderPath(u"1234567890123"_s, nullptr).isEmpty());
    TCollectionsTreeModel empty;
    QVERIFY(!empty.WalkSelection({u"Own"_s}).Reached.isValid());
}

TAVLORA_REGISTER_TEST(TestTable);
#include "tst_table.moc"
