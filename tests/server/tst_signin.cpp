// The sign-in dialogs, driven like a user drives them, against the real service.

#include "Lang.h"
#include "ModalDriver.h"
#include "ServerFixture.h"
#include "TestRegistry.h"
#include "TfrmEnterCheckCode.h"
#include "TfrmRegister.h"
#include "TSignInDialogs.h"

#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>

using namespace ServerFixture;
using namespace Drive;
using TStep = TModalDriver::TStep;

namespace {

// The steps that leave each dialog.
TStep Abort()
{
    // Leaves the confirmation dialog through its abort button. The sequences that use it expect a
    // failed connection, with the registration dialog shown again afterwards.
    return {"frmEnterCheckCode", [](QDialog* d) { Click(d, "btnBreak"); }};
}

// A step with no action. It only requires that the named dialog comes next in the order shown and
// leaves it alone, so that the code under test or a later step closes it.
TStep Nothing(const QString& dialog)
{
    return {dialog, {}};
}

} // namespace

// Runs the sign-in dialogs against two live service processes, one default and one started with
// open registration, and answers each modal dialog through a scripted driver. Every test builds
// its own account, address and client, so the tests do not depend on each other's state.
class TestSignIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void texts_data();
    void texts();
    void geometryAndFlags();
    // Both the registration code and the token are already known, so the connection must open
    // without any dialog.
    void storedIdentityShowsNoDialog();
    void refusedToken_data();
    // The registration code is valid but the token is not, so only the confirmation dialog
    // appears.
    void refusedToken();
    void codeWay_data();
    void codeWay();
    void eMailWay_data();
    void eMailWay();
    void messageBoxIsClosable();

private:
    // The outcome of one Connect call. The tests compare each field against the expected values
    // for their data row.
    struct TRun
    {
        bool Connected = false;
        // Texts passed to ShowMessage when it is intercepted. The list stays empty when the real
        // message box is used instead.
        QStringList Messages;
        // Object names of the dialogs, in the order the driver met them.
        QStringList Shown;
        // Driver complaints, plus the two checks Connect adds itself. An empty list means the
        // script matched the run.
        QStringList Errors;
    };
    // Connect with the real dialogs, the driver answering them.
    TRun Connect(TTVLApiClient& client, QList<TStep> steps, bool recordMessages = true);
    QString NewEMail() { return QStringLiteral("user%1@school.example").arg(++FAccounts); }

    // The default service. An address without an account gets no mail here.
    TServiceProcess FService;
    // The same service started with --open-registration, so that an unknown address can create an
    // account.
    TServiceProcess FOpenService;
    int FAccounts = 0;
};

void TestSignIn::initTestCase()
{
    // On failure the service log becomes the message, which shows why the process did not come up.
    QVERIFY2(FService.Start(), qPrintable(FService.Log()));
    QVERIFY2(FOpenService.Start({"--open-registration"}), qPrintable(FOpenService.Log()));
    // The texts and messages the tests compare are the English ones, so this must run before any
    // dialog is built.
    LoadLanguage("en"); // the built-in English table
}

// The dialogs object and the driver live only for this call. The client's pointer to the dialogs
// is set just before Connect and cleared just after it, so it never outlives the local object.
TestSignIn::TRun TestSignIn::Connect(TTVLApiClient& client, QList<TStep> steps, bool recordMessages)
{
    TRun run;
    TSignInDialogs dialogs;
    // With recording off, ShowMessage keeps its own behaviour, and the driver then meets the real
    // information box as a dialog.
    if (recordMessages)
        dialogs.ShowMessage = [&run](QWidget*, const QString& text) { run.Messages.append(text); };
    client.setSignInUi(&dialogs);
    // The driver is built before Connect so that it is ready when the first modal dialog opens
    // inside that call.
    TModalDriver driver(std::move(steps));
    run.Connected = client.Connect();
    client.setSignInUi(nullptr);
    run.Shown = driver.Shown;
    run.Errors = driver.Errors;
    // Steps left unused mean an expected dialog never appeared. This counts as an error even when
    // the connection result matches.
    if (!driver.Done()) run.Errors.append("steps left over");
    // Every sequence frees its confirmation dialog and clears the reference.
    if (TfrmEnterCheckCode::Current()) run.Errors.append("reference not cleared");
    return run;
}

