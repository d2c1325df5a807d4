/*
 * Decides which source rows a view sees and keeps them sorted: a row must first pass the exact
 * department test, if one is set, and then the expression test on the filter role's text.
 */
#include "tavimo/models/contacts/ContactSortFilterProxyModel.h"

#include "tavimo/models/contacts/ContactModel.h"

ContactSortFilterProxyModel::ContactSortFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {
    // A QSortFilterProxyModel keeps the source's order until sort is called, so sorting by column
    // 0 is switched on here.
    sort(0, Qt::AscendingOrder);
}

void ContactSortFilterProxyModel::setDepartmentFilter(const QString& filter) {
    if (filter != departmentFilter_) {
        departmentFilter_ = filter;
    }
}

bool ContactSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QModelIndex source = sourceModel()->index(sourceRow, 0, sourceParent);
    if (!departmentFilter_.isEmpty() &&
        source.data(ContactModel::DepartmentRole).toString() != departmentFilter_) {
        return false;
    }
    return source.data(filterRole()).toString().contains(filterRegularExpression());
}
