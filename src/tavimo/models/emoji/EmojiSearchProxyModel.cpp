#include "tavimo/models/emoji/EmojiSearchProxyModel.h"

#include "tavimo/models/emoji/EmojiBaseModel.h"

EmojiSearchProxyModel::EmojiSearchProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {
    setFilterRole(EmojiBaseModel::AllNamesTextRole);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

void EmojiSearchProxyModel::setSearchText(const QString& text) {
    if (text == searchText_) {
        return;
    }
    searchText_ = text;
    setFilterFixedString(text);
    emit searchTextChanged();
}