void TestSignIn::texts_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::newRow("registration caption") << "frmRegister"
                                          << ""
                                          << "Registration";
    QTest::newRow("gpEnterRegCode") << "frmRegister"
                                    << "gpEnterRegCode"
                                    << "By code";
    QTest::newRow("edtRegCode") << "frmRegister"
                                << "edtRegCode"
                                << "<By registration code (36 symbols)>";
    QTest::newRow("btnRegisterRegCode") << "frmRegister"
                                        << "btnRegisterRegCode"
                                        << "Confirm code";
    QTest::newRow("gpEnterEMail") << "frmRegister"
                                  << "gpEnterEMail"
                                  << "By  e-mail";
    QTest::newRow("edtEMail") << "frmRegister"
                              << "edtEMail"
                              << "E-Mail";
    QTest::newRow("btnEnterEMail") << "frmRegister"
                                   << "btnEnterEMail"
                                   << "Confirm e-mail";
    QTest::newRow("btnClose") << "frmRegister"
                              << "btnClose"
                              << "Close";
    QTest::newRow("code caption") << "frmEnterCheckCode"
                                  << ""
                                  << "Entering code";
    QTest::newRow("lblEnterCheckCode") << "frmEnterCheckCode"
                                       << "lblEnterCheckCode"
                                       << "Enter code to confirm";
    QTest::newRow("edtCode") << "frmEnterCheckCode"
                             << "edtCode"
                             << "<Code>";
    QTest::newRow("btnEnterCode") << "frmEnterCheckCode"
                                  << "btnEnterCode"
                                  << "Enter code";
    QTest::newRow("btnRetry") << "frmEnterCheckCode"
                              << "btnRetry"
                              << "New code";
    QTest::newRow("btnBreak") << "frmEnterCheckCode"
                              << "btnBreak"
                              << "Abort";
}

void TestSignIn::texts()
{
    QFETCH(QString, form);
    QFETCH(QString, control);
    QFETCH(QString, text);
    // A unique_ptr to the base class deletes the dialog when the test row ends, whichever of the
    // two types was built.
    std::unique_ptr<QDialog> dialog;
    if (form == "frmRegister")
        dialog = std::make_unique<TfrmRegister>();
    else
        dialog = std::make_unique<TfrmEnterCheckCode>();
    dialog->show(); // the texts come with showing
    QCOMPARE(dialog->objectName(), form);
    // Rows with an empty control check the window title instead of a child widget.
    if (control.isEmpty()) {
        QCOMPARE(dialog->windowTitle(), text);
        return;
    }
    QObject* widget = dialog->findChild<QObject*>(control);
    QVERIFY2(widget, qPrintable(control));
    // Each kind of control keeps its visible text in a different property. Line edits are compared
    // by their placeholder, buttons by their text, group boxes by their title and labels by their
    // text.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        QCOMPARE(edit->placeholderText(), text);
    else if (auto* button = qobject_cast<QPushButton*>(widget))
        QCOMPARE(button->text(), text);
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        QCOMPARE(group->title(), text);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), text);
    else
        QFAIL("unexpected control kind");
}

