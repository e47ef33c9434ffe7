/*
 * Unit tests for the core text helpers: TNameValueList's name=value lines, and TextFile's reading,
 * writing, paired upload-copy writes, guarded removal and line splitting. WireText's identifier
 * checks, escapes and MD5 are tested as well. Each test builds its own input, often in a
 * QTemporaryDir, and checks both the helper's result and what it left on disk. The data-driven
 * tests keep their edge cases in _data tables, one row each.
 */
#include "TextFile.h"
#include "TNameValueList.h"
#include "WireText.h"

#include <QTemporaryDir>
#include <QtTest>

// Each private slot is a Qt Test case, and a slot with a _data partner runs once per row of that
// table.
class TestCore : public QObject
{
    Q_OBJECT
private slots:
    void nameValueList();
    void textFileRoundTrip();
    void writeWithUploadCopy_data();
    void writeWithUploadCopy();
    void removeIfUnchanged_data();
    void removeIfUnchanged();
    void splitLines_data();
    void splitLines();
    void wireIdentifiers_data();
    void wireIdentifiers();
    void wireEscapes();
};

void TestCore::nameValueList()
{
    TNameValueList list;
    list.SetValue("Lang", "en");
    list.SetValue("Folder", "C:/data/");
    list.Add("no equals sign");
    list.SetValue("LANG", "ru"); // same name, other case: replaced in place
    // Replacing keeps the first line's position and the spelling of its name, and the line without
    // "=" stays where it was added.
    QCOMPARE(list.Lines(), QStringList({"Lang=ru", "Folder=C:/data/", "no equals sign"}));
    QCOMPARE(list.Value("folder"), "C:/data/");
    // For a line without "=", the name is the whole line and the value is empty.
    QCOMPARE(list.Name(2), "no equals sign");
    QCOMPARE(list.ValueFromIndex(2), QString());

    list.SetValue("x", "a=b"); // the value is everything after the first "="
    QCOMPARE(list.Value("X"), "a=b");
    list.SetValue("lang", QString()); // empty removes
    // Setting an empty value takes the whole line out, and the lookup ignores case.
    QCOMPARE(list.IndexOfName("Lang"), -1);
    list.Sort();
    // After sorting, the lines come out in this order, with the removed line gone.
    QCOMPARE(list.Lines(), QStringList({"Folder=C:/data/", "no equals sign", "x=a=b"}));
    // Text ends every line with CR LF, including the last one.
    QCOMPARE(list.Text(), "Folder=C:/data/\r\nno equals sign\r\nx=a=b\r\n");
}

void TestCore::textFileRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    // A Cyrillic line, an empty line and an ASCII line check that both the encoding and empty
    // lines survive.
    const QStringList lines = {"Ферзь", "", "e4 e5"};
    QVERIFY(TextFile::WriteLines(path, lines));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // WriteLines puts a UTF-8 byte order mark first.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // Each line ends with CR LF, including the empty one and the last one.
    QVERIFY(bytes.endsWith("\r\n\r\ne4 e5\r\n"));
    QStringList back;
    QVERIFY(TextFile::ReadLines(path, back));
    // ReadLines drops the mark and the line ends again and gives back the same three lines.
    QCOMPARE(back, lines);

    QString error;
    // The parent folder is not created, so writing into a folder that does not exist fails and
    // fills the error text.
    QVERIFY(!TextFile::WriteLines(dir.filePath("missing/b.txt"), lines, &error));
    QVERIFY(!error.isEmpty());
    // Reading a file that does not exist fails and leaves the list empty, though it held three
    // lines before.
    QVERIFY(!TextFile::ReadLines(dir.filePath("none.txt"), back));
    QVERIFY(back.isEmpty());
}

void TestCore::writeWithUploadCopy_data()
{
    QTest::addColumn<bool>("mainBlocked");   // a folder stands where the file goes
    QTest::addColumn<bool>("toSendBlocked"); // the same for the upload copy
    QTest::addColumn<bool>("copyBefore");    // an upload copy waits already
    // Only the two rows without a blocked path expect success. The other rows check that the
    // failure leaves both files as they were.
    QTest::newRow("both written") << false << false << true;
    // Without a ToSend folder beforehand, a successful write must create that folder itself.
    QTest::newRow("both written, folder made") << false << false << false;
    QTest::newRow("upload copy not writable") << false << true << false;
    QTest::newRow("main file not writable, copy waiting") << true << false << true;
    QTest::newRow("main file not writable, no copy") << true << false << false;
}

