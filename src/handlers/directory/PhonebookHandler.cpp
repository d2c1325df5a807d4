/*
 * Looks up participants through the cache or the database, and answers phone book queries by
 * narrowing the last result, by searching the members in memory, or by a SELECT when neither can
 * serve. A query first takes a snapshot of the last search, the members and a generation number,
 * then works without the lock. Its result is kept for the next query only if the generation is
 * still the same. An invalidation raises the generation, so that neither results nor members read
 * before it are put back. Fills load users into the cache and read the members, for the whole
 * phone book also on a background thread.
 */
#include "handlers/directory/PhonebookHandler.h"

#include "communication-sdk/ConferenceDomain.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Team.h"
#include "db/Database.h"
#include "handlers/directory/CachedSearch.h"
#include "messenger/MessengerImpl.h"
#include "misc/SipAddress.h"
#include "misc/log.h"
#include "misc/sipUserIdConversion.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace vantorel {

namespace {

long long millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// A query without a capability filter, or with another capability than MESSAGE, is read as VOIP.
const char* capabilityWord(const PhonebookQuery& query) {
    return query.hasCapabilityFilter && query.capability == MESSAGE ? "MESSAGE" : "VOIP";
}

void logFilter(const PhonebookQuery& query) {
    if (!query.company.empty() && !query.department.empty()) {
        VLOG_INFO("Company + department: '%s'/'%s'", query.company.c_str(), query.department.c_str());
    } else if (!query.company.empty()) {
        VLOG_INFO("Company only: '%s'", query.company.c_str());
    } else {
        VLOG_INFO("No company or department");
    }
}

} // namespace

PhonebookHandler::PhonebookHandler() = default;

PhonebookHandler::~PhonebookHandler() {
    // The fill reads the members below: it stops before any of them goes.
    mBackgroundFill = std::jthread();
    VLOG(1, "~PhonebookHandler 1");
    mDatabase.reset();
    mMessenger.reset();
    VLOG(1, "~PhonebookHandler 2");
}

void PhonebookHandler::setMessenger(std::shared_ptr<MessengerImpl> messenger) {
    mMessenger = std::move(messenger);
}

void PhonebookHandler::setDatabase(std::shared_ptr<Database> database) {
    mDatabase = std::move(database);
}

// The std::runtime_error thrown here is caught by loadParticipant and getTeam: to their callers a
// database that is not set looks like an unknown id.
const std::shared_ptr<Database>& PhonebookHandler::database() const {
    if (!mDatabase) {
        throw std::runtime_error("Main database is not open");
    }
    return mDatabase;
}

std::shared_ptr<Participant> PhonebookHandler::loadParticipant(ParticipantIdType idType,
                                                               const std::string& id) const {
    try {
        return std::make_shared<Participant>(idType, id, database(), mMessenger);
    } catch (const std::runtime_error&) {
        VLOG(1, "User is not in database");
        return nullptr;
    }
}

std::shared_ptr<Participant> PhonebookHandler::participantFromRow(const DatabaseResultRow& row) const {
    return std::make_shared<Participant>(row, mDatabase, mMessenger);
}

std::shared_ptr<Participant> PhonebookHandler::getParticipantIfExists(ParticipantIdType idType,
                                                                      const std::string& id) {
    // The cache is keyed by user id, so a look-up by SIP id goes to the database and makes a new
    // participant each time.
    if (idType == SipId) {
        return loadParticipant(SipId, id);
    }
    return mParticipantCache.get(id, [&] { return loadParticipant(UserId, id); }).participant;
}

std::shared_ptr<Participant> PhonebookHandler::getOrCreateParticipant(ParticipantIdType idType,
                                                                      const std::string& id,
                                                                      const std::string& firstName,
                                                                      const std::string& lastName,
                                                                      ParticipantType type) {
    if (auto known = getParticipantIfExists(idType, id)) {
        return known;
    }
    // For a SIP id, the user id is derived from what getSipUri returns and not from the id passed
    // in. If either conversion gives an empty string, nothing is stored.
    const std::string sipId = idType == SipId ? util::getSipUri(id) : userIdToSipId(id);
    const std::string userId = idType == SipId ? sipIdToUserId(sipId) : id;
    if (sipId.empty() || userId.empty()) {
        return nullptr;
    }
    // A SIP id of another form than the stored one (another domain prefix, say) can name a
    // known user: storing it would overwrite that user's row, phone book data and all.
    if (idType == SipId) {
        if (auto known = getParticipantIfExists(UserId, userId)) {
            return known;
        }
    }
    VLOG(1, "Insert user: %s/%s", userId.c_str(), sipId.c_str());
    // The user id steps in only when both names are empty: with just a last name, the first name
    // is stored empty.
    const std::string& storedFirstName = firstName.empty() && lastName.empty() ? userId : firstName;
    Database& db = *database();
    db.insertUser(userId, db.getDomain(), storedFirstName, lastName, sipId, type);
    if (mMessenger) {
        mMessenger->triggerLimitedUsersCheck();
    } else {
        VLOG(1, "No engine yet: no check for users with missing data");
    }
    VLOG(1, "Load user: %s", id.c_str());
    // The user is read back by the id asked for, outside any catch, so an error here reaches the
    // caller. The participant is not cached yet; the next look-up by user id does that.
    auto participant = std::make_shared<Participant>(idType, id, database(), mMessenger);
    VLOG(1, "User loaded");
    return participant;
}

