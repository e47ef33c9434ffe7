#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The collection count dialog: all tasks, puzzles and games of the open collection. Made once
// at start-up; the browser fills the numbers before each showing.
class TfrmCollectionCountInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCollectionCountInfo(QWidget* parent = nullptr);

    void setCounts(const QString& All, const QString& Puzzles, const QString& Games);
    QString AllCount() const;
    QString PuzzlesCount() const;
    QString GamesCount() const;

    void btnCloseClick() { close(); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* lblTextAllCount;
    QLabel* lblAllCount;
    QLabel* lblTextPuzzlesCount;
    QLabel* lblPuzzlesCount;
    QLabel* lblTextGamesCount;
    QLabel* lblGamesCount;
    QPushButton* btnClose;
};