void TestCore::writeWithUploadCopy()
{
    QFETCH(bool, mainBlocked);
    QFETCH(bool, toSendBlocked);
    QFETCH(bool, copyBefore);
    QTemporaryDir dir;
    const QString main = dir.filePath("1.tvl"), toSend = dir.filePath("ToSend/1.tvl");
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    };
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // A folder made at a file's path makes any attempt to open that path for writing fail.
    if (mainBlocked)
        QVERIFY(QDir().mkpath(main));
    else
        QVERIFY(write(main, "old"));
    if (toSendBlocked) QVERIFY(QDir().mkpath(toSend));
    // mkpath makes ToSend first so the pending copy can be written there.
    if (copyBefore) QVERIFY(QDir().mkpath(dir.filePath("ToSend")) && write(toSend, "pending"));

    QString error;
    // Success is expected exactly when neither path is blocked; copyBefore alone must not change
    // the outcome.
    const bool ok = !mainBlocked && !toSendBlocked;
    QCOMPARE(TextFile::WriteWithUploadCopy(main, toSend, "new", &error), ok);
    // The error text is empty on success and filled on failure.
    QCOMPARE(error.isEmpty(), ok);
    if (ok) {
        QCOMPARE(read(main), "new");
        QCOMPARE(read(toSend), "new");
        return;
    }
    // The message names whichever of the two paths was blocked.
    QVERIFY(error.contains(mainBlocked ? main : toSend));
    // Neither changed: the folder and what goes to the server still agree.
    if (!mainBlocked) QCOMPARE(read(main), "old");
    // A pending copy survives the failed write, and no copy appears when none was there.
    if (!toSendBlocked) QCOMPARE(read(toSend), copyBefore ? "pending" : "<none>");
}

void TestCore::removeIfUnchanged_data()
{
    QTest::addColumn<QByteArray>("held");  // the file now, "<none>" for no file
    QTest::addColumn<QByteArray>("aside"); // left moved aside by a stopped run, or empty
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("after"); // the file then
    using R = TextFile::TRemoved;
    // The file is removed only when its bytes equal "sent", the content passed to
    // RemoveIfUnchanged.
    QTest::newRow("unchanged") << QByteArray("sent") << QByteArray() << int(R::Removed)
                               << QByteArray("<none>");
    QTest::newRow("saved again") << QByteArray("newer") << QByteArray() << int(R::Changed)
                                 << QByteArray("newer");
    // No file and nothing set aside reports Missing.
    QTest::newRow("no file") << QByteArray("<none>") << QByteArray() << int(R::Missing)
                             << QByteArray("<none>");
    // A copy left under SentAsidePath by a stopped run is put back at the path and counts as
    // Changed.
    QTest::newRow("left aside, comes back")
        << QByteArray("<none>") << QByteArray("edit") << int(R::Changed) << QByteArray("edit");
    // When a newer file already stands at the path, it is kept and the aside copy is dropped.
    QTest::newRow("left aside, a newer save wins")
        << QByteArray("newer") << QByteArray("edit") << int(R::Changed) << QByteArray("newer");
}

void TestCore::removeIfUnchanged()
{
    QFETCH(QByteArray, held);
    QFETCH(QByteArray, aside);
    QFETCH(int, result);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("1.tvl");
    const auto write = [](const QString& at, const QByteArray& bytes) {
        QFile file(at);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (held != "<none>") QVERIFY(write(path, held));
    if (!aside.isEmpty()) QVERIFY(write(TextFile::SentAsidePath(path), aside));

    // The result enum goes through the table as int, so it is compared as int.
    QCOMPARE(int(TextFile::RemoveIfUnchanged(path, "sent")), result);
    QFile file(path);
    QCOMPARE(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>"), after);
    // In every row the aside file is gone afterwards.
    QVERIFY(!QFileInfo::exists(TextFile::SentAsidePath(path)));
}

void TestCore::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // A final line end does not add an empty last line.
    QTest::newRow("crlf") << "a\r\nb\r\n" << QStringList{"a", "b"};
    // A lone LF and a lone CR each end a line, and text without a final line end still gives its
    // last line.
    QTest::newRow("lf and cr") << "a\nb\rc" << QStringList{"a", "b", "c"};
    // CR LF counts as one break, so only the real empty line appears.
    QTest::newRow("empty lines kept") << "a\r\n\r\nb" << QStringList{"a", "", "b"};
    // Empty text gives no lines, not one empty line.
    QTest::newRow("empty") << "" << QStringList{};
}

void TestCore::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(TextFile::SplitLines(text), lines);
}

