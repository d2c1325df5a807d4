#pragma once

#include "communication-sdk/PhonebookQuery.h"
#include "handlers/directory/ParticipantCache.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantorel {

class Database;

// Every phone book user with what the phone book's filters test (capability flags,
// registration, type, company, department, whether it is the account's own user) and its
// place in both name orders, read once when the participant cache is filled. A query's
// filters then pick its candidates in memory, in its sort order, with the same answer as the
// phone book SELECT, whose joins would run again on every first keystroke. Never changed
// once made.
class PhonebookMembers {
public:
    // Reads every phone book user and takes each one's entry from the cache; a user that is
    // not cached has none. Database errors are thrown as std::runtime_error.
    static std::shared_ptr<const PhonebookMembers> load(Database& database, const ParticipantCache& cache);

    // The users that the query's filters select and its search text matches, in its sort
    // order or best first for Relevance; none when a selected user was not cached, so that
    // only the SELECT can answer.
    std::optional<std::vector<std::shared_ptr<Participant>>> search(const PhonebookQuery& query) const;

private:
    // A company or department: its number among the distinct texts, or kNoText for a value
    // that is no text (NULL), which no filter matches.
    using TextNumber = std::uint32_t;
    static constexpr TextNumber kNoText = UINT32_MAX;

    struct Member {
        // Empty for a user that is not cached.
        std::shared_ptr<Participant> participant;
        // Its index's text numbers in store_ lie in the member, so that a search reads the
        // members in a row.
        PhonebookFuzzyData::Numbers numbers{};
        TextNumber company = kNoText;
        TextNumber department = kNoText;
        std::int64_t type = 0;
        bool typeIsInteger = false;
        // The SELECT's conditions that need its joins or may meet a NULL, worked out by SQL.
        bool notOwnUser = false;
        bool typeNotOne = false;
        bool unregisteredOfTypeOne = false;
        bool voipDevice = false;
        bool messageDevice = false;
    };

    // A query's filters, with its company and department as text numbers.
    struct Filter {
        bool voip;
        bool includeUnregistered;
        std::optional<TextNumber> company;
        std::optional<TextNumber> department;
        const std::vector<int>& types;
    };

    PhonebookMembers() = default;
    // Takes a cached user's participant and index into the member.
    void take(const std::optional<ParticipantCache::Entry>& cached, Member& member);
    // The members that the query's filters select, in its sort order; none when one of them
    // was not cached.
    std::optional<std::vector<const Member*>> select(const PhonebookQuery& query) const;
    static bool selects(const Member& member, const Filter& filter);
    // The number of a filter's text: none for the empty text (no filter), and a number that
    // no member has for a text that no member has.
    std::optional<TextNumber> filterNumber(const std::string& text) const;

    // The store of the members' index texts: the cache's when they were read.
    std::shared_ptr<PhonebookFuzzyData::Store> store_;
    // In the last name order.
    std::vector<Member> members_;
    std::unordered_map<std::string, TextNumber> textNumbers_;
    // Indexes into members_ in the first name order.
    std::vector<std::uint32_t> byFirstName_;
};

} // namespace vantorel
