#pragma once

#include "communication-sdk/PhonebookQuery.h"
#include "db/DatabaseValue.h"
#include "handlers/directory/ParticipantCache.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantorel {

class Database;
class DatabaseCursor;
class DatabaseResultRow;

// Every phone book user with what the phone book's filters test (capability flags,
// registration, type, company, department, whether it is the account's own user) and its
// place in both name orders, read once when the participant cache is filled, in the same
// pass that fills it. A query's
// filters then pick its candidates in memory, in its sort order, with the same answer as the
// phone book SELECT, whose joins would run again on every first keystroke. Never changed
// once made.
class PhonebookMembers {
public:
    // Makes the participant of a user from its row of the phone book SELECT.
    using ParticipantFactory = std::function<std::shared_ptr<Participant>(const DatabaseResultRow&)>;

    // Reads every phone book user in one pass and takes each one's entry from the cache; a
    // user that is not cached has none. With a factory, the users that the phone book SELECT
    // lists for a VOIP query with the unregistered users (the whole phone book) are cached
    // first where they are not yet, from the values that SELECT reads, each page's while the
    // next one is read. A requested stop ends the read between two users, without members
    // (none returned). Database errors are thrown as std::runtime_error.
    static std::shared_ptr<const PhonebookMembers> load(Database& database, ParticipantCache& cache,
                                                        const ParticipantFactory& fill = {},
                                                        const std::stop_token& stop = {});

    // An answer: the participants, and the indexes of their members in the candidate order.
    struct Found {
        std::vector<std::shared_ptr<Participant>> participants;
        std::vector<std::uint32_t> members;
    };

    // The users that the query's filters select and its search text matches, in its sort
    // order or best first for Relevance; none when a selected user was not cached, so that
    // only the SELECT can answer. With `within`, the members of an earlier answer of these
    // members to a query of the same filters whose search text this one's extends: only they
    // can match, and only they are searched.
    std::optional<Found> search(const PhonebookQuery& query, const std::vector<std::uint32_t>* within = nullptr) const;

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

    // What a load gathers while it reads the users.
    class Reading;

    PhonebookMembers() = default;
    // The text's number, made on its first use.
    TextNumber numberOf(std::string_view text);
    // Reads a page of users into the reading: their members, and the rows of those to cache
    // when filling; the last one's user id and the number read go to the last two. False when
    // a stop was requested.
    static bool readPage(DatabaseCursor& cursor, PhonebookMembers& made, Reading& reading,
                         const ParticipantCache& cache, bool filling, const std::stop_token& stop,
                         std::optional<DatabaseValue>& lastUser, std::int64_t& read);
    // Puts the users read in both name orders.
    void arrange(Reading& reading);
    // Takes a cached user's participant and index into the member.
    void take(const std::optional<ParticipantCache::Entry>& cached, Member& member);
    // The query's filters, with its company and department as text numbers.
    Filter filterOf(const PhonebookQuery& query) const;
    // The participants of the members, in the order given, copied on `parts` threads.
    std::vector<std::shared_ptr<Participant>> participantsOf(const std::vector<std::uint32_t>& members,
                                                             std::size_t parts) const;
    static bool selects(const Member& member, const Filter& filter);
    // The number of a filter's text: none for the empty text (no filter), and a number that
    // no member has for a text that no member has.
    std::optional<TextNumber> filterNumber(const std::string& text) const;

    // The store of the members' index texts: the cache's when they were read.
    std::shared_ptr<PhonebookFuzzyData::Store> store_;
    // In the last name order.
    std::vector<Member> members_;
    // Looked up by string_view too.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, TextNumber, TextHash, std::equal_to<>> textNumbers_;
    // Indexes into members_ in the first name order.
    std::vector<std::uint32_t> byFirstName_;
};

} // namespace vantorel
