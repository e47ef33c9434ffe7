/*
 * Tests the language tables that give the user-interface texts, starting with the built-in English
 * and Russian tables and how a key is looked up. They also check which table LoadLanguage ends
 * with when files are absent or bad, and how FillLanguageList rewrites the table files and fills
 * the choice list. Further tests cover how FindLanguageItem picks an item and how ApplyForm and
 * ApplyFrame put texts and hints onto widgets and actions. init gives every test a fresh temporary
 * language folder, and the tests write their .lng files into it before loading. Tests that need
 * the Russian table first call FillLanguageList to write it there.
 */
#include "Lang.h"
#include "LangWidgets.h"
#include "TestRegistry.h"
#include "TextFile.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Collects each line's name, the text before its first "=", in table order with duplicates kept.
// Lines without "=" are skipped.
QStringList Keys(const QByteArray& table)
{
    QStringList keys;
    for (const QString& line : TextFile::SplitLines(QString::fromUtf8(table)))
        if (line.contains(u'=')) keys << line.left(line.indexOf(u'='));
    return keys;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    // Writes the bytes unchanged, with no byte order mark or line-end changes, and records a test
    // failure when the write does not succeed.
    QVERIFY(TextFile::WriteBytes(path, bytes));
}

} // namespace

// FDir keeps the temporary folder alive until the next init replaces it.
class TestLang : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void builtInTablesAreComplete();
    void builtInTexts_data();
    void builtInTexts();
    void lookupRules();
    void loadFallbacks_data();
    void loadFallbacks();
    void fillLanguageListRewritesFiles();
    void choiceRule_data();
    void choiceRule();
    void applyFormToControls();
    void applyFrameByPrefix();

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QString FFolder;
};

void TestLang::init()
{
    // Replacing FDir removes the previous folder, so each test starts with an empty language
    // folder.
    FDir = std::make_unique<QTemporaryDir>();
    FFolder = FDir->path() + u'/';
    // Points the language code at the new folder; the trailing slash is part of the name passed.
    SetLanguageFolder(FFolder);
}

void TestLang::builtInTablesAreComplete()
{
    const QByteArray en = BuiltInLanguageTable("en_lng");
    const QByteArray ru = BuiltInLanguageTable("ru_lng");
    for (const QByteArray& table : {en, ru}) {
        // The built-in tables carry no byte order mark, decode as UTF-8 without error and end with
        // CR LF.
        QVERIFY(!table.startsWith("\xEF\xBB\xBF"));
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(table);
        QVERIFY(!utf8.hasError());
        QVERIFY(text.endsWith("\r\n"));
        // Equal counts of CR LF and LF mean that no line ends with a bare LF.
        QCOMPARE(text.count("\r\n"), text.count(u'\n')); // CR LF everywhere
        // Every key=value line has at least one character after the "=".
        for (const QString& line : TextFile::SplitLines(text))
            if (line.contains(u'='))
                QVERIFY2(line.size() > line.indexOf(u'=') + 1, qPrintable(line));
    }
    QStringList enKeys = Keys(en);
    QStringList ruKeys = Keys(ru);
    // Both tables hold exactly 238 keys, and removeDuplicates returning 0 shows that no key
    // repeats.
    QCOMPARE(enKeys.size(), 238);
    QCOMPARE(ruKeys.size(), 238);
    QCOMPARE(enKeys.removeDuplicates(), 0);
    QCOMPARE(ruKeys.removeDuplicates(), 0);
    // The same keys in the same order, but for the one the Russian table names differently.
    ruKeys.replace(ruKeys.indexOf("frmConfig_tabRegims"), "frmConfig_tabModes");
    QCOMPARE(ruKeys, enKeys);
    // The Russian table opens with a free-text line without "=", which Keys skipped.
    QVERIFY(!TextFile::SplitLines(QString::fromUtf8(ru)).first().contains(u'='));
    // lng_list maps each built-in table name to its file name.
    QCOMPARE(BuiltInLanguageTable("lng_list"), "en_lng=en.lng\r\nru_lng=ru.lng\r\n");
    // An unknown table name gives empty bytes.
    QVERIFY(BuiltInLanguageTable("de_lng").isEmpty());
}

