/*
 * Matches the members of an SDK room to the rows already shown by their id. A full write through
 * setMembers updates rows, then removes, then appends; its update step shares updateRow with the
 * path that changes a single member's admin flag. Reads take their texts from the row's
 * participant through a table of roles, and updateRow uses the same table to find out which roles
 * to announce.
 */
#include "tavimo/models/rooms/RoomMemberModel.h"

#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/NameFormat.h"
#include "communication-sdk/Participant.h"
#include "tavimo/models/contacts/Contact.h"

#include <QDebug>
#include <QList>
#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace {

// The roles whose texts come from the participant, in the order a change names them.
struct TextRole {
    int role;
    std::string (*read)(const vantorel::Participant&);
};

// Both data() and updateRow walk this table, so a text role added here is read and announced
// without more code in either; it still needs its name in roleNames.
const TextRole kTextRoles[] = {
    {RoomMemberModel::FullNameRole,
     [](const vantorel::Participant& p) { return p.getName(vantorel::FirstLast); }},
    {RoomMemberModel::ScreenNameRole, [](const vantorel::Participant& p) { return p.getFullName(false); }},
    {RoomMemberModel::CompanyRole, [](const vantorel::Participant& p) { return p.getCompany(); }},
    {RoomMemberModel::DepartmentRole, [](const vantorel::Participant& p) { return p.getDepartment(); }},
    {RoomMemberModel::TitleRole, [](const vantorel::Participant& p) { return p.getTitle(); }},
};

// Null means that the role is not a text role, and data() then goes on to its switch.
const TextRole* textRole(int role) {
    for (const TextRole& entry : kTextRoles) {
        if (entry.role == role) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

RoomMemberModel::RoomMemberModel(QObject* parent) : QAbstractListModel(parent) {}

RoomMemberModel::~RoomMemberModel() = default;

int RoomMemberModel::rowCount(const QModelIndex&) const {
    return count();
}

QHash<int, QByteArray> RoomMemberModel::roleNames() const {
    return {{FullNameRole, "fullname"},     {IdRole, "id"},       {ScreenNameRole, "screenName"},
            {CompanyRole, "company"},       {DepartmentRole, "department"}, {TitleRole, "title"},
            {TypeRole, "type"},             {IsAdminRole, "isAdmin"},       {DataRole, "data"}};
}

QVariant RoomMemberModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (const TextRole* text = textRole(role)) {
        return QString::fromStdString(text->read(*row.participant));
    }
    switch (role) {
    case IdRole:
        return QString::fromStdString(row.participant->getId());
    case TypeRole:
        return 1;
    case IsAdminRole:
        // Both values are non-empty strings, which JavaScript counts as true, so QML has to
        // compare the text.
        return row.isAdmin ? QStringLiteral("admin") : QStringLiteral("muggle");
    case DataRole:
        return QVariant::fromValue(contactOf(row));
    default:
        return {};
    }
}

// The const_cast is needed because a QObject parent must be non-const. The QPointer turns null if
// the Contact is deleted, and the next read then makes a new one.
Contact* RoomMemberModel::contactOf(const Row& row) const {
    if (!row.contact) {
        row.contact = new Contact(row.participant, const_cast<RoomMemberModel*>(this));
    }
    return row.contact;
}

// Members who stay keep their row even when their admin flag changes; newcomers go to the end,
// admins before the others. With rows A, B, C and a write of C, D, row C is updated, B and A are
// removed, and D is appended as row 1.
void RoomMemberModel::setMembers(const vantorel::BaseParticipantList& admins,
                                 const vantorel::BaseParticipantList& nonAdmins) {
    std::vector<Row> incoming;
    for (const auto* members : {&admins, &nonAdmins}) {
        for (std::size_t i = 0; i < members->size(); ++i) {
            // The cast gives null for an entry that is not a Participant, and such an entry is
            // left out.
            if (auto participant = std::dynamic_pointer_cast<vantorel::Participant>((*members)[static_cast<int>(i)])) {
                incoming.push_back({std::move(participant), members == &admins, {}});
            }
        }
    }
    const int before = count();
    std::unordered_map<std::string, int> current;
    for (int row = 0; row < before; ++row) {
        current.emplace(rows_[static_cast<std::size_t>(row)].participant->getId(), row);
    }
    std::vector<Row> added;
    for (Row& entry : incoming) {
        const auto found = current.find(entry.participant->getId());
        if (found == current.end()) {
            added.push_back(std::move(entry));
            continue;
        }
        // The row numbers in current hold only until the first removal, so all updates come before
        // it.
        updateRow(found->second, entry.participant, entry.isAdmin);
        // Whoever is still in current after the loop has left the room.
        current.erase(found);
    }
    std::vector<int> gone;
    for (const auto& [id, row] : current) {
        gone.push_back(row);
    }
    // Reverse iterators sort from the highest row down: with 1 and 3 gone, 3 is removed first and
    // 1 still names the right row.
    std::sort(gone.rbegin(), gone.rend());
    for (const int row : gone) {
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
    }
    if (!added.empty()) {
        beginInsertRows({}, count(), count() + static_cast<int>(added.size()) - 1);
        std::move(added.begin(), added.end(), std::back_inserter(rows_));
        endInsertRows();
    }
    // When one member leaves as another joins, the count is the same and nothing is emitted.
    if (count() != before) {
        emit CountChanged();
    }
}

// A null participant takes the same path as an unknown one: a warning and no change.
void RoomMemberModel::updateAdminStatus(const std::shared_ptr<vantorel::Participant>& participant, bool isAdmin) {
    const auto found = !participant ? rows_.end() : std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) {
        return row.participant->getId() == participant->getId();
    });
    if (found == rows_.end()) {
        qWarning() << "Trying to update roommmebermodel with unknown participant, com-sdk/UI room out of sync!";
        return;
    }
    updateRow(static_cast<int>(found - rows_.begin()), participant, isAdmin);
}

void RoomMemberModel::updateRow(int row, const std::shared_ptr<vantorel::Participant>& participant, bool isAdmin) {
    Row& current = rows_[static_cast<std::size_t>(row)];
    QList<int> changed;
    // The texts are compared before the participant is replaced, as the old ones can be read only
    // through it.
    for (const TextRole& text : kTextRoles) {
        if (text.read(*current.participant) != text.read(*participant)) {
            changed.append(text.role);
        }
    }
    if (current.isAdmin != isAdmin) {
        changed.append(IsAdminRole);
    }
    // Stored before the signal, because views may call data() while dataChanged is being
    // delivered.
    current.participant = participant;
    current.isAdmin = isAdmin;
    if (!changed.isEmpty()) {
        const QModelIndex at = index(row);
        emit dataChanged(at, at, changed);
    }
    // DataRole is not announced, since the Contact object stays the same; it gets the new
    // participant even when no text differs.
    if (current.contact) {
        current.contact->updateParticipantPtr(participant);
    }
}
