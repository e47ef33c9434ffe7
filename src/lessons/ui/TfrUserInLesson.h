#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class TPaintBox;
class TfrRoom;

// One entry of the live room's users panel: a student who has joined the room, with the
// button that puts the student's workplace on a new board.
class TfrUserInLesson : public QWidget
{
    Q_OBJECT
public:
    TfrUserInLesson(TfrRoom& room, int number, QWidget* parent = nullptr);

    QString WorkPlaceID() const { return FWorkplaceID; }
    void setWorkPlaceID(const QString& value);
    QString UserName() const;
    void setUserName(const QString& value);
    void setWorkPlaceLine(const QString& value);
    // The board number and the select button, after boards came or went.
    void Refresh();

    void btnSelectUserClick();

private:
    TfrRoom& FRoom;
    QString FWorkplaceID;
    QLabel* lblUserName;
    QLabel* lblWorkPlaceID;
    QPushButton* btnSelectUser;
    TPaintBox* pbNumBoard;
};
