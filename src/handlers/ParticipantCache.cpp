#include "handlers/ParticipantCache.h"

#include "communication-sdk/Participant.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

namespace vantorel {

ParticipantCache::ParticipantCache() : texts_(std::make_shared<PhonebookFuzzyData::Store>()) {}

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
    const auto found = entries_.find(userId);
    return found == entries_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::vector<ParticipantCache::Entry>>
ParticipantCache::find(const std::vector<std::shared_ptr<Participant>>& participants) const {
    // The users' nodes lie all over the heap, and each look-up waits for memory. Reading the
    // buckets of a few users before walking any of them lets those reads overlap.
    constexpr std::size_t kBatch = 16;
    std::array<std::size_t, kBatch> buckets{};
    std::array<decltype(entries_)::const_local_iterator, kBatch> firsts{};
    std::vector<Entry> found;
    found.reserve(participants.size());
    const std::shared_lock lock(mutex_);
    for (std::size_t start = 0; start < participants.size(); start += kBatch) {
        const std::size_t count = std::min(kBatch, participants.size() - start);
        for (std::size_t i = 0; i < count; ++i) {
            buckets[i] = entries_.bucket(participants[start + i]->getId());
            firsts[i] = entries_.begin(buckets[i]);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& userId = participants[start + i]->getId();
            const auto last = entries_.end(buckets[i]);
            const auto entry =
                std::find_if(firsts[i], last, [&](const auto& kept) { return kept.first == userId; });
            if (entry == last) {
                return std::nullopt;
            }
            found.push_back(entry->second);
        }
    }
    return found;
}

void ParticipantCache::insert(const Entry& entry) {
    const std::string& userId = entry.participant->getId();
    const std::unique_lock lock(mutex_);
    entries_.erase(userId);
    entries_.emplace(userId, entry);
}

void ParticipantCache::invalidate(const std::optional<std::string>& userId) {
    // A whole phone book is freed after the lock is released: readers wait only for the swap.
    decltype(entries_) dropped;
    auto texts = userId ? nullptr : std::make_shared<PhonebookFuzzyData::Store>();
    const std::unique_lock lock(mutex_);
    if (userId) {
        entries_.erase(*userId);
    } else {
        dropped.swap(entries_);
        texts.swap(texts_);
    }
}

ParticipantCache::Entry ParticipantCache::makeEntry(const std::shared_ptr<Participant>& participant) const {
    if (!participant) {
        return {};
    }
    std::shared_ptr<PhonebookFuzzyData::Store> texts;
    {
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
    return {std::make_shared<PhonebookFuzzyData>(fields, std::move(texts)), participant};
}

} // namespace vantorel
