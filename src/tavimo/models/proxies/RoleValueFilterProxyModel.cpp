/*
 * Keeps a row when the equality of its role value and the wanted value differs from the inverted
 * flag; a change of role name, value or flag reruns the filter.
 */
#include "tavimo/models/proxies/RoleValueFilterProxyModel.h"

RoleValueFilterProxyModel::RoleValueFilterProxyModel(QObject* parent) : RoleProxyModel(parent) {
    connect(this, &RoleProxyModel::roleNameChanged, this, &RoleValueFilterProxyModel::invalidateFilter);
}

void RoleValueFilterProxyModel::setValue(const QVariant& value) {
    // QVariant can call an int 1 and a double 1.0 equal; the type check still lets that change
    // through.
    if (value == value_ && value.typeId() == value_.typeId()) {
        return;
    }
    value_ = value;
    invalidateFilter();
    emit valueChanged();
}

void RoleValueFilterProxyModel::setInverted(bool inverted) {
    if (inverted == inverted_) {
        return;
    }
    inverted_ = inverted;
    invalidateFilter();
    emit invertedChanged();
}

bool RoleValueFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (roleName().isEmpty()) {
        return true;
    }
    const bool equal = roleValue(sourceRow, sourceParent) == value_;
    return equal != inverted_;
}
