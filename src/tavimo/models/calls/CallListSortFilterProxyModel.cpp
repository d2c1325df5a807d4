#include "tavimo/models/calls/CallListSortFilterProxyModel.h"

CallListSortFilterProxyModel::CallListSortFilterProxyModel(QObject* parent)
    : LiteralSearchProxyModel(parent) {
    sort(0, Qt::DescendingOrder);
}
