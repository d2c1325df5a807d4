// Keeping the stored membership of a room and the transport's chat room in step: the
// follow-up of a change, the transport's reports of members, devices and rights, the team
// composition carried by ParticipantInfo messages, and the rights after a join.

#include "handlers/chat/ChatHandler.h"

#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageParticipantChange.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomStatus.h"
#include "communication-sdk/Team.h"
#include "db/Database.h"
#include "db/StoredMessageKind.h"
#include "messenger/MessengerImpl.h"
#include "misc/Uuid.h"
#include "misc/log.h"
#include "transports/TransportBase.h"

namespace vantorel {

namespace {

// The comparison is strict: exactly 5000 ms after the join still counts as just joined, 5001 ms
// does not.
constexpr int64_t kNewDeviceGraceMs = 5000;
constexpr const char* kParticipantInfoContent = "ParticipantInfoHasTeams";

// Key into participantAddedTimes_. The entries are written with the participant's SIP id and
// looked up with the address from the device report, so both must have the same form to match.
std::string memberKey(const std::string& roomId, const std::string& sipAddress) {
    return roomId + "." + sipAddress;
}

} // namespace

// Expects the membership to be stored already and the room object to show it. The direct room is
// recovered even without a chat room on the transport; everything after that needs a created room.
void ChatHandler::syncRoomMembership(const std::shared_ptr<Room>& room, bool announce) {
    const int status = getRoomStatus(room->getRoomId());
    recoverDirectRoom(room);
    if (status != RoomStatusCreated || !transport_) {
        return;
    }
    if (room->hasTeams()) {
        // The hasTeams check is what allows front() here. A deleted team leaves nobody to
        // synchronise with, so the own user leaves the chat room.
        const auto teams = room->getBaseParticipants().getTeams();
        if (!Team(teams.front()->getId(), database(), engine_).exists()) {
            VLOG(1, "The team of room %s is gone: leaving its chat room", room->getRoomId().c_str());
            transport_->leaveRoom(room);
            return;
        }
    }
    // The stored members stay as they are; only the transport is not told.
    if (room->getParticipants().size() > static_cast<size_t>(maxRoomParticipants())) {
        VLOG_WARNING("Room %s has more members than allowed and is not synchronised", room->getRoomId().c_str());
        return;
    }
    const bool added = transport_->syncRoom(room, 0);
    // The team composition is sent only if the transport really added somebody, since only
    // newcomers lack it. The caller can suppress it with announce.
    if (added && room->hasTeams() && announce) {
        insertParticipantInfoMessage(room->getRoomId(), true);
    }
}

// Gives a direct room that has lost its only partner that person back, taken from the last message
// if it is a membership record. Other last messages, teams, and people who are deleted or cannot
// be messaged leave the room empty, and so does a room the own user is no longer a member of.
void ChatHandler::recoverDirectRoom(const std::shared_ptr<Room>& room) {
    if (!room->isDirectMessage() || !room->getParticipants().empty() || room->getStatus() == RoomStatusNotMember) {
        return;
    }
    const auto change = std::dynamic_pointer_cast<MessageParticipantChange>(room->getLastMessage());
    const auto member = change ? change->getParticipant() : nullptr;
    if (!member || member->getBaseParticipantType() != BaseParticipantTypeParticipant) {
        return;
    }
    const auto partner = std::static_pointer_cast<Participant>(member);
    if (partner->isDeleted() || partner->hasNoServerUserId() || !partner->isUsableFor(Messaging)) {
        return;
    }
    VLOG(1, "DM room recover: %s - with %s", room->getRoomId().c_str(), partner->getFullName(false).c_str());
    // The addition reloads the room, so the member checks and syncRoom in syncRoomMembership
    // already see the partner.
    addBaseParticipantToRoom(room, partner, true);
}

// Earlier ParticipantInfo messages of the room are always deleted first, so at most one remains
// and an outdated composition does not go out after a newer one. With insert false the method only
// clears them.
void ChatHandler::insertParticipantInfoMessage(const std::string& roomId, bool insert) {
    VLOG(1, "insertParticipantInfoMessage in room %s", roomId.c_str());
    const auto db = database();
    db->deleteParticipantInfoMessages(roomId);
    if (!insert) {
        return;
    }
    const std::string id = Uuid::generate().toString();
    VLOG(1, "Insert pending ParticipantInfo message with id %s", id.c_str());
    // Stored as pending and not sent from here; the poll triggered below gets it picked up.
    db->insertMessage(id, roomId, ownUserId(), kParticipantInfoContent, ChatMessageStatusPending, kParticipantInfoType,
                      kPlainFormat);
    triggerPoll();
}

bool ChatHandler::isRoomAdministrator(const Room& room, const std::shared_ptr<Participant>& participant) {
    if (!participant) {
        return false;
    }
    // setRoomMembers takes the own user out of lists without a team, so the own right has to come
    // from the room itself and not from a search among the administrators.
    if (participant->getId() == ownUserId()) {
        return room.isOwnUserAdmin();
    }
    // Teams count with their members: in a team room every member of the team administers it.
    return room.getAdmins().contains(participant, true);
}

// Takes the people and teams named in the message as the complete new membership of the room.
// Nothing is stored until the room is found and the sender proves to be one of its administrators.
void ChatHandler::onParticipantInfoReceived(std::string roomId, std::shared_ptr<Participant> sender,
                                            Participants participants, std::vector<std::shared_ptr<Team>> teams,
                                            bool) {
    VLOG_INFO("onParticipantInfoReceived for room %s", roomId.c_str());
    if (participants.empty()) {
        VLOG(1, "  No single participants");
    } else {
        VLOG(1, "  %lu single participants:", static_cast<unsigned long>(participants.size()));
        for (const auto& participant : participants) {
            VLOG(1, "    %s", participant ? participant->getSipId().c_str() : "");
        }
    }
    if (teams.empty()) {
        VLOG(1, "  No teams");
    } else {
        VLOG(1, "  %lu teams:", static_cast<unsigned long>(teams.size()));
        for (const auto& team : teams) {
            VLOG(1, "    %s, %s", team ? team->getId().c_str() : "", team ? team->getName(NameFormat{}).c_str() : "");
        }
    }
    const auto room = getRoom(roomId);
    if (!room) {
        VLOG_WARNING("ParticipantInfo for room %s is ignored: the room is not stored", roomId.c_str());
        return;
    }
    // This has to come before any change, because the message can replace the whole membership,
    // including the administrators.
    if (!isRoomAdministrator(*room, sender)) {
        VLOG_WARNING("ParticipantInfo for room %s is ignored: %s is no administrator of the room", roomId.c_str(),
                     sender ? sender->getId().c_str() : "nobody");
        return;
    }
    // Entries not known here are left out with a warning and the rest still applies. Since
    // setRoomMembers removes whoever is stored but not in this list, leaving somebody out also
    // ends a stored membership.
    BaseParticipantList members;
    for (const auto& participant : participants) {
        // Made for the message when the phone book does not have it: no server user id.
        if (participant && !participant->hasNoServerUserId()) {
            members.add(participant);
        } else {
            VLOG_WARNING("ParticipantInfo names %s, who is not known here", participant ? participant->getId().c_str() : "");
        }
    }
    for (const auto& team : teams) {
        if (team && team->exists()) {
            members.add(team);
        } else {
            VLOG_WARNING("ParticipantInfo names team %s, which is not known here", team ? team->getId().c_str() : "");
        }
    }
    // An own announcement still waiting would describe the old composition, so it is dropped
    // before the new one is stored.
    insertParticipantInfoMessage(roomId, false);
    // Everybody named becomes an administrator, as the list of plain members is empty. With sync
    // true, receiving a composition could make this side announce one in turn.
    setRoomMembers(roomId, members, BaseParticipantList(), false);
}

void ChatHandler::onParticipantAdded(std::string roomId, std::shared_ptr<Participant> participant, int64_t time) {
    const auto room = getRoom(roomId);
    if (!room || !participant) {
        VLOG_WARNING("Report of a member added to room %s is ignored: the room is not stored", roomId.c_str());
        return;
    }
    // The local clock is used and not the reported time, because onParticipantDeviceAdded measures
    // the grace period against now(). The reported time only dates the record.
    participantAddedTimes_[memberKey(roomId, participant->getSipId())] = now();
    handleTransportParticipantChange(MessageParticipantChange::kAdded, room, participant, time);
}

void ChatHandler::onParticipantRemoved(std::string roomId, std::shared_ptr<Participant> participant, int64_t time) {
    const auto room = getRoom(roomId);
    if (!room || !participant) {
        VLOG_WARNING("Report of a member removed from room %s is ignored: the room is not stored", roomId.c_str());
        return;
    }
    // Zero has the same effect as no entry: a device reported later does not count as belonging to
    // a fresh join.
    participantAddedTimes_[memberKey(roomId, participant->getSipId())] = 0;
    handleTransportParticipantChange(MessageParticipantChange::kRemoved, room, participant, time);
}

void ChatHandler::handleTransportParticipantChange(int change, const std::shared_ptr<Room>& room,
                                                   const std::shared_ptr<Participant>& participant, int64_t time) {
    if (room->hasTeams()) {
        // The members of a team room come from its ParticipantInfo.
        return;
    }
    // Only a join needs the right, and the transport is asked for it. A removal passes false,
    // which storeParticipantChange does not use.
    const bool admin = change == MessageParticipantChange::kAdded && transport_ &&
                       transport_->isUserAdmin(room, participant);
    participantChange(change, room->getRoomId(), participant, admin);
    // The record is written even if the member was stored before. A member added by request in a
    // created room is stored without one, and the transport's report is what brings it. A room not
    // yet created had its record from participantChange.
    if (getRoomStatus(room->getRoomId()) == RoomStatusCreated) {
        insertParticipantChangeMessage(change, room->getRoomId(), participant, time, true);
    }
    triggerPoll();
}

void ChatHandler::onParticipantDeviceAdded(std::string roomId, std::string sipAddress) {
    const auto found = participantAddedTimes_.find(memberKey(roomId, sipAddress));
    const int64_t start = found == participantAddedTimes_.end() ? 0 : found->second;
    // For a join at 10000 ms, a device at 12000 is 2000 ms old and gets nothing, while one at
    // 15001 is past the grace period. Without an entry the start is 0, so the device counts as new
    // to a long-standing member.
    if (now() - start > kNewDeviceGraceMs) {
        // Not a member who joined just now: the new device learns the room's team.
        const auto room = getRoom(roomId);
        if (room && room->hasTeams() && room->getSendState() == 0) {
            insertParticipantInfoMessage(roomId, true);
        }
    }
    // Runs for every added device, whichever way the check above went.
    onParticipantDeviceRemoved();
}

// The own right is always taken over from the transport. For the others trustTransport picks the
// direction: true writes the transport's rights into the database, false sends the stored rights
// to the transport.
void ChatHandler::syncAdminStates(const std::string& roomId, bool trustTransport) {
    const auto room = getRoom(roomId);
    const auto own = getOwnParticipant();
    if (!room || !own || !transport_) {
        VLOG_WARNING("Admin states of room %s are not synchronised: the room or the own user is not known",
                     roomId.c_str());
        return;
    }
    const bool ownAdmin = transport_->isUserAdmin(room, own);
    if (ownAdmin != room->isOwnUserAdmin()) {
        onAdminChange(roomId, own, ownAdmin);
    }
    VLOG(1, "%s admin in this room", ownAdmin ? "YES! I am" : "No! I am NOT");
    // Sending rights to the transport takes an administrator there, so without that right there is
    // nothing more to do.
    if (!trustTransport && !ownAdmin) {
        return;
    }
    for (const auto& participant : room->getParticipants()) {
        const bool onTransport = transport_->isUserAdmin(room, participant);
        const bool stored = room->isAdmin(participant);
        // Only differences are handled. If the transport says admin and the database does not,
        // trusting the transport stores true, otherwise the transport is told false.
        if (onTransport == stored) {
            continue;
        }
        if (trustTransport) {
            onAdminChange(roomId, participant, onTransport);
        } else {
            transport_->setUserAdmin(room, participant, stored);
        }
    }
}

void ChatHandler::onAdminChange(std::string roomId, std::shared_ptr<Participant> participant, bool admin) {
    if (!participant || !getRoom(roomId)) {
        VLOG_WARNING("Report of an admin change in room %s is ignored: the room is not stored", roomId.c_str());
        return;
    }
    const bool me = participant->getId() == ownUserId();
    VLOG(1, "User %s%s in room %s is %s", participant->getId().c_str(), me ? " (me)" : "", roomId.c_str(),
         admin ? "now admin" : "now no longer admin");
    const auto db = database();
    // The own right belongs to the room, the right of anybody else to their membership in it.
    // isRoomAdministrator reads them apart in the same way. The transport is not called from here,
    // so its own report does not travel back to it.
    if (me) {
        db->setRoomAdmin(admin ? 1 : 0, roomId);
    } else {
        db->setRoomParticipantAdmin(admin ? 1 : 0, participant->getId(), roomId);
    }
    send(std::make_shared<AdminChange>(roomId, participant, admin));
}

} // namespace vantorel
