/*
 * Sets the names under which QML reads the roles common to the emoji lists, and the shared answer
 * to an unserved role.
 */
#include "tavimo/models/emoji/EmojiBaseModel.h"

#include <QDebug>

EmojiBaseModel::EmojiBaseModel(QObject* parent) : QAbstractListModel(parent) {}

QHash<int, QByteArray> EmojiBaseModel::roleNames() const {
    return {
        {DisplayRole, "display"},
        {NameRole, "name"},
        {AllNamesTextRole, "allNamesTextRole"},
        {Group, "group"},
        {Variations, "variations"},
        {VariationsPreview, "variationsPreview"},
        {HasVariations, "hasVariations"},
    };
}

QVariant EmojiBaseModel::unknownRole(int role) {
    // The cast lets the log show the enumerator's name instead of a bare number.
    qWarning() << "Unknown role" << static_cast<EmojiRoles>(role);
    return {};
}
