#include "tavimo/models/calls/CallListSortFilterProxyModel.h"

#include "tavimo/models/calls/BaseCallHistoryModel.h"

CallListSortFilterProxyModel::CallListSortFilterProxyModel(QObject* parent) : LiteralSearchProxyModel(parent) {
    setRoleName(QStringLiteral("name"));
    sort(0, Qt::DescendingOrder);
}

bool CallListSortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // The search reads the name; the order is the start's, whatever role the search reads.
    const auto start = [](const QModelIndex& index) {
        return index.data(BaseCallHistoryModel::StartRole).toULongLong();
    };
    return start(left) < start(right);
}
