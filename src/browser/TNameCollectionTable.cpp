/*
 * Keeps the name dialog's rows sorted by ORDER_ID and shows their names in a list view. Each
 * change resets the whole model instead of signalling row moves. Append and MoveNew sort again
 * after changing rows, and Changed compares ORDER_ID with OLD_ORDER_ID to report which rows need
 * saving.
 */
#include "TNameCollectionTable.h"

#include <algorithm>

TNameCollectionTable::TNameCollectionTable(QObject* parent) : QAbstractListModel(parent) {}

void TNameCollectionTable::Clear()
{
    beginResetModel();
    FRows.clear();
    endResetModel();
}

void TNameCollectionTable::Sort()
{
    // The sort is stable, so rows with equal ORDER_ID keep the order they were added in. An
    // appended row therefore lands after its equals.
    std::stable_sort(FRows.begin(), FRows.end(),
                     [](const auto& a, const auto& b) { return a.ORDER_ID < b.ORDER_ID; });
}

void TNameCollectionTable::Append(const TNameCollectionRow& Row)
{
    beginResetModel();
    FRows.append(Row);
    Sort();
    endResetModel();
}

int TNameCollectionTable::NewRow() const
{
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows.at(i).COLLECTION_ID == NewID()) return i;
    return -1;
}

bool TNameCollectionTable::MoveNew(bool Up)
{
    const int row = NewRow();
    if (row < 0) return false;
    // Up means the row before, which the list shows above.
    const int other = Up ? row - 1 : row + 1;
    if (other < 0 || other >= FRows.size()) return false;
    // The list is told once, after the swap, whatever happens in between.
    beginResetModel();
    // Swapping the two ORDER_ID values and sorting again moves the new row one place.
    const int a = FRows[row].ORDER_ID;
    const int b = FRows[other].ORDER_ID;
    FRows[other].ORDER_ID = a;
    FRows[row].ORDER_ID = b;
    Sort();
    endResetModel();
    return true;
}

QList<TNameCollectionRow> TNameCollectionTable::Changed() const
{
    QList<TNameCollectionRow> changed;
    for (const TNameCollectionRow& row : FRows)
        if (row.ORDER_ID != row.OLD_ORDER_ID) changed.append(row);
    return changed;
}

int TNameCollectionTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

QVariant TNameCollectionTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= FRows.size()) return {};
    if (role == Qt::DisplayRole) return FRows.at(index.row()).NAME_COLLECTION;
    return {};
}

Qt::ItemFlags TNameCollectionTable::flags(const QModelIndex& index) const
{
    // The names are read-only; the list shows where the new one goes.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
