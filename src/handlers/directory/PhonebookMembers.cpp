#include "handlers/directory/PhonebookMembers.h"

#include "db/Database.h"
#include "db/DatabaseCursor.h"
#include "handlers/directory/CachedSearch.h"
#include "handlers/directory/FuzzyScorer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <future>
#include <iterator>
#include <numeric>
#include <thread>

namespace vantorel {

namespace {

// The phone book users in user id order, the order in which the phone book SELECT's GROUP BY
// hands its rows on. First the columns of that SELECT that a participant reads, written as
// there; then the SELECT's conditions, each written with the same operands, operand order and
// so collation as there, so that NULLs, case and types count exactly as they do there: the
// own user is the systems row of the user's domain, a device counts when the user is
// registered. Last the keys of its ORDER BY in both name orders.
constexpr const char* kMembersSelect =
    "SELECT u.id, u.server_userid, u.sipid, u.firstname, u.lastname, u.title, u.company, u.department, "
    "u.fromPhonebook, CASE WHEN u.registered_vantorel IS NOT NULL THEN u.registered_vantorel ELSE 0 END AS "
    "registered_vantorel, u.logoType, u.logoChecksum, 0 AS isMe, u.type, u.deleted, "
    "EXISTS (SELECT 1 FROM systems sys WHERE sys.domain = u.domain AND u.id != sys.userid) AS notOwnUser, "
    "COALESCE(u.type != 1, 0) AS typeNotOne, "
    "COALESCE(u.type = 1 AND u.registered_vantorel = 0, 0) AS unregisteredOfTypeOne, "
    "EXISTS (SELECT 1 FROM devices d JOIN capabilities c ON c.deviceid = d.id WHERE d.userid = u.id AND "
    "u.registered_vantorel = 1 AND c.flag = 'VOIP') AS voipDevice, "
    "EXISTS (SELECT 1 FROM devices d JOIN capabilities c ON c.deviceid = d.id WHERE d.userid = u.id AND "
    "u.registered_vantorel = 1 AND c.flag = 'MESSAGE') AS messageDevice, "
    "typeof(u.type) = 'integer' AS typeIsInteger, "
    "CASE WHEN typeof(u.type) = 'integer' THEN u.type ELSE 0 END AS memberType, "
    "typeof(u.company) = 'text' AS hasCompany, typeof(u.department) = 'text' AS hasDepartment, "
    "u.firstname || u.lastname || u.title AS firstNameKey, "
    "u.lastname || u.firstname || u.title AS lastNameKey "
    "FROM users u WHERE u.fromPhonebook = 1";
// The users are read a page at a time, each after the last user id of the one before, so that
// the database is free for other statements between two pages.
constexpr const char* kAfterUser = " AND u.id > ?";
constexpr const char* kPage = " ORDER BY u.id LIMIT ?;";
constexpr std::int64_t kPageSize = 8192;

// The participant's columns of kMembersSelect, in their order from the first.
constexpr std::array<const char*, 15> kParticipantColumns{
    "id",       "server_userid", "sipid",      "firstname",     "lastname",
    "title",    "company",       "department", "fromPhonebook", "registered_vantorel",
    "logoType", "logoChecksum",  "isMe",       "type",          "deleted"};
constexpr int kCompany = 6;
constexpr int kDepartment = 7;

// The other columns of kMembersSelect.
enum MemberColumn : int {
    kNotOwnUser = static_cast<int>(kParticipantColumns.size()),
    kTypeNotOne,
    kUnregisteredOfTypeOne,
    kVoipDevice,
    kMessageDevice,
    kTypeIsInteger,
    kMemberType,
    kHasCompany,
    kHasDepartment,
    kFirstNameKey,
    kLastNameKey,
};

// The most threads that the fill and a search take. The fill takes fewer: each user it caches
// takes the cache's lock and the text store's, so that more threads only wait for them.
constexpr std::size_t kMostThreads = 4;
constexpr std::size_t kFillThreads = 2;

std::size_t threadsAtMost(std::size_t wanted) {
    return std::clamp<std::size_t>(std::min<std::size_t>(wanted, std::thread::hardware_concurrency()), 1,
                                   kMostThreads);
}

// Runs work(part, from, to) over `parts` slices of [0, count), the first on the calling
// thread and each other one on a thread of its own, and throws the first slice's exception
// once all have ended.
void inParallel(std::size_t count, std::size_t parts,
                const std::function<void(std::size_t, std::size_t, std::size_t)>& work) {
    const std::size_t slice = (count + parts - 1) / parts;
    std::vector<std::exception_ptr> failures(parts);
    const auto run = [&](std::size_t part) {
        try {
            work(part, std::min(count, part * slice), std::min(count, (part + 1) * slice));
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t part = 1; part < parts; ++part) {
            helpers.emplace_back(run, part);
        }
        run(0);
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

} // namespace

// The users as they are read, in user id order, with their keys in both name orders, and the
// phone book SELECT's row of each user to cache, typed as that SELECT's result types it.
class PhonebookMembers::Reading {
public:
    Reading() { types_.fill(DatabaseCursor::kUntyped); }

    std::vector<Member> members;

    // Where the reading of a page began, to start it again when the database was busy.
    struct Mark {
        std::size_t members;
        std::size_t texts;
        std::size_t batch;
        std::array<int, kParticipantColumns.size()> types;
    };
    Mark mark() const { return {members.size(), texts_.size(), read_.size, types_}; }
    void rewind(const Mark& mark) {
        members.resize(mark.members);
        firstNameKeys_.resize(mark.members);
        lastNameKeys_.resize(mark.members);
        texts_.resize(mark.texts);
        read_.size = mark.batch;
        read_.members.resize(mark.batch);
        types_ = mark.types;
    }

    void addKeys(const DatabaseCursor& cursor) {
        firstNameKeys_.push_back(keep(cursor, kFirstNameKey));
        lastNameKeys_.push_back(keep(cursor, kLastNameKey));
    }

    // Keeps the row of a user to cache, as the SELECT would hand it on after the ones read so
    // far, for the next batch.
    void keepRow(const DatabaseCursor& cursor, std::uint32_t member) {
        if (read_.size == read_.rows.size()) {
            read_.rows.emplace_back();
            for (const char* name : kParticipantColumns) {
                read_.rows.back().add(name, DatabaseResultValue());
            }
        }
        DatabaseResultRow& row = read_.rows[read_.size++];
        for (std::size_t column = 0; column < kParticipantColumns.size(); ++column) {
            cursor.readInto(static_cast<int>(column), types_[column], row.columns[column].second);
        }
        read_.members.push_back(member);
    }

    // The entries of a batch's users, in its order.
    using Entries = std::vector<ParticipantCache::Entry>;

    // Starts caching the batch read so far on other threads, each user where it is not cached
    // yet, so that the next page is read meanwhile; the rows to keep go to the other batch.
    // None when the batch is empty. The last batch started must have been taken.
    std::future<Entries> cacheInBackground(ParticipantCache& cache, const ParticipantFactory& fill) {
        if (read_.size == 0) {
            return {};
        }
        std::swap(read_, cached_);
        read_.size = 0;
        read_.members.clear();
        return std::async(std::launch::async, [this, &cache, &fill] {
            Entries entries(cached_.size);
            inParallel(cached_.size, threadsAtMost(kFillThreads), [&](std::size_t, std::size_t from, std::size_t to) {
                for (std::size_t i = from; i < to; ++i) {
                    const DatabaseResultRow& row = cached_.rows[i];
                    entries[i] = cache.get(row.getText("id"), [&] { return fill(row); });
                }
            });
            return entries;
        });
    }

    // Takes the entries of the batch cached in the background into their members.
    void takeCached(PhonebookMembers& made, const Entries& entries) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            made.take(entries[i], members[cached_.members[i]]);
        }
    }

