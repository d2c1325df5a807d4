/*
 * Sorts column 0 from construction on, so the proxy is already sorting when a role arrives; a
 * later change of direction sorts again first and only then signals.
 */
#include "tavimo/models/proxies/RoleSortProxyModel.h"

RoleSortProxyModel::RoleSortProxyModel(QObject* parent) : RoleProxyModel(parent) {
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setSortLocaleAware(false);
    sort(0, Qt::AscendingOrder);
}

void RoleSortProxyModel::setAscending(bool ascending) {
    if (ascending == this->ascending()) {
        return;
    }
    sort(0, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    emit ascendingChanged();
}

bool RoleSortProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // Without its role the source's order stays.
    return hasRole() && QSortFilterProxyModel::lessThan(left, right);
}
