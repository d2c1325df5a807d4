// The life of a room beside its chat room in the transport: a chat room filed under a local
// room when it is created or found, failed creations counted, joins, leaves and deletions
// followed, rooms listed and deleted on request, and the rooms checked once against the
// transport when it is first ready.

#include "handlers/chat/ChatHandler.h"

#include "communication-sdk/Attachment.h"
#include "communication-sdk/BaseParticipant.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/MessageList.h"
#include "communication-sdk/MessageQuery.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "communication-sdk/RoomQuery.h"
#include "communication-sdk/RoomStatus.h"
#include "db/Database.h"
#include "handlers/chat/AttachmentLoader.h"
#include "handlers/state/ServiceLocator.h"
#include "http/WebRequestProvider.h"
#include "messenger/MessengerImpl.h"
#include "misc/enumNames.h"
#include "misc/log.h"
#include "objects/MessageLoader.h"
#include "objects/RoomLoader.h"
#include "transports/TransportBase.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace vantorel {

namespace {

// "id(A),id(A),id(-)," for the exit log line.
std::string memberList(const ChatHandler::BaseParticipants& admins, const ChatHandler::BaseParticipants& others) {
    // A null member keeps its marker but has no id, so the log still shows how many were reported:
    // admins {a} with others {b, null} give "a(A),b(-),(-),".
    std::string list;
    for (const auto& admin : admins) {
        list += (admin ? admin->getId() : std::string()) + "(A),";
    }
    for (const auto& other : others) {
        list += (other ? other->getId() : std::string()) + "(-),";
    }
    return list;
}

// Files each member of the list under the room with the same admin value; updateRoomInDatabase
// passes 1 for the admins and 0 for the others. Null entries are skipped, as they have no id to
// store.
void addMembers(Database& db, const ChatHandler::BaseParticipants& members, const std::string& roomId,
                std::int64_t admin) {
    for (const auto& member : members) {
        if (member) {
            db.addUserToRoom(member->getId(), roomId, admin);
        }
    }
}

// An empty text does not count as blank, so checkRoomsAgainstTransport leaves a room without a
// subject alone and renames only one such as "   ". The characters go in as unsigned char because
// std::isspace is undefined for negative values, which the bytes of UTF-8 text become where char
// is signed.
bool onlyBlanks(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// The request value that makes handleRoomDeleteRequest delete at once; with any other value the
// room is only marked and left to the poll.
constexpr auto forceDeletion = static_cast<ForceDeleteRoom>(1);

} // namespace

// Files a created or rejoined chat room and returns the id of its local room, or an empty string
// when it could not be filed. The events and the duplicate check come after the filing because
// they work on the stored room.
std::string ChatHandler::onRoomCreated(std::string roomId, std::string serverRoomId, std::string subject,
                                       BaseParticipants admins, BaseParticipants others) {
    VLOG(2, "ChatHandler::onRoomCreatedEntry '%s' '%s'", roomId.c_str(), serverRoomId.c_str());
    // Judged by the transport's report alone: no subject, exactly one admin and nobody else. With
    // one admin and one other member, or with any subject, the room is not taken for a direct one.
    const bool looksDirect = subject.empty() && admins.size() == 1 && others.empty();
    triggerPoll();
    // Decided before anything is stored: a second report of a filed chat room is a rejoin.
    const bool known = !roomId.empty() && !serverRoomId.empty() && !lookupRoomIdByServerRoomId(serverRoomId).empty();
    const std::string filed = updateRoomInDatabase(roomId, serverRoomId, subject, admins, others, true, 0);
    VLOG(2, "ChatHandler::onRoomCreatedExit '%s' '%s', %zu+%zu:'%s'", filed.c_str(), serverRoomId.c_str(),
         admins.size(), others.size(), memberList(admins, others).c_str());
    if (filed.empty()) {
        return filed;
    }
    // A first creation sends no RoomJoined; only a chat room that was already filed does. The room
    // is loaded again here so that the event carries what the filing has just written.
    if (known) {
        if (const auto room = getRoom(filed)) {
            send(std::make_shared<RoomJoined>(room));
        }
    }
    if (looksDirect) {
        if (const auto room = getRoom(filed)) {
            resolveDuplicateDirectRooms(room);
        }
    }
    return filed;
}

// Brings a joined room in line with the transport. One decision, trustTransport, steers both the
// member sync and the admin states, so the two must keep getting the same value. Without a
// transport only the poll is triggered, which lets messages that waited for the join go out.
void ChatHandler::onRoomJoined(std::string roomId) {
    VLOG(2, "Room %s joined.", roomId.c_str());
    const auto room = getRoom(roomId);
    if (!room) {
        VLOG_WARNING("Joined room %s is not stored", roomId.c_str());
        return;
    }
    if (transport_) {
        // Only when the user alone administers the chat room is the database the better record.
        const bool trustTransport = !transport_->isOnlyAdmin(room);
        transport_->syncRoom(room, trustTransport ? 1 : 0);
        syncAdminStates(roomId, trustTransport);
    }
    triggerPoll();
}

// Returns the id of the first matching room, or an empty string when there is no match or no
// database. It runs a different database query from lookupRoomIdByServerRoomId, which is the one
// that decides where a chat room is filed, so the two are not interchangeable.
std::string ChatHandler::getRoomIdByServerRoomId(std::string text) {
    const auto db = database();
    const DatabaseResult rows = db ? db->findRoomIdByServerRoomId(text) : DatabaseResult{};
    if (rows.empty()) {
        VLOG(1, "Room does not exist in Vantorel DB: '%s'", text.c_str());
        return {};
    }
    return rows.front().getText("id");
}

// The engine is held weakly and may be gone, and each step after it may yield null; the first
// missing link makes the result an empty string, which callers have to expect.
std::string ChatHandler::getLimeServerUrl() {
    const auto engine = engine_.lock();
    const auto locator = engine ? engine->getServiceLocator() : nullptr;
    const auto provider = locator ? locator->get<WebRequestProvider>() : nullptr;
    return provider ? provider->getUrl("lime") : std::string();
}

std::string ChatHandler::lookupRoomIdByServerRoomId(const std::string& serverRoomId) {
    const auto db = database();
    const DatabaseResult rows = db ? db->getRoomIdByServerRoomId(serverRoomId) : DatabaseResult{};
    if (rows.empty()) {
        VLOG(1, "Room does not exist in Vantorel DB");
        return {};
    }
    return rows.front().getText("id");
}

// Finds the local room in three steps: the id given, else the room already filed under the server
// id, else a new room. An empty result means that nothing could be filed. For a stored room with
// joined false only the subject and the members are written: its status and server id stay, and
// ownAdmin has no effect.
std::string ChatHandler::updateRoomInDatabase(std::string roomId, const std::string& serverRoomId,
                                              const std::string& subject, const BaseParticipants& admins,
                                              const BaseParticipants& others, bool joined, bool ownAdmin) {
    const auto db = database();
    const auto engine = engine_.lock();
    if (!db || !engine) {
        VLOG_ERROR("Chat room %s cannot be filed without a database", serverRoomId.c_str());
        return {};
    }
    if (roomId.empty()) {
        roomId = lookupRoomIdByServerRoomId(serverRoomId);
    }
    if (roomId.empty()) {
        VLOG(2, "Creating new room in Vantorel DB");
        const auto created = engine->createRoom(ownAdmin, "");
        if (!created) {
            VLOG_ERROR("No room could be made for chat room %s", serverRoomId.c_str());
            return {};
        }
        roomId = created->getRoomId();
        VLOG(2, "New room has id %s", roomId.c_str());
        // A room made here has no server id yet. Setting joined sends it through the block below,
        // which stores the id and the status, even when onRoomFound called with joined false;
        // otherwise the next lookup would miss it and make another room.
        joined = true;
    }
    db->setRoomSubject(subject, roomId);
    const auto room = getRoom(roomId);
    if (!room) {
        VLOG_ERROR("Chat room %s reported for room %s, which is not stored", serverRoomId.c_str(), roomId.c_str());
        return {};
    }
    // The transport's lists are not copied into a room with teams, so its stored members stay as
    // they are.
    if (!room->hasTeams()) {
        addMembers(*db, admins, roomId, 1);
        addMembers(*db, others, roomId, 0);
    }
    if (joined) {
        // Has to be read before the status is overwritten with RoomStatusCreated, as that is the
        // only trace of the user having left.
        const bool rejoining = room->getStatus() == RoomStatusNotMember;
        db->setRoomStatus(RoomStatusCreated, roomId);
        db->setRoomServerId(serverRoomId, roomId);
        if (rejoining) {
            VLOG(1, "We are rejoining a room - add a message participant change");
            // onRoomLeft set the admin value to -1, so a rejoin has to put a real one back. The
            // change message gets kind 0 here, where onRoomLeft uses 1 for the leave.
            db->setRoomAdmin(ownAdmin ? 1 : 0, roomId);
            if (const auto own = getOwnParticipant()) {
                insertParticipantChangeMessage(0, roomId, own, now(), true);
            }
        }
    }
    return roomId;
}

// ---- Failures, finds, leaves ----

void ChatHandler::onRoomCreationFailed(std::string roomId) {
    VLOG_ERROR("Room creation failed for room %s", roomId.c_str());
    const auto db = database();
    if (!db || !getRoom(roomId)) {
        VLOG_WARNING("Room %s cannot be loaded, so its failed creation is ignored", roomId.c_str());
        return;
    }
    // The count is never reset: a room that failed four times has one attempt left for good.
    const int failures = db->getRoomCleared(roomId) + 1;
    // Stored before the branch, so that the final failure is counted as well. With 3 stored this
    // is failure 4 and the room goes back to RoomStatusNotCreated, where createPendingRooms finds
    // it; with 4 stored it is failure 5, which exceeds the limit and ends the attempts.
    db->setRoomCleared(failures, roomId);
    if (failures > 4) {
        VLOG_WARNING("Room creation failed %d times, stop trying to create the room", failures);
        db->setRoomStatus(RoomStatusCreationFailedPermanently, roomId);
        // Without this the messages would stay pending for good: sendPendingMessages skips a room
        // in this status and fails messages itself only for RoomStatusNotMember.
        markPendingMessagesErrorSent(roomId);
    } else {
        VLOG(1, "This was failure number %d - let's try again.", failures);
        db->setRoomStatus(RoomStatusNotCreated, roomId);
    }
    triggerPoll();
}

// Files a chat room that the transport already has. The empty room id forces the lookup by server
// id, and joined false keeps the status of a room that is already stored.
std::string ChatHandler::onRoomFound(std::string serverRoomId, std::string subject, BaseParticipants admins,
                                     BaseParticipants others, bool ownAdmin) {
    const std::string roomId = updateRoomInDatabase("", serverRoomId, subject, admins, others, false, ownAdmin);
    // Remembered even when the filing failed. checkRoomsAgainstTransport takes a server id that is
    // not in this set as missing, so the finds must be reported before sanityCheckRooms runs, or
    // existing rooms would be set to RoomStatusMigrated.
    transportRoomIds_.insert(serverRoomId);
    return roomId;
}

void ChatHandler::onRoomLeft(std::string roomId) {
    VLOG_INFO("onRoomLeft( %s )", roomId.c_str());
    const auto db = database();
    if (!db || !getRoom(roomId)) {
        VLOG_WARNING("Left room %s cannot be loaded, so it is ignored", roomId.c_str());
        return;
    }
    if (const auto own = getOwnParticipant()) {
        insertParticipantChangeMessage(1, roomId, own, now(), true);
    }
    db->setRoomStatus(RoomStatusNotMember, roomId);
    db->setRoomAdmin(-1, roomId);
    // Loaded again after the writes, so that the event shows the room as left.
    send(std::make_shared<RoomLeft>(getRoom(roomId)));
}

void ChatHandler::onRoomDeleted(std::string roomId) {
    VLOG_INFO("ChatHandler::onRoomDeleted");
    if (!getRoom(roomId)) {
        VLOG_WARNING("Deleted room %s cannot be loaded, so it is ignored", roomId.c_str());
        return;
    }
    // With the archive feature on, the room is hidden instead of removed, here without regard to
    // its message count; deleteRoom also looks at the count.
    deleteRoomInDatabase(roomId, isArchiveKept());
}

// ---- Requests ----

void ChatHandler::handleGetRoomListRequest(const std::shared_ptr<GetRoomListReq>& request) {
    // A request without a query is answered with all rooms; one with a query gets the matches
    // only.
    const auto query = request->getQuery();
    send(std::make_shared<GetRoomListResp>(request, query ? getRooms(query) : getAllRooms()));
}

std::vector<std::shared_ptr<Room>> ChatHandler::getRooms(const std::shared_ptr<RoomQuery>& query) {
    const auto db = database();
    return db ? RoomLoader(db, engine_.lock()).getRooms(query) : std::vector<std::shared_ptr<Room>>{};
}

std::vector<std::shared_ptr<Room>> ChatHandler::getAllRooms() {
    const auto db = database();
    return db ? RoomLoader(db, engine_.lock()).getAllRooms() : std::vector<std::shared_ptr<Room>>{};
}

void ChatHandler::handleRoomDeleteRequest(const std::shared_ptr<RoomDeleteReq>& request) {
    const auto room = request->getRoom();
    const std::string roomId = room ? room->getRoomId() : std::string();
    if (!getRoom(roomId)) {
        // Nothing is deleted, so nothing is reported as done.
        VLOG_WARNING("RoomDeleteReq for room '%s', which is not stored", roomId.c_str());
        send(std::make_shared<RoomDeleteResp>(request, false));
        return;
    }
    if (request->getForce() == forceDeletion) {
        deleteRoom(roomId, true);
    } else {
        markRoomForDeletion(roomId);
    }
    // True means that the request was accepted, not that the room is gone: a marked room waits for
    // the poll, and a forced deletion may still have to be finished by onRoomDeleted.
    send(std::make_shared<RoomDeleteResp>(request, true));
}

// ---- Deletion ----

void ChatHandler::markRoomForDeletion(const std::string& roomId) {
    // The deletion happens in two steps: the status is stored here, and processPendingRoomDeletes
    // picks the room up by it at a poll. Since the mark is in the database, it does not depend on
    // the transport being there now.
    VLOG(1, "Marking room %s for deletion", roomId.c_str());
    if (const auto db = database()) {
        db->setRoomStatus(RoomStatusDeletePending, roomId);
    }
    triggerPoll();
}

// The database must be set before this is called. Rooms are deleted without force, so direct rooms
// and rooms with teams end up hidden. A room that deleteRoom cannot handle for want of a transport
// keeps its status and comes up again at the next poll.
void ChatHandler::processPendingRoomDeletes() {
    const DatabaseResult rows = database()->getRoomsByStatus(RoomStatusDeletePending);
    if (rows.empty()) {
        return;
    }
    VLOG(1, "Pending room deletes: %lu", static_cast<unsigned long>(rows.size()));
    for (const auto& row : rows) {
        deleteRoom(row.getText("id"), false);
    }
}

// Decides between hiding, deleting at once and waiting for the transport. Apart from the case
// without a transport, each way out takes the room out of RoomStatusDeletePending, so that the
// poll does not start the same deletion twice.
void ChatHandler::deleteRoom(const std::string& roomId, bool force) {
    VLOG(1, "Delete room: %s - force = %s", roomId.c_str(), force ? "Yes" : "No");
    const auto room = getRoom(roomId);
    if (!room) {
        // Without the room there is no chat room to ask about; the rows go, or the room
        // would be asked for again at every poll.
        VLOG_WARNING("Room %s cannot be loaded, so only its rows are deleted", roomId.c_str());
        deleteRoomInDatabase(roomId, false);
        return;
    }
    if (!force && !room->canBeDeleted()) {
        // A direct room or a room with teams is never left: it is hidden until the next message.
        deleteRoomInDatabase(roomId, true);
        return;
    }
    if (!transport_) {
        VLOG_WARNING("Room %s cannot be deleted without the transport", roomId.c_str());
        return;
    }
    // True: the transport has no chat room left for it. False: it started the deletion, and
    // onRoomDeleted finishes it.
    if (transport_->deleteRoom(room)) {
        // An empty room is deleted outright even when the archive is kept, as it holds no messages
        // to preserve.
        deleteRoomInDatabase(roomId, isArchiveKept() && room->getMessageCount() != 0);
    } else {
        // The second status takes the room off the list that processPendingRoomDeletes reads, so
        // the transport is not asked again while its deletion is under way.
        database()->setRoomStatus(RoomStatusDeletePendingStep2, roomId);
    }
}

// Each message of a hidden room is kept, overwritten or removed as the archive features say.
void ChatHandler::hideRoomMessages(const std::string& roomId) {
    const auto room = getRoom(roomId);
    if (!room) {
        return;
    }
    auto query = std::make_shared<MessageQuery>();
    query->setRoom(room);
    // A count of -1 asks for all messages, from the first one on, so that none is left out of the
    // hiding.
    const MessageList messages = MessageLoader(database(), engine_.lock()).getMessages(query, -1, 0);
    for (int i = 0; i < messages.size(); ++i) {
        deleteMessageLocally(messages.at(i)->getMessageId());
    }
}

// Ends a room in the database, either hidden with its row kept or deleted with its messages and
// files. Both ways send the same two events, so listeners see a hidden room disappear just like a
// deleted one.
void ChatHandler::deleteRoomInDatabase(const std::string& roomId, bool hide) {
    VLOG(1, "ChatHandler::deleteRoomInDatabase %s", hide ? "hide" : "delete");
    const auto db = database();
    if (!db) {
        return;
    }
    if (hide) {
        hideRoomMessages(roomId);
        db->setRoomHidden(1, roomId);
        // Moves the room out of the deletion statuses: left as pending, it would be hidden anew at
        // each poll. Once unhidden by storeMessageInRoom it can send again.
        db->setRoomStatus(RoomStatusCreated, roomId);
    } else {
        VLOG(1, "Delete all attachments for room %s", roomId.c_str());
        // Collected before the messages are deleted, since the files can be removed only while the
        // attachment objects are at hand. If the room shows a and b but the deleted rows name only
        // a, just the files of a are removed.
        const auto attachments = AttachmentLoader(db, engine_).getRoomAttachments(roomId, true, true);
        // Only the attachments that went with the messages lose their files: a file that a
        // message of another room shows as well stays.
        std::set<std::string> gone;
        for (const auto& row : db->deleteRoomMessages(roomId)) {
            gone.insert(row.getText("attachmentid"));
        }
        for (const auto& attachment : attachments) {
            if (gone.contains(attachment->getAttachmentId())) {
                deleteAttachmentFiles(*attachment);
            }
        }
        db->deleteRoom(roomId);
    }
    send(std::make_shared<RoomDeleted>(roomId));
    send(std::make_shared<RoomListUpdated>());
}

// An engine that is already gone counts as the feature being off, so deletions are then real ones.
bool ChatHandler::isArchiveKept() {
    const auto engine = engine_.lock();
    return engine && engine->isFeatureEnabled(FeatureKeepDeletedMessageContentForArchive);
}

// ---- The check at the first transport-ready ----

void ChatHandler::sanityCheckRooms() {
    const auto db = database();
    if (!db) {
        return;
    }
    // Runs ahead of the checks, because checkEmptyRooms sets new deletion marks. Rooms it marks
    // reach checkRoomsAgainstTransport as RoomStatusDeletePending, which counts as settled there,
    // so the mark is kept.
    db->resetPendingRoomDeletions();
    if (db->isPhonebookVersion23OrNewer()) {
        checkPendingRooms(*db);
        checkEmptyRooms(*db);
    }
    checkRoomsAgainstTransport(*db);
}

// Clears out rooms that are still waiting to be created but have nobody to write to or nothing to
// send. They are deleted straight from the database, without the detour over the transport that
// markRoomForDeletion leads to.
void ChatHandler::checkPendingRooms(Database& db) {
    const DatabaseResult rows = db.getRoomsByStatus(RoomStatusNotCreated);
    VLOG(2, "Sanity check pending rooms: %lu", static_cast<unsigned long>(rows.size()));
    for (const auto& row : rows) {
        const std::string roomId = row.getText("id");
        VLOG(3, "Checking pending room: %s", roomId.c_str());
        const auto room = getRoom(roomId);
        if (!room) {
            deleteRoomInDatabase(roomId, false);
            continue;
        }
        // A draft keeps its room even when there are no messages, since deleting the room would
        // lose what the user has typed.
        if (!room->canBeDeleted() || room->hasDraft()) {
            continue;
        }
        const bool noMembers = room->getParticipants().empty();
        if (noMembers) {
            VLOG(1, "Deleting pending room without participants: %s", roomId.c_str());
        }
        const bool noMessages = room->getMessageCount() == 0;
        if (noMessages) {
            VLOG(1, "Deleting pending room without messages: %s", roomId.c_str());
        }
        // The reasons are logged one by one, but the room is deleted once, even when both hold.
        if (noMembers || noMessages) {
            deleteRoomInDatabase(roomId, false);
        }
    }
}

// Marks rooms without messages for deletion when at least one reason holds. Marking leaves the
// rest to deleteRoom, which asks the transport where needed and hides a room that cannot be
// deleted, so canBeDeleted is not asked here.
void ChatHandler::checkEmptyRooms(Database& db) {
    const DatabaseResult rows = db.getRoomsWithoutMessages();
    VLOG(2, "Sanity check empty rooms: %lu", static_cast<unsigned long>(rows.size()));
    for (const auto& row : rows) {
        const std::string roomId = row.getText("id");
        VLOG(3, "Checking empty room: %s", roomId.c_str());
        const auto room = getRoom(roomId);
        if (!room) {
            deleteRoomInDatabase(roomId, false);
            continue;
        }
        const struct {
            bool holds;
            const char* line;
        } reasons[] = {
            {room->getParticipants().empty(), "Marking empty room without participants for deletion: "},
            {room->getStatus() == RoomStatusNotMember, "Marking empty room, I am not a member of for deletion: "},
            {room->getServerRoomId().empty(), "Marking empty room, which has no Linphone room for deletion: "},
        };
        // There is no early exit, so that each reason gets its log line; a second mark only writes
        // the same status again.
        for (const auto& reason : reasons) {
            if (reason.holds) {
                VLOG(1, "%s%s", reason.line, roomId.c_str());
                markRoomForDeletion(roomId);
            }
        }
    }
}

// Compares each stored room with the server ids collected by onRoomFound. A room the transport has
// is only checked for a blank subject; one it lacks gets a status that says why, and may lose its
// admin value.
void ChatHandler::checkRoomsAgainstTransport(Database& db) {
    VLOG(3, "Listing all rooms:");
    for (const auto& room : getAllRooms()) {
        const std::string& roomId = room->getRoomId();
        const std::string serverRoomId = room->getServerRoomId();
        const int status = room->getStatus();
        const bool present = transportRoomIds_.contains(serverRoomId);
        const std::string subject = room->getSubject(false);
        VLOG(3, "%s = %s (%s, %s), subject of %zu bytes, Participants: %zu %s", roomId.c_str(), serverRoomId.c_str(),
             roomStatusToString(status), present ? "Exists" : "No", subject.size(),
             static_cast<std::size_t>(room->getBaseParticipants().size()), room->isDirectMessage() ? "DM" : "");
        if (present) {
            if (onlyBlanks(subject)) {
                VLOG_WARNING("Room subject only contained spaces - we have to rename it");
                setSubject("_", room, true);
            }
            continue;
        }
        // These statuses already explain why the transport has no such room, so they are left as
        // they are. Of the rest, a room in RoomStatusCreated with a server id becomes Migrated,
        // and one without a server id goes back to NotCreated, for createPendingRooms to take up.
        const bool settled = status == RoomStatusNotMember || status == RoomStatusDeletePending ||
                             status == RoomStatusDeletePendingStep2 || status == RoomStatusMigrated;
        if (!settled && !serverRoomId.empty()) {
            VLOG(1, "Missing in transport - set state to RoomStatusMigrated");
            db.setRoomStatus(RoomStatusMigrated, roomId);
        } else if (!settled) {
            VLOG(1, "Previous creation failed - set state back to RoomStatusNotCreated");
            db.setRoomStatus(RoomStatusNotCreated, roomId);
        }
        // Uses the status read before the writes above. A room that was Created and has just
        // become Migrated therefore still gets -1 here, while one that was Migrated beforehand is
        // skipped.
        if (status != RoomStatusMigrated && !serverRoomId.empty() && room->isMember()) {
            db.setRoomAdmin(-1, roomId);
        }
    }
}

} // namespace vantorel
