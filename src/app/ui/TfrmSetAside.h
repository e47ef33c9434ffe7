#pragma once

#include "TSetAside.h"

#include <functional>
#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

// The changes the server did not take, listed for the teacher, who sends one again or discards
// it. A view over TSetAside; opened from the main window's status strip.
class TfrmSetAside : public QDialog
{
    Q_OBJECT
public:
    TfrmSetAside(const TSetAside& Model, QWidget* parent = nullptr);

    void Reload();
    void btnSendAgainClick();
    void btnDiscardClick();

    // How questions and messages reach the teacher (tests answer them instead).
    std::function<bool(QWidget* parent, const QString& text)> AskYesNo;
    std::function<void(QWidget* parent, const QString& text)> ShowMessage;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const TSetAsideCopy* Selected() const;
    void UpdateButtons();

    TSetAside FModel;
    QList<TSetAsideCopy> FCopies;
    QLabel* lblInfo;
    QTreeWidget* lvSetAside;
    QPushButton* btnSendAgain;
    QPushButton* btnDiscard;
    QPushButton* btnClose;
};