void TestSignIn::geometryAndFlags()
{
    TfrmRegister reg;
    reg.show();
    // The size is compared exactly after show(), so any layout change in the registration dialog
    // shows up here.
    QCOMPARE(reg.size(), QSize(544, 157));
    QVERIFY(reg.windowFlags().testFlag(Qt::Tool));
    auto* regCode = reg.findChild<QLineEdit*>("edtRegCode");
    QCOMPARE(regCode->font().pointSize(), 16);
    QVERIFY(regCode->alignment().testFlag(Qt::AlignHCenter));
    QCOMPARE(reg.findChild<QLineEdit*>("edtEMail")->font().pointSize(), 16);
    // Close sits at the bottom right.
    auto* close = reg.findChild<QPushButton*>("btnClose");
    // The button's top-left corner is mapped into dialog coordinates, so the rectangle can be
    // compared with the dialog's own size.
    const QRect closeRect(close->mapTo(&reg, QPoint(0, 0)), close->size());
    // With the width of 544, the right edge must lie beyond 514. With the height of 157, the
    // bottom edge must lie beyond 137.
    QVERIFY(closeRect.right() > reg.width() - 30);
    QVERIFY(closeRect.bottom() > reg.height() - 20);
    // Only visible children are checked here. The confirmation dialog below checks every child.
    for (QWidget* child : reg.findChildren<QWidget*>())
        if (child->isVisible())
            QVERIFY2(reg.rect().contains(QRect(child->mapTo(&reg, QPoint(0, 0)), child->size())),
                     qPrintable(child->objectName()));

    TfrmEnterCheckCode code;
    code.show();
    QCOMPARE(code.size(), QSize(316, 92));
    QVERIFY(code.windowFlags().testFlag(Qt::Tool));
    QVERIFY(code.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    auto* edit = code.findChild<QLineEdit*>("edtCode");
    QCOMPARE(edit->font().pointSize(), 16);
    QVERIFY(edit->alignment().testFlag(Qt::AlignHCenter));
    for (QWidget* child : code.findChildren<QWidget*>())
        QVERIFY2(code.rect().contains(QRect(child->mapTo(&code, QPoint(0, 0)), child->size())),
                 qPrintable(child->objectName()));
}

void TestSignIn::storedIdentityShowsNoDialog()
{
    const QString email = NewEMail();
    TTVLApiClient first(FService.ApiBase());
    first.setRegCode(FService.AddAccount(email));
    // The first client signs in by code to obtain a token that the service accepts.
    QVERIFY(SignInByCode(first, FService, email));
    TTVLApiClient client(FService.ApiBase());
    client.setRegCode(first.RegCode());
    client.setToken(first.Token());
    // No steps are given, so the empty Shown list is what proves that no dialog opened.
    const TRun run = Connect(client, {});
    QVERIFY(run.Connected);
    QCOMPARE(run.Shown, QStringList());
    QCOMPARE(run.Errors, QStringList());
}

void TestSignIn::refusedToken_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("aborted") << "abort" << false << QStringList{"frmEnterCheckCode"};
    QTest::newRow("closed by its frame, shown again until a code is taken")
        << "frame" << true << QStringList{"frmEnterCheckCode", "frmEnterCheckCode"};
    QTest::newRow("five digits send nothing and keep it open")
        << "five" << false << QStringList{"frmEnterCheckCode"};
}

void TestSignIn::refusedToken()
{
    QFETCH(QString, script);
    QFETCH(bool, connected);
    QFETCH(QStringList, shown);
    const QString email = NewEMail();
    const QString regCode = FService.AddAccount(email);
    TTVLApiClient client(FService.ApiBase());
    client.setRegCode(regCode);
    // The client holds a registration code the service knows and a token it does not. This leads
    // straight to the confirmation dialog, without the registration dialog.
    client.setToken(kToken); // unknown to the service
    // The outbox count is taken before connecting, so the abort step can check that exactly one
    // more mail went out.
    const int mails = FService.OutboxCount();
    // The code is looked up only when the step runs, which picks up the mail sent as the dialog
    // opened.
    const auto typeCode = [this, email](QDialog* d) {
        Type(d, "edtCode", FService.LatestCode(email));
        Click(d, "btnEnterCode");
    };
    QList<TStep> steps;
    if (script == "abort") {
        steps = {{"frmEnterCheckCode", [&](QDialog* d) {
                      // A fresh code was issued as the dialog opened.
                      QCOMPARE(FService.OutboxCount(), mails + 1);
                      QCOMPARE(TfrmEnterCheckCode::Current(), d);
                      Click(d, "btnBreak");
                  }}};
    } else if (script == "frame") {
        // Closing through the window frame does not end the sequence. The dialog comes back, and
        // the second showing takes the code, so the row expects two showings and a connection.
        steps = {{"frmEnterCheckCode", [](QDialog* d) { d->close(); }},
                 {"frmEnterCheckCode", typeCode}};
    } else {
        steps = {{"frmEnterCheckCode", [](QDialog* d) {
                      // Five digits are not sent. The dialog stays visible with the text kept, and
                      // the step then aborts it.
                      Type(d, "edtCode", "12345");
                      Click(d, "btnEnterCode");
                      QVERIFY(d->isVisible());
                      QCOMPARE(d->findChild<QLineEdit*>("edtCode")->text(), "12345");
                      Click(d, "btnBreak");
                  }}};
    }
    const TRun run = Connect(client, steps);
    QCOMPARE(run.Errors, QStringList());
    QCOMPARE(run.Connected, connected);
    QCOMPARE(run.Shown, shown);
    // None of these rows shows a message, including the aborted ones.
    QCOMPARE(run.Messages, QStringList());
    QCOMPARE(client.RegCode(), regCode); // kept, also when aborted
}

