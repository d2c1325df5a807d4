#pragma once

#include "communication-sdk/PhonebookQuery.h"
#include "db/DatabaseResult.h"
#include "handlers/directory/ParticipantCache.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

class Database;
class Participant;
class PhonebookMembers;

// The last phone book query with its result. While the user types on, the next query only
// narrows the search text; it is answered by searching the previous result's indexes
// again, without the database. Never changed once made.
class CachedSearch {
public:
    CachedSearch(std::vector<std::shared_ptr<Participant>> result, PhonebookQuery query);
    // A result that the phone book members gave: the indexes of its members there, without
    // the participants, which the members hold.
    CachedSearch(const std::shared_ptr<const PhonebookMembers>& members, std::vector<std::uint32_t> matched,
                 PhonebookQuery query);

    // Whether the query has the same filters and a search text that begins, byte for byte,
    // with this one's, which ends on a whole code point (so its result lies within this
    // result).
    bool isSubSetQuery(const std::shared_ptr<PhonebookQuery>& query) const;
    // The participants of this result that match the query's search text, taken from the
    // cache. Throws std::runtime_error "Phonebook updated since search" when one of them is
    // no longer cached: the phone book changed since, and this result may be out of date.
    std::vector<std::shared_ptr<Participant>> doSubSetQuery(const std::shared_ptr<PhonebookQuery>& query,
                                                            ParticipantCache& cache) const;
    // Whether the members gave this result, which then holds no participants.
    bool isFromMembers() const { return fromMembers_; }
    // The indexes of the matched members when these members gave this result, else none.
    const std::vector<std::uint32_t>* matchedMembers(const std::shared_ptr<const PhonebookMembers>& members) const;

private:
    const std::vector<std::shared_ptr<Participant>> result_;
    const PhonebookQuery query_;
    const bool fromMembers_ = false;
    // Not kept alive by the result: members replaced by a new fill go at once.
    const std::weak_ptr<const PhonebookMembers> members_;
    const std::vector<std::uint32_t> matched_;
};

// The phone book's users for the filters (capability "VOIP" or "MESSAGE"), without the own
// user, each once, in the sort order (none for Relevance). Database errors are thrown.
DatabaseResult queryPhonebookUsers(Database& database, const std::string& capability,
                                   bool includeUnregistered, const std::string& company,
                                   const std::string& department, PhonebookSortOrder sortOrder,
                                   const std::vector<int>& types);

// The matched participants, best score first (equal scores by user id) when the query sorts
// by relevance, else in the order given.
std::vector<std::shared_ptr<Participant>>
rankMatches(std::vector<std::pair<std::shared_ptr<Participant>, int>> matches, PhonebookSortOrder sortOrder);

// The addresses of the entries, in their order.
std::vector<const ParticipantCache::Entry*> pointersTo(const std::vector<ParticipantCache::Entry>& entries);

// The text search of a phone book query over the candidates' cache entries; userIdAt(i) gives
// the i-th one's user id for the log. Returns the participants that match, in candidate
// order, or best score first (equal scores by user id) when the query sorts by relevance. A
// candidate without search index is logged and left out.
std::vector<std::shared_ptr<Participant>> fuzzyFilter(const std::vector<const ParticipantCache::Entry*>& entries,
                                                      const std::function<std::string(std::size_t)>& userIdAt,
                                                      const PhonebookQuery& query);

} // namespace vantorel
