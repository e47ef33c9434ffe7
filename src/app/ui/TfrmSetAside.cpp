/*
 * Lists the copies a TSetAside model holds in a three-column tree, for the teacher to send the
 * selected one again or discard it. Reload reads the model's list into FCopies in the same order
 * as the tree's rows, so Selected maps the current row back to its copy. Each action shows a
 * failure through ShowMessage and then reloads, so the list reflects the model afterwards.
 * Questions and messages go through replaceable functions, which default to message boxes here.
 */
#include "TfrmSetAside.h"

#include "Lang.h"
#include "LangWidgets.h"
#include "TPictureList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmSetAside::TfrmSetAside(const TSetAside& Model, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FModel(Model)
{
    setObjectName(QStringLiteral("frmSetAside"));
    resize(640, 320);
    // Yes counts as agreement; any other answer counts as no.
    AskYesNo = [](QWidget* owner, const QString& text) {
        return QMessageBox::question(owner, QString(), text) == QMessageBox::Yes;
    };
    ShowMessage = [](QWidget* owner, const QString& text) {
        QMessageBox::information(owner, QString(), text);
    };

    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    lvSetAside = new QTreeWidget(this);
    lvSetAside->setObjectName(QStringLiteral("lvSetAside"));
    lvSetAside->setRootIsDecorated(false);
    lvSetAside->setColumnCount(3);
    lvSetAside->header()->setStretchLastSection(true);
    const TPictureList& pictures = TPictureList::imgButtons();
    btnSendAgain = new QPushButton(pictures.Icon(TPictureList::update), QString(), this);
    btnSendAgain->setObjectName(QStringLiteral("btnSendAgain"));
    btnDiscard = new QPushButton(pictures.Icon(TPictureList::delete_), QString(), this);
    btnDiscard->setObjectName(QStringLiteral("btnDiscard"));
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSendAgain);
    buttons->addWidget(btnDiscard);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    layout->addWidget(lvSetAside, 1);
    layout->addLayout(buttons);

    connect(btnSendAgain, &QPushButton::clicked, this, &TfrmSetAside::btnSendAgainClick);
    connect(btnDiscard, &QPushButton::clicked, this, &TfrmSetAside::btnDiscardClick);
    // Close only accepts the dialog; the actions have already taken effect by then.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // The buttons follow the selection, enabled only while a copy is selected.
    connect(lvSetAside, &QTreeWidget::currentItemChanged, this, &TfrmSetAside::UpdateButtons);
}

void TfrmSetAside::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Show events from the window system, such as a restore, are skipped. Only a show made by the
    // program reapplies the texts and reloads the list.
    if (event->spontaneous()) return;
    ApplyForm(this);
    Reload();
}

void TfrmSetAside::Reload()
{
    // The headers are set on every reload, so they follow the active language.
    lvSetAside->setHeaderLabels({Lang(QStringLiteral("SetAsideFile")),
                                 Lang(QStringLiteral("SetAsideWhen")),
                                 Lang(QStringLiteral("SetAsideReason"))});
    FCopies = FModel.List();
    lvSetAside->clear();
    const QLocale locale(ActiveLanguageCode());
    for (const TSetAsideCopy& copy : std::as_const(FCopies)) {
        // A room copy shows the word for "Room" followed by its id. Other copies show their name,
        // or their id when the name is empty.
        const QString what = copy.Room ? Lang(QStringLiteral("Room")) + u' ' + copy.Id
                             : copy.Name.isEmpty() ? copy.Id
                                                   : copy.Name;
        const QString reason =
            copy.Reason.isEmpty() ? Lang(QStringLiteral("UploadNoAnswer")) : copy.Reason;
        auto* item = new QTreeWidgetItem(
            lvSetAside, {what, locale.toString(copy.When.toLocalTime(), QLocale::ShortFormat),
                         reason});
        item->setToolTip(0, copy.Path);
    }
    lvSetAside->resizeColumnToContents(0);
    lvSetAside->resizeColumnToContents(1);
    // The first row is selected so the buttons work at once. An empty list leaves nothing
    // selected, and both buttons are disabled.
    if (!FCopies.isEmpty()) lvSetAside->setCurrentItem(lvSetAside->topLevelItem(0));
    UpdateButtons();
}

const TSetAsideCopy* TfrmSetAside::Selected() const
{
    const int row = lvSetAside->indexOfTopLevelItem(lvSetAside->currentItem());
    // With no current item, the row is -1. The bounds check returns null whenever the row does not
    // match a copy.
    return row >= 0 && row < FCopies.size() ? &FCopies[row] : nullptr;
}

void TfrmSetAside::UpdateButtons()
{
    btnSendAgain->setEnabled(Selected());
    btnDiscard->setEnabled(Selected());
}

void TfrmSetAside::btnSendAgainClick()
{
    const TSetAsideCopy* copy = Selected();
    if (!copy) return;
    QString why;
    if (!FModel.SendAgain(*copy, &why) && ShowMessage) ShowMessage(this, why);
    Reload();
}

void TfrmSetAside::btnDiscardClick()
{
    const TSetAsideCopy* copy = Selected();
    // A discard happens only after a yes. Without an AskYesNo function, nothing is discarded.
    if (!copy || !AskYesNo || !AskYesNo(this, Lang(QStringLiteral("SetAsideDiscardQuestion"))))
        return;
    QString why;
    // The list is reloaded whether or not the discard succeeded.
    if (!FModel.Discard(*copy, &why) && ShowMessage) ShowMessage(this, why);
    Reload();
}