void TestLang::builtInTexts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    // The texts are raw values: LangValue keeps the "|" between text and hint, and any trailing or
    // doubled blank.
    QTest::newRow("name") << "NameLanguage"
                          << "English (English) - en" << QStringLiteral("Русский (Russian) - ru");
    QTest::newRow("final blank") << "DataToSend"
                                 << "Files to send - " << QStringLiteral("Файлов для отправки - ");
    // The Russian value starts with "|", giving an empty text with a hint, while the English value
    // has only a text.
    QTest::newRow("hint only") << "frmMain_btnSettings"
                               << "Settings" << QStringLiteral("|Настройки");
    QTest::newRow("text and hint") << "frStudentBoard_lblStudent"
                                   << "Student|Student working with tables"
                                   << QStringLiteral("Ученик|Ученик занимающийся на доске");
    QTest::newRow("start-up step") << "ProcessLoad_LoadConfigStart"
                                   << "Loading parametres" << QStringLiteral("Загрузка параметров");
    QTest::newRow("two blanks") << "frmRegister_gpEnterEMail"
                                << "By  e-mail" << QStringLiteral("По e-mail");
}

void TestLang::builtInTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, english);
    QFETCH(QString, russian);
    LoadLanguage("en"); // no files: the built-in English table
    QCOMPARE(LangValue(key), english);
    // Writes the built-in tables as en.lng and ru.lng into the empty test folder so that
    // LoadLanguage("ru") finds a Russian file. The list it fills is thrown away.
    QVERIFY(FillLanguageList(*std::make_unique<QStringList>()));
    LoadLanguage("ru");
    // The active code confirms that the Russian table was taken rather than the English fallback.
    QCOMPARE(ActiveLanguageCode(), "ru");
    QCOMPARE(LangValue(key), russian);
}

void TestLang::lookupRules()
{
    // The table mixes a free-text line, a key repeated in other case, an empty value, a value
    // containing "=", an empty line and a trailing blank.
    WriteFile(FFolder + "xx.lng", "free text line\r\n"
                                  "First=one\r\n"
                                  "FIRST=second line of the same key\r\n"
                                  "Empty=\r\n"
                                  "Formula=a=b\r\n"
                                  "\r\n"
                                  "Blank=ends with a blank \r\n");
    LoadLanguage("xx");
    QCOMPARE(ActiveLanguageCode(), "xx");
    // Names match without regard to case, and the first of the repeated lines wins.
    QCOMPARE(Lang("first"), "one");
    // Only the first "=" splits the line, so the value keeps the second one.
    QCOMPARE(Lang("formula"), "a=b");
    QCOMPARE(Lang("Blank"), "ends with a blank ");
    // Lang returns the key itself when the value is empty or the key is absent, while LangValue
    // gives an empty string for an absent key.
    QCOMPARE(Lang("Empty"), "Empty");
    QCOMPARE(Lang("NotThere"), "NotThere");
    // A free-text line is not a key, so looking it up falls back to the name.
    QCOMPARE(Lang("free text line"), "free text line");
    QCOMPARE(LangValue("NotThere"), QString());

    // No en.lng exists in the folder, so English comes from the built-in table, also looked up
    // without regard to case.
    LoadLanguage("en");
    QCOMPARE(Lang("datatosend"), "Files to send - ");
    QCOMPARE(Lang("RoomBoard"), "Room board");
}