    // The users' indexes in the ORDER BY of the first or last name order: NULL keys first,
    // then by SQLite's NOCASE collation, ties in user id order (as read).
    std::vector<std::uint32_t> order(bool byFirstName) const {
        const std::vector<Key>& keys = byFirstName ? firstNameKeys_ : lastNameKeys_;
        std::vector<std::uint32_t> ordered(keys.size());
        std::iota(ordered.begin(), ordered.end(), 0u);
        std::stable_sort(ordered.begin(), ordered.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return before(keys[a], keys[b]); });
        return ordered;
    }

private:
    // A key as NOCASE compares it, its upper case ASCII letters folded to lower case: the
    // collation is then a comparison of bytes, but for a NUL, where it stops.
    struct Key {
        std::size_t offset;
        std::size_t size;
        bool isNull;
        bool holdsNul;
    };

    Key keep(const DatabaseCursor& cursor, int column) {
        const std::string_view key = cursor.textAt(column);
        const Key kept{texts_.size(), key.size(), cursor.isNullAt(column),
                       key.find('\0') != std::string_view::npos};
        std::transform(key.begin(), key.end(), std::back_inserter(texts_), [](char byte) {
            return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
        });
        return kept;
    }
    std::string_view text(const Key& key) const {
        return std::string_view(texts_).substr(key.offset, key.size);
    }

    bool before(const Key& left, const Key& right) const {
        if (left.isNull || right.isNull) {
            return left.isNull && !right.isNull;
        }
        // Folding again changes nothing, so the collation itself may compare the folded keys.
        if (left.holdsNul || right.holdsNul) {
            return compareNoCase(text(left), text(right)) < 0;
        }
        return text(left) < text(right);
    }

