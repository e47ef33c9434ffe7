#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// One sibling in the collection name dialog's list.
struct TNameCollectionRow
{
    QString COLLECTION_ID; // the sibling, or "None" for the collection being made
    QString NAME_COLLECTION;
    int ORDER_ID = 0;     // its place among the siblings
    int OLD_ORDER_ID = 0; // the place before the dialog; -1 for the new collection
};

// The collection name dialog's table TblCollections: the siblings of a new collection and the
// new collection itself, kept sorted by ORDER_ID, shown by name in ListView1. Only the new
// collection moves, by swapping its order with its neighbour's. Widget-free.
class TNameCollectionTable : public QAbstractListModel
{
    Q_OBJECT
public:
    static QString NewID() { return QStringLiteral("None"); }

    explicit TNameCollectionTable(QObject* parent = nullptr);

    void Clear();
    // Adds a row in its place by ORDER_ID (after rows of the same order).
    void Append(const TNameCollectionRow& Row);
    const QList<TNameCollectionRow>& Rows() const { return FRows; }
    int Count() const { return int(FRows.size()); }
    // The row of the new collection, -1 when there is none.
    int NewRow() const;
    // Swaps the new collection's order with the row above (Up) or below it; false when there
    // is no new row or no neighbour that way.
    bool MoveNew(bool Up);
    // The rows whose order changed, to be sent to the server; "None" stands for the new one.
    QList<TNameCollectionRow> Changed() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void Sort();
    QList<TNameCollectionRow> FRows;
};
