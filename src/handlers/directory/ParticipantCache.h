#pragma once

#include "handlers/directory/FuzzyData.h"
#include "misc/NumberIndex.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

class Participant;

// Every participant looked up by user id, with the fuzzy search index of the person's
// names, so that neither is read or built twice. The indexes share one store of texts, so
// that a name, department or company held by many users is kept once. Any thread may use
// it: look-ups share a reader/writer lock, changes take it alone, and nothing slow
// (database reads, index building) runs under it.
class ParticipantCache {
public:
    // A copy of what the cache holds for one user; the caller keeps both alive even after
    // the user leaves the cache.
    struct Entry {
        // Empty only when the participant is empty.
        std::optional<PhonebookFuzzyData> fuzzyData;
        std::shared_ptr<Participant> participant;
    };
    // Builds a participant on a miss; may return an empty one (no such user) or throw.
    using Factory = std::function<std::shared_ptr<Participant>()>;

    ParticipantCache();
    ParticipantCache(const ParticipantCache&) = delete;
    ParticipantCache& operator=(const ParticipantCache&) = delete;

    // The cached entry of the user id; on a miss the factory's participant, stored under its
    // own user id (which may be spelled differently from the id asked for) unless it is
    // empty. A factory's exception reaches the caller and leaves the cache as it was. Two
    // threads that miss the same user both build it; the later one stays.
    Entry get(const std::string& userId, const Factory& factory);
    std::optional<Entry> find(const std::string& userId) const;
    // The cached entries of the participants' user ids, in their order, looked up under one
    // lock; nothing when any of them is not cached.
    std::optional<std::vector<Entry>>
    find(const std::vector<std::shared_ptr<Participant>>& participants) const;
    // Stores the entry under its participant's user id, replacing what was there. An index
    // made before every user was dropped is made again in the texts cached now.
    void insert(const Entry& entry);
    // Drops one user, or every user when no id is given; then the texts that only dropped
    // users held go too, once no entry handed out holds them.
    void invalidate(const std::optional<std::string>& userId);

    // The participant with its index of full name, first name, last name, department,
    // company, title and an empty field; both empty for an empty participant.
    Entry makeEntry(const std::shared_ptr<Participant>& participant) const;
    // The same index in another store of texts, which the cache does not keep.
    static Entry makeEntry(const std::shared_ptr<Participant>& participant,
                           std::shared_ptr<PhonebookFuzzyData::Store> texts);

private:
    // What the cache keeps of one user: the index's text numbers stand for the index, whose
    // store the cache keeps once for all users. A whole phone book is cached, so every byte
    // here counts a hundred thousand times.
    struct Kept {
        std::shared_ptr<Participant> participant;
        PhonebookFuzzyData::Numbers numbers;
    };
    // Open addressing by user id (the participant's own, so that the id is not kept twice).
    using Index = NumberIndex<std::string_view>;

    Entry entryOf(const Kept& kept) const {
        return {PhonebookFuzzyData(kept.numbers, texts_), kept.participant};
    }
    // The user id of a record, as the index reads it.
    auto idOf() const;

    mutable std::shared_mutex mutex_;
    // The users in no order: a dropped user's place is taken by the last one.
    std::deque<Kept> records_;
    Index index_;
    // Replaced when every user is dropped.
    std::shared_ptr<PhonebookFuzzyData::Store> texts_;
};

} // namespace vantorel