    // The keys' bytes one after the other.
    std::string texts_;
    std::vector<Key> firstNameKeys_;
    std::vector<Key> lastNameKeys_;
    std::array<int, kParticipantColumns.size()> types_{};
    // The rows of users to cache (the first `size` of them; the others wait for reuse), and
    // their members' indexes.
    struct Batch {
        std::vector<DatabaseResultRow> rows;
        std::size_t size = 0;
        std::vector<std::uint32_t> members;
    };
    // The page being read, and the one before it, cached meanwhile on other threads.
    Batch read_;
    Batch cached_;
};

bool PhonebookMembers::readPage(DatabaseCursor& cursor, PhonebookMembers& made, Reading& reading,
                                const ParticipantCache& cache, bool filling, const std::stop_token& stop,
                                std::optional<DatabaseValue>& lastUser, std::int64_t& read) {
    // What the fill caches: the users that the SELECT lists for a VOIP query with the
    // unregistered ones.
    static const std::vector<int> kAnyType;
    const Filter fillFilter{
        .voip = true, .includeUnregistered = true, .company = {}, .department = {}, .types = kAnyType};
    while (cursor.next()) {
        if (stop.stop_requested()) {
            return false;
        }
        const auto number = [&](int flag, int column) {
            return cursor.intAt(flag) == 0 ? kNoText : made.numberOf(cursor.textAt(column));
        };
        Member& member = reading.members.emplace_back(
            Member{.company = number(kHasCompany, kCompany),
                   .department = number(kHasDepartment, kDepartment),
                   .type = cursor.intAt(kMemberType),
                   .typeIsInteger = cursor.intAt(kTypeIsInteger) != 0,
                   .notOwnUser = cursor.intAt(kNotOwnUser) != 0,
                   .typeNotOne = cursor.intAt(kTypeNotOne) != 0,
                   .unregisteredOfTypeOne = cursor.intAt(kUnregisteredOfTypeOne) != 0,
                   .voipDevice = cursor.intAt(kVoipDevice) != 0,
                   .messageDevice = cursor.intAt(kMessageDevice) != 0});
        reading.addKeys(cursor);
        if (filling && selects(member, fillFilter)) {
            reading.keepRow(cursor, static_cast<std::uint32_t>(reading.members.size() - 1));
        } else {
            made.take(cache.find(std::string(cursor.textAt(0))), member);
        }
        lastUser = cursor.storedAt(0);
        ++read;
    }
    return true;
}

std::shared_ptr<const PhonebookMembers> PhonebookMembers::load(Database& database, ParticipantCache& cache,
                                                               const ParticipantFactory& fill,
                                                               const std::stop_token& stop) {
    const std::shared_ptr<PhonebookMembers> made(new PhonebookMembers());
    Reading reading;
    // The page before the one being read; its wait at destruction keeps the reading alive
    // for it when a read fails.
    std::future<Reading::Entries> caching;
    bool stopped = false;
    std::optional<DatabaseValue> lastUser;
    std::int64_t read = kPageSize;
    while (read == kPageSize && !stopped) {
        std::vector<DatabaseValue> values;
        if (lastUser) {
            values.push_back(*lastUser);
        }
        values.emplace_back(kPageSize);
        const Reading::Mark pageStart = reading.mark();
        const std::optional<DatabaseValue> pageAfter = lastUser;
        database.executeEach(std::string(kMembersSelect) + (lastUser ? kAfterUser : "") + kPage, values,
                             [&](DatabaseCursor& cursor) {
                                 reading.rewind(pageStart);
                                 lastUser = pageAfter;
                                 read = 0;
                                 stopped = !readPage(cursor, *made, reading, cache, fill != nullptr, stop,
                                                     lastUser, read);
                             });
        // Outside the database's lock: searches meanwhile run their SELECT.
        if (caching.valid()) {
            reading.takeCached(*made, caching.get());
        }
        if (fill && !stopped) {
            caching = reading.cacheInBackground(cache, fill);
        }
    }
    if (caching.valid()) {
        reading.takeCached(*made, caching.get());
    }
    if (stopped) {
        return nullptr;
    }
    made->arrange(reading);
    return made;
}

PhonebookMembers::TextNumber PhonebookMembers::numberOf(std::string_view text) {
    const auto found = textNumbers_.find(text);
    if (found != textNumbers_.end()) {
        return found->second;
    }
    const auto number = static_cast<TextNumber>(textNumbers_.size());
    textNumbers_.emplace(text, number);
    return number;
}

