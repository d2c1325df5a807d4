/*
 * Turns a list's paired signals into Qt's begin and end calls, while row count and data are read
 * straight from the list. A signal sent too early or too late thus shows up as a mismatch between
 * announcement and content. A separate walk over the entries compares each with the one before it.
 */
#include "ListProbeModel.h"

#include "tavimo/models/contacts/BaseList.h"
#include "tavimo/models/contacts/ContactType.h"

#include <QTest>

namespace contactstest {

// Only single-row insertions, removals and changes are relayed. The signals for appending,
// clearing and moving are not connected, so rows changed under those would reach the model
// unannounced.
ListProbeModel::ListProbeModel(BaseList* list) : list_(list) {
    connect(list, &BaseList::preItemInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(list, &BaseList::postItemInserted, this, [this] { endInsertRows(); });
    connect(list, &BaseList::preItemRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(list, &BaseList::postItemRemoved, this, [this] { endRemoveRows(); });
    connect(list, &BaseList::itemChanged, this,
            [this](int row) { emit dataChanged(index(row), index(row)); });
}

int ListProbeModel::rowCount(const QModelIndex& parent) const {
    // Zero under a valid parent keeps the model flat, as the tester expects of a list.
    return parent.isValid() ? 0 : int(list_->size());
}

QVariant ListProbeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= list_->size()) {
        return {};
    }
    const BaseContact* item = list_->items().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item->id();
    case Qt::UserRole:
        return item->type();
    default:
        return {};
    }
}

QStringList orderedIds(const BaseList& list) {
    QStringList ids;
    const BaseContact* previous = nullptr;
    for (const BaseContact* item : list.items()) {
        if (previous != nullptr) {
            const int order = previous->id().compare(item->id(), Qt::CaseSensitive);
            // An id may appear twice only as a non-domain entry followed by a domain entry; two
            // domains or two others of one id fail.
            const bool domainAfterPerson = order == 0 && previous->type() != enums::DOMAIN_CONFERENCE_TYPE &&
                                           item->type() == enums::DOMAIN_CONFERENCE_TYPE;
            if (order > 0 || (order == 0 && !domainAfterPerson)) {
                // Records the failure without leaving the function, so the walk goes on and the
                // caller still gets all ids.
                QTest::qFail(
                    qPrintable(
                        QStringLiteral("entries out of order: %1 before %2").arg(previous->id(), item->id())),
                    __FILE__, __LINE__);
            }
        }
        ids.append(item->id());
        previous = item;
    }
    return ids;
}

} // namespace contactstest
