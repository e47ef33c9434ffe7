#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;
class TNameCollectionTable;

// The collection name dialog: the name of a new collection and its place among its siblings.
// Made once at start-up; the browser fills the table before each showing.
class TfrmNameCollection : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNameCollection(QWidget* parent = nullptr);

    TNameCollectionTable& Table() const { return *TblCollections; }
    // The name typed, blanks trimmed.
    QString NewName() const;
    void setNewName(const QString& Name);

    void sbOrderUpClick();
    void sbOrderDownClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void edtNewNameChange();
    void SelectNewRow();

    TNameCollectionTable* TblCollections;
    QLabel* lblNameCollection;
    QLineEdit* edtNewName;
    QLabel* lblNamesUpLevels;
    QListView* ListView1;
    QToolButton* sbOrderUp;
    QToolButton* sbOrderDown;
    QPushButton* btnCancel;
    QPushButton* btnOk;
};
