#pragma once

#include "communication-sdk/ParticipantIdType.h"
#include "communication-sdk/ParticipantType.h"
#include "communication-sdk/PhonebookQuery.h"
#include "handlers/directory/ParticipantCache.h"
#include "handlers/directory/PhonebookMembers.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {

class CachedSearch;
class ConferenceDomain;
class Database;
class DatabaseResultRow;
class MessengerImpl;
class Participant;
class Team;

// The one owner of participant look-ups and phone book queries. Participants looked up by
// user id stay in a cache with their search index; the last phone book query stays too, so
// that typing on narrows its result without the database. Once the whole phone book is
// cached, the phone book users' filter attributes and name orders stay as well, so that a
// first search text is answered without the database too.
//
// Phone book queries, cache fills and conference domains run on the SDK thread, a fill of
// the whole phone book on a thread of its own (which builds the users on a few helpers, as a
// search of a very large phone book does); the participant and team look-ups on any thread,
// and a phone book update may drop cached users from the thread that downloaded it.
class PhonebookHandler {
public:
    PhonebookHandler();
    ~PhonebookHandler();
    PhonebookHandler(const PhonebookHandler&) = delete;
    PhonebookHandler& operator=(const PhonebookHandler&) = delete;

    // Each is set once, before the callers that need it run.
    void setMessenger(std::shared_ptr<MessengerImpl> messenger);
    void setDatabase(std::shared_ptr<Database> database);

    // Empty when no user has the id. Users looked up by user id are cached, by SIP id not.
    std::shared_ptr<Participant> getParticipantIfExists(ParticipantIdType idType, const std::string& id);
    // The user of the id, stored first (not from the phone book) when it is not known yet;
    // empty when the id is neither a user id nor a SIP id. When neither name is given the
    // user id serves as first name.
    std::shared_ptr<Participant> getOrCreateParticipant(ParticipantIdType idType, const std::string& id,
                                                        const std::string& firstName,
                                                        const std::string& lastName, ParticipantType type);
    // Empty when the database fails; an unknown id gives a team named "Unknown team".
    std::shared_ptr<Team> getTeam(const std::string& teamId);

    // The phone book users that pass the query's filters and match its search text, in its
    // sort order. Database errors are thrown as std::runtime_error.
    std::vector<std::shared_ptr<Participant>>
    getUsersInPhonebook(const std::shared_ptr<PhonebookQuery>& query);

    // After a phone book or user-data update: drops the user (or every user) from the cache,
    // together with the last query's result, and asks the engine to load them again.
    void invalidateParticipantCache(const std::optional<std::string>& userId);
    // Loads the user (or every phone book user) into the cache; cached users stay as they are.
    // A requested stop ends it between two users, without the members.
    void fillParticipantCache(const std::optional<std::string>& userId, std::stop_token stop = {});
    // Loads every phone book user into the cache on a thread of its own and returns at once,
    // so that searches are answered meanwhile: by the SELECT, with the users cached so far. A
    // fill still running is stopped first. Errors are logged.
    void fillParticipantCacheInBackground();
    // Returns once no background fill runs.
    void waitForBackgroundFill();

    std::vector<std::shared_ptr<ConferenceDomain>> getConferenceDomains();

private:
    // The last query's result and the phone book members, with the number of cache
    // invalidations before they were read.
    struct SearchSnapshot {
        std::shared_ptr<CachedSearch> search;
        std::shared_ptr<const PhonebookMembers> members;
        std::uint64_t generation;
    };

    // The main database; throws std::runtime_error before it is open.
    const std::shared_ptr<Database>& database() const;
    std::shared_ptr<Participant> loadParticipant(ParticipantIdType idType, const std::string& id) const;
    std::shared_ptr<Participant> participantFromRow(const DatabaseResultRow& row) const;
    std::vector<std::shared_ptr<Participant>> queryPhonebook(const PhonebookQuery& query);
    // The answer of a query with a search text from the members, or none when only the
    // SELECT can answer it.
    std::optional<PhonebookMembers::Found> searchMembers(const std::shared_ptr<PhonebookQuery>& query,
                                                         const SearchSnapshot& cached) const;
    // Reads the members, and with `fill` caches the whole phone book on the way; they answer
    // queries unless the cache was invalidated since `generation`. False when stopped.
    bool loadMembers(std::uint64_t generation, bool fill, const std::stop_token& stop);

    SearchSnapshot takeCachedSearch();
    // Keeps the result for the next query unless the cache was invalidated since `generation`:
    // a result read before a phone book update must not answer the queries after it.
    void keepCachedSearch(std::shared_ptr<CachedSearch> search, std::uint64_t generation);
    void dropCachedSearch();

    std::shared_ptr<Database> mDatabase;
    std::shared_ptr<MessengerImpl> mMessenger;
    ParticipantCache mParticipantCache;
    std::shared_ptr<CachedSearch> mCachedSearch;
    // Empty until the whole phone book is cached, and again after any invalidation until the
    // cache is filled again.
    std::shared_ptr<const PhonebookMembers> mMembers;
    // Guards mCachedSearch, mMembers and mInvalidations: queries and fills replace them on
    // the SDK thread while an invalidation may drop them from another one.
    std::mutex mCachedSearchMutex;
    std::uint64_t mInvalidations = 0;
    // Whether the whole phone book has been cached once: a refill of one user then reads the
    // members again.
    std::atomic<bool> mMembersWanted = false;
    // The background fill (SDK thread only). Declared last, so that it has ended before any
    // other member goes.
    std::jthread mBackgroundFill;
};

} // namespace vantorel
