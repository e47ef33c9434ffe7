/*
 * Asks for the name of a new collection and where it goes among the existing ones. The list shows
 * TblCollections, and the arrow buttons move its new row up or down. Every showing resets the name
 * field to the translated default, selects that text and highlights the new row. OK is enabled
 * only while the trimmed name is non-empty.
 */
#include "TfrmNameCollection.h"

#include "Lang.h"
#include "LangWidgets.h"
#include "TNameCollectionTable.h"
#include "TPictureList.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TfrmNameCollection::TfrmNameCollection(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmNameCollection"));
    TblCollections = new TNameCollectionTable(this);

    lblNameCollection = new QLabel(this);
    lblNameCollection->setObjectName(QStringLiteral("lblNameCollection"));
    edtNewName = new QLineEdit(this);
    edtNewName->setObjectName(QStringLiteral("edtNewName"));
    lblNamesUpLevels = new QLabel(this);
    lblNamesUpLevels->setObjectName(QStringLiteral("lblNamesUpLevels"));
    ListView1 = new QListView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    // The list uses TblCollections as its model, so MoveNew shows up in the list at once; with
    // editing off and single selection, the new row is the only current item.
    ListView1->setModel(TblCollections);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSpacing(2);
    sbOrderUp = new QToolButton(this);
    sbOrderUp->setObjectName(QStringLiteral("sbOrderUp"));
    sbOrderUp->setArrowType(Qt::UpArrow);
    sbOrderUp->setFixedSize(36, 36);
    sbOrderDown = new QToolButton(this);
    sbOrderDown->setObjectName(QStringLiteral("sbOrderDown"));
    sbOrderDown->setArrowType(Qt::DownArrow);
    sbOrderDown->setFixedSize(36, 36);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setIcon(TPictureList::imgButtons().Icon(TPictureList::cancel));
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setIcon(TPictureList::imgButtons().Icon(TPictureList::apply));
    btnOk->setDefault(true);

    auto* order = new QVBoxLayout;
    order->addStretch(1);
    order->addWidget(sbOrderUp);
    order->addWidget(sbOrderDown);
    order->addStretch(1);
    auto* list = new QHBoxLayout;
    list->addWidget(ListView1, 1);
    list->addLayout(order);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblNameCollection);
    layout->addWidget(edtNewName);
    layout->addSpacing(6);
    layout->addWidget(lblNamesUpLevels);
    layout->addLayout(list, 1);
    layout->addLayout(buttons);
    setFixedSize(745, 491);

    connect(edtNewName, &QLineEdit::textChanged, this, &TfrmNameCollection::edtNewNameChange);
    connect(sbOrderUp, &QToolButton::clicked, this, &TfrmNameCollection::sbOrderUpClick);
    connect(sbOrderDown, &QToolButton::clicked, this, &TfrmNameCollection::sbOrderDownClick);
    // OK and Cancel only close the dialog; the name is read afterwards through NewName.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmNameCollection::NewName() const
{
    // Trimmed, so "  Openings " gives "Openings" and a name of only spaces counts as empty.
    return edtNewName->text().trimmed();
}

void TfrmNameCollection::setNewName(const QString& Name)
{
    edtNewName->setText(Name);
}

void TfrmNameCollection::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmNameCollection::FormShow()
{
    ApplyForm(this);
    // Runs on every show, so a name written with setNewName before showing is replaced by this
    // default.
    edtNewName->setText(Lang(QStringLiteral("NewCollectionName")));
    // Set directly because setText emits textChanged only when the text differs, as on a second
    // showing with the same default.
    btnOk->setEnabled(true);
    edtNewName->setFocus();
    edtNewName->selectAll();
    SelectNewRow();
    // Centred over the main window.
    if (QWidget* over = parentWidget() ? parentWidget()->window() : nullptr)
        move(over->frameGeometry().center() - rect().center());
}

void TfrmNameCollection::edtNewNameChange()
{
    btnOk->setEnabled(!NewName().isEmpty());
}

void TfrmNameCollection::SelectNewRow()
{
    // A negative row means there is no new row, and the current selection stays as it is.
    const int row = TblCollections->NewRow();
    if (row >= 0) ListView1->setCurrentIndex(TblCollections->index(row));
}

void TfrmNameCollection::sbOrderUpClick()
{
    // The new row's index has changed, so it is selected again afterwards.
    TblCollections->MoveNew(true);
    SelectNewRow();
}

void TfrmNameCollection::sbOrderDownClick()
{
    TblCollections->MoveNew(false);
    SelectNewRow();
}