void TestSignIn::codeWay_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("malformed account code: nothing happens")
        << "malformed" << false << QStringList();
    QTest::newRow("aborted") << "abort" << false << QStringList{"Error Registration Code"};
    QTest::newRow("code accepted") << "code" << true << QStringList();
}

void TestSignIn::codeWay()
{
    QFETCH(QString, script);
    QFETCH(bool, connected);
    QFETCH(QStringList, messages);
    const QString email = NewEMail();
    const QString regCode = FService.AddAccount(email);
    TTVLApiClient client(FService.ApiBase());
    // Shared first step: the registration code is entered in the registration dialog and
    // confirmed.
    const TStep enter{"frmRegister", [regCode](QDialog* d) {
                          Type(d, "edtRegCode", regCode);
                          Click(d, "btnRegisterRegCode");
                      }};
    QList<TStep> steps;
    if (script == "malformed") {
        steps = {{"frmRegister", [](QDialog* d) {
                      // The value has 35 characters, one fewer than the 36 the placeholder asks
                      // for. It is refused before anything is sent, and the dialog stays open.
                      Type(d, "edtRegCode", "6f1c0e2a-1b2c-4d3e-8f40-00000000abc");
                      Click(d, "btnRegisterRegCode");
                      QVERIFY(d->isVisible());
                      Click(d, "btnClose");
                  }}};
    } else if (script == "abort") {
        // Shown again after the abort, with the message, and open until the user closes it.
        steps = {enter, Abort(), {"frmRegister", [](QDialog* d) {
                                      // The timer defers the check and the click until after the
                                      // step returns. Because it is tied to d, it is dropped if d
                                      // is destroyed first.
                                      QTimer::singleShot(50, d, [d] {
                                          QVERIFY(d->isVisible());
                                          Click(d, "btnClose");
                                      });
                                  }}};
    } else {
        steps = {enter,
                 {"frmEnterCheckCode",
                  [this, email](QDialog* d) {
                      // The registration dialog hides while the code is asked for.
                      for (QWidget* top : QApplication::topLevelWidgets())
                          if (top->objectName() == "frmRegister") QVERIFY(!top->isVisible());
                      Type(d, "edtCode", FService.LatestCode(email));
                      Click(d, "btnEnterCode");
                  }},
                 Nothing("frmRegister")};
    }
    const TRun run = Connect(client, steps);
    QCOMPARE(run.Errors, QStringList());
    QCOMPARE(run.Connected, connected);
    QCOMPARE(run.Messages, messages);
    // A confirmed code keeps the registration code and leaves a token that passes the UUID check.
    if (script == "code") {
        QCOMPARE(client.RegCode(), regCode);
        QVERIFY(TTVLApiClient::CheckUUID(client.Token()));
    } else {
        QCOMPARE(client.RegCode(), QString()); // cleared again on abort
    }
}

void TestSignIn::eMailWay_data()
{
    QTest::addColumn<bool>("open");    // the service lets new addresses register
    QTest::addColumn<bool>("account"); // the address has an account
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("account, code accepted") << false << true << "code" << true << QStringList();
    // The service answers as for an account (nobody learns who has one), but no mail comes.
    QTest::newRow("no account: no code comes, aborted")
        << false << false << "no mail" << false << QStringList{"Error EMail"};
    QTest::newRow("open registration: a new account")
        << true << false << "code" << true << QStringList();
    QTest::newRow("aborted; New code sends nothing")
        << false << true << "abort" << false << QStringList{"Error EMail"};
}