std::shared_ptr<Team> PhonebookHandler::getTeam(const std::string& teamId) {
    try {
        return std::make_shared<Team>(teamId, database(), mMessenger);
    } catch (const std::runtime_error&) {
        VLOG(1, "Team is not in database");
        return nullptr;
    }
}

std::vector<std::shared_ptr<Participant>>
PhonebookHandler::getUsersInPhonebook(const std::shared_ptr<PhonebookQuery>& query) {
    VLOG_INFO("PhonebookHandler::getUsersInPhonebook");
    const auto start = std::chrono::steady_clock::now();
    // The snapshot is taken before any reading, as its generation decides at the end whether the
    // result may be kept.
    const SearchSnapshot cached = takeCachedSearch();
    // The members answer any search text at least as fast as narrowing the last result,
    // which looks each of its users up in the cache.
    const bool inMemory = cached.members && !query->searchText.empty();
    if (!inMemory && cached.search && !cached.search->isFromMembers() && cached.search->isSubSetQuery(query)) {
        try {
            auto result = cached.search->doSubSetQuery(query, mParticipantCache);
            keepCachedSearch(std::make_shared<CachedSearch>(result, *query), cached.generation);
            VLOG_INFO("Found %zu users in %lld ms", result.size(), millisecondsSince(start));
            return result;
        } catch (const std::runtime_error&) {
            VLOG_WARNING("Phonebook updated between queries, discarding cached query");
            // The query then goes on to the SELECT: this branch is entered only without members or
            // without a search text, and searchMembers gives no answer in either case.
            dropCachedSearch();
        }
    }
    logFilter(*query);
    if (std::optional<PhonebookMembers::Found> found = searchMembers(query, cached)) {
        // The members keep the participants: the result is kept as their indexes.
        keepCachedSearch(std::make_shared<CachedSearch>(cached.members, std::move(found->members), *query),
                         cached.generation);
        VLOG_INFO("Found %zu  users in %lld ms", found->participants.size(), millisecondsSince(start));
        return std::move(found->participants);
    }
    auto result = queryPhonebook(*query);
    keepCachedSearch(std::make_shared<CachedSearch>(result, *query), cached.generation);
    VLOG_INFO("Found %zu  users in %lld ms", result.size(), millisecondsSince(start));
    return result;
}

std::vector<std::shared_ptr<Participant>> PhonebookHandler::queryPhonebook(const PhonebookQuery& query) {
    const DatabaseResult rows =
        queryPhonebookUsers(*database(), capabilityWord(query), query.includeUnregistered, query.company,
                            query.department, query.sortOrder, query.types);
    // Without a text there is nothing to score: the rows become participants in the order read,
    // and the cache is neither asked nor filled.
    if (query.searchText.empty()) {
        std::vector<std::shared_ptr<Participant>> result;
        result.reserve(rows.size());
        for (const DatabaseResultRow& row : rows) {
            result.push_back(participantFromRow(row));
        }
        return result;
    }
    // The rows' users as the cache holds them. Once one is missing (at start the fill caches the
    // phone book meanwhile, taking the cache's locks for every user), the rest are made from
    // their rows without a look-up each, all are indexed in texts of this search's own for one
    // scorer to know each text once, and only the users found are cached: the next keystroke
    // narrows them in the cache.
    std::vector<ParticipantCache::Entry> entries;
    entries.reserve(rows.size());
    bool allCached = true;
    for (const DatabaseResultRow& row : rows) {
        // One miss ends the look-ups: with the second of three users missing, the first comes from
        // the cache and the other two from their rows.
        std::optional<ParticipantCache::Entry> cached =
            allCached ? mParticipantCache.find(row.getText("id")) : std::nullopt;
        allCached = cached.has_value();
        entries.push_back(cached ? std::move(*cached) : ParticipantCache::Entry{{}, participantFromRow(row)});
    }
    if (!allCached) {
        const auto texts = std::make_shared<PhonebookFuzzyData::Store>();
        // Entries taken from the cache are indexed anew too, as their texts lie in the cache's
        // store and not in this one.
        for (ParticipantCache::Entry& entry : entries) {
            entry = ParticipantCache::makeEntry(entry.participant, texts);
        }
    }
    std::vector<std::shared_ptr<Participant>> found =
        fuzzyFilter(pointersTo(entries), [&](std::size_t i) { return rows[i].getText("id"); }, query);
    if (!allCached) {
        for (std::shared_ptr<Participant>& participant : found) {
            // The factory returns the participant already made, so a miss stores that one. If the
            // user has been cached meanwhile, the result takes the cached object instead.
            participant =
                mParticipantCache.get(participant->getId(), [&] { return participant; }).participant;
        }
    }
    return found;
}

