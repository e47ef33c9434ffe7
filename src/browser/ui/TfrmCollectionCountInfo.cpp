/*
 * A frameless, always-on-top dialog that shows three rows of a caption and a number: all tasks,
 * puzzles and games. The constructor builds the rows and a close button. setCounts writes the
 * three numbers as text, and the three getters read that text back. Each time the dialog is shown
 * it runs ApplyForm, fits itself to its content and centres itself over the main window. Because
 * the window has no frame, paintEvent draws a thin border itself.
 */
#include "TfrmCollectionCountInfo.h"

#include "LangWidgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

TfrmCollectionCountInfo::TfrmCollectionCountInfo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmCollectionCountInfo"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(18, 10, 18, 12);
    grid->setVerticalSpacing(0);
    // Builds one grid row at index at: a caption label in column 0 and its number, right-aligned,
    // in column 1, both at 30 points. The object names come from the two strings, and the pair it
    // returns is tied to the two members.
    auto row = [this, grid](int at, const char* text, const char* number) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(text));
        auto* count = new QLabel(this);
        count->setObjectName(QLatin1String(number));
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (QLabel* l : {label, count}) {
            QFont font = l->font();
            font.setPointSize(30);
            l->setFont(font);
        }
        grid->addWidget(label, at, 0);
        grid->addWidget(count, at, 1);
        return std::pair{label, count};
    };
    std::tie(lblTextAllCount, lblAllCount) = row(0, "lblTextAllCount", "lblAllCount");
    std::tie(lblTextPuzzlesCount, lblPuzzlesCount) =
        row(1, "lblTextPuzzlesCount", "lblPuzzlesCount");
    std::tie(lblTextGamesCount, lblGamesCount) = row(2, "lblTextGamesCount", "lblGamesCount");
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // The close button sits below the three rows, spanning both columns and centred.
    grid->addWidget(btnClose, 3, 0, 1, 2, Qt::AlignHCenter);
    // Column 0 takes all the spare width, so the numbers stay against the right edge however wide
    // the captions get.
    grid->setColumnStretch(0, 1);
    // This is only a starting size: showEvent's adjustSize fits the window to its content every
    // time it is shown.
    resize(296, 183);
    connect(btnClose, &QPushButton::clicked, this, &TfrmCollectionCountInfo::btnCloseClick);
}

void TfrmCollectionCountInfo::setCounts(const QString& All, const QString& Puzzles,
                                        const QString& Games)
{
    lblAllCount->setText(All);
    lblPuzzlesCount->setText(Puzzles);
    lblGamesCount->setText(Games);
}

QString TfrmCollectionCountInfo::AllCount() const
{
    return lblAllCount->text();
}

QString TfrmCollectionCountInfo::PuzzlesCount() const
{
    return lblPuzzlesCount->text();
}

QString TfrmCollectionCountInfo::GamesCount() const
{
    return lblGamesCount->text();
}

void TfrmCollectionCountInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ApplyForm(this);
    // Sized after ApplyForm, so the window fits the labels as they stand at that moment rather
    // than the constructor's size.
    adjustSize();
    // Centred over the main window.
    if (QWidget* over = parentWidget() ? parentWidget()->window() : nullptr)
        move(over->frameGeometry().center() - rect().center());
}

void TfrmCollectionCountInfo::paintEvent(QPaintEvent*)
{
    // Without a border, a thin frame tells the window from what lies under it.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    // Shrunk by one pixel on the right and bottom: a rectangle drawn with a one-pixel pen reaches
    // one pixel past its width and height, so the full rect would lose those two edges.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
