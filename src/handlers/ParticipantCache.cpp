/*
 * Keeps phone-book users by id, each with fuzzy data built from its names, department, company and
 * title. records_ holds the users side by side, and slots_ is a hash index into it with linear
 * probing, which keeps free slots so that a probe ends. One shared mutex guards both and texts_,
 * the store that new fuzzy data is built in. Entries are built outside the lock, so one may arrive
 * after texts_ was replaced, and insert then builds it again.
 */
#include "handlers/ParticipantCache.h"

#include "communication-sdk/Participant.h"

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <utility>

namespace vantorel {

ParticipantCache::ParticipantCache() : texts_(std::make_shared<PhonebookFuzzyData::Store>()) {}

// The factory runs without the lock, so two threads that miss the same id may both run it; the
// later insert then replaces the earlier record. A null participant is not cached, and the next
// call asks the factory again.
ParticipantCache::Entry ParticipantCache::get(const std::string& userId, const Factory& factory) {
    if (std::optional<Entry> cached = find(userId)) {
        return std::move(*cached);
    }
    Entry entry = makeEntry(factory());
    if (entry.participant) {
        insert(entry);
    }
    return entry;
}

std::optional<ParticipantCache::Entry> ParticipantCache::find(const std::string& userId) const {
    const std::shared_lock lock(mutex_);
    if (slots_.empty()) {
        return std::nullopt;
    }
    const std::uint32_t record = slots_[slotOf(userId)];
    return record == kNoRecord ? std::nullopt : std::optional(entryOf(records_[record]));
}

// All or nothing: one user who is not cached makes the whole result empty; otherwise the entries
// stand in the order of the participants. 40 participants are read in batches of 16, 16 and 8.
std::optional<std::vector<ParticipantCache::Entry>>
ParticipantCache::find(const std::vector<std::shared_ptr<Participant>>& participants) const {
    // The users' records lie all over memory, and each look-up waits for it. Reading the
    // home slots of a few users before probing any of them lets those reads overlap.
    constexpr std::size_t kBatch = 16;
    std::vector<Entry> found;
    found.reserve(participants.size());
    const std::shared_lock lock(mutex_);
    if (slots_.empty()) {
        return participants.empty() ? std::optional(std::move(found)) : std::nullopt;
    }
    for (std::size_t start = 0; start < participants.size(); start += kBatch) {
        const std::size_t count = std::min(kBatch, participants.size() - start);
        for (std::size_t i = 0; i < count; ++i) {
            __builtin_prefetch(&slots_[homeOf(participants[start + i]->getId())]);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t record = slots_[slotOf(participants[start + i]->getId())];
            if (record == kNoRecord) {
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
    // Only the numbers of the fuzzy data are kept, so they must come from the store now in texts_.
    // The lock is given up for the rebuild because makeEntry takes it too, and texts_ may change
    // again meanwhile, hence a loop. The entry must hold a participant.
    while (!made.fuzzyData || &made.fuzzyData->store() != texts_.get()) {
        lock.unlock();
        made = makeEntry(made.participant);
        lock.lock();
    }
    const std::string& userId = made.participant->getId();
    Kept kept{std::move(made.participant), made.fuzzyData->numbers()};
    if (!slots_.empty()) {
        const std::uint32_t record = slots_[slotOf(userId)];
        if (record != kNoRecord) {
            replaced = std::exchange(records_[record], std::move(kept));
            return;
        }
    }
    // At most three quarters of the slots are used: 16 slots take 12 records, and the 13th gives
    // 52 > 48 and grows the index first. The slot is looked up again afterwards, since growing can
    // move it.
    if ((records_.size() + 1) * 4 > slots_.size() * 3) {
        growIndex();
    }
    slots_[slotOf(userId)] = static_cast<std::uint32_t>(records_.size());
    records_.push_back(std::move(kept));
}

void ParticipantCache::invalidate(const std::optional<std::string>& userId) {
    // A whole phone book is freed after the lock is released: readers wait only for the swap.
    decltype(records_) dropped;
    decltype(slots_) droppedSlots;
    auto texts = userId ? nullptr : std::make_shared<PhonebookFuzzyData::Store>();
    const std::unique_lock lock(mutex_);
    if (!userId) {
        dropped.swap(records_);
        droppedSlots.swap(slots_);
        texts.swap(texts_);
        return;
    }
    if (slots_.empty()) {
        return;
    }
    const std::size_t slot = slotOf(*userId);
    const std::uint32_t record = slots_[slot];
    if (record == kNoRecord) {
        return;
    }
    // The index is mended while records_ still holds the ids that the probes compare. The last
    // record then fills the gap, its slot being looked up before it moves: removing record 2 of 0
    // to 4 points the slot of record 4 at 2.
    unindexSlot(slot);
    dropped.push_back(std::move(records_[record]));
    const auto last = static_cast<std::uint32_t>(records_.size() - 1);
    if (record != last) {
        slots_[slotOf(records_[last].participant->getId())] = record;
        records_[record] = std::move(records_[last]);
    }
    records_.pop_back();
}

ParticipantCache::Entry ParticipantCache::makeEntry(const std::shared_ptr<Participant>& participant) const {
    if (!participant) {
        return {};
    }
    std::shared_ptr<PhonebookFuzzyData::Store> texts;
    {
        // Held just long enough to copy the pointer; the participant's texts are read without it.
        const std::shared_lock lock(mutex_);
        texts = texts_;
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

std::size_t ParticipantCache::homeOf(std::string_view userId) const {
    return std::hash<std::string_view>{}(userId) & (slots_.size() - 1);
}

// Gives the slot of the user's record, or the free slot where it would go. slots_ must not be
// empty and must have a free slot, or the loop would not end.
std::size_t ParticipantCache::slotOf(std::string_view userId) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = homeOf(userId);
    while (slots_[slot] != kNoRecord && records_[slots_[slot]].participant->getId() != userId) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

// Refills the index from records_ alone. The size runs 16, 32, 64 and so on, and the masks in the
// probing rely on these powers of two.
void ParticipantCache::growIndex() {
    slots_.assign(std::max<std::size_t>(16, 2 * slots_.size()), kNoRecord);
    for (std::size_t record = 0; record < records_.size(); ++record) {
        slots_[slotOf(records_[record].participant->getId())] = static_cast<std::uint32_t>(record);
    }
}

void ParticipantCache::unindexSlot(std::size_t slot) {
    // A later record of the run moves back into the hole unless that would put it before its
    // home slot, so that a probe never meets a hole before its record.
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = slot;
    for (std::size_t next = (hole + 1) & mask; slots_[next] != kNoRecord; next = (next + 1) & mask) {
        const std::size_t home = homeOf(records_[slots_[next]].participant->getId());
        // Distances are taken round the end of the table. With 16 slots, hole 0 and next 1, a
        // record with home 15 is 2 from home and 1 from the hole, so it moves; one with home 1 is
        // 0 from home and stays.
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            slots_[hole] = slots_[next];
            hole = next;
        }
    }
    slots_[hole] = kNoRecord;
}

} // namespace vantorel
