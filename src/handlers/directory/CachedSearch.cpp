#include "handlers/directory/CachedSearch.h"

#include "communication-sdk/Participant.h"
#include "db/Database.h"
#include "handlers/directory/FuzzyScorer.h"
#include "misc/log.h"
#include "misc/unicode.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vantorel {

namespace {

// Phone book users other than the own user (the systems row of the user's domain; a domain
// without one has no users here) that are not of type 1 while the capability asked for is
// VOIP, or are of type 1 and unregistered while those are asked for, or are registered with a
// device that holds the capability. The joins with devices and capabilities can match a user
// several times, which GROUP BY folds into one row.
constexpr const char* kPhonebookSelect =
    "SELECT u.id, u.server_userid, u.sipid, u.firstname, u.lastname, u.title, u.company, u.department, "
    "u.fromPhonebook, u.lastupdate, CASE WHEN u.registered_vantorel IS NOT NULL THEN "
    "u.registered_vantorel ELSE 0 END as registered_vantorel, u.logoType, u.logoChecksum, CASE WHEN "
    "f.userid IS NULL THEN 0 ELSE 1 END as favorite, 0 as isMe, u.type, u.deleted FROM users u LEFT JOIN "
    "favorites f ON f.userid = u.id LEFT JOIN systems sys ON sys.domain = u.domain LEFT JOIN devices d "
    "ON d.userid = u.id LEFT JOIN capabilities c ON c.deviceid = d.id WHERE u.fromPhonebook = 1 AND u.id "
    "!= sys.userid AND ((u.type != 1 AND ? = 'VOIP') OR (u.type = 1 \tAND (u.registered_vantorel = 0 AND "
    "?) \t OR (u.registered_vantorel = 1 AND c.flag = ?))) ";

const char* orderByClause(PhonebookSortOrder sortOrder) {
    switch (sortOrder) {
    case PhonebookSortOrder::FirstName:
        return " ORDER BY u.firstname || u.lastname || u.title COLLATE NOCASE ASC";
    case PhonebookSortOrder::LastName:
        return " ORDER BY u.lastname || u.firstname || u.title COLLATE NOCASE ASC";
    case PhonebookSortOrder::Relevance:
        break;
    }
    return "";
}

} // namespace

CachedSearch::CachedSearch(std::vector<std::shared_ptr<Participant>> result, PhonebookQuery query)
    : result_(std::move(result)), query_(std::move(query)) {}

CachedSearch::CachedSearch(const std::shared_ptr<const PhonebookMembers>& members, std::vector<std::uint32_t> matched,
                           PhonebookQuery query)
    : query_(std::move(query)), fromMembers_(true), members_(members), matched_(std::move(matched)) {}

const std::vector<std::uint32_t>*
CachedSearch::matchedMembers(const std::shared_ptr<const PhonebookMembers>& members) const {
    return fromMembers_ && members && members_.lock() == members ? &matched_ : nullptr;
}

bool CachedSearch::isSubSetQuery(const std::shared_ptr<PhonebookQuery>& query) const {
    // A text that ends inside a UTF-8 sequence was searched with a stand-in for its last
    // bytes; a text that goes on to complete the sequence may match users that it did not.
    return validUtf8PrefixLength(query_.searchText) == query_.searchText.size() &&
           query->company == query_.company && query->department == query_.department &&
           query->searchText.starts_with(query_.searchText) &&
           query->searchFieldMask == query_.searchFieldMask && query->caseSensitive == query_.caseSensitive &&
           query->includeUnregistered == query_.includeUnregistered && query->sortOrder == query_.sortOrder &&
           query->types == query_.types && query->hasCapabilityFilter == query_.hasCapabilityFilter &&
           query->capability == query_.capability;
}

std::vector<std::shared_ptr<Participant>>
CachedSearch::doSubSetQuery(const std::shared_ptr<PhonebookQuery>& query, ParticipantCache& cache) const {
    std::optional<std::vector<ParticipantCache::Entry>> entries = cache.find(result_);
    if (!entries) {
        throw std::runtime_error("Phonebook updated since search");
    }
    return fuzzyFilter(pointersTo(*entries), [&](std::size_t i) { return result_[i]->getId(); }, *query);
}

DatabaseResult queryPhonebookUsers(Database& database, const std::string& capability,
                                   bool includeUnregistered, const std::string& company,
                                   const std::string& department, PhonebookSortOrder sortOrder,
                                   const std::vector<int>& types) {
    std::string sql = kPhonebookSelect;
    std::vector<DatabaseValue> values{capability, includeUnregistered ? 1 : 0, capability};
    if (!company.empty()) {
        sql += "AND u.company = ? ";
        values.emplace_back(company);
    }
    if (!department.empty()) {
        sql += "AND u.department = ? ";
        values.emplace_back(department);
    }
    if (!types.empty()) {
        sql += " AND u.type IN (";
        for (std::size_t i = 0; i < types.size(); ++i) {
            sql += i == 0 ? "?" : ",?";
            values.emplace_back(types[i]);
        }
        sql += ")";
    }
    sql += " GROUP BY u.id";
    sql += orderByClause(sortOrder);
    sql += ";";
    return database.executeQuery(sql, values);
}

std::vector<const ParticipantCache::Entry*> pointersTo(const std::vector<ParticipantCache::Entry>& entries) {
    std::vector<const ParticipantCache::Entry*> pointers;
    pointers.reserve(entries.size());
    for (const ParticipantCache::Entry& entry : entries) {
        pointers.push_back(&entry);
    }
    return pointers;
}

std::vector<std::shared_ptr<Participant>> fuzzyFilter(const std::vector<const ParticipantCache::Entry*>& entries,
                                                      const std::function<std::string(std::size_t)>& userIdAt,
                                                      const PhonebookQuery& query) {
    const PhonebookFuzzyQuery search =
        makePhonebookFuzzyQuery(query.searchText, query.caseSensitive, query.searchFieldMask);
    PhonebookFuzzyScorer scorer(search);
    std::vector<std::pair<std::shared_ptr<Participant>, int>> matches;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ParticipantCache::Entry& entry = *entries[i];
        if (!entry.fuzzyData) {
            VLOG_ERROR("Did not find associated fuzzy index data for %s, this should not happen",
                       userIdAt(i).c_str());
            continue;
        }
        if (const auto score = scorer.score(*entry.fuzzyData)) {
            matches.emplace_back(entry.participant, *score);
        }
    }
    return rankMatches(std::move(matches), query.sortOrder);
}

std::vector<std::shared_ptr<Participant>>
rankMatches(std::vector<std::pair<std::shared_ptr<Participant>, int>> matches, PhonebookSortOrder sortOrder) {
    if (sortOrder == PhonebookSortOrder::Relevance) {
        // Equal scores go by user id: the candidates come in another order when a search
        // narrows the previous result, and the list must not reshuffle while the user types.
        std::sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second < b.second : a.first->getId() < b.first->getId();
        });
    }
    std::vector<std::shared_ptr<Participant>> result;
    result.reserve(matches.size());
    for (auto& match : matches) {
        result.push_back(std::move(match.first));
    }
    return result;
}

} // namespace vantorel
