/*
 * Caches participants by user id as records in a deque, with an index from id to record position
 * and one shared store for the texts of all search indexes. A look-up turns a record back into an
 * entry under the shared lock; on a miss the participant and its index are built without the lock,
 * then inserted under the exclusive one. Positions in the index must match the deque, and a
 * record's text numbers mean something only in the store held now, so the three change together.
 */
#include "handlers/directory/ParticipantCache.h"

#include "communication-sdk/Participant.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

namespace vantorel {

ParticipantCache::ParticipantCache() : texts_(std::make_shared<PhonebookFuzzyData::Store>()) {}

// Reads records_ without locking, so a caller holds mutex_ while the index uses the lambda. The
// deduced return type requires this definition to stand before the methods that call it.
auto ParticipantCache::idOf() const {
    return [this](std::uint32_t record) { return std::string_view(records_[record].participant->getId()); };
}

ParticipantCache::Entry ParticipantCache::get(const std::string& userId, const Factory& factory) {
    if (std::optional<Entry> cached = find(userId)) {
        return std::move(*cached);
    }
    Entry entry = makeEntry(factory());
    // An empty result is not stored, so the next request for that id runs the factory again.
    if (entry.participant) {
        insert(entry);
    }
    return entry;
}

std::optional<ParticipantCache::Entry> ParticipantCache::find(const std::string& userId) const {
    const std::shared_lock lock(mutex_);
    const std::uint32_t record = index_.find(userId, idOf());
    return record == Index::kNone ? std::nullopt : std::optional(entryOf(records_[record]));
}

std::optional<std::vector<ParticipantCache::Entry>>
ParticipantCache::find(const std::vector<std::shared_ptr<Participant>>& participants) const {
    // The users' records lie all over memory, and each look-up waits for it. Reading the
    // home slots of a few users before probing any of them lets those reads overlap.
    constexpr std::size_t kBatch = 16;
    std::vector<Entry> found;
    found.reserve(participants.size());
    const std::shared_lock lock(mutex_);
    for (std::size_t start = 0; start < participants.size(); start += kBatch) {
        // The last batch may be short: 40 participants give batches of 16, 16 and 8.
        const std::size_t count = std::min(kBatch, participants.size() - start);
        for (std::size_t i = 0; i < count; ++i) {
            index_.prefetch(participants[start + i]->getId());
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t record = index_.find(participants[start + i]->getId(), idOf());
            if (record == Index::kNone) {
                return std::nullopt;
            }
            found.push_back(entryOf(records_[record]));
        }
    }
    return found;
}

void ParticipantCache::insert(const Entry& entry) {
    Entry made = entry;
    // The replaced user goes after the lock is released.
    Kept replaced;
    std::unique_lock lock(mutex_);
    // The check needs the lock, the rebuild must not hold it, and every user may be dropped in
    // between, which replaces the store again: hence a loop. The entry must have a participant,
    // since an empty one gets no index that could end the loop.
    while (!made.fuzzyData || &made.fuzzyData->store() != texts_.get()) {
        lock.unlock();
        made = makeEntry(made.participant);
        lock.lock();
    }
    // This reference outlives the move below, which passes on the pointer and leaves the
    // participant where it is.
    const std::string& userId = made.participant->getId();
    Kept kept{std::move(made.participant), made.fuzzyData->numbers()};
    const std::uint32_t record = index_.find(userId, idOf());
    if (record != Index::kNone) {
        replaced = std::exchange(records_[record], std::move(kept));
        return;
    }
    index_.add(userId, static_cast<std::uint32_t>(records_.size()), idOf());
    records_.push_back(std::move(kept));
}

void ParticipantCache::invalidate(const std::optional<std::string>& userId) {
    // A whole phone book is freed after the lock is released: readers wait only for the swap.
    decltype(records_) dropped;
    Index droppedIndex;
    auto texts = userId ? nullptr : std::make_shared<PhonebookFuzzyData::Store>();
    const std::unique_lock lock(mutex_);
    if (!userId) {
        dropped.swap(records_);
        std::swap(droppedIndex, index_);
        texts.swap(texts_);
        return;
    }
    const std::uint32_t record = index_.find(*userId, idOf());
    if (record == Index::kNone) {
        return;
    }
    // Removal from the index comes first, because idOf reads the id from the record that is then
    // moved out.
    index_.remove(*userId, idOf());
    dropped.push_back(std::move(records_[record]));
    const auto last = static_cast<std::uint32_t>(records_.size() - 1);
    if (record != last) {
        // The last record fills the gap: dropping record 1 of 5 gives user 4 the number 1. The
        // index is renumbered while records_[last] still holds the participant whose id it reads.
        index_.renumber(records_[last].participant->getId(), record, idOf());
        records_[record] = std::move(records_[last]);
    }
    records_.pop_back();
}

ParticipantCache::Entry ParticipantCache::makeEntry(const std::shared_ptr<Participant>& participant) const {
    std::shared_ptr<PhonebookFuzzyData::Store> texts;
    {
        const std::shared_lock lock(mutex_);
        texts = texts_;
    }
    return makeEntry(participant, std::move(texts));
}

ParticipantCache::Entry ParticipantCache::makeEntry(const std::shared_ptr<Participant>& participant,
                                                    std::shared_ptr<PhonebookFuzzyData::Store> texts) {
    if (!participant) {
        return {};
    }
    const std::array<std::string, kPhonebookFieldCount> fields{participant->getName(FirstLast),
                                                              participant->getName(FirstName),
                                                              participant->getName(LastName),
                                                              participant->getDepartment(),
                                                              participant->getCompany(),
                                                              participant->getTitle(),
                                                              std::string()};
    return {PhonebookFuzzyData(fields, std::move(texts)), participant};
}

} // namespace vantorel