std::optional<PhonebookMembers::Found>
PhonebookHandler::searchMembers(const std::shared_ptr<PhonebookQuery>& query, const SearchSnapshot& cached) const {
    // Without a search text the answer is the rows read anew, as the SELECT gives them.
    if (!cached.members || query->searchText.empty()) {
        return std::nullopt;
    }
    // Typing on searches only the members that the last text matched.
    const std::vector<std::uint32_t>* within =
        cached.search && cached.search->isSubSetQuery(query) ? cached.search->matchedMembers(cached.members) : nullptr;
    auto found = cached.members->search(*query, within);
    if (!found) {
        VLOG(1, "A selected phone book user is not cached: the phone book is read");
    }
    return found;
}

void PhonebookHandler::invalidateParticipantCache(const std::optional<std::string>& userId) {
    {
        const std::lock_guard lock(mCachedSearchMutex);
        mCachedSearch.reset();
        mMembers.reset();
        // Raised under the same lock as the drop: a search begun at 4 finds 5 when it is done, and
        // its result is not kept.
        ++mInvalidations;
    }
    mParticipantCache.invalidate(userId);
    if (mMessenger) {
        mMessenger->refreshPhonebookSearchCache(userId);
    } else {
        VLOG(1, "No engine yet: the participant cache is not refilled");
    }
}

void PhonebookHandler::fillParticipantCache(const std::optional<std::string>& userId, std::stop_token stop) {
    VLOG(1, "fillParticipantCache start");
    // Taken before anything is read, so that an invalidation during the fill keeps loadMembers
    // from installing members read too early.
    const SearchSnapshot before = takeCachedSearch();
    if (userId) {
        for (const DatabaseResultRow& row : database()->getUser(*userId)) {
            mParticipantCache.get(row.getText("id"), [&] { return participantFromRow(row); });
        }
    }
    // The whole phone book is cached in the same pass that reads the members.
    if (!userId || (mMembersWanted && !before.members)) {
        // Filling is on only for the whole phone book; after the refill of one user the members
        // are read again without a factory.
        if (!loadMembers(before.generation, !userId, stop)) {
            VLOG(1, "fillParticipantCache stopped");
            return;
        }
        // Set even when an invalidation kept the members out, so that the next refill of one user
        // reads them again.
        mMembersWanted = true;
    }
    VLOG(1, "fillParticipantCache done");
}

void PhonebookHandler::fillParticipantCacheInBackground() {
    // The assignment asks a fill still running to stop and joins it. An exception leaving the
    // thread's function would end the process, hence the catch inside it.
    mBackgroundFill = std::jthread([this](std::stop_token stop) {
        try {
            fillParticipantCache(std::nullopt, stop);
        } catch (const std::exception& error) {
            // Searches go on without the whole cache: the SELECT answers them.
            VLOG_WARNING("Filling the participant cache failed: %s", error.what());
        }
    });
}

void PhonebookHandler::waitForBackgroundFill() {
    // Waits without requesting a stop, so the fill runs to its end. When no fill was started, or
    // it has been joined already, the thread is not joinable and join would throw.
    if (mBackgroundFill.joinable()) {
        mBackgroundFill.join();
    }
}

bool PhonebookHandler::loadMembers(std::uint64_t generation, bool fill, const std::stop_token& stop) {
    const PhonebookMembers::ParticipantFactory factory = [this](const DatabaseResultRow& row) {
        return participantFromRow(row);
    };
    auto members = PhonebookMembers::load(*database(), mParticipantCache,
                                          fill ? factory : PhonebookMembers::ParticipantFactory(), stop);
    if (!members) {
        return false;
    }
    const std::lock_guard lock(mCachedSearchMutex);
    // Members read before an invalidation are discarded, yet the result is true: false stands for
    // a stop alone. After the swap the old members go with the local pointer, once the lock is
    // released.
    if (generation == mInvalidations) {
        members.swap(mMembers);
    }
    return true;
}

std::vector<std::shared_ptr<ConferenceDomain>> PhonebookHandler::getConferenceDomains() {
    std::vector<std::shared_ptr<ConferenceDomain>> domains;
    for (const DatabaseResultRow& row : database()->getConferenceDomains()) {
        domains.push_back(std::make_shared<ConferenceDomain>(row.getText("id"), row.getText("domain")));
    }
    return domains;
}

// All three are copied under one lock, so that they belong to the same generation. The shared
// pointers keep the search and the members alive for the query even when an invalidation drops
// them meanwhile.
PhonebookHandler::SearchSnapshot PhonebookHandler::takeCachedSearch() {
    const std::lock_guard lock(mCachedSearchMutex);
    return {mCachedSearch, mMembers, mInvalidations};
}

void PhonebookHandler::keepCachedSearch(std::shared_ptr<CachedSearch> search, std::uint64_t generation) {
    // The search that is not kept goes after the lock is released.
    const std::lock_guard lock(mCachedSearchMutex);
    if (generation == mInvalidations) {
        search.swap(mCachedSearch);
    }
}

// Clears only the last result: the members stay and the generation is not raised, so the running
// query can still keep its new result.
void PhonebookHandler::dropCachedSearch() {
    const std::lock_guard lock(mCachedSearchMutex);
    mCachedSearch.reset();
}

} // namespace vantorel
