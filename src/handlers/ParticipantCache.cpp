#include "handlers/ParticipantCache.h"

#include "objects/Participant.h"

#include <array>
#include <mutex>
#include <utility>

namespace vantorel {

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

void ParticipantCache::insert(const Entry& entry) {
    std::string userId = entry.participant->getId();
    const std::unique_lock lock(mutex_);
    entries_.insert_or_assign(std::move(userId), entry);
}

void ParticipantCache::invalidate(const std::optional<std::string>& userId) {
    // A whole phone book is freed after the lock is released: readers wait only for the swap.
    decltype(entries_) dropped;
    const std::unique_lock lock(mutex_);
    if (userId) {
        entries_.erase(*userId);
    } else {
        dropped.swap(entries_);
    }
}

ParticipantCache::Entry ParticipantCache::makeEntry(const std::shared_ptr<Participant>& participant) {
    if (!participant) {
        return {};
    }
    const std::array<std::string, kPhonebookFieldCount> texts{participant->getName(FirstLast),
                                                              participant->getName(FirstName),
                                                              participant->getName(LastName),
                                                              participant->getDepartment(),
                                                              participant->getCompany(),
                                                              participant->getTitle(),
                                                              std::string()};
    return {std::make_shared<PhonebookFuzzyData>(texts), participant};
}

} // namespace vantorel