// One table for every form, so each value is tried against all of them.
void TestCore::wireIdentifiers_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("uuid");
    QTest::addColumn<bool>("ten");
    QTest::addColumn<bool>("thirteen");
    QTest::addColumn<bool>("md5");
    // A well-formed value in the 8-4-4-4-12 hex pattern; each "uuid" row below breaks one rule of
    // it.
    const QString uuid = "6f1c0e2a-1b2c-4d3e-8f40-00000000abcd";
    QTest::newRow("uuid lower case") << uuid << true << false << false << false;
    // Upper case hex digits are accepted as well.
    QTest::newRow("uuid upper case") << uuid.toUpper() << true << false << false << false;
    QTest::newRow("uuid 35") << uuid.left(35) << false << false << false << false;
    QTest::newRow("uuid 37") << uuid + "a" << false << false << false << false;
    QTest::newRow("uuid dash moved")
        << QString("6f1c0e2-a1b2c-4d3e-8f40-00000000abcd") << false << false << false << false;
    // The right length without dashes fails, so the dashes are part of the check.
    QTest::newRow("uuid no dashes") << QString(36, u'a') << false << false << false << false;
    QTest::newRow("uuid letter g")
        << QString("6f1c0e2a-1b2c-4d3e-8f40-00000000abcg") << false << false << false << false;
    QTest::newRow("uuid blank") << QString("6f1c0e2a-1b2c-4d3e-8f40-00000000abc ") << false << false
                                << false << false;
    // An empty string fails every check.
    QTest::newRow("empty") << QString() << false << false << false << false;
    // A leading zero is allowed; the 10-digit form depends only on length and ASCII digits.
    QTest::newRow("10 digits") << QString("0123456789") << false << true << false << false;
    QTest::newRow("9 digits") << QString("123456789") << false << false << false << false;
    QTest::newRow("11 digits") << QString("12345678901") << false << false << false << false;
    QTest::newRow("10 with sign") << QString("+123456789") << false << false << false << false;
    QTest::newRow("10 with blank") << QString(" 123456789") << false << false << false << false;
    // Arabic-Indic digits are digits in Unicode but are refused here, so only 0 to 9 pass.
    QTest::newRow("10 other digits")
        << QString::fromUtf8("١٢٣٤٥٦٧٨٩٠") << false << false << false << false;
    // Exactly 13 ASCII digits pass; 12 digits, or a letter in place of the last digit, fail.
    QTest::newRow("13 digits") << QString("1718000000001") << false << false << true << false;
    QTest::newRow("12 digits") << QString("171800000000") << false << false << false << false;
    QTest::newRow("13 with letter") << QString("171800000000x") << false << false << false << false;
    // 32 hex digits pass in either case. This value is the MD5 of the empty string, which
    // wireEscapes uses again.
    QTest::newRow("md5 lower") << QString("d41d8cd98f00b204e9800998ecf8427e") << false << false
                               << false << true;
    QTest::newRow("md5 upper") << QString("D41D8CD98F00B204E9800998ECF8427E") << false << false
                               << false << true;
    // One digit short, or one letter outside 0-9a-f, fails.
    QTest::newRow("md5 31") << QString("d41d8cd98f00b204e9800998ecf8427") << false << false << false
                            << false;
    QTest::newRow("md5 non-hex") << QString("d41d8cd98f00b204e9800998ecf8427z") << false << false
                                 << false << false;
}

void TestCore::wireIdentifiers()
{
    QFETCH(QString, value);
    QFETCH(bool, uuid);
    QFETCH(bool, ten);
    QFETCH(bool, thirteen);
    QFETCH(bool, md5);
    // Every value goes through all four checks, so each row also proves that the forms it does not
    // mark refuse the value.
    QCOMPARE(WireText::CheckUUID(value), uuid);
    QCOMPARE(WireText::Check10Digit(value), ten);
    QCOMPARE(WireText::Check13Digit(value), thirteen);
    QCOMPARE(WireText::CheckMd5(value), md5);
}

void TestCore::wireEscapes()
{
    // Md5Hex gives lower case hex, and the empty input gives the well-known empty digest.
    QCOMPARE(WireText::Md5Hex(""), QString("d41d8cd98f00b204e9800998ecf8427e"));
    // Positions: blanks and slashes; a parameter value keeps its blanks.
    const QString empty = "8/8/8/8/8/8/8/8 w - -";
    // In a position, "/" becomes "~" and each blank becomes "_".
    QCOMPARE(WireText::EscapePosition(empty), QString("8~8~8~8~8~8~8~8_w_-_-"));
    QCOMPARE(WireText::EscapeParameter(empty), QString("8~8~8~8~8~8~8~8 w - -"));
    // UnescapeParameter turns "~" back into "/" and leaves the blanks as they are.
    QCOMPARE(WireText::UnescapeParameter("8~8~8~8~8~8~8~8 w - -"), empty);
    // What the service sends back also turns "#" into "$", and every escape comes back whole.
    const QString moves = "1. Rd8# 2. a8=Q";
    // In "1. Rd8# 2. a8=Q" the blanks become "_" and "#" becomes "$", while "=" and the dots stay.
    QCOMPARE(WireText::EscapeSnapshot(moves), QString("1._Rd8$_2._a8=Q"));
    // UnescapePosition also undoes "$", so it reverses EscapeSnapshot as well as EscapePosition.
    QCOMPARE(WireText::UnescapePosition(WireText::EscapeSnapshot(moves)), moves);
    const QString fen = "r1b1k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    // A full FEN with castling rights, counters and many slashes comes back unchanged.
    QCOMPARE(WireText::UnescapePosition(WireText::EscapePosition(fen)), fen);
}

// The tests run with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