void TestLang::loadFallbacks_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("deFile"); // written as de.lng when not empty
    QTest::addColumn<QByteArray>("enFile"); // written as en.lng when not empty
    QTest::addColumn<QString>("activeCode");
    QTest::addColumn<QString>("nameLanguage");
    // The rows follow the order LoadLanguage tries: the requested code's file, then en.lng in the
    // folder, then the built-in English table.
    const QByteArray ownEnglish = "NameLanguage=Edited English - en\r\n";
    QTest::newRow("de present") << "de" << QByteArray("NameLanguage=Deutsch - de\r\n")
                                << QByteArray() << "de"
                                << "Deutsch - de";
    QTest::newRow("de missing, en.lng present") << "de" << QByteArray() << ownEnglish << "en"
                                                << "Edited English - en";
    QTest::newRow("no files: built-in") << "de" << QByteArray() << QByteArray() << "en"
                                        << "English (English) - en";
    // A file without any key=value line counts as absent, and with no en.lng the built-in table is
    // used.
    QTest::newRow("de.lng without a key=value line")
        << "de" << QByteArray("only\r\nfree text\r\n") << QByteArray() << "en"
        << "English (English) - en";
    // The invalid bytes spoil only that value; the lines after it still load.
    QTest::newRow("invalid UTF-8 keeps the good lines")
        << "de" << QByteArray("Bad=\xC3\x28\xFF\r\nNameLanguage=Deutsch - de\r\n") << QByteArray()
        << "de"
        << "Deutsch - de";
    // An empty code loads en.lng from the folder and reports en.
    QTest::newRow("empty code") << "" << QByteArray() << ownEnglish << "en"
                                << "Edited English - en";
    // A code with "../" ends on the built-in English table with code en, even though de.lng exists
    // in the folder.
    QTest::newRow("code leading out of the folder")
        << "../de" << QByteArray("NameLanguage=Deutsch - de\r\n") << QByteArray() << "en"
        << "English (English) - en";
}

void TestLang::loadFallbacks()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, deFile);
    QFETCH(QByteArray, enFile);
    QFETCH(QString, activeCode);
    QFETCH(QString, nameLanguage);
    if (!deFile.isEmpty()) WriteFile(FFolder + "de.lng", deFile);
    if (!enFile.isEmpty()) WriteFile(FFolder + "en.lng", enFile);
    LoadLanguage(code);
    QCOMPARE(ActiveLanguageCode(), activeCode);
    QCOMPARE(Lang("NameLanguage"), nameLanguage);
    // Only this row also checks the broken value itself.
    if (QTest::currentDataTag() == QLatin1String("invalid UTF-8 keeps the good lines"))
        QVERIFY(Lang("Bad").contains(QChar::ReplacementCharacter));
}

void TestLang::fillLanguageListRewritesFiles()
{
    // A user-edited en.lng and an extra de.lng are in the folder before the call.
    WriteFile(FFolder + "en.lng", "NameLanguage=Edited by the user - en\r\n");
    WriteFile(FFolder + "de.lng", "NameLanguage=Deutsch - de\r\n");
    // The list starts with a stale item to show that it is cleared first.
    QStringList items{"stale"};
    QVERIFY(FillLanguageList(items));
    // Only the built-in languages are listed, in lng_list order; de.lng in the folder is not
    // added.
    QCOMPARE(items,
             QStringList({"English (English) - en", QStringLiteral("Русский (Russian) - ru")}));
    QCOMPARE(LanguageCodeOfItem(items[1]), "ru");
    for (const char* name : {"en", "ru"}) {
        QFile file(FFolder + name + ".lng");
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Each built-in table overwrites its file byte for byte, so the user's edit to en.lng is
        // gone.
        QCOMPARE(file.readAll(), BuiltInLanguageTable(QString::fromLatin1(name) + "_lng"));
    }
    LoadLanguage("en");
    // Loading English now reads the rewritten en.lng, which holds the built-in name.
    QCOMPARE(Lang("NameLanguage"), "English (English) - en");

    // A folder that cannot be written stops the filling.
    SetLanguageFolder(FFolder + "missing/");
    // The subfolder is not created, so FillLanguageList fails and leaves the list empty.
    QVERIFY(!FillLanguageList(items));
    QVERIFY(items.isEmpty());
}

