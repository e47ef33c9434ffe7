/*
 * A fixed-size modal dialog in which the user types the confirmation code during sign-in, plus the
 * prompt wrapper that runs it. TCheckCodePromptDialog creates the dialog under the main form,
 * gives it the API client and the e-mail, and registers it as the current dialog. It runs the
 * dialog modally and reports Success and BreakFlag; its destructor unregisters and deletes it.
 * Enter or the first button sends the code, to CheckCodeConfirm without an e-mail and to
 * GetRegCodeByEMail with one, and only an accepted code closes the dialog.
 */
#include "TfrmEnterCheckCode.h"

#include "LangWidgets.h"
#include "TRegistry.h"
#include "TTVLApiClient.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QPushButton* MakeButton(const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    // Enter in the edit is handled there; a default button would take it a second time.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Centres over the owner's whole window frame, or over the primary screen's free area when there
// is no parent; with neither, the position is left alone. Example: an area centred at (500,400)
// and a 200x100 dialog, whose rect centre is (99,49), move it to (401,351).
void CentreOnMainForm(QWidget* dialog)
{
    QRect area;
    if (QWidget* owner = dialog->parentWidget())
        area = owner->window()->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid()) dialog->move(area.center() - dialog->rect().center());
}

TfrmEnterCheckCode::TfrmEnterCheckCode(QWidget* parent)
    : QDialog(parent,
              Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmEnterCheckCode"));
    setFixedSize(kClientWidth, kClientHeight);

    lblEnterCheckCode = new QLabel(this);
    lblEnterCheckCode->setObjectName(QStringLiteral("lblEnterCheckCode"));
    lblEnterCheckCode->setAlignment(Qt::AlignCenter);
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setAlignment(Qt::AlignCenter);
    QFont font = edtCode->font();
    font.setPointSize(16);
    edtCode->setFont(font);
    btnEnterCode = MakeButton(QStringLiteral("btnEnterCode"), this);
    btnRetry = MakeButton(QStringLiteral("btnRetry"), this);
    btnBreak = MakeButton(QStringLiteral("btnBreak"), this);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(btnEnterCode);
    buttons->addWidget(btnRetry);
    buttons->addWidget(btnBreak);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(3);
    layout->addWidget(lblEnterCheckCode);
    layout->addWidget(edtCode);
    layout->addLayout(buttons);

    connect(btnEnterCode, &QPushButton::clicked, this, &TfrmEnterCheckCode::btnEnterCodeClick);
    connect(edtCode, &QLineEdit::returnPressed, this, &TfrmEnterCheckCode::btnEnterCodeClick);
    connect(btnRetry, &QPushButton::clicked, this, &TfrmEnterCheckCode::btnRetryClick);
    connect(btnBreak, &QPushButton::clicked, this, &TfrmEnterCheckCode::btnBreakClick);
}

TfrmEnterCheckCode::~TfrmEnterCheckCode()
{
    // The registry is cleared only while it still points here, so a dialog registered later is not
    // unset.
    if (Registry().frmEnterCheckCode == this) Registry().frmEnterCheckCode = nullptr;
}

TfrmEnterCheckCode* TfrmEnterCheckCode::Current()
{
    return Registry().frmEnterCheckCode;
}

void TfrmEnterCheckCode::setCurrent(TfrmEnterCheckCode* dialog)
{
    Registry().frmEnterCheckCode = dialog;
}

void TfrmEnterCheckCode::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows made by show() or exec() reset the form; a spontaneous show, such as the system
    // restoring the window, keeps the typed text.
    if (!event->spontaneous()) FormShow();
}

void TfrmEnterCheckCode::FormShow()
{
    ApplyForm(this);
    CentreOnMainForm(this);
    edtCode->clear();
    edtCode->setFocus();
    // Both flags are reset on every show, so a dialog shown again does not report its previous
    // run.
    Success = false;
    BreakFlag = false;
}

void TfrmEnterCheckCode::btnEnterCodeClick()
{
    // Without a client the button does nothing.
    if (!APIClient) return;
    const QString code = edtCode->text();
    // A code of the wrong form sends nothing; a refused one leaves the dialog as it is.
    const bool accepted = EMail.isEmpty() ? APIClient->CheckCodeConfirm(code)
                                          : APIClient->GetRegCodeByEMail(code, EMail);
    if (!accepted) return;
    // Success is set before accept(), so ShowModal reads it once exec() returns.
    Success = true;
    accept();
}

void TfrmEnterCheckCode::btnRetryClick()
{
    // On the e-mail way no account code is held yet, so this sends nothing.
    if (APIClient) APIClient->GetCodeToCheckOwner();
}

void TfrmEnterCheckCode::btnBreakClick()
{
    // Closing by the title-bar button also rejects but leaves BreakFlag false, which tells the two
    // apart.
    BreakFlag = true;
    reject();
}

TCheckCodePromptDialog::TCheckCodePromptDialog(TTVLApiClient& client, const QString& email,
                                               QWidget* mainForm)
    : FDialog(new TfrmEnterCheckCode(mainForm))
{
    FDialog->APIClient = &client;
    FDialog->EMail = email;
    // The dialog is registered as current before it is ever shown.
    TfrmEnterCheckCode::setCurrent(FDialog);
}

TCheckCodePromptDialog::~TCheckCodePromptDialog()
{
    // The dialog is hidden first, then unregistered only if it is still the current one, then
    // deleted.
    FDialog->hide();
    if (TfrmEnterCheckCode::Current() == FDialog) TfrmEnterCheckCode::setCurrent(nullptr);
    delete FDialog;
}

TSignInUi::TCheckCodeResult TCheckCodePromptDialog::ShowModal()
{
    FDialog->exec();
    // Both flags are read after exec() returns, while the dialog is still alive; it is deleted
    // only with the wrapper.
    return {FDialog->Success, FDialog->BreakFlag};
}
