// The transport's reports on its chat rooms: a chat room filed under a local room when it is
// created, its members brought in line when it is joined, and the look-ups from server room
// ids to local rooms.

#include "handlers/ChatHandler.h"

#include "communication-sdk/RoomStatus.h"
#include "db/Database.h"
#include "handlers/ServiceLocator.h"
#include "http/WebRequestProvider.h"
#include "messenger/events/ChatEvents.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"
#include "objects/BaseParticipant.h"
#include "objects/Participant.h"
#include "objects/Room.h"
#include "transports/TransportBase.h"

namespace vantorel {

namespace {

// "id(A),id(A),id(-)," for the exit log line.
std::string memberList(const ChatHandler::BaseParticipants& admins, const ChatHandler::BaseParticipants& others) {
    // A null entry keeps its place with an empty id, so one admin "a" and one null other print as
    // "a(A),(-),".
    std::string list;
    for (const auto& admin : admins) {
        list += (admin ? admin->getId() : std::string()) + "(A),";
    }
    for (const auto& other : others) {
        list += (other ? other->getId() : std::string()) + "(-),";
    }
    return list;
}

void addMembers(Database& db, const ChatHandler::BaseParticipants& members, const std::string& roomId,
                std::int64_t admin) {
    for (const auto& member : members) {
        if (member) {
            db.addUserToRoom(member->getId(), roomId, admin);
        }
    }
}

} // namespace

// Files the chat room through updateRoomInDatabase and returns its local room id, empty when
// filing failed. The follow-ups come after filing because they look the room up by the id it was
// filed under.
std::string ChatHandler::onRoomCreated(std::string roomId, std::string serverRoomId, std::string subject,
                                       BaseParticipants admins, BaseParticipants others) {
    VLOG(2, "ChatHandler::onRoomCreatedEntry '%s' '%s'", roomId.c_str(), serverRoomId.c_str());
    // One admin, nobody else and no subject is the shape of a direct chat; such a room is checked
    // for duplicates below, once it is filed.
    const bool looksDirect = subject.empty() && admins.size() == 1 && others.empty();
    triggerPoll();
    // Decided before anything is stored: a second report of a filed chat room is a rejoin.
    const bool known = !roomId.empty() && !serverRoomId.empty() && !lookupRoomIdByServerRoomId(serverRoomId).empty();
    // With joined true, an existing room also takes the server room id and the created status;
    // with ownAdmin 0, a new or rejoined room starts without admin rights for the user.
    const std::string filed = updateRoomInDatabase(roomId, serverRoomId, subject, admins, others, true, 0);
    VLOG(2, "ChatHandler::onRoomCreatedExit '%s' '%s', %zu+%zu:'%s'", filed.c_str(), serverRoomId.c_str(),
         admins.size(), others.size(), memberList(admins, others).c_str());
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
        // The one decision goes to both calls, so members and admin states follow the same record.
        transport_->syncRoom(room, trustTransport ? 1 : 0);
        syncAdminStates(roomId, trustTransport);
    }
    triggerPoll();
}

// Runs a different query from lookupRoomIdByServerRoomId. A missing database and an unknown id
// both give an empty string, so callers cannot tell them apart.
std::string ChatHandler::getRoomIdByServerRoomId(std::string text) {
    const auto db = database();
    const DatabaseResult rows = db ? db->findRoomIdByServerRoomId(text) : DatabaseResult{};
    if (rows.empty()) {
        VLOG(1, "Room does not exist in Vantorel DB: '%s'", text.c_str());
        return {};
    }
    return rows.front().getText("id");
}

// The engine is held weakly and each later link may be null; a gap anywhere in the chain yields an
// empty string.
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

// Settles the local id in three steps: the given one, else the one stored for the server room id,
// else that of a new room. Members and status are written only once the room has been loaded; an
// empty result reports failure.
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
        // A new room must pass through the joined branch below, whatever the caller gave: its
        // server room id is stored there, and without it a later report could not find the room
        // and would create a second one.
        joined = true;
    }
    db->setRoomSubject(subject, roomId);
    const auto room = getRoom(roomId);
    if (!room) {
        VLOG_ERROR("Chat room %s reported for room %s, which is not stored", serverRoomId.c_str(), roomId.c_str());
        return {};
    }
    // A room with teams gets no individual members from the report.
    if (!room->hasTeams()) {
        addMembers(*db, admins, roomId, 1);
        addMembers(*db, others, roomId, 0);
    }
    if (joined) {
        // Has to be read before the next write replaces the stored status, or a return to a room
        // once left would look like a first join.
        const bool rejoining = room->getStatus() == RoomStatusNotMember;
        db->setRoomStatus(RoomStatusCreated, roomId);
        db->setRoomServerId(serverRoomId, roomId);
        if (rejoining) {
            VLOG(1, "We are rejoining a room - add a message participant change");
            db->setRoomAdmin(ownAdmin ? 1 : 0, roomId);
            // Without an own participant the rejoin is still stored, just without its message.
            if (const auto own = getOwnParticipant()) {
                insertParticipantChangeMessage(0, roomId, own, now(), true);
            }
        }
    }
    return roomId;
}

} // namespace vantorel
