#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The collection info dialog: renames a collection. Made once at start-up; the browser puts
// the name and the identifier in before each showing.
class TfrmCollectionInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCollectionInfo(QWidget* parent = nullptr);

    QString CollectionName() const;
    void setCollectionName(const QString& Name);
    void setCollectionID(const QString& ID);
    QString CollectionID() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* lblCollectionName;
    QLineEdit* edtCollectionName;
    QLabel* lblCollectionFile;
    QLabel* lblCollectionID;
    QPushButton* btnCancel;
    QPushButton* btnOk;
};
