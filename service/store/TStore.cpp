/*
 * Helpers shared by every store: random ids for inserts that may clash, and the next sibling order
 * for a new collection.
 */
#include "TStore.h"

#include <QRandomGenerator>

QString InsertWithNewId(int digits, const std::function<TInsertResult(const QString&)>& insert)
{
    // Ids fall in [low, 10*low); with 13 digits that is 1000000000000 to 9999999999999, and any
    // other digits count gives 10 digits.
    const quint64 low = digits == 13 ? 1000000000000ULL : 1000000000ULL;
    // A clash with an existing id is unlikely and simply tried again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString id =
            QString::number(low + QRandomGenerator::system()->bounded(quint64(9) * low));
        const TInsertResult result = insert(id);
        if (result == TInsertResult::Ok) return id;
        // Only a duplicate is retried; a failure, or five duplicates in a row, returns empty.
        if (result == TInsertResult::Failed) break;
    }
    return {};
}

int NextCollectionOrder(const QList<TCollection>& visible, const QString& schoolCode,
                        const QString& parentId)
{
    int order = 0;
    for (const TCollection& sibling : visible)
        if (sibling.SchoolCode == schoolCode && sibling.ParentId == parentId)
            order = qMax(order, sibling.OrderId);
    // No siblings gives 1; siblings ordered 2 and 5 give 6.
    return order + 1;
}