void TestSignIn::eMailWay()
{
    QFETCH(bool, open);
    QFETCH(bool, account);
    QFETCH(QString, script);
    QFETCH(bool, connected);
    QFETCH(QStringList, messages);
    // Rows with open set use the service that registers new addresses.
    TServiceProcess& service = open ? FOpenService : FService;
    const QString email = NewEMail();
    // An address without an account has no registration code to compare with later.
    const QString regCode = account ? service.AddAccount(email) : QString();
    TTVLApiClient client(service.ApiBase());
    const TStep enter{"frmRegister", [email](QDialog* d) {
                          Type(d, "edtEMail", email);
                          Click(d, "btnEnterEMail");
                      }};
    QList<TStep> steps;
    if (script == "no mail") {
        steps = {enter,
                 {"frmEnterCheckCode",
                  [&service, email](QDialog* d) {
                      // The service sent no code to an address without an account, so the only way
                      // out is to abort.
                      QCOMPARE(service.LatestCode(email), QString());
                      Click(d, "btnBreak");
                  }},
                 {"frmRegister",
                  [](QDialog* d) { QTimer::singleShot(50, d, [d] { Click(d, "btnClose"); }); }}};
    } else if (script == "abort") {
        steps = {enter,
                 {"frmEnterCheckCode",
                  [&service](QDialog* d) {
                      // New code is clicked after the initial mail, and the outbox count must stay
                      // the same.
                      const int mails = service.OutboxCount();
                      Click(d, "btnRetry");
                      QCOMPARE(service.OutboxCount(), mails);
                      Click(d, "btnBreak");
                  }},
                 {"frmRegister",
                  [](QDialog* d) { QTimer::singleShot(50, d, [d] { Click(d, "btnClose"); }); }}};
    } else {
        steps = {enter,
                 {"frmEnterCheckCode",
                  [&service, email](QDialog* d) {
                      Type(d, "edtCode", service.LatestCode(email));
                      Click(d, "btnEnterCode");
                  }},
                 Nothing("frmRegister")};
    }
    const TRun run = Connect(client, steps);
    QCOMPARE(run.Errors, QStringList());
    QCOMPARE(run.Connected, connected);
    QCOMPARE(run.Messages, messages);
    if (connected) {
        // A connected client always holds a UUID-shaped registration code. Only an existing
        // account can also be compared against the code it was given.
        QVERIFY(TTVLApiClient::CheckUUID(client.RegCode()));
        if (account) QCOMPARE(client.RegCode(), regCode);
    } else {
        // A failed e-mail sign-in leaves no registration code behind.
        QCOMPARE(client.RegCode(), QString());
    }
}

// The same abort path as in codeWay, but the message reaches the real information box instead of a
// recorder.
void TestSignIn::messageBoxIsClosable()
{
    const QString regCode = FService.AddAccount(NewEMail());
    TTVLApiClient client(FService.ApiBase());
    QString boxText;
    const QList<TStep> steps = {{"frmRegister",
                                 [regCode](QDialog* d) {
                                     Type(d, "edtRegCode", regCode);
                                     Click(d, "btnRegisterRegCode");
                                 }},
                                Abort(),
                                Nothing("frmRegister"),
                                {"msgInformation", [&boxText](QDialog* d) {
                                     auto* box = qobject_cast<QMessageBox*>(d);
                                     QVERIFY(box);
                                     boxText = box->text();
                                     // The box belongs to the registration dialog, which stays open
                                     // after it.
                                     auto* reg = qobject_cast<QDialog*>(box->parentWidget());
                                     QVERIFY(reg);
                                     box->button(QMessageBox::Ok)->click();
                                     // The close is deferred so that the box has finished closing
                                     // before the registration dialog receives the click.
                                     QTimer::singleShot(50, reg, [reg] { Click(reg, "btnClose"); });
                                 }}};
    const TRun run = Connect(client, steps, false); // the real information box
    QCOMPARE(run.Errors, QStringList());
    QCOMPARE(boxText, "Error Registration Code");
    QVERIFY(!run.Connected);
    // The registration dialog appears again before the box, which confirms the order of showing
    // the dialog and then the message.
    QCOMPARE(run.Shown,
             (QStringList{"frmRegister", "frmEnterCheckCode", "frmRegister", "msgInformation"}));
}

TAVLORA_REGISTER_TEST(TestSignIn);
#include "tst_signin.moc"
