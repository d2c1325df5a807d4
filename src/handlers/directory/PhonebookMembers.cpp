#include "handlers/directory/PhonebookMembers.h"

#include "db/Database.h"
#include "handlers/directory/CachedSearch.h"
#include "handlers/directory/FuzzyScorer.h"

#include <algorithm>
#include <numeric>

namespace vantorel {

namespace {

// The phone book users with the conditions of the phone book SELECT, each written with the
// same operands, operand order and so collation as there, so that NULLs, case and types
// count exactly as they do there: the own user is the systems row of the user's domain, a
// device counts when the user is registered. The name orders are those of its ORDER BY,
// with ties in user id order, the order in which its GROUP BY hands the rows on.
constexpr const char* kMembersSelect =
    "SELECT u.id, "
    "EXISTS (SELECT 1 FROM systems sys WHERE sys.domain = u.domain AND u.id != sys.userid) AS notOwnUser, "
    "COALESCE(u.type != 1, 0) AS typeNotOne, "
    "COALESCE(u.type = 1 AND u.registered_vantorel = 0, 0) AS unregisteredOfTypeOne, "
    "EXISTS (SELECT 1 FROM devices d JOIN capabilities c ON c.deviceid = d.id WHERE d.userid = u.id AND "
    "u.registered_vantorel = 1 AND c.flag = 'VOIP') AS voipDevice, "
    "EXISTS (SELECT 1 FROM devices d JOIN capabilities c ON c.deviceid = d.id WHERE d.userid = u.id AND "
    "u.registered_vantorel = 1 AND c.flag = 'MESSAGE') AS messageDevice, "
    "typeof(u.type) = 'integer' AS typeIsInteger, CASE WHEN typeof(u.type) = 'integer' THEN u.type ELSE 0 END "
    "AS type, "
    "typeof(u.company) = 'text' AS hasCompany, CASE WHEN typeof(u.company) = 'text' THEN u.company ELSE '' END "
    "AS company, "
    "typeof(u.department) = 'text' AS hasDepartment, CASE WHEN typeof(u.department) = 'text' THEN "
    "u.department ELSE '' END AS department, "
    "ROW_NUMBER() OVER (ORDER BY u.firstname || u.lastname || u.title COLLATE NOCASE ASC, u.id) - 1 AS "
    "firstNameRank, "
    "ROW_NUMBER() OVER (ORDER BY u.lastname || u.firstname || u.title COLLATE NOCASE ASC, u.id) - 1 AS "
    "lastNameRank "
    "FROM users u WHERE u.fromPhonebook = 1;";

} // namespace

std::shared_ptr<const PhonebookMembers> PhonebookMembers::load(Database& database, const ParticipantCache& cache) {
    const DatabaseResult rows = database.executeQuery(kMembersSelect);
    const std::shared_ptr<PhonebookMembers> made(new PhonebookMembers());
    const auto number = [&](const DatabaseResultRow& row, const char* flag, const char* name) {
        if (row.getInt(flag) == 0) {
            return kNoText;
        }
        return made->textNumbers_.try_emplace(row.getText(name), made->textNumbers_.size()).first->second;
    };
    // In the last name order, the default one, so that its queries read the members in a row.
    made->members_.resize(rows.size());
    made->byFirstName_.resize(rows.size());
    for (const DatabaseResultRow& row : rows) {
        const auto index = static_cast<std::uint32_t>(row.getInt("lastNameRank"));
        made->byFirstName_.at(static_cast<std::size_t>(row.getInt("firstNameRank"))) = index;
        Member& member = made->members_.at(index);
        member = Member{.company = number(row, "hasCompany", "company"),
                        .department = number(row, "hasDepartment", "department"),
                        .type = row.getInt("type"),
                        .typeIsInteger = row.getInt("typeIsInteger") != 0,
                        .notOwnUser = row.getInt("notOwnUser") != 0,
                        .typeNotOne = row.getInt("typeNotOne") != 0,
                        .unregisteredOfTypeOne = row.getInt("unregisteredOfTypeOne") != 0,
                        .voipDevice = row.getInt("voipDevice") != 0,
                        .messageDevice = row.getInt("messageDevice") != 0};
        made->take(cache.find(row.getText("id")), member);
    }
    return made;
}

void PhonebookMembers::take(const std::optional<ParticipantCache::Entry>& cached, Member& member) {
    if (!cached) {
        return;
    }
    if (!store_) {
        store_ = cached->fuzzyData->sharedStore();
    }
    // A user cached after every user was dropped while the members were read counts as not
    // cached: its texts lie in another store.
    if (cached->fuzzyData->sharedStore() == store_) {
        member.participant = cached->participant;
        member.numbers = cached->fuzzyData->numbers();
    }
}

std::optional<std::vector<std::shared_ptr<Participant>>>
PhonebookMembers::search(const PhonebookQuery& query) const {
    const std::optional<std::vector<const Member*>> selected = select(query);
    if (!selected) {
        return std::nullopt;
    }
    const PhonebookFuzzyQuery fuzzyQuery =
        makePhonebookFuzzyQuery(query.searchText, query.caseSensitive, query.searchFieldMask);
    PhonebookFuzzyScorer scorer(fuzzyQuery);
    std::vector<std::pair<std::shared_ptr<Participant>, int>> matches;
    for (const Member* member : *selected) {
        if (const auto score = scorer.score(store_, member->numbers)) {
            matches.emplace_back(member->participant, *score);
        }
    }
    return rankMatches(std::move(matches), query.sortOrder);
}

std::optional<std::vector<const PhonebookMembers::Member*>>
PhonebookMembers::select(const PhonebookQuery& query) const {
    const Filter filter{.voip = !(query.hasCapabilityFilter && query.capability == MESSAGE),
                        .includeUnregistered = query.includeUnregistered,
                        .company = filterNumber(query.company),
                        .department = filterNumber(query.department),
                        .types = query.types};
    std::vector<const Member*> selected;
    selected.reserve(members_.size());
    const auto take = [&](const Member& member) {
        if (!selects(member, filter)) {
            return true;
        }
        selected.push_back(&member);
        return member.participant != nullptr;
    };
    const bool byFirstName = query.sortOrder == PhonebookSortOrder::FirstName;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (!take(members_[byFirstName ? byFirstName_[i] : i])) {
            return std::nullopt;
        }
    }
    return selected;
}

bool PhonebookMembers::selects(const Member& member, const Filter& filter) {
    // The SELECT's WHERE: another user than the own one, and a type other than 1 when VOIP
    // is asked for, or of type 1 and unregistered when those are asked for, or registered
    // with a device that has the capability.
    const bool admitted = member.notOwnUser && ((member.typeNotOne && filter.voip) ||
                                                (member.unregisteredOfTypeOne && filter.includeUnregistered) ||
                                                (filter.voip ? member.voipDevice : member.messageDevice));
    return admitted && (!filter.company || member.company == *filter.company) &&
           (!filter.department || member.department == *filter.department) &&
           (filter.types.empty() ||
            (member.typeIsInteger &&
             std::find(filter.types.begin(), filter.types.end(), member.type) != filter.types.end()));
}

std::optional<PhonebookMembers::TextNumber> PhonebookMembers::filterNumber(const std::string& text) const {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto found = textNumbers_.find(text);
    return found == textNumbers_.end() ? static_cast<TextNumber>(textNumbers_.size()) : found->second;
}

} // namespace vantorel
