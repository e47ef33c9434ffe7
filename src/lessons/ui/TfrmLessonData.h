#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// The lesson data dialog: the date and the theme of a lesson. Made at start-up and kept; no
// action of the program opens it yet.
class TfrmLessonData : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLessonData(QWidget* parent = nullptr);

    QDate LessonDate() const;
    void setLessonDate(const QDate& date);
    QString LessonTheme() const;
    void setLessonTheme(const QString& theme);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    QLabel* lblDataLesson;
    QDateEdit* deLessonData;
    QLabel* lblLessonTheme;
    QLineEdit* edtLessonTheme;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};
