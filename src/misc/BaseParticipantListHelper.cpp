/*
 * Compares a room's old and new membership and derives the lists of changes. The four input lists
 * are first indexed by id, then set unions and differences over those maps give each result. For
 * example, old admins a, b and non-admin c against new admins c, d and non-admin a yield: add
 * admin d, remove b, grant c and d, revoke a.
 */
#include "misc/BaseParticipantListHelper.h"

#include "misc/log.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <string>

namespace vantorel {

namespace {

// Entries by id, ascending byte-wise; the first entry of an id wins.
using Members = std::map<std::string, std::shared_ptr<BaseParticipant>>;

// Entries must not be null, as the id is read without a check. Duplicates collapse into one, so
// the map can be smaller than the list.
Members byId(const BaseParticipantList& list) {
    Members members;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::shared_ptr<BaseParticipant>& entry = list[static_cast<int>(i)];
        members.emplace(entry->getId(), entry);
    }
    return members;
}

// The union; where both hold an id, the entry of first.
Members united(const Members& first, const Members& second) {
    Members all = first;
    // Map insert skips ids already present, which is what keeps the entry of first.
    all.insert(second.begin(), second.end());
    return all;
}

// The entries of from whose id none of the others holds, in id order.
BaseParticipantList without(const Members& from, std::initializer_list<const Members*> others) {
    BaseParticipantList result;
    for (const auto& [id, entry] : from) {
        bool held = false;
        for (const Members* other : others) {
            held = held || other->contains(id);
        }
        if (!held) {
            result.add(entry);
        }
    }
    return result;
}

} // namespace

BaseParticipantListHelper::BaseParticipantListHelper(BaseParticipantList oldAdmins, BaseParticipantList oldNonAdmins,
                                                     BaseParticipantList newAdmins,
                                                     BaseParticipantList newNonAdmins) {
    const Members oldA = byId(oldAdmins);
    const Members oldN = byId(oldNonAdmins);
    const Members newA = byId(newAdmins);
    const Members newN = byId(newNonAdmins);
    const Members oldMembers = united(oldA, oldN);
    const Members newMembers = united(newA, newN);

    Members added;
    // Added means absent from both old lists; someone who merely changes role is not in here.
    for (const auto& [id, entry] : newMembers) {
        if (!oldMembers.contains(id)) {
            added.emplace(id, entry);
        }
    }
    addAdmins_ = without(added, {&newN});
    addNonAdmins_ = without(added, {&newA});
    removed_ = without(oldMembers, {&newMembers});
    // Compared with the old admins only, so a newly added admin appears here as well as in
    // addAdmins_.
    grantAdmin_ = without(newA, {&oldA});
    // Must follow the filling of removed_. Removed admins are left out of the revocations, so only
    // those who stay as non-admins are listed.
    const Members removed = byId(removed_);
    revokeAdmin_ = without(oldA, {&newA, &removed});

    // An unchanged membership logs nothing. The first line logs the raw list sizes, duplicates
    // included.
    if (addAdmins_.size() + addNonAdmins_.size() + removed_.size() + grantAdmin_.size() + revokeAdmin_.size() > 0) {
        VLOG(1, "BaseParticipantListHelper %lu + %lu -> %lu + %lu", static_cast<unsigned long>(oldAdmins.size()),
             static_cast<unsigned long>(oldNonAdmins.size()), static_cast<unsigned long>(newAdmins.size()),
             static_cast<unsigned long>(newNonAdmins.size()));
        VLOG(1, "Add: %lu + %lu, Remove: %lu, +A: %lu, -A: %lu", static_cast<unsigned long>(addAdmins_.size()),
             static_cast<unsigned long>(addNonAdmins_.size()), static_cast<unsigned long>(removed_.size()),
             static_cast<unsigned long>(grantAdmin_.size()), static_cast<unsigned long>(revokeAdmin_.size()));
    }
}

} // namespace vantorel
