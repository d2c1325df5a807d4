#include "tavimo/models/calls/CallListSortFilterProxyModel.h"

#include <QRegularExpression>

CallListSortFilterProxyModel::CallListSortFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {
    sort(0, Qt::DescendingOrder);
}

void CallListSortFilterProxyModel::setSearchText(const QString& text) {
    if (text == searchText_) {
        return;
    }
    searchText_ = text;
    setFilterRegularExpression(
        QRegularExpression(QRegularExpression::escape(text), QRegularExpression::CaseInsensitiveOption));
    emit searchTextChanged();
}
