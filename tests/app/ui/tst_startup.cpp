// The start-up sequence and the shutdown against the real board service.

#include "Lang.h"
#include "ShellFixture.h"
#include "TConfig.h"
#include "TestRegistry.h"
#include "TfrCollections.h"
#include "TfrmEditBoard.h"
#include "TfrmLoadProcess.h"
#include "TfrmMain.h"
#include "TRegistry.h"
#include "TShell.h"
#include "TUploadThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTimer>

using namespace ShellFixture;

// Each slot drives TShell against one board service process, which initTestCase starts once for
// the whole class. Every test builds its own temporary program folders, so only the service's own
// data carries over from one test to the next.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noConnectionEndsSilently();
    void pendingUploadsCountDown();
    void versionCheck_data();
    void versionCheck();
    void windowsAndShutdown();
    void signInKeptWhenSettingsCannotBeSaved();

private:
    void Publish(const QString& version);

    TServiceProcess FService;
    // Numbers the versionCheck rows, so each row signs in a new address (version1@…, version2@…).
    // The service keeps the accounts made by earlier rows.
    int FAccounts = 0;
};

void TestStartup::initTestCase()
{
    // If the service cannot start, its log becomes the failure text, and every later test would
    // fail anyway.
    QVERIFY2(FService.Start(), qPrintable(FService.Log()));
}

// Sets what the service offers as the newest version by writing the text and a newline to
// publish/version.txt in its data folder. A null string deletes the file instead.
void TestStartup::Publish(const QString& version)
{
    const QString folder = FService.DataDir() + QStringLiteral("/publish");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/version.txt"));
    // The test is isNull, not isEmpty. The "nothing published" row and the cleanup at the end of
    // versionCheck both pass QString() and so remove the file. A non-null empty string would write
    // a file holding only "\n".
    if (version.isNull()) {
        file.remove();
        return;
    }
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(version.toUtf8() + "\n");
}

// params.dat holds the service's address but no account. The sign-in returns no code prompt and
// only counts ShowRegister. The shell must then end with NoConnection after showing registration
// once. It must not have counted a step, made the load window or the upload thread, shown the
// update window or registered any window.
void TestStartup::noConnectionEndsSilently()
{
    TProgramFolders folders;
    QVERIFY(folders.Prepare(FService)); // the address, but no account on this computer
    TNoSignIn signIn;
    TShell::TOptions options;
    options.ExeFolder = folders.ExeFolder();
    options.DocumentsFolder = folders.DocumentsFolder();
    options.SignInUi = &signIn;
    bool updateShown = false;
    options.ShowUpdateWindow = [&] { return updateShown = true; };
    TShell shell(options);
    QCOMPARE(shell.Start(), TShell::TOutcome::NoConnection);
    QCOMPARE(signIn.RegisterShown, 1);
    QCOMPARE(shell.StepCounter(), 0);
    QVERIFY(!shell.LoadWindow());
    QVERIFY(!shell.UploadThread());
    QVERIFY(!updateShown);
    QVERIFY(shell.Registered().isEmpty());
}

