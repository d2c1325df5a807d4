/*
 * Makes the inherited literal search read each emoji's search key instead of its displayed text.
 */
#include "tavimo/models/emoji/EmojiSearchProxyModel.h"

#include "tavimo/models/emoji/EmojiBaseModel.h"

EmojiSearchProxyModel::EmojiSearchProxyModel(QObject* parent) : LiteralSearchProxyModel(parent) {
    setFilterRole(EmojiBaseModel::AllNamesTextRole);
}
