/*
 * Keeps an ordered list that mixes single participants and teams, and answers questions about it
 * either as stored or with the teams expanded into their members. Entries are shared pointers, so
 * copying or merging lists leaves both sides pointing at the same objects. Adding keeps
 * duplicates; getAllParticipants() is where they are dropped. Entries must not be null, because
 * comparing, filtering and sorting dereference them.
 */
#include "communication-sdk/BaseParticipantList.h"

#include "communication-sdk/Participant.h"
#include "communication-sdk/Team.h"
#include "misc/log.h"

#include <algorithm>
#include <utility>

namespace vantorel {

BaseParticipantList::BaseParticipantList() = default;

BaseParticipantList::BaseParticipantList(const std::vector<std::shared_ptr<Participant>>& participants)
    : entries_(participants.begin(), participants.end()) {}

BaseParticipantList::BaseParticipantList(const std::vector<std::shared_ptr<Team>>& teams)
    : entries_(teams.begin(), teams.end()) {}

BaseParticipantList::BaseParticipantList(std::initializer_list<std::shared_ptr<BaseParticipant>> entries)
    : entries_(entries) {}

// Replaces the whole content, so teams held before are gone as well.
void BaseParticipantList::assignParticipants(const std::vector<std::shared_ptr<Participant>>& participants) {
    entries_.assign(participants.begin(), participants.end());
}

void BaseParticipantList::add(std::shared_ptr<BaseParticipant> entry) {
    entries_.push_back(std::move(entry));
}

// The vector is taken by value so that its pointers can be moved out without emptying the caller's
// own copy.
void BaseParticipantList::addParticipants(std::vector<std::shared_ptr<Participant>> participants) {
    entries_.insert(entries_.end(), std::make_move_iterator(participants.begin()),
                    std::make_move_iterator(participants.end()));
}

void BaseParticipantList::addTeams(std::vector<std::shared_ptr<Team>> teams) {
    entries_.insert(entries_.end(), std::make_move_iterator(teams.begin()), std::make_move_iterator(teams.end()));
}

// Drops every equal entry, comparing the objects and not the pointers. The parameter is a copy, so
// it stays valid even if it came from this list, whose slots are overwritten during the erase.
void BaseParticipantList::remove(std::shared_ptr<BaseParticipant> entry) {
    std::erase_if(entries_, [&entry](const std::shared_ptr<BaseParticipant>& held) { return *held == *entry; });
}

std::vector<std::shared_ptr<Participant>> BaseParticipantList::getParticipants(bool skipMe) const {
    std::vector<std::shared_ptr<Participant>> participants;
    for (const std::shared_ptr<BaseParticipant>& entry : entries_) {
        if (entry->getBaseParticipantType() != BaseParticipantTypeParticipant) {
            continue;
        }
        // The kind tells the class.
        std::shared_ptr<Participant> participant = std::static_pointer_cast<Participant>(entry);
        if (!(skipMe && participant->isMe())) {
            participants.push_back(std::move(participant));
        }
    }
    return participants;
}

std::vector<std::shared_ptr<Participant>> BaseParticipantList::getAllParticipants(bool skipMe) const {
    std::vector<std::shared_ptr<Participant>> all = getParticipants(skipMe);
    for (const std::shared_ptr<Team>& team : getTeams()) {
        for (std::shared_ptr<Participant>& member : team->getMembers()) {
            if (!(skipMe && member->isMe())) {
                all.push_back(std::move(member));
            }
        }
    }
    // Sorting comes first because std::unique drops only neighbours that are equal. With A before
    // B, a list of B and a team of A and B gives B, A, B, then A, B, B, and ends as A, B. The
    // result therefore does not follow the order of the list.
    std::sort(all.begin(), all.end(), [](const auto& left, const auto& right) { return *left < *right; });
    all.erase(std::unique(all.begin(), all.end(),
                          [](const auto& left, const auto& right) { return *left == *right; }),
              all.end());
    return all;
}

std::vector<std::shared_ptr<Team>> BaseParticipantList::getTeams() const {
    std::vector<std::shared_ptr<Team>> teams;
    for (const std::shared_ptr<BaseParticipant>& entry : entries_) {
        if (entry->getBaseParticipantType() == BaseParticipantTypeTeam) {
            teams.push_back(std::static_pointer_cast<Team>(entry));
        }
    }
    return teams;
}

bool BaseParticipantList::hasTeams() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const std::shared_ptr<BaseParticipant>& entry) {
        return entry->getBaseParticipantType() == BaseParticipantTypeTeam;
    });
}

bool BaseParticipantList::contains(const std::shared_ptr<BaseParticipant>& entry, bool expandTeams) const {
    // By kind and id, not by SIP id.
    const auto same = [&entry](const auto& candidate) {
        return static_cast<const BaseParticipant&>(*candidate) == *entry;
    };
    // A team is looked for among the teams held directly, so expandTeams has no effect on it.
    if (entry->getBaseParticipantType() == BaseParticipantTypeTeam) {
        const std::vector<std::shared_ptr<Team>> teams = getTeams();
        return std::any_of(teams.begin(), teams.end(), same);
    }
    const std::vector<std::shared_ptr<Participant>> participants =
        expandTeams ? getAllParticipants(false) : getParticipants(false);
    return std::any_of(participants.begin(), participants.end(), same);
}

// Expansion leaves participants only, so the id of a team itself is matched just when expandTeams
// is false.
bool BaseParticipantList::containsId(std::string id, bool expandTeams) const {
    const auto hasId = [&id](const auto& candidate) { return candidate->getId() == id; };
    if (expandTeams) {
        const std::vector<std::shared_ptr<Participant>> participants = getAllParticipants(false);
        return std::any_of(participants.begin(), participants.end(), hasId);
    }
    return std::any_of(entries_.begin(), entries_.end(), hasId);
}

// The index is not checked and must lie between 0 and size() - 1. The reference points into the
// list and may dangle after entries are added or removed.
const std::shared_ptr<BaseParticipant>& BaseParticipantList::operator[](int index) const {
    return entries_[static_cast<std::size_t>(index)];
}

// Order counts: A, B differs from B, A. Passing both end iterators makes lists of unequal length
// compare as different.
bool BaseParticipantList::operator==(const BaseParticipantList& other) const {
    return std::equal(entries_.begin(), entries_.end(), other.entries_.begin(), other.entries_.end(),
                      [](const auto& mine, const auto& theirs) { return *mine == *theirs; });
}

std::size_t BaseParticipantList::size() const {
    return entries_.size();
}

// Ids compare as text, so "10" comes before "9".
void BaseParticipantList::sortById() {
    std::sort(entries_.begin(), entries_.end(),
              [](const auto& left, const auto& right) { return left->getId() < right->getId(); });
}

// std::sort is not stable, so entries with the same name may end up in either order.
void BaseParticipantList::sortByName(NameFormat format) {
    std::sort(entries_.begin(), entries_.end(), [format](const auto& left, const auto& right) {
        return left->getName(format) < right->getName(format);
    });
}

void BaseParticipantList::print(std::string title) const {
    VLOG(1, "%s", title.c_str());
    for (const std::shared_ptr<BaseParticipant>& entry : entries_) {
        VLOG(1, "  %s", entry->getId().c_str());
    }
}

// The entries of first come before those of second, and duplicates stay.
BaseParticipantList BaseParticipantList::merge(const BaseParticipantList& first, const BaseParticipantList& second) {
    BaseParticipantList merged(first);
    merged.entries_.insert(merged.entries_.end(), second.entries_.begin(), second.entries_.end());
    return merged;
}

} // namespace vantorel