void TestStartup::pendingUploadsCountDown()
{
    TProgramFolders folders;
    const QString email = QStringLiteral("uploads@school.example");
    QVERIFY(folders.Prepare(FService, email));

    // Ten collections of the account changed while the program was away.
    TConfig config(folders.ExeFolder(), folders.DocumentsFolder());
    config.LoadParams();
    // The client signs in with the token that Prepare wrote, and the ten collections below are
    // created under that connection.
    TTVLApiClient& client = config.CreateAPIClient();
    QVERIFY(client.GetConnectionIDByToken());
    const QString toSend = config.FolderCollections() + QStringLiteral("ToSend/");
    QDir().mkpath(toSend);
    for (int i = 0; i < 10; ++i) {
        const QString id = client.CreateNewCollection(QStringLiteral("Set %1").arg(i), "Own");
        // Each file in ToSend is named after a collection id the service really created, plus
        // ".tvl".
        QVERIFY(TTVLApiClient::Check13Digit(id));
        QFile file(toSend + id + QStringLiteral(".tvl"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each file is a minimal collection: a UTF-8 byte order mark, a title line, the #EPD
        // marker and one position line, all with CRLF endings.
        file.write("\xEF\xBB\xBF#Set " + QByteArray::number(i) +
                   "\r\n#EPD\r\n4k3/8/8/8/8/8/8/4K2R w K -\r\n");
    }

    TShell::TOptions options;
    options.ExeFolder = folders.ExeFolder();
    options.DocumentsFolder = folders.DocumentsFolder();
    TShell shell(options);
    // What the start-up window's pending line says, read while the sequence runs.
    QList<int> counts;
    // With interval 0 the timer fires on each pass of the event loop. That loop only runs while
    // Start() processes events, so counts records what the load window showed at those moments.
    QTimer watch;
    const QString prefix = Lang(QStringLiteral("DataToSend")).trimmed() + u' ';
    connect(&watch, &QTimer::timeout, this, [&] {
        const TfrmLoadProcess* window = shell.LoadWindow();
        if (!window) return;
        for (const QString& line : window->Lines())
            if (line.startsWith(prefix) && line.size() > prefix.size()) {
                const int count = line.mid(prefix.size()).toInt();
                if (counts.isEmpty() || counts.last() != count) counts.append(count);
            }
    });
    watch.start(0);
    QCOMPARE(shell.Start(), TShell::TOutcome::Run);
    watch.stop();

    // Read about every 500 ms while the thread sends about one file in 100 ms.
    QVERIFY2(counts.size() >= 2, qPrintable(QString::number(counts.size())));
    // A first reading of at least 4 shows the count was seen before most of the ten files were
    // sent.
    QVERIFY2(counts.first() >= 4, qPrintable(QString::number(counts.first())));
    // LoadLines keeps the window's text after the window is gone. The first line carrying the
    // prefix must end at 0, and the folder check below shows every file left ToSend.
    QCOMPARE(shell.LoadLines().filter(prefix).value(0), prefix + u'0');
    for (int i = 1; i < counts.size(); ++i)
        QVERIFY(counts[i] < counts[i - 1]);
    QCOMPARE(QDir(toSend).entryList({"*.tvl"}, QDir::Files).size(), 0);
    // 100 is the end of the start-up sequence: the load window's bar also has maximum 100.
    QCOMPARE(shell.StepCounter(), 100);
}

// The columns are: what the service publishes, what the update window answers, whether it must
// appear at all, and the outcome Start must return. The same version and nothing published never
// show the window. "2099.1.1.1" differs from the program's own version, so the window appears.
void TestStartup::versionCheck_data()
{
    QTest::addColumn<QString>("published");
    QTest::addColumn<bool>("installs");
    QTest::addColumn<bool>("windowShown");
    QTest::addColumn<int>("outcome");
    // The program's own version string, so the first row publishes exactly what is running.
    const QString own = TConfig::VerInfo();
    QTest::newRow("same version") << own << false << false << int(TShell::TOutcome::Run);
    QTest::newRow("nothing published") << QString() << false << false
                                       << int(TShell::TOutcome::Run);
    QTest::newRow("other version, cancelled")
        << "2099.1.1.1" << false << true << int(TShell::TOutcome::Run);
    QTest::newRow("other version, installed")
        << "2099.1.1.1" << true << true << int(TShell::TOutcome::UpdateInstalled);
}

void TestStartup::versionCheck()
{
    QFETCH(QString, published);
    QFETCH(bool, installs);
    QFETCH(bool, windowShown);
    QFETCH(int, outcome);
    Publish(published);

    TProgramFolders folders;
    QVERIFY(folders.Prepare(FService, QStringLiteral("version%1@school.example").arg(++FAccounts)));
    TShell::TOptions options;
    options.ExeFolder = folders.ExeFolder();
    options.DocumentsFolder = folders.DocumentsFolder();
    int shown = 0;
    QStringList messages;
    // Counts how often the update window is shown. The answer is the row's installs value, where
    // true means the update was installed.
    options.ShowUpdateWindow = [&] {
        ++shown;
        return installs;
    };
    options.ShowMessage = [&](const QString& text) { messages.append(text); };
    TShell shell(options);
    QCOMPARE(int(shell.Start()), outcome);
    QCOMPARE(shown, windowShown ? 1 : 0);
    // Only an installed update leads to the message "Restart application". Every other row shows
    // no message.
    QCOMPARE(messages, installs ? QStringList{"Restart application"} : QStringList());
    const QStringList lines = shell.LoadLines();
    if (outcome == int(TShell::TOutcome::Run)) {
        QCOMPARE(shell.StepCounter(), 100);
        // These are the windows registered by a full start, in this order.
        QCOMPARE(shell.Registered(),
                 QStringList({"TfrmMain", "TfrmNameCollection", "TfrmCollectionCountInfo",
                              "TfrmLessonData", "TfrmCollectionInfo", "TfrmEditBoard"}));
        // The own version, and the newest as the version script told it.
        QVERIFY(lines.contains(TConfig::VerInfo()));
        // An empty version is a step without a line.
        QCOMPARE(lines.value(lines.indexOf("Last version") + 1),
                 published.isEmpty() ? "Created Main Form" : published);
        QCOMPARE(lines.last(), "Main Form Created");
    } else {
        QCOMPARE(shell.StepCounter(), 19); // ended right after the version steps
        // The shell stopped before making any window, so nothing was registered.
        QVERIFY(shell.Registered().isEmpty());
    }
    Publish(QString());
}

void TestStartup::windowsAndShutdown()
{
    TProgramFolders folders;
    QVERIFY(folders.Prepare(FService, QStringLiteral("windows@school.example")));
    TShell::TOptions options;
    options.ExeFolder = folders.ExeFolder();
    options.DocumentsFolder = folders.DocumentsFolder();
    {
        TShell shell(options);
        QCOMPARE(shell.Start(), TShell::TOutcome::Run);
        QVERIFY(!shell.LoadWindow()); // gone before the UI loop
        QVERIFY(shell.UploadThread()->isRunning());
        // Start() leaves only the upload thread running. The main window, the dialogs and the
        // browser come from CreateWindows, which also registers them.
        shell.CreateWindows(false);
        TfrmMain* main = shell.MainWindow();
        QVERIFY(main);
        QCOMPARE(Registry().frmMain, main);
        QVERIFY(main->isVisible());
        QCOMPARE(main->TabWork()->currentIndex(), int(TfrmMain::tabRooms));
        QVERIFY(!main->TabWork()->isTabVisible(TfrmMain::tabRoom));
        // The dialogs exist from the start of the UI loop; the browser fills the collections
        // tab.
        QVERIFY(Registry().frmNameCollection && Registry().frmCollectionCountInfo &&
                Registry().frmCollectionInfo && Registry().frmEditBoard);
        QCOMPARE(Registry().frmEditBoard->parentWidget(), main);
        QVERIFY(Registry().frCollections);
        QCOMPARE(Registry().frCollections->SelectedTag(), "Own");

        main->close(); // the shutdown
        // Closing the main window already removes the browser and the upload thread, both from the
        // shell and from the registry, while the shell still exists.
        QVERIFY(!Registry().frCollections);
        QVERIFY(!main->Collections());
        QVERIFY(!shell.UploadThread());
        QVERIFY(!Registry().UploadThread);
    }
    QVERIFY(!Registry().frmMain);
    QVERIFY(!Registry().Config);
    QVERIFY(!Registry().frCollections);
    QVERIFY(!Registry().frmEditBoard);
    // The window's place was kept.
    TConfig after(folders.ExeFolder(), folders.DocumentsFolder());
    after.LoadParams();
    QVERIFY(!after.Params().Value("MainFormWindowState").isEmpty());
    QVERIFY(!after.Params().Value("MainFormWidth").isEmpty());
    QVERIFY(!after.Token().isEmpty());
}

// The stored token is replaced by one the service will not accept, so Start asks for a
// confirmation code. The prompt confirms the code only after making params.dat impossible to
// write. Start must still return Run with the new sign-in held in memory.
void TestStartup::signInKeptWhenSettingsCannotBeSaved()
{
    TProgramFolders folders;
    const QString email = QStringLiteral("unsaved@school.example");
    QVERIFY(folders.Prepare(FService, email));
    QString code;
    {
        // The stored token has run out: the sign-in asks for a confirmation code.
        TConfig stored(folders.ExeFolder(), folders.DocumentsFolder());
        stored.LoadParams();
        // This is the registration code Prepare stored. It must stay the one in use after the
        // unsaved confirmation.
        code = stored.RegCode();
        stored.setToken(QStringLiteral("00000000-0000-4000-8000-000000000000"));
        QVERIFY(stored.SaveParams());
    }

    // While the teacher types the code, params.dat becomes a folder: nothing can be saved.
    struct TPrompt : TSignInUi::TCheckCodePrompt
    {
        TTVLApiClient* Client;
        const TServiceProcess* Service;
        QString Email;
        QString Params;
        // The && chain confirms only after the file has really been swapped for a folder. Any
        // failing step gives Success false and BreakFlag true.
        TSignInUi::TCheckCodeResult ShowModal() override
        {
            TSignInUi::TCheckCodeResult result;
            result.Success = QFile::remove(Params) && QDir().mkdir(Params) &&
                             Client->CheckCodeConfirm(Service->LatestCode(Email));
            result.BreakFlag = !result.Success;
            return result;
        }
    };
    // Derives from TNoSignIn, so ShowRegister still only counts. CreateCheckCode hands back a
    // TPrompt bound to the client the shell passes in.
    struct TSignIn : TNoSignIn
    {
        const TServiceProcess* Service;
        QString Email;
        QString Params;
        std::unique_ptr<TCheckCodePrompt> CreateCheckCode(TTVLApiClient& client,
                                                          const QString&) override
        {
            auto prompt = std::make_unique<TPrompt>();
            prompt->Client = &client;
            prompt->Service = Service;
            prompt->Email = Email;
            prompt->Params = Params;
            return prompt;
        }
    } signIn;
    signIn.Service = &FService;
    signIn.Email = email;
    // This is the params.dat in the program folder, the file Prepare wrote.
    signIn.Params = folders.ExeFolder() + QStringLiteral("params.dat");

    TShell::TOptions options;
    options.ExeFolder = folders.ExeFolder();
    options.DocumentsFolder = folders.DocumentsFolder();
    options.SignInUi = &signIn;
    TShell shell(options);
    QCOMPARE(shell.Start(), TShell::TOutcome::Run);
    // The account just confirmed stays in use, although it could not be written down.
    QVERIFY(QFileInfo(signIn.Params).isDir());
    // The registration code, the upload thread's user and the token all come from the confirmation
    // held in memory. The token must match the client's own and not be the one stored before.
    QCOMPARE(shell.Config()->RegCode(), code);
    QCOMPARE(shell.UploadThread()->UserUUID(), code);
    QCOMPARE(shell.Config()->Token(), shell.Config()->APIClient()->Token());
    QVERIFY(!shell.Config()->Token().startsWith(QStringLiteral("00000000")));
}

TAVLORA_REGISTER_TEST(TestStartup);
#include "tst_startup.moc"
