// Room members and administrators as the application asks for them: the four membership
// requests, the rules on who may change a room and how, and the records of each change.

#include "handlers/chat/ChatHandler.h"

#include "communication-sdk/Capability.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MessageParticipantChange.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "communication-sdk/RoomStatus.h"
#include "db/Database.h"
#include "db/StoredMessageKind.h"
#include "messenger/MessengerImpl.h"
#include "misc/BaseParticipantListHelper.h"
#include "misc/log.h"
#include "misc/timetext.h"
#include "objects/RoomLoader.h"
#include "transports/TransportBase.h"

namespace vantorel {

namespace {

// Both limits are inclusive. A list is refused only when its size is greater than the limit, so
// with the default 30 entries pass and 31 do not.
constexpr int32_t kDefaultRoomLimit = 30;
constexpr int32_t kLargeRoomLimit = 50;

// Gives null for a null member and for a team. The type check is what makes the static cast valid,
// so callers can use the result both as a test for a single person and as the typed pointer.
std::shared_ptr<Participant> asParticipant(const std::shared_ptr<BaseParticipant>& member) {
    return member && member->getBaseParticipantType() == BaseParticipantTypeParticipant
               ? std::static_pointer_cast<Participant>(member)
               : nullptr;
}

} // namespace

// The own side is asked first, then each participant until one lacks the capability. An empty list
// therefore gives true as soon as the engine itself has ROOMADMIN. The entries must not be null,
// because they are dereferenced unchecked.
bool ChatHandler::isAdminSupportedByAll(MessengerImpl& engine,
                                        const std::vector<std::shared_ptr<Participant>>& participants) {
    if (!engine.hasCapability(ROOMADMIN)) {
        VLOG(1, "Admin is not supported by self");
        return false;
    }
    for (const auto& participant : participants) {
        if (!participant->hasCapability(ROOMADMIN, All)) {
            VLOG(1, "Admin is not supported by %s", participant->getId().c_str());
            return false;
        }
    }
    VLOG(1, "Admin is supported by all %lu participants", static_cast<unsigned long>(participants.size()));
    return true;
}

// The engine is held weakly. If it is already gone, the feature cannot be asked for and the
// smaller limit applies.
int32_t ChatHandler::maxRoomParticipants() {
    const auto engine = engine_.lock();
    return engine && engine->isFeatureEnabled(FeatureRoomSizeLimit50) ? kLargeRoomLimit : kDefaultRoomLimit;
}

// ---- The requests ----

std::pair<BaseParticipantList, BaseParticipantList>
ChatHandler::requestedRoles(const Room& room, const BaseParticipantList& admins, const BaseParticipantList& nonAdmins,
                            const BaseParticipantList& mixed, bool adding) {
    // The two lists with roles count only while the list without roles is empty. As soon as that
    // one has an entry, admins and nonAdmins are ignored.
    if (mixed.size() == 0) {
        return {admins, nonAdmins};
    }
    // One rule for setting and adding: the members of a list without roles are plain members
    // wherever everybody who will be in the room can be administered; only where someone
    // cannot is everybody an administrator.
    auto considered = mixed.getAllParticipants(true);
    // Adding keeps the current members, so they have a say too: if two newcomers support
    // administration but one present member does not, both newcomers become administrators.
    // Setting replaces the membership, so only the requested members are asked.
    if (adding) {
        const auto current = room.getParticipants();
        considered.insert(considered.end(), current.begin(), current.end());
    }
    // A missing engine is treated like a participant without the capability: everybody on the list
    // becomes an administrator.
    const auto engine = engine_.lock();
    if (engine && isAdminSupportedByAll(*engine, considered)) {
        return {BaseParticipantList(), mixed};
    }
    return {mixed, BaseParticipantList()};
}

// Only judges and changes nothing, so callers must ask before they store anything. It expects the
// lists as requestedRoles returns them, with the roles already decided. The first rule that is
// broken ends the check and is the only one logged.
bool ChatHandler::isParticipantChangeAllowed(const Room& room, const BaseParticipantList& admins,
                                             const BaseParticipantList& nonAdmins, bool adding) {
    // The rules below look at the room as it would be afterwards: for setting that is the
    // requested list alone, for adding it is the requested list together with the present members.
    BaseParticipantList candidates = BaseParticipantList::merge(admins, nonAdmins);
    if (adding) {
        candidates.addParticipants(room.getParticipants());
    }
    if (!room.isMemberListEditable()) {
        VLOG_WARNING("Trying to add participant(s) in a room where this is not allowed");
        return false;
    }
    const int32_t limit = maxRoomParticipants();
    // With a limit of 30, adding 3 new people to a room of 28 gives 31 candidates and is refused
    // as a whole. No part of the list is taken over.
    if (candidates.size() > static_cast<size_t>(limit)) {
        VLOG_WARNING("Setting participants (%lu) in a room would exceed maximum allowed (%d)",
                     static_cast<unsigned long>(candidates.size()), limit);
        return false;
    }
    // A team has to be the only entry. One team alone has size 1 and passes; a team with one
    // person, or two teams, has size 2 and is refused.
    if (candidates.hasTeams() && candidates.size() > 1) {
        VLOG_WARNING("Trying to mix single participants with teams in room. This is not allowed.");
        return false;
    }
    const auto engine = engine_.lock();
    // Plain members are possible only where everybody can be administered. If somebody cannot, or
    // the engine is gone, the change passes only when it leaves administrators alone in the room:
    // no plain member may be there already when adding, and none may be requested. A list without
    // roles meets the second condition by itself, since requestedRoles then made everybody an
    // administrator.
    if (!engine || !isAdminSupportedByAll(*engine, candidates.getAllParticipants(true))) {
        if (adding && room.getNonAdmins().size() > 0) {
            VLOG_WARNING("This room has non-admins and you are trying to add someone who is not admin aware. This is "
                         "not allowed.");
            return false;
        }
        if (nonAdmins.size() > 0) {
            VLOG_WARNING("This room has someone who is not admin aware and you are trying to add someone non-admin. "
                         "This is not allowed.");
            return false;
        }
    }
    return true;
}

// The stored room is copied into the request's own room object, so the checks run on stored data
// and not on what the caller filled in. A response goes out in every case, with allowed false when
// the room is unknown or a rule is broken.
void ChatHandler::handleRoomSetParticipantsRequest(const std::shared_ptr<RoomSetParticipantsReq>& request) {
    const auto room = request->getRoom();
    const auto stored = room ? getRoom(room->getRoomId()) : nullptr;
    bool allowed = false;
    if (!stored) {
        VLOG_WARNING("Setting participants in a room that is not stored");
    } else {
        *room = *stored;
        const auto [admins, nonAdmins] =
            requestedRoles(*room, request->getAdmins(), request->getMembers(), request->getParticipants(), false);
        allowed = isParticipantChangeAllowed(*room, admins, nonAdmins, false);
        if (allowed) {
            setRoomMembers(room->getRoomId(), admins, nonAdmins, true);
            // setRoomMembers works on a room it loads itself, so this object still has the earlier
            // members. It has to be read again before it goes into the response.
            reloadRoom(room);
        }
    }
    send(std::make_shared<RoomSetParticipantsResp>(request, room, allowed));
}

// Present members are never removed here, in contrast to setting. The response carries only the
// room id, which is empty when the request named no room.
void ChatHandler::handleRoomAddParticipantsRequest(const std::shared_ptr<RoomAddParticipantsReq>& request) {
    const auto requestRoom = request->getRoom();
    const auto room = requestRoom ? getRoom(requestRoom->getRoomId()) : nullptr;
    bool allowed = false;
    if (!room) {
        VLOG_WARNING("Adding participants to a room that is not stored");
    } else {
        const auto [admins, nonAdmins] =
            requestedRoles(*room, request->getAdmins(), request->getMembers(), request->getParticipants(), true);
        allowed = isParticipantChangeAllowed(*room, admins, nonAdmins, true);
        if (allowed) {
            for (size_t i = 0; i < admins.size(); ++i) {
                addBaseParticipantToRoom(room, admins[static_cast<int>(i)], true);
            }
            for (size_t i = 0; i < nonAdmins.size(); ++i) {
                addBaseParticipantToRoom(room, nonAdmins[static_cast<int>(i)], false);
            }
            // Synchronised once, after the last member is stored, so that the transport gets the
            // complete membership in one step. The room is up to date here because each addition
            // reloads it.
            syncRoomMembership(room, true);
        }
    }
    send(std::make_shared<RoomAddParticipantsResp>(request, allowed,
                                                   requestRoom ? requestRoom->getRoomId() : std::string()));
}

// Removing cannot break the limit or the rules on roles, so isParticipantChangeAllowed is not
// asked; whether the member list may be edited decides alone.
void ChatHandler::handleRoomRemoveParticipantsRequest(const std::shared_ptr<RoomRemoveParticipantsReq>& request) {
    const auto requestRoom = request->getRoom();
    const auto stored = requestRoom ? getRoom(requestRoom->getRoomId()) : nullptr;
    // The response needs a room even when nothing is stored, so the request's own object stands
    // in. It is null if the request had none.
    const auto room = stored ? stored : requestRoom;
    bool removed = false;
    if (stored && stored->isMemberListEditable()) {
        const BaseParticipantList& members = request->getParticipants();
        for (size_t i = 0; i < members.size(); ++i) {
            removeBaseParticipantFromRoom(room, members[static_cast<int>(i)]);
        }
        syncRoomMembership(room, true);
        // Success means the removals were carried out. It does not tell whether each named person
        // was in the room before.
        removed = true;
    } else {
        VLOG_WARNING("Trying to remove participant(s) in a room where this is not allowed");
    }
    send(std::make_shared<RoomRemoveParticipantResp>(request, room, removed));
}

void ChatHandler::handleRoomSetAdminRequest(const std::shared_ptr<RoomSetAdminReq>& request) {
    const auto requestRoom = request->getRoom();
    const auto stored = requestRoom ? getRoom(requestRoom->getRoomId()) : nullptr;
    const auto participant = request->getParticipant();
    // 0 asks for administrator rights, any other value takes them away.
    const bool makeAdmin = request->getAdmin() == 0;
    bool done = false;
    if (!stored || !participant) {
        VLOG_WARNING("Setting admin rights in a room that is not stored, or for nobody");
    } else if (stored->isAdminListEditable()) {
        // These are copies, so moving the participant between them leaves the stored room
        // untouched until setRoomMembers compares the lists with it.
        BaseParticipantList admins = stored->getAdmins();
        BaseParticipantList nonAdmins = stored->getNonAdmins();
        // The two references turn granting and revoking into the same move. For getAdmin() of 0
        // the participant goes from nonAdmins to admins, for 1 from admins to nonAdmins.
        BaseParticipantList& from = makeAdmin ? nonAdmins : admins;
        BaseParticipantList& to = makeAdmin ? admins : nonAdmins;
        if (from.contains(participant, false)) {
            from.remove(participant);
            to.add(participant);
            // Both lists together still hold the whole membership. Passing only the changed
            // participant would make setRoomMembers remove everybody else.
            setRoomMembers(stored->getRoomId(), admins, nonAdmins, true);
            // Having the wanted role already counts as success, with nothing stored or sent to the
            // transport.
            done = true;
        } else if (to.contains(participant, false)) {
            done = true;
        } else if (makeAdmin) {
            VLOG_WARNING("Trying to set a participant admin in a room he is not present in.");
        } else {
            VLOG_WARNING("Trying to set a participant nonadmin in a room he is not present in.");
        }
    }
    send(std::make_shared<RoomSetAdminResp>(request, stored ? stored : requestRoom, participant, request->getAdmin(),
                                            done));
}

// ---- Applying and recording changes ----

void ChatHandler::setRoomMembers(const std::string& roomId, BaseParticipantList admins, BaseParticipantList nonAdmins,
                                 bool sync) {
    // The room is read anew so that the difference is taken against what is stored now, whatever
    // object the caller holds. All stored members missing from the two lists will be removed.
    const auto room = RoomLoader(database(), engine_.lock()).getRoom(roomId);
    if (!room) {
        VLOG_WARNING("Members of room %s are not set: the room is not stored", roomId.c_str());
        return;
    }
    const auto own = getOwnParticipant();
    // The own user's right is kept with the room and not in the member lists, so the own user must
    // not show up in the difference as somebody to add. The lists are passed by value, so the
    // caller's stay as they are.
    if (!admins.hasTeams() && own) {
        admins.remove(own);
        nonAdmins.remove(own);
    }
    const BaseParticipantListHelper difference(room->getAdmins(), room->getNonAdmins(), admins, nonAdmins);
    const BaseParticipantList addAdmins = difference.getAddAdmins();
    const BaseParticipantList addNonAdmins = difference.getAddNonAdmins();
    const BaseParticipantList removed = difference.getRemoved();
    // Additions come before removals. Replacing A by B passes through A and B together, while the
    // opposite order would leave the room without members for a moment.
    for (size_t i = 0; i < addAdmins.size(); ++i) {
        addBaseParticipantToRoom(room, addAdmins[static_cast<int>(i)], true);
    }
    for (size_t i = 0; i < addNonAdmins.size(); ++i) {
        addBaseParticipantToRoom(room, addNonAdmins[static_cast<int>(i)], false);
    }
    for (size_t i = 0; i < removed.size(); ++i) {
        removeBaseParticipantFromRoom(room, removed[static_cast<int>(i)]);
    }
    // By now the additions and removals are stored. Returning here also skips the synchronisation,
    // even when sync is true, because there is no chat room on the transport to bring in step.
    if (room->getServerRoomId().empty() || room->getStatus() != RoomStatusCreated || !transport_) {
        // Rights of members that stay change once the chat room exists and reports them.
        return;
    }
    // Grants go out first, then revocations. This loop writes nothing to the database; the stored
    // right of a member who stays is written in onAdminChange.
    for (const auto& [list, admin] : {std::pair{difference.getGrantAdmin(), true},
                                      std::pair{difference.getRevokeAdmin(), false}}) {
        for (const auto& participant : list.getParticipants(true)) {
            transport_->setUserAdmin(room, participant, admin);
        }
    }
    if (sync) {
        // A mere change of rights gives 0 + 0 + 0 and so announce false: the team composition is
        // the same and need not be sent again.
        syncRoomMembership(room, addAdmins.size() + addNonAdmins.size() + removed.size() > 0);
    }
}

// participantChange works by room id on its own copies. Without the reload the caller's room would
// lack the new member, and a following syncRoomMembership would work with the old list. The member
// must not be null.
void ChatHandler::addBaseParticipantToRoom(const std::shared_ptr<Room>& room,
                                           const std::shared_ptr<BaseParticipant>& member, bool admin) {
    VLOG(1, "ChatHandler::addBaseParticipantToRoom(%s, %s)", room->getRoomId().c_str(), member->getId().c_str());
    participantChange(MessageParticipantChange::kAdded, room->getRoomId(), member, admin);
    reloadRoom(room);
}

void ChatHandler::removeBaseParticipantFromRoom(const std::shared_ptr<Room>& room,
                                                const std::shared_ptr<BaseParticipant>& member) {
    VLOG(1, "ChatHandler::removeBaseParticipantFromRoom(%s, %s)", room->getRoomId().c_str(), member->getId().c_str());
    participantChange(MessageParticipantChange::kRemoved, room->getRoomId(), member, false);
    reloadRoom(room);
}

// Changes requested here and changes reported by the transport meet in this method. It reads the
// room before storing, to learn whether the member was present, and again afterwards, to decide on
// the stored result.
void ChatHandler::participantChange(int change, const std::string& roomId,
                                    const std::shared_ptr<BaseParticipant>& member, bool admin) {
    const bool adding = change == MessageParticipantChange::kAdded;
    VLOG(1, "ChatHandler::participantChange %s (%s) %s room %s", member->getId().c_str(), admin ? "+A" : "-A",
         adding ? "added to" : "removed from", roomId.c_str());
    const auto before = getRoom(roomId);
    if (!before) {
        VLOG_WARNING("Member change in room %s is ignored: the room is not stored", roomId.c_str());
        return;
    }
    const bool changed = storeParticipantChange(*before, member, adding, admin);
    // The database may have closed meanwhile (the engine stopping).
    const auto room = getRoom(roomId);
    if (!room) {
        VLOG_WARNING("Member change in room %s stored, but the room can no longer be read", roomId.c_str());
        return;
    }
    const auto participant = asParticipant(member);
    // This is the case of a member who was stored before, for example when the transport reports
    // the join of somebody added here earlier. The room is the copy read after storing, so the
    // right sent is the one now in the database.
    if (adding && !changed && participant && room->isAdmin(participant) && transport_) {
        // The chat room's right follows the stored one.
        transport_->setUserAdmin(room, participant, true);
    }
    VLOG(2, "Change happened: %s", changed ? "Yes" : "No");
    // Only these changes are recorded here. In a created room without teams,
    // handleTransportParticipantChange writes the record when the transport reports the change,
    // and doing it here as well would show it twice. In a room without messages the record is
    // announced but not kept.
    if (changed && (room->getStatus() == RoomStatusNotCreated || room->hasTeams())) {
        insertParticipantChangeMessage(change, roomId, member, now(), room->getMessageCount() > 0);
    }
    triggerPoll();
}

// Tells whether the membership differs afterwards. Adding somebody absent or removing somebody
// present gives true; adding a present member or removing an absent one gives false. The database
// is called in all four cases, so a repeated addition still passes on its admin flag.
bool ChatHandler::storeParticipantChange(const Room& room, const std::shared_ptr<BaseParticipant>& member,
                                         bool adding, bool admin) {
    const BaseParticipantList members = room.getBaseParticipants();
    VLOG(2, "Room has %zu BaseParticipants", members.size());
    const bool present = members.contains(member, false);
    const auto db = database();
    const bool team = member->getBaseParticipantType() == BaseParticipantTypeTeam;
    if (adding && team) {
        db->addTeamToRoom(member->getId(), room.getRoomId());
    } else if (adding) {
        db->addUserToRoom(member->getId(), room.getRoomId(), admin ? 1 : 0);
    } else if (team) {
        // The removing calls take the room id first, the adding calls take it second. All are
        // strings, so the compiler does not notice a swap.
        db->removeTeamFromRoom(room.getRoomId(), member->getId());
    } else {
        db->removeUserFromRoom(room.getRoomId(), member->getId());
    }
    return adding != present;
}

void ChatHandler::insertParticipantChangeMessage(int change, const std::string& roomId,
                                                 const std::shared_ptr<BaseParticipant>& member, int64_t time,
                                                 bool keep) {
    const auto db = database();
    const MessageParticipantChange message(member, change, engine_);
    const std::string id = message.getMessageId();
    const int64_t sent = getUniqueSentTime(roomId, time);
    VLOG(2, "Insert MessageParticipantChange in db with timestamp %s/%llu", formatIsoTime(sent).c_str(),
         static_cast<unsigned long long>(sent));
    // Only a single person can be the sender of the record. For a team the field stays empty, and
    // the team is known from the content alone.
    const std::string sender = asParticipant(member) ? member->getId() : std::string();
    db->insertOrReplaceMessage(id, roomId, sender, message.getContent(), ChatMessageStatusReceived,
                               kParticipantChangeType, sent, kPlainFormat);
    // The record is marked as read at once, so that a membership change does not stand as an
    // unread message.
    db->markMessageRead(id);
    auto room = getRoom(roomId);
    if (room && room->isDirectMessage()) {
        resolveDuplicateDirectRooms(room);
    }
    // Loaded before the possible deletion below, because the event carries the message even when
    // the record does not stay.
    const auto stored = std::dynamic_pointer_cast<MessageParticipantChange>(getMessage(id));
    if ((room && room->hasTeams()) || !keep) {
        // Announced, not kept.
        db->deleteMessage(id);
        // Read again so that the event's room no longer reflects the deleted record. The result
        // can be null if the room is gone.
        room = getRoom(roomId);
    }
    send(std::make_shared<RoomParticipantChange>(room, member, change, stored));
}

} // namespace vantorel
