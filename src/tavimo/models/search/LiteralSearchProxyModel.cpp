/*
 * Passes the typed text to the base class as a fixed string and leaves the filtering to it.
 */
#include "tavimo/models/search/LiteralSearchProxyModel.h"

LiteralSearchProxyModel::LiteralSearchProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

void LiteralSearchProxyModel::setSearchText(const QString& text) {
    if (text == searchText_) {
        return;
    }
    // Stored before the signal, so handlers read the new text.
    searchText_ = text;
    setFilterFixedString(text);
    emit searchTextChanged();
}
