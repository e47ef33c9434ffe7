/*
 * A fixed-size, stay-on-top dialog that asks for a lesson's date (today by default, picked from a
 * calendar popup) and its theme, accepted by OK or Enter and rejected by Cancel. The accessors
 * read and write the two editors directly, so values set before the dialog opens are what it
 * shows, and values read after accept are the user's edits. Each time the dialog is shown, Qt's
 * own handling runs first, then FormShow hands the dialog to ApplyForm and places it over the
 * parent's window.
 */
#include "TfrmLessonData.h"

#include "LangWidgets.h"
#include "TPictureList.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmLessonData::TfrmLessonData(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint)
{
    // The language table keeps this dialog's texts under "frLessonData".
    setObjectName(QStringLiteral("frLessonData"));
    lblDataLesson = new QLabel(this);
    lblDataLesson->setObjectName(QStringLiteral("lblDataLesson"));
    deLessonData = new QDateEdit(QDate::currentDate(), this);
    deLessonData->setObjectName(QStringLiteral("deLessonData"));
    deLessonData->setCalendarPopup(true);
    lblLessonTheme = new QLabel(this);
    lblLessonTheme->setObjectName(QStringLiteral("lblLessonTheme"));
    edtLessonTheme = new QLineEdit(this);
    edtLessonTheme->setObjectName(QStringLiteral("edtLessonTheme"));
    edtLessonTheme->setMinimumWidth(260);
    // With a buddy set, a mnemonic in the label's text moves focus to its editor.
    lblDataLesson->setBuddy(deLessonData);
    lblLessonTheme->setBuddy(edtLessonTheme);
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setIcon(TPictureList::imgButtons().Icon(TPictureList::apply));
    // As the default button, OK also takes Enter pressed in the theme editor, so Enter accepts the
    // dialog.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setIcon(TPictureList::imgButtons().Icon(TPictureList::cancel));

    auto* fields = new QFormLayout;
    fields->addRow(lblDataLesson, deLessonData);
    fields->addRow(lblLessonTheme, edtLessonTheme);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // The dialog is held at its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QDate TfrmLessonData::LessonDate() const
{
    return deLessonData->date();
}

void TfrmLessonData::setLessonDate(const QDate& date)
{
    deLessonData->setDate(date);
}

QString TfrmLessonData::LessonTheme() const
{
    return edtLessonTheme->text();
}

void TfrmLessonData::setLessonTheme(const QString& theme)
{
    edtLessonTheme->setText(theme);
}

void TfrmLessonData::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmLessonData::FormShow()
{
    // The later move puts the dialog's centre on the window's: a window centred at (500, 400) and
    // a dialog rect centred at (150, 60) give a top-left of (350, 340).
    ApplyForm(this);
    // Centred on the main window.
    if (QWidget* over = parentWidget()) move(over->window()->geometry().center() - rect().center());
}
