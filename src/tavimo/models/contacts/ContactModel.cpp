/*
 * Presents a BaseList to views as a flat list model. setList ties the model to a list, relay turns
 * the list's signal pairs into the matching begin and end calls, and data answers roles from the
 * entry at a row. The model holds no rows of its own and reads the list at each call, so the list
 * must emit the first signal of a pair before it changes and the second after.
 */
#include "tavimo/models/contacts/ContactModel.h"

#include "tavimo/models/contacts/Company.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/ContactType.h"
#include "tavimo/models/contacts/Team.h"

#include <utility>

namespace {

// The value of a role that only a person's entry answers.
QVariant contactValue(const BaseContact& entry, QString (Contact::*read)() const) {
    // The type is tested as well as the class, since conference endpoints are Contact objects too;
    // they get an invalid value here, as do teams and companies.
    const auto* contact = qobject_cast<const Contact*>(&entry);
    return entry.type() == enums::CONTACT_TYPE && contact != nullptr ? QVariant((contact->*read)()) : QVariant();
}

template <class Entry>
QVariant countOf(const BaseContact& entry, enums::ContactType type, int (Entry::*read)() const) {
    const auto* typed = qobject_cast<const Entry*>(&entry);
    return entry.type() == type && typed != nullptr ? QVariant((typed->*read)()) : QVariant();
}

} // namespace

ContactModel::ContactModel(QObject* parent) : QAbstractListModel(parent) {}

void ContactModel::setList(BaseList* list) {
    beginResetModel();
    // Cuts every connection from the old list to this model, destroyed included, so that its
    // changes no longer arrive and setting the same list twice does not relay them twice.
    if (list_ != nullptr) {
        list_->disconnect(this);
    }
    list_ = list;
    if (list != nullptr) {
        relay(list);
    }
    endResetModel();
}

void ContactModel::relay(BaseList* list) {
    connect(list, &BaseList::preItemAppended, this, [this] {
        // Asked before the append, the size is the new row: with 3 entries, row 3.
        const int row = int(list_->size());
        beginInsertRows({}, row, row);
    });
    connect(list, &BaseList::postItemAppended, this, &ContactModel::endInsertRows);
    connect(list, &BaseList::preItemInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(list, &BaseList::postItemInserted, this, &ContactModel::endInsertRows);
    connect(list, &BaseList::preItemRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(list, &BaseList::postItemRemoved, this, &ContactModel::endRemoveRows);
    // An empty list clears without a row to announce.
    connect(list, &BaseList::preItemsCleared, this, [this] {
        // Remembered for the second signal, when the size no longer tells whether a removal was
        // begun; an end call without its begin would break the model.
        announcing_ = list_->size() > 0;
        if (announcing_) {
            beginRemoveRows({}, 0, int(list_->size()) - 1);
        }
    });
    connect(list, &BaseList::postItemsCleared, this, [this] {
        if (std::exchange(announcing_, false)) {
            endRemoveRows();
        }
    });
    connect(list, &BaseList::preItemsMoved, this, [this](int from, int to) {
        announcing_ = from != to;
        if (announcing_) {
            // Qt counts the destination before the row is taken out: moving 1 to 3 passes 4,
            // moving 3 to 1 passes 1. A move onto itself is not a legal Qt move and is skipped.
            beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        }
    });
    connect(list, &BaseList::postItemsMoved, this, [this] {
        if (std::exchange(announcing_, false)) {
            endMoveRows();
        }
    });
    // No roles are named, so views reread all of them.
    connect(list, &BaseList::itemChanged, this, [this](int row) { emit dataChanged(index(row), index(row)); });
    connect(list, &QObject::destroyed, this, &ContactModel::onListDestroyed);
}

void ContactModel::onListDestroyed() {
    beginResetModel();
    // The list is already in its QObject destructor here, so the pointer is only dropped, not
    // followed.
    list_ = nullptr;
    endResetModel();
}

int ContactModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent counts none.
    return parent.isValid() || list_ == nullptr ? 0 : int(list_->size());
}

QVariant ContactModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || list_ == nullptr || index.row() >= list_->size()) {
        return {};
    }
    BaseContact* entry = list_->items().at(index.row());
    switch (role) {
    case IdRole:
        return entry->id();
    case ScreenNameRole:
        return entry->screenName();
    case LogoUrlRole:
        return contactValue(*entry, &Contact::logoUrl);
    case TitleRole:
        return contactValue(*entry, &Contact::title);
    case CompanyRole:
        return contactValue(*entry, &Contact::company);
    case DepartmentRole:
        return contactValue(*entry, &Contact::department);
    case InitialsRole:
        return entry->initials();
    case TeamMemberCountRole:
        return countOf<Team>(*entry, enums::TEAM_TYPE, &Team::teamMemberCount);
    case DepartmentCountRole:
        return countOf<Company>(*entry, enums::COMPANY_TYPE, &Company::departmentCount);
    case TypeRole:
        return entry->type();
    case LogoChecksumRole:
        return contactValue(*entry, &Contact::logoChecksum);
    case DataRole:
        return QVariant::fromValue(entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> ContactModel::roleNames() const {
    return {{IdRole, "id"},
            {ScreenNameRole, "screenName"},
            {LogoUrlRole, "logoUrl"},
            {TitleRole, "title"},
            {CompanyRole, "company"},
            {DepartmentRole, "department"},
            {InitialsRole, "initials"},
            {TeamMemberCountRole, "teamMemberCount"},
            {DepartmentCountRole, "departmentCount"},
            {TypeRole, "type"},
            {LogoChecksumRole, "logoChecksum"},
            {DataRole, "data"}};
}