void TestLang::choiceRule_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("index");
    const QStringList builtIn = {"English (English) - en",
                                 QStringLiteral("Русский (Russian) - ru")};
    // FindLanguageItem gives the index of the item whose text ends in " - " and the code.
    QTest::newRow("ru") << builtIn << "ru" << 1;
    QTest::newRow("en") << builtIn << "en" << 0;
    // An unlisted or empty code falls back to the English item.
    QTest::newRow("de falls back to en") << builtIn << "de" << 0;
    QTest::newRow("empty code falls back to en") << builtIn << "" << 0;
    // With two items for the same code, the later one at index 2 is chosen.
    QTest::newRow("the last of equal codes")
        << QStringList({"A - ru", "English - en", "B - ru"}) << "ru" << 2;
    // A code elsewhere in the text does not count: no item ends in ru, so the English item at
    // index 0 is taken.
    QTest::newRow("code only counts at the end")
        << QStringList({"ru first - en", "Deutsch - de"}) << "ru" << 0;
    // With no match and no English item, the result is -1.
    QTest::newRow("no en either") << QStringList({"Deutsch - de"}) << "fr" << -1;
}

void TestLang::choiceRule()
{
    QFETCH(QStringList, items);
    QFETCH(QString, code);
    QFETCH(int, index);
    QCOMPARE(FindLanguageItem(items, code), index);
}

