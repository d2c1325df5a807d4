#include "tavimo/models/proxies/LiteralSearchProxyModel.h"

LiteralSearchProxyModel::LiteralSearchProxyModel(QObject* parent) : RoleProxyModel(parent) {}

void LiteralSearchProxyModel::setSearchText(const QString& text) {
    if (text == searchText_) {
        return;
    }
    searchText_ = text;
    invalidateFilter();
    emit searchTextChanged();
}

void LiteralSearchProxyModel::setAtStart(bool atStart) {
    if (atStart == atStart_) {
        return;
    }
    atStart_ = atStart;
    invalidateFilter();
    emit atStartChanged();
}

bool LiteralSearchProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (searchText_.isEmpty()) {
        return true;
    }
    const QString value = roleValue(sourceRow, sourceParent).toString();
    return atStart_ ? value.startsWith(searchText_, Qt::CaseInsensitive)
                    : value.contains(searchText_, Qt::CaseInsensitive);
}
