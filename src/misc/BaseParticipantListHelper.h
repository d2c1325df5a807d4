#pragma once

#include "communication-sdk/BaseParticipantList.h"

namespace vantorel {

// The work that turns a room's old members (admins and non-admins) into the new ones: who is
// to be added as admin or non-admin, who is removed, and among those who stay, who gains and
// who loses admin rights. Members are matched by id alone, whatever their kind; teams are
// entries like people and are never expanded. Each list comes in ascending id order.
class BaseParticipantListHelper {
public:
    BaseParticipantListHelper(BaseParticipantList oldAdmins, BaseParticipantList oldNonAdmins,
                              BaseParticipantList newAdmins, BaseParticipantList newNonAdmins);

    BaseParticipantList getAddAdmins() const { return addAdmins_; }
    BaseParticipantList getAddNonAdmins() const { return addNonAdmins_; }
    BaseParticipantList getRemoved() const { return removed_; }
    // Includes members that are added as admins in the same change.
    BaseParticipantList getGrantAdmin() const { return grantAdmin_; }
    BaseParticipantList getRevokeAdmin() const { return revokeAdmin_; }

private:
    BaseParticipantList addAdmins_;
    BaseParticipantList addNonAdmins_;
    BaseParticipantList removed_;
    BaseParticipantList grantAdmin_;
    BaseParticipantList revokeAdmin_;
};

} // namespace vantorel
