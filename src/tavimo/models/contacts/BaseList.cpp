/*
 * Searches a list whose entries stand in ascending order of id and, within one id, of kind. The
 * lookups by key and by id both rest on one binary search, so a new entry has to go where that
 * search points.
 */
#include "tavimo/models/contacts/BaseList.h"

#include "tavimo/models/contacts/ContactType.h"

BaseList::BaseList(QObject* parent) : QObject(parent) {}

int BaseList::kindOf(const BaseContact* item) {
    return item->type() == enums::DOMAIN_CONFERENCE_TYPE ? 1 : 0;
}

qsizetype BaseList::lowerBound(const QString& id, int kind) const {
    const auto at = std::lower_bound(items_.begin(), items_.end(), id,
                                     [kind](const BaseContact* item, const QString& wanted) {
                                         const int order = item->id().compare(wanted, Qt::CaseSensitive);
                                         return order < 0 || (order == 0 && kindOf(item) < kind);
                                     });
    return at - items_.begin();
}

qsizetype BaseList::indexOfKey(const Key& key) const {
    const QString id = QString::fromStdString(key.id);
    const qsizetype index = lowerBound(id, key.kind);
    return index < items_.size() && items_[index]->id() == id && kindOf(items_[index]) == key.kind ? index
                                                                                                   : -1;
}

qsizetype BaseList::indexOfId(const QString& id) const {
    // Kind 0 sorts first, so where both kinds share an id this finds the kind 0 entry, and a
    // conference domain alone is still found.
    const qsizetype index = lowerBound(id, 0);
    return index < items_.size() && items_[index]->id() == id ? index : -1;
}