void PhonebookMembers::arrange(Reading& reading) {
    // Both orders at once.
    auto byFirstName = std::async(std::launch::async, [&reading] { return reading.order(true); });
    // In the last name order, the default one, so that its queries read the members in a row.
    const std::vector<std::uint32_t> byLastName = reading.order(false);
    std::vector<std::uint32_t> lastNameRank(byLastName.size());
    members_.resize(byLastName.size());
    for (std::size_t rank = 0; rank < byLastName.size(); ++rank) {
        lastNameRank[byLastName[rank]] = static_cast<std::uint32_t>(rank);
        members_[rank] = std::move(reading.members[byLastName[rank]]);
    }
    byFirstName_ = byFirstName.get();
    for (std::uint32_t& member : byFirstName_) {
        member = lastNameRank[member];
    }
}

void PhonebookMembers::take(const std::optional<ParticipantCache::Entry>& cached, Member& member) {
    if (!cached || !cached->fuzzyData) {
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

std::optional<PhonebookMembers::Found> PhonebookMembers::search(const PhonebookQuery& query,
                                                                const std::vector<std::uint32_t>* within) const {
    // Without an earlier answer the query's filters pick the candidates, in its sort order, in
    // the same pass that searches them.
    const std::optional<Filter> filter = within ? std::nullopt : std::optional<Filter>(filterOf(query));
    const bool byFirstName = query.sortOrder == PhonebookSortOrder::FirstName;
    const std::size_t count = within ? within->size() : members_.size();
    const auto memberAt = [&](std::size_t i) {
        return within ? (*within)[i] : byFirstName ? byFirstName_[i] : static_cast<std::uint32_t>(i);
    };
    const PhonebookFuzzyQuery fuzzyQuery =
        makePhonebookFuzzyQuery(query.searchText, query.caseSensitive, query.searchFieldMask);
    const bool byRelevance = query.sortOrder == PhonebookSortOrder::Relevance;
    // A large phone book is searched in slices on a few threads, each with a scorer of its own.
    constexpr std::size_t kCandidatesPerThread = 65536;
    const std::size_t parts = threadsAtMost(count / kCandidatesPerThread);
    std::vector<Found> slices(parts);
    std::vector<std::vector<int>> scores(parts);
    std::atomic<bool> uncached = false;
    inParallel(count, parts, [&](std::size_t part, std::size_t from, std::size_t to) {
        PhonebookFuzzyScorer scorer(fuzzyQuery);
        for (std::size_t i = from; i < to; ++i) {
            const std::uint32_t member = memberAt(i);
            if (filter) {
                if (!selects(members_[member], *filter)) {
                    continue;
                }
                if (!members_[member].participant) {
                    uncached = true;
                    return;
                }
            }
            if (const auto score = scorer.score(store_, members_[member].numbers)) {
                slices[part].members.push_back(member);
                if (byRelevance) {
                    scores[part].push_back(*score);
                }
            }
        }
    });
    if (uncached) {
        return std::nullopt;
    }
    Found found;
    for (const Found& slice : slices) {
        found.members.insert(found.members.end(), slice.members.begin(), slice.members.end());
    }
    if (!byRelevance) {
        found.participants = participantsOf(found.members, parts);
        return found;
    }
    std::vector<std::pair<std::shared_ptr<Participant>, int>> matches;
    matches.reserve(found.members.size());
    for (std::size_t part = 0; part < parts; ++part) {
        for (std::size_t i = 0; i < slices[part].members.size(); ++i) {
            matches.emplace_back(members_[slices[part].members[i]].participant, scores[part][i]);
        }
    }
    found.participants = rankMatches(std::move(matches), query.sortOrder);
    return found;
}

PhonebookMembers::Filter PhonebookMembers::filterOf(const PhonebookQuery& query) const {
    return {.voip = !(query.hasCapabilityFilter && query.capability == MESSAGE),
            .includeUnregistered = query.includeUnregistered,
            .company = filterNumber(query.company),
            .department = filterNumber(query.department),
            .types = query.types};
}

std::vector<std::shared_ptr<Participant>>
PhonebookMembers::participantsOf(const std::vector<std::uint32_t>& members, std::size_t parts) const {
    // Each copy counts a reference in a participant that lies anywhere in memory: reading a
    // few of them ahead lets those reads overlap, and so do the slices' threads.
    constexpr std::size_t kAhead = 8;
    std::vector<std::shared_ptr<Participant>> participants(members.size());
    inParallel(members.size(), parts, [&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (i + kAhead < to) {
                __builtin_prefetch(members_[members[i + kAhead]].participant.get(), 1);
            }
            participants[i] = members_[members[i]].participant;
        }
    });
    return participants;
}

bool PhonebookMembers::selects(const Member& member, const Filter& filter) {
    // The SELECT's WHERE: another user than the own one, and a type other than 1 when VOIP
    // is asked for, or of type 1 and unregistered when those are asked for, or registered
    // with a device that has the capability.
    const bool admitted =
        member.notOwnUser &&
        ((member.typeNotOne && filter.voip) || (member.unregisteredOfTypeOne && filter.includeUnregistered) ||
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