void TestLang::applyFormToControls()
{
    // The keys are the form name, and the form name plus "_" plus a control name. The part of a
    // value before "|" is the text, and the part after it is the hint.
    WriteFile(FFolder + "xx.lng", "frmTest=Test window\r\n"
                                  "frmTest_btnClose=|Close board\r\n"
                                  "frmTest_lblSolved=Solved|Count solved tasks\r\n"
                                  "frmTest_lblPlain=Plain\r\n"
                                  "frmTest_edtCode=<Code>\r\n"
                                  "frmTest_grpBox=Group\r\n"
                                  "frmTest_cbCheck=Check|\r\n"
                                  "frmTest_rbRadio=Radio\r\n"
                                  "frmTest_sbTool=|Tool hint|ignored third part\r\n"
                                  "frmTest_mnuMenu=Menu\r\n"
                                  "frmTest_mnuItem=Item|Item hint\r\n"
                                  "frmTest_tabMain=Main|Main tab\r\n"
                                  "frmTest_lblInFrame=must not reach the frame\r\n"
                                  "frmTest_lblInDialog=must not reach the dialog\r\n");
    LoadLanguage("xx");

    QWidget form;
    form.setObjectName("frmTest");
    form.setWindowTitle("design caption");
    // Names each widget and puts it under the form unless another parent is given, returning it
    // with its own type.
    auto make = [&form](auto* widget, const char* name, QWidget* parent = nullptr) {
        widget->setParent(parent ? parent : &form);
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    auto* close = make(new QPushButton("X"), "btnClose");
    close->setToolTip("old hint");
    auto* solved = make(new QLabel("design"), "lblSolved");
    auto* plain = make(new QLabel("design"), "lblPlain");
    plain->setToolTip("kept");
    auto* untranslated = make(new QLabel("design text"), "lblNoKey");
    auto* group = make(new QGroupBox("g"), "grpBox");
    // Though nested inside the group box, the edit is still reached under the form's prefix.
    auto* edit = make(new QLineEdit, "edtCode", group); // nested in a group box
    auto* check = make(new QCheckBox("c"), "cbCheck");
    check->setToolTip("old");
    auto* radio = make(new QRadioButton("r"), "rbRadio");
    auto* tool = make(new QToolButton, "sbTool");
    auto* menu = make(new QMenu, "mnuMenu");
    // Actions are matched by their object name, like widgets.
    auto* item = menu->addAction("i");
    item->setObjectName("mnuItem");
    auto* tabs = make(new QTabWidget, "tcTabs");
    // The page's key sets its tab's text and hint on the tab widget, which has no key of its own.
    auto* page = new QWidget;
    page->setObjectName("tabMain");
    tabs->addTab(page, "design tab");
    // The table holds keys for the labels inside this frame and inside the dialog below, and
    // ApplyForm must leave both labels alone.
    auto* frame = make(new QWidget, "frInner");
    auto* inFrame = make(new QLabel("frame text"), "lblInFrame", frame);
    auto* dialog = new QDialog(&form);
    dialog->setObjectName("dlgChild");
    auto* inDialog = make(new QLabel("dialog text"), "lblInDialog", dialog);

    ApplyForm(&form);
    QCOMPARE(form.windowTitle(), "Test window");
    // A value that starts with "|" empties the text and sets only the hint.
    QCOMPARE(close->text(), "");
    QCOMPARE(close->toolTip(), "Close board");
    QCOMPARE(solved->text(), "Solved");
    QCOMPARE(solved->toolTip(), "Count solved tasks");
    QCOMPARE(plain->text(), "Plain");
    QCOMPARE(plain->toolTip(), "kept"); // no "|": the hint is not touched
    // A control without a key keeps its design text.
    QCOMPARE(untranslated->text(), "design text");
    // For a line edit the value becomes the placeholder, and its text stays empty.
    QCOMPARE(edit->placeholderText(), "<Code>");
    QCOMPARE(edit->text(), "");
    QCOMPARE(group->title(), "Group");
    QCOMPARE(check->text(), "Check");
    QCOMPARE(check->toolTip(), ""); // an empty hint is not shown
    QCOMPARE(radio->text(), "Radio");
    // Only the second part is the hint; a third part is dropped.
    QCOMPARE(tool->toolTip(), "Tool hint");
    QCOMPARE(menu->title(), "Menu");
    QCOMPARE(item->text(), "Item");
    QCOMPARE(item->toolTip(), "Item hint");
    QCOMPARE(tabs->tabText(0), "Main");
    QCOMPARE(tabs->tabToolTip(0), "Main tab");
    // The labels inside the frame and inside the dialog keep their design texts although their
    // keys exist.
    QCOMPARE(inFrame->text(), "frame text");
    QCOMPARE(inDialog->text(), "dialog text");

    // A window without a caption key gets an empty caption.
    form.setObjectName("frmOther");
    ApplyForm(&form);
    // Unlike a control without a key, the window's caption is cleared.
    QCOMPARE(form.windowTitle(), "");
}

void TestLang::applyFrameByPrefix()
{
    LoadLanguage("en"); // the built-in table
    QWidget frame;
    // The "_12" after the frame's name is dropped, so keys such as "frStudentBoard_lblStudent" are
    // found.
    frame.setObjectName("frStudentBoard_12");
    auto* close = new QPushButton("X", &frame);
    close->setObjectName("btnCloseBoard");
    auto* student = new QLabel("design", &frame);
    student->setObjectName("lblStudent");
    auto* menu = new QMenu(&frame);
    // An action in the frame's menu is translated like a widget.
    QAction* best = menu->addAction("design");
    best->setObjectName("mnuFindBestMove");
    frame.setWindowTitle("none");

    ApplyFrame(&frame);
    QCOMPARE(close->text(), "");
    QCOMPARE(close->toolTip(), "Close board");
    QCOMPARE(student->text(), "Student");
    QCOMPARE(student->toolTip(), "Student working with tables");
    QCOMPARE(best->text(), "Find Best Move");
    QCOMPARE(frame.windowTitle(), "none"); // a frame has no caption

    // Writes ru.lng into the folder so that the Russian table can be loaded for the second pass.
    QVERIFY(FillLanguageList(*std::make_unique<QStringList>()));
    LoadLanguage("ru");
    // Running ApplyFrame again on the same widgets replaces the English texts and hints with the
    // Russian ones.
    ApplyFrame(&frame);
    QCOMPARE(close->toolTip(), QStringLiteral("Закрыть доску"));
    QCOMPARE(student->text(), QStringLiteral("Ученик"));
}

TAVLORA_REGISTER_TEST(TestLang);
#include "tst_lang.moc"
