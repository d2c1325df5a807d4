/*
 * Looks for the typed text in each source row's role text; a changed text is stored and the filter
 * rerun before textChanged, so handlers meet the new rows.
 */
#include "tavimo/models/proxies/RoleTextFilterProxyModel.h"

RoleTextFilterProxyModel::RoleTextFilterProxyModel(QObject* parent) : RoleProxyModel(parent) {}

void RoleTextFilterProxyModel::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    invalidateFilter();
    emit textChanged();
}

bool RoleTextFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (text_.isEmpty()) {
        return true;
    }
    return roleValue(sourceRow, sourceParent).toString().contains(text_, Qt::CaseInsensitive);
}
