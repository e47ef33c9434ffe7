/*
 * A modal rename dialog for a collection: an editable name, a file label and a selectable
 * identifier label in bold 16 points, with Cancel and Ok buttons. The caller puts the name and the
 * identifier in with the setters, runs the dialog and reads CollectionName back after an accept.
 * The name is always read trimmed, and Ok is disabled while the trimmed name is empty. At each
 * showing the dialog runs ApplyForm, centres itself on the screen it is on and puts the focus in
 * the name field.
 */
#include "TfrmCollectionInfo.h"

#include "LangWidgets.h"
#include "TPictureList.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmCollectionInfo::TfrmCollectionInfo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmCollectionInfo"));
    lblCollectionName = new QLabel(this);
    lblCollectionName->setObjectName(QStringLiteral("lblCollectionName"));
    edtCollectionName = new QLineEdit(this);
    edtCollectionName->setObjectName(QStringLiteral("edtCollectionName"));
    lblCollectionFile = new QLabel(this);
    lblCollectionFile->setObjectName(QStringLiteral("lblCollectionFile"));
    lblCollectionID = new QLabel(this);
    lblCollectionID->setObjectName(QStringLiteral("lblCollectionID"));
    // The identifier can be selected with the mouse, so it can be copied, but it cannot be edited.
    lblCollectionID->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = lblCollectionID->font();
    font.setPointSize(16);
    font.setBold(true);
    lblCollectionID->setFont(font);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setIcon(TPictureList::imgButtons().Icon(TPictureList::cancel));
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setIcon(TPictureList::imgButtons().Icon(TPictureList::apply));
    // As the default button, Ok also takes Enter pressed in the name field, so Enter confirms just
    // as the click does, as long as the button is enabled.
    btnOk->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(3);
    layout->addWidget(lblCollectionName);
    layout->addWidget(edtCollectionName);
    layout->addWidget(lblCollectionFile);
    layout->addWidget(lblCollectionID);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(503, 154);

    // A collection keeps a name: a blank one is not confirmed.
    connect(edtCollectionName, &QLineEdit::textChanged, this,
            [this] { btnOk->setEnabled(!CollectionName().isEmpty()); });
    // Accept and reject only end exec; the caller decides what to do with the name afterwards.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmCollectionInfo::CollectionName() const
{
    // Surrounding spaces are dropped, so "  " counts as empty and "  Endgames " is returned as
    // "Endgames"; the Ok button's check relies on this same value.
    return edtCollectionName->text().trimmed();
}

void TfrmCollectionInfo::setCollectionName(const QString& Name)
{
    // QLineEdit::textChanged also fires when the text is set from code, so the Ok button's enabled
    // state follows the name put in here, for example an empty name leaves Ok disabled.
    edtCollectionName->setText(Name);
}

void TfrmCollectionInfo::setCollectionID(const QString& ID)
{
    lblCollectionID->setText(ID);
}

QString TfrmCollectionInfo::CollectionID() const
{
    // This is the text set by setCollectionID; the label cannot be edited, so it comes back
    // unchanged.
    return lblCollectionID->text();
}

void TfrmCollectionInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ApplyForm(this);
    // Centred on the screen.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // The focus goes to the name at each showing, so the teacher can type straight away.
    edtCollectionName->setFocus();
}
