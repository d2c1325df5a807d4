#include "tavimo/models/proxies/RoleProxyModel.h"

namespace {

// Qt reads a role that no row has as an empty value; -1 is no role of any model.
constexpr int kNoRole = -1;

} // namespace

RoleProxyModel::RoleProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {
    setFilterRole(kNoRole);
    setSortRole(kNoRole);
    connect(this, &QAbstractProxyModel::sourceModelChanged, this, &RoleProxyModel::followSource);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(this, signal, this, &RoleProxyModel::countChanged);
    }
    connect(this, &QAbstractItemModel::modelReset, this, &RoleProxyModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &RoleProxyModel::countChanged);
}

void RoleProxyModel::setRoleName(const QString& name) {
    if (name == roleName_) {
        return;
    }
    roleName_ = name;
    resolveRole();
    emit roleNameChanged();
}

QVariant RoleProxyModel::roleValue(int sourceRow, const QModelIndex& sourceParent) const {
    return hasRole() ? sourceModel()->index(sourceRow, 0, sourceParent).data(filterRole()) : QVariant();
}

void RoleProxyModel::followSource() {
    resolveRole();
    const QAbstractItemModel* source = sourceModel();
    if (source == nullptr) {
        return;
    }
    const auto resolveIfUnknown = [this] {
        if (!hasRole() && !roleName_.isEmpty()) {
            resolveRole();
        }
    };
    connect(source, &QAbstractItemModel::rowsInserted, this, resolveIfUnknown);
    connect(source, &QAbstractItemModel::modelReset, this, resolveIfUnknown);
}

void RoleProxyModel::resolveRole() {
    const QAbstractItemModel* source = sourceModel();
    const int role = source != nullptr ? source->roleNames().key(roleName_.toUtf8(), kNoRole) : kNoRole;
    // Each proxy of the family reads its role through one of the two.
    setFilterRole(role);
    setSortRole(role);
}
