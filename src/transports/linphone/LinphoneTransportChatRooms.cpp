// Chat rooms: finding a room's chat room, creating, leaving and deleting it, its subject,
// typing, members and admins, and bringing the members of the database and of the chat
// room in line.

#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "handlers/chat/ChatCallbackHandler.h"
#include "misc/Helper.h"
#include "misc/linphoneMutex.h"
#include "misc/log.h"
#include "misc/timetext.h"
#include "transports/linphone/LinphoneTexts.h"
#include "transports/linphone/LinphoneTransport.h"

#include <algorithm>
#include <cinttypes>

namespace vantorel {

namespace {

// A sender in a group room is named by its device (the "gr" parameter); the user is the
// address without it.
std::string userUri(const LinphoneAddress* address) {
    // The "gr" parameter is taken off a clone, so the caller's address keeps its device. Two
    // devices of one user, say gr=a and gr=b, then give the same string here. The clone is
    // released once the string has been built.
    LinphoneAddress* user = linphone_address_clone(address);
    linphone_address_remove_uri_param(user, "gr");
    std::string result = LinphoneTransport::uriOnly(user);
    linphone_address_unref(user);
    return result;
}

// An empty subject travels as the placeholder kEmptySubject. Creating a room and changing its
// subject both go through here, and subjectOf turns the placeholder back, so the two must stay in
// step.
std::string subjectOnWire(const std::string& subject) {
    return subject.empty() ? kEmptySubject : subject;
}

// Reverses subjectOnWire for a subject read from a chat room. A subject that equals the
// placeholder itself therefore also reads as empty.
std::string subjectOf(LinphoneChatRoom* room) {
    const std::string subject = textOf(linphone_chat_room_get_subject(room));
    return subject == kEmptySubject ? std::string() : subject;
}

using Participants = std::vector<std::shared_ptr<Participant>>;
using BaseParticipants = ChatCallbackHandler::BaseParticipants;

// Converts the element type for onRoomFound. The new vector holds shared pointers to the same
// participants, not copies of them.
BaseParticipants asBase(const Participants& participants) {
    return BaseParticipants(participants.begin(), participants.end());
}

void logMembers(const char* label, const Participants& members) {
    VLOG(1, "Participants: %s", label);
    for (const auto& member : members) {
        VLOG(1, "  %s", member->getId().c_str());
    }
}

// Members are matched by SIP id, not by pointer, because the database and the chat room can supply
// separate objects for one person. The comparison is an exact string match.
bool contains(const Participants& members, const std::shared_ptr<Participant>& member) {
    return std::any_of(members.begin(), members.end(),
                       [&](const auto& other) { return other->getSipId() == member->getSipId(); });
}

// The members of from that are in neither of the two lists.
Participants missingFrom(const Participants& from, const Participants& first, const Participants& second) {
    Participants missing;
    // The order of from is kept. A member that sits in first or second under either role counts as
    // present, which is what lets syncRoom tell a newcomer from someone whose role differs.
    std::copy_if(from.begin(), from.end(), std::back_inserter(missing),
                 [&](const auto& member) { return !contains(first, member) && !contains(second, member); });
    return missing;
}

} // namespace

// Accepts encrypted conference rooms that are not one-to-one, which matches what createChatRoom
// asks for by enabling both group and encryption. iterateRooms passes over the others.
bool LinphoneTransport::isValidChatRoom(LinphoneChatRoom* room) {
    return linphone_chat_room_has_capability(room, LinphoneChatRoomCapabilitiesConference) &&
           linphone_chat_room_has_capability(room, LinphoneChatRoomCapabilitiesEncrypted) &&
           !linphone_chat_room_has_capability(room, LinphoneChatRoomCapabilitiesOneToOne);
}

// Walks the core's list and returns the first chat room bound to this id. The pointer is borrowed:
// the core owns the room, so callers must not unref it. A null result covers both a missing core
// and an unknown id, and the methods below treat the two alike.
LinphoneChatRoom* LinphoneTransport::findChatRoom(const std::string& roomId) const {
    if (mCore == nullptr) {
        return nullptr;
    }
    const bctbx_list_t* rooms = linphone_core_get_chat_rooms(mCore);
    // An empty bctbx list is a null pointer, so a core without any chat rooms also ends here.
    if (rooms == nullptr) {
        VLOG_WARNING("linphone_core_get_chat_rooms returned NULL!");
        return nullptr;
    }
    for (const bctbx_list_t* it = rooms; it != nullptr; it = bctbx_list_next(it)) {
        auto* room = static_cast<LinphoneChatRoom*>(bctbx_list_get_data(it));
        if (getRoomId(room) == roomId) {
            return room;
        }
    }
    VLOG(4, "Did not find room '%s'", roomId.c_str());
    return nullptr;
}

std::shared_ptr<Participant> LinphoneTransport::participantForAddress(const LinphoneAddress* address) const {
    if (address == nullptr || !mChatCallbackHandler) {
        return nullptr;
    }
    // The device part is dropped before the lookup, so messages from a user's phone and tablet
    // lead to the same SIP id.
    const std::string uri = userUri(address);
    const char* displayName = linphone_address_get_display_name(address);
    if (displayName == nullptr || *displayName == '\0') {
        // Without a display name the URI stands in as the first name and the last name stays
        // empty, so the participant still has something to show.
        return mChatCallbackHandler->getParticipantFromSip(uri, uri, "");
    }
    auto [firstName, lastName] = Helper::splitFirstWord(displayName);
    return mChatCallbackHandler->getParticipantFromSip(uri, firstName, lastName);
}

// Collects either the admins or the other members, depending on the flag, so a caller needing both
// calls it twice. The local user is not in liblinphone's participant list and has to be fetched
// with linphone_chat_room_get_me.
std::vector<std::shared_ptr<Participant>> LinphoneTransport::chatRoomMembers(LinphoneChatRoom* room,
                                                                             bool admins) const {
    Participants members;
    bctbx_list_t* participants = linphone_chat_room_get_participants(room);
    for (bctbx_list_t* it = participants; it != nullptr; it = bctbx_list_next(it)) {
        auto* participant = static_cast<LinphoneParticipant*>(bctbx_list_get_data(it));
        // Comparing with FALSE first turns liblinphone's bool_t into a real bool, so that the
        // comparison with admins is between two bools.
        if ((linphone_participant_is_admin(participant) != FALSE) != admins) {
            continue;
        }
        // Someone for whom no participant can be obtained is left out silently, so the result can
        // be shorter than the chat room's own list.
        if (auto member = participantForAddress(linphone_participant_get_address(participant))) {
            members.push_back(std::move(member));
        }
    }
    // The list and the reference on each entry belong to the caller and are both given back here.
    // The members returned are the application's own objects and do not depend on them.
    bctbx_list_free_with_data(participants,
                              reinterpret_cast<bctbx_list_free_func>(linphone_participant_unref));
    return members;
}

// Reports the chat rooms the core already knows to the callback handler and ties each to the room
// id it answers with. Without that binding findChatRoom could not find the room by its id.
void LinphoneTransport::iterateRooms() {
    if (mCore == nullptr || !mChatCallbackHandler) {
        return;
    }
    int all = 0;
    int valid = 0;
    for (const bctbx_list_t* it = linphone_core_get_chat_rooms(mCore); it != nullptr;
         it = bctbx_list_next(it)) {
        auto* room = static_cast<LinphoneChatRoom*>(bctbx_list_get_data(it));
        ++all;
        // Rooms in any other state than Created, such as one still being set up or already
        // terminated, are skipped as well and not counted as valid. With five rooms, one of them
        // one-to-one and one still being created, the log below says 5 and 3.
        if (!isValidChatRoom(room) || linphone_chat_room_get_state(room) != LinphoneChatRoomStateCreated) {
            continue;
        }
        ++valid;
        LinphoneParticipant* me = linphone_chat_room_get_me(room);
        const std::string roomId = mChatCallbackHandler->onRoomFound(
            addressToString(linphone_chat_room_get_conference_address(room)), subjectOf(room),
            asBase(chatRoomMembers(room, true)), asBase(chatRoomMembers(room, false)),
            me != nullptr && linphone_participant_is_admin(me));
        // An id that is already bound is left alone; just a room without one takes the id from the
        // handler.
        if (getRoomId(room).empty()) {
            bindRoom(room, roomId);
        }
        setRoomJoinedFlag(room);
        addChatRoomCallbacks(room);
    }
    VLOG_INFO("Linphone has %d rooms of which %d are valid", all, valid);
}

void LinphoneTransport::createChatRoom(const std::string& roomId, const std::string& subject,
                                       const std::vector<std::string>& sipIds) {
    if (!hasCoreFor("createChatRoom") || !mChatCallbackHandler) {
        return;
    }
    // An empty list is reported as a failed creation, so the handler hears about it instead of
    // waiting for a room that will not come.
    if (sipIds.empty()) {
        VLOG_ERROR("Room has no participants, so it will not be created: %s", roomId.c_str());
        mChatCallbackHandler->onRoomCreationFailed(roomId);
        return;
    }
    bctbx_list_t* addresses = nullptr;
    for (const std::string& sipId : sipIds) {
        // An id that does not yield an address is skipped and the room is requested without that
        // person. Each address that is created belongs to the list and is released with it further
        // down.
        if (LinphoneAddress* address = createAddress(sipId)) {
            addresses = bctbx_list_append(addresses, address);
        }
    }
    LinphoneChatRoomParams* params = linphone_core_create_default_chat_room_params(mCore);
    linphone_chat_room_params_enable_group(params, TRUE);
    linphone_chat_room_params_enable_encryption(params, TRUE);
    linphone_chat_room_params_set_subject(params, subjectOnWire(subject).c_str());
    // The null argument leaves the choice of the local address to liblinphone, which uses the
    // default account.
    LinphoneChatRoom* room = linphone_core_create_chat_room_6(mCore, params, nullptr, addresses);
    // The parameters and addresses are released before the result is checked, so the failure path
    // needs no clean-up of its own.
    linphone_chat_room_params_unref(params);
    bctbx_list_free_with_data(addresses, reinterpret_cast<bctbx_list_free_func>(linphone_address_unref));
    VLOG(2, "LinphoneChatRoom: cr=%p\n", static_cast<void*>(room));
    // A room returned here is not necessarily ready: liblinphone finishes the creation with the
    // conference server later and reports it through the room's state. Null means the request
    // could not even be started.
    if (room == nullptr) {
        VLOG_ERROR("TransportSip: Create chat room failed: %s", roomId.c_str());
        mChatCallbackHandler->onRoomCreationFailed(roomId);
        return;
    }
    // liblinphone 5.1 hands out no reference of the caller's own here: the core keeps it.
    bindRoom(room, roomId);
}

void LinphoneTransport::leaveRoom(const std::string& roomId) {
    if (LinphoneChatRoom* room = findChatRoom(roomId)) {
        VLOG(1, "linphone_core_leave_chat_room(%p)", static_cast<void*>(room));
        linphone_chat_room_leave(room);
    }
}

// The result tells whether nothing was left to delete: true when no chat room has this id, false
// when one was found and its deletion was handed to the core. Callers must not read false as a
// failure.
bool LinphoneTransport::deleteRoom(const std::string& roomId) {
    LinphoneChatRoom* room = findChatRoom(roomId);
    if (room == nullptr) {
        return true;
    }
    VLOG(1, "linphone_core_delete_chat_room(%p)", static_cast<void*>(room));
    linphone_core_delete_chat_room(mCore, room);
    return false;
}

void LinphoneTransport::markRoomAsRead(const std::string& roomId) {
    if (LinphoneChatRoom* room = findChatRoom(roomId)) {
        std::lock_guard lock(linphoneMutex);
        VLOG(1, "linphone_chat_room_mark_as_read(%s)", roomId.c_str());
        linphone_chat_room_mark_as_read(room);
    }
}

void LinphoneTransport::setRoomSubject(const std::string& roomId, const std::string& subject) {
    if (LinphoneChatRoom* room = findChatRoom(roomId)) {
        const std::string text = subjectOnWire(subject);
        // Logs the length and not the text, which keeps the subject out of the log. The length is
        // that of the text sent, so clearing a subject shows the placeholder's size, not 0.
        VLOG(1, "linphone_chat_room_set_subject(%s, [%zu bytes])", roomId.c_str(), text.size());
        linphone_chat_room_set_subject(room, text.c_str());
    }
}

// False covers an unknown room as well as one that has not been joined.
bool LinphoneTransport::isRoomJoined(const std::string& roomId) const {
    LinphoneChatRoom* room = findChatRoom(roomId);
    return room != nullptr && getRoomJoinedFlag(room);
}

// Reads the flag that syncRoom sets before it changes the chat room's members. An unknown room
// counts as not syncing.
bool LinphoneTransport::isRoomSyncOngoing(const std::string& roomId) const {
    LinphoneChatRoom* room = findChatRoom(roomId);
    return room != nullptr && getRoomSyncOngoingFlag(room);
}

void LinphoneTransport::compose(const std::string& roomId) {
    LinphoneChatRoom* room = findChatRoom(roomId);
    VLOG(1, "LinphoneTransport::compose(%s), cr=%p", roomId.c_str(), static_cast<void*>(room));
    if (room != nullptr) {
        linphone_chat_room_compose(room);
    }
}

void LinphoneTransport::addUserInExistingRoom(const std::string& roomId, const ParticipantPtr& participant,
                                              bool admin) {
    VLOG(1, "LinphoneTransport::addUserInExistingRoom %s (%s) -> %s", participant->getSipId().c_str(),
         admin ? "A" : "-", roomId.c_str());
    LinphoneChatRoom* room = findChatRoom(roomId);
    LinphoneAddress* address = createAddress(participant->getSipId());
    if (room != nullptr && address != nullptr) {
        linphone_chat_room_add_participant(room, address);
    }
    // Room and address are looked up independently, so the address has to be released even when
    // the room was not found.
    if (address != nullptr) {
        linphone_address_unref(address);
    }
}

// The chat room's participant with the member's SIP id; null when either is missing.
LinphoneParticipant* LinphoneTransport::findChatRoomParticipant(LinphoneChatRoom* room,
                                                                const ParticipantPtr& member) const {
    // Accepting null here lets setUserAdmin pass on the result of findChatRoom without a check of
    // its own.
    if (room == nullptr) {
        return nullptr;
    }
    LinphoneAddress* address = createAddress(member->getSipId());
    if (address == nullptr) {
        return nullptr;
    }
    LinphoneParticipant* participant = linphone_chat_room_find_participant(room, address);
    // The address serves the search alone and can go before the participant is returned. Callers
    // use that participant straight away and do not unref it.
    linphone_address_unref(address);
    return participant;
}

void LinphoneTransport::removeUserFromExistingRoom(const std::string& roomId,
                                                   const ParticipantPtr& participant) {
    VLOG(1, "LinphoneTransport::removeUserFromExistingRoom %s -> %s", participant->getSipId().c_str(),
         roomId.c_str());
    LinphoneChatRoom* room = findChatRoom(roomId);
    // A missing room returns before the search, so the warning below is kept for someone who is
    // not in an existing chat room.
    if (room == nullptr) {
        return;
    }
    if (LinphoneParticipant* found = findChatRoomParticipant(room, participant)) {
        linphone_chat_room_remove_participant(room, found);
    } else {
        VLOG_WARNING("Participant was a ghost!");
    }
}

void LinphoneTransport::setUserAdmin(const std::string& roomId, const ParticipantPtr& participant,
                                     bool admin) {
    VLOG(1, "LinphoneTransport::setUserAdmin %s, %s, %s", participant->getId().c_str(), roomId.c_str(),
         admin ? "Yes" : "No");
    // Does nothing when the room is unknown or the user is not in it; the caller gets no sign of
    // either.
    LinphoneChatRoom* room = findChatRoom(roomId);
    if (LinphoneParticipant* found = findChatRoomParticipant(room, participant)) {
        linphone_chat_room_set_participant_admin_status(room, found, admin);
    }
}

bool LinphoneTransport::isUserAdmin(const std::string& roomId, const ParticipantPtr& participant) const {
    LinphoneChatRoom* room = findChatRoom(roomId);
    if (room == nullptr) {
        return false;
    }
    // The local user is not among the chat room's participants, so a search by SIP id is replaced
    // by linphone_chat_room_get_me for them.
    LinphoneParticipant* found =
        participant->isMe() ? linphone_chat_room_get_me(room) : findChatRoomParticipant(room, participant);
    return found != nullptr && linphone_participant_is_admin(found);
}

// True when the local user is an admin and no other participant is. With two ordinary members
// beside an admin user the answer is true; once one of them is promoted it becomes false. An admin
// who is alone in the room also gets true.
bool LinphoneTransport::isOnlyAdmin(const std::string& roomId) const {
    LinphoneChatRoom* room = findChatRoom(roomId);
    LinphoneParticipant* me = room != nullptr ? linphone_chat_room_get_me(room) : nullptr;
    if (me == nullptr || !linphone_participant_is_admin(me)) {
        return false;
    }
    bctbx_list_t* participants = linphone_chat_room_get_participants(room);
    bool otherAdmin = false;
    for (bctbx_list_t* it = participants; it != nullptr; it = bctbx_list_next(it)) {
        // The loop can look for any admin at all because the list does not contain the local user,
        // whose own status was checked above.
        otherAdmin = otherAdmin || linphone_participant_is_admin(
                                       static_cast<LinphoneParticipant*>(bctbx_list_get_data(it)));
    }
    bctbx_list_free_with_data(participants,
                              reinterpret_cast<bctbx_list_free_func>(linphone_participant_unref));
    return !otherAdmin;
}

// Compares the members of the database with those of the chat room and changes one side to match
// the other. A nonzero direction makes the chat room the model and reports the differences to the
// handler; 0 makes the database the model and sends requests to the chat room.
bool LinphoneTransport::syncRoom(const std::string& roomId, int32_t direction,
                                 const std::vector<ParticipantPtr>& databaseAdmins,
                                 const std::vector<ParticipantPtr>& databaseNonAdmins) {
    const bool towardsDatabase = direction != 0;
    VLOG(1, "LinphoneTransport::syncRoom %s to %s", roomId.c_str(), towardsDatabase ? "DB" : "Linphone");
    LinphoneChatRoom* room = findChatRoom(roomId);
    // A chat room that has not been joined is left untouched, so its member list is never taken as
    // the model for the database or altered from it.
    if (room == nullptr || !getRoomJoinedFlag(room) || !mChatCallbackHandler) {
        return false;
    }
    const Participants roomAdmins = chatRoomMembers(room, true);
    const Participants roomNonAdmins = chatRoomMembers(room, false);
    // From here on, new is the side to be matched and old the side to be changed, so one
    // comparison serves both directions. These are references to the lists above, not copies.
    const Participants& newAdmins = towardsDatabase ? roomAdmins : databaseAdmins;
    const Participants& newNonAdmins = towardsDatabase ? roomNonAdmins : databaseNonAdmins;
    const Participants& oldAdmins = towardsDatabase ? databaseAdmins : roomAdmins;
    const Participants& oldNonAdmins = towardsDatabase ? databaseNonAdmins : roomNonAdmins;
    logMembers("newAdmins", newAdmins);
    logMembers("newNonAdmins", newNonAdmins);
    logMembers("oldAdmins", oldAdmins);
    logMembers("oldNonAdmins", oldNonAdmins);
    const size_t databaseTotal = databaseAdmins.size() + databaseNonAdmins.size();
    const size_t roomTotal = roomAdmins.size() + roomNonAdmins.size();
    // The totals are logged for information and decide nothing. Equal totals can still hide a
    // difference: A and B against A and C are two each, yet one member goes and one comes.
    if (databaseTotal != roomTotal) {
        VLOG_INFO("Room has %lu participants in DB, but %lu in Linphone",
                  static_cast<unsigned long>(databaseTotal), static_cast<unsigned long>(roomTotal));
    }
    // Both old lists are checked, so a change of role alone neither adds nor removes anyone. With
    // new admins {A}, new non-admins {B, C}, old admins {B} and old non-admins {D}, A is added as
    // admin, C as non-admin and D is up for removal, while B stays where it is.
    const Participants addAsAdmin = missingFrom(newAdmins, oldAdmins, oldNonAdmins);
    const Participants addAsNonAdmin = missingFrom(newNonAdmins, oldAdmins, oldNonAdmins);
    const Participants removed = missingFrom(oldAdmins, newAdmins, newNonAdmins);
    const Participants removedNonAdmins = missingFrom(oldNonAdmins, newAdmins, newNonAdmins);
    // Taken once, so that all changes reported by one sync carry the same time.
    const auto now = static_cast<int64_t>(currentTimeMs());
    for (const Participants* list : {&removed, &removedNonAdmins}) {
        for (const auto& member : *list) {
            // A member for whom isInOwnDomain is false is kept although the other side does not
            // have them. This holds in both directions and for removals alone; additions are not
            // filtered.
            if (!mChatCallbackHandler->isInOwnDomain(member)) {
                continue;
            }
            if (towardsDatabase) {
                mChatCallbackHandler->onParticipantRemoved(roomId, member, now);
            } else {
                // Set before the request goes out, so isRoomSyncOngoing can already answer for it
                // while the change is under way. When nobody is to be removed or added the flag is
                // not touched.
                setRoomSyncOngoingFlag(room, RoomSync::Removing);
                removeUserFromExistingRoom(roomId, member);
            }
        }
    }
    // Additions follow the removals, so a sync that does both towards the chat room sets Adding
    // last.
    for (const auto& [list, admin] : {std::pair{&addAsAdmin, true}, std::pair{&addAsNonAdmin, false}}) {
        for (const auto& member : *list) {
            if (towardsDatabase) {
                mChatCallbackHandler->onParticipantAdded(roomId, member, now);
            } else {
                setRoomSyncOngoingFlag(room, RoomSync::Adding);
                addUserInExistingRoom(roomId, member, admin);
            }
        }
    }
    // Reports whether members were missing on the side being changed, in either direction.
    // Removals do not count: in the example above, a sync in which only D had to go returns false.
    // It says nothing about whether the requests succeed.
    return !addAsAdmin.empty() || !addAsNonAdmin.empty();
}

// ---- The transport interface's room entries: the room's id, stored subject and members ----

std::vector<std::string> LinphoneTransport::sipIdsOf(const std::vector<ParticipantPtr>& participants) {
    std::vector<std::string> sipIds;
    sipIds.reserve(participants.size() + 1);
    for (const auto& participant : participants) {
        sipIds.push_back(participant->getSipId());
    }
    return sipIds;
}

// This and the following overloads take what they need from the room object and hand over to the
// versions that work on a room id. They dereference the room directly, so it must not be null.
void LinphoneTransport::createChatRoom(RoomPtr room) {
    createChatRoom(room->getRoomId(), room->getSubject(true), sipIdsOf(room->getParticipants()));
}

void LinphoneTransport::leaveRoom(RoomPtr room) {
    leaveRoom(room->getRoomId());
}

// Passes on the same meaning of the result: true when there was no chat room to delete.
bool LinphoneTransport::deleteRoom(RoomPtr room) {
    return deleteRoom(room->getRoomId());
}

void LinphoneTransport::markRoomAsRead(RoomPtr room) {
    markRoomAsRead(room->getRoomId());
}

void LinphoneTransport::setRoomSubject(RoomPtr room, const std::string& subject) {
    setRoomSubject(room->getRoomId(), subject);
}

bool LinphoneTransport::isRoomJoined(RoomPtr room) {
    return isRoomJoined(room->getRoomId());
}

bool LinphoneTransport::isRoomSyncOngoing(RoomPtr room) {
    return isRoomSyncOngoing(room->getRoomId());
}

void LinphoneTransport::compose(RoomPtr room) {
    compose(room->getRoomId());
}

void LinphoneTransport::addUserInExistingRoom(RoomPtr room, ParticipantPtr participant, bool admin) {
    addUserInExistingRoom(room->getRoomId(), participant, admin);
}

void LinphoneTransport::removeUserFromExistingRoom(RoomPtr room, ParticipantPtr participant) {
    removeUserFromExistingRoom(room->getRoomId(), participant);
}

void LinphoneTransport::setUserAdmin(RoomPtr room, ParticipantPtr participant, bool admin) {
    setUserAdmin(room->getRoomId(), participant, admin);
}

bool LinphoneTransport::isUserAdmin(RoomPtr room, ParticipantPtr participant) {
    return isUserAdmin(room->getRoomId(), participant);
}

bool LinphoneTransport::isOnlyAdmin(RoomPtr room) {
    return isOnlyAdmin(room->getRoomId());
}

// The room's stored admins and non-admins form the database side of the comparison; the chat
// room's side is read from liblinphone during the call.
bool LinphoneTransport::syncRoom(RoomPtr room, int32_t direction) {
    return syncRoom(room->getRoomId(), direction, room->getAdmins().getAllParticipants(true),
                    room->getNonAdmins().getAllParticipants(true));
}

} // namespace vantorel
