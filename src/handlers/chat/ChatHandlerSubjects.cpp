// Room subjects, kept in step with the transport's chat rooms, and numbered subjects for
// duplicate direct rooms so that one direct room per person remains.

#include "handlers/chat/ChatHandler.h"

#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageSubjectChange.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "communication-sdk/RoomQuery.h"
#include "communication-sdk/RoomStatus.h"
#include "communication-sdk/Team.h"
#include "db/Database.h"
#include "db/StoredMessageKind.h"
#include "misc/log.h"
#include "objects/RoomLoader.h"

#include <map>

namespace vantorel {

namespace {

// An incoming subject equal to this text is stored as an empty one by onSubjectChanged.
constexpr const char* kEmptySubjectMarker = "[EMPTY SUBJECT]";

} // namespace

// A response is sent on each path. For a missing or unstored room it carries changed = false and
// the room as it came, which may be null.
void ChatHandler::handleRoomSetSubjectRequest(const std::shared_ptr<RoomSetSubjectReq>& request) {
    const auto room = request->getRoom();
    bool changed = false;
    if (!room || !getRoom(room->getRoomId())) {
        VLOG_WARNING("Trying to set subject on a room that is not stored.");
    } else {
        changed = setSubject(request->getSubject(), room, false);
        // A change applied straight to the database happens after setSubject's own reload, so the
        // room is read again before it goes into the response.
        reloadRoom(room);
    }
    send(std::make_shared<RoomSetSubjectResp>(request, room, changed));
}

// Returns true once a change is queued or applied, which does not mean that the transport has
// confirmed it. With force, the editable and empty-subject checks are skipped, but an unchanged
// subject still returns false.
bool ChatHandler::setSubject(const std::string& subject, const std::shared_ptr<Room>& room, bool force) {
    VLOG(1, "Setting subject for room %s (%zu bytes)", room->getRoomId().c_str(), subject.size());
    if (!force && !room->isSubjectEditable()) {
        VLOG_WARNING("Trying to set subject on a room where this is not possible.");
        return false;
    }
    if (!force && subject.empty()) {
        VLOG_WARNING("Trying to set subject to nothing. This is not allowed.");
        return false;
    }
    // The comparison and the choice of path below depend on the stored state, not on the copy that
    // the caller passed in.
    reloadRoom(room);
    if (!isSubjectChangeNeeded(*room, subject)) {
        VLOG(1, "Subject change was not needed");
        return false;
    }
    const bool transportKnowsRoom = !room->getServerRoomId().empty() || room->getStatus() == RoomStatusCreated ||
                                    room->getStatus() == RoomStatusCreationPending;
    if (transportKnowsRoom) {
        const MessageSubjectChange message(subject, engine_);
        VLOG(1, "Setting subject change message %s in room %s to ChatMessageStatusPending",
             message.getMessageId().c_str(), room->getRoomId().c_str());
        // Only a pending message is written here. The room keeps its old subject until
        // onSubjectChanged runs for it.
        storeSubjectChange(message.getMessageId(), room->getRoomId(), subject);
        triggerPoll();
    } else {
        VLOG(1, "Linphone is not aware of room (yet), we just change the subject in the database");
        onSubjectChanged(room->getRoomId(), subject, now());
    }
    return true;
}

// Compares with the newest stored change message, pending ones included, so repeating a request
// that is still waiting queues nothing new. The room's own subject counts only when there is no
// such message. Relies on the rows coming oldest first.
bool ChatHandler::isSubjectChangeNeeded(const Room& room, const std::string& subject) {
    const DatabaseResult changes = database()->getRoomMessagesByType(kSubjectChangeType, room.getRoomId());
    const std::string latest = changes.empty() ? room.getSubject(true) : changes.back().getText("content");
    return latest != subject;
}

void ChatHandler::storeSubjectChange(const std::string& messageId, const std::string& roomId,
                                     const std::string& subject) {
    database()->insertMessage(messageId, roomId, ownUserId(), subject, ChatMessageStatusPending, kSubjectChangeType,
                              kPlainFormat);
}

// Applies a subject to the stored room and announces it. Each change ends up as one delivered
// message: either the pending one registered for the room, or a new row written here.
void ChatHandler::onSubjectChanged(std::string roomId, std::string subject, int64_t time) {
    const auto db = database();
    if (!db || !getRoom(roomId)) {
        VLOG_WARNING("Subject change of room %s is ignored: the room is not stored", roomId.c_str());
        return;
    }
    if (subject == kEmptySubjectMarker) {
        subject.clear();
    }
    const auto pending = pendingSubjectChanges_.find(roomId);
    if (pending == pendingSubjectChanges_.end()) {
        // Changed elsewhere, or here for a room that the transport did not know.
        const MessageSubjectChange message(subject, engine_);
        const int64_t sent = getUniqueSentTime(roomId, time);
        storeSubjectChange(message.getMessageId(), roomId, subject);
        // storeSubjectChange writes the row as pending. Without this update, a change that has
        // already happened would look as if it still had to be sent.
        db->setMessageStatus(ChatMessageStatusDelivered, message.getMessageId());
        db->setMessageSent(sent, message.getMessageId());
    }
    db->setRoomSubject(subject, roomId);
    if (pending != pendingSubjectChanges_.end()) {
        db->setMessageStatus(ChatMessageStatusDelivered, pending->second);
        // Once the entry is gone, the next change of this room gets a message row of its own
        // instead of updating this one again.
        pendingSubjectChanges_.erase(pending);
    }
    send(std::make_shared<RoomSubjectChanged>(getRoom(roomId)));
    triggerPoll();
}

// ---- Direct rooms ----

void ChatHandler::migrateToDirectRooms() {
    VLOG(1, "migrateToDirectRooms");
    // Maps the id of a room's first member to the number for that member's next duplicate.
    std::map<std::string, int> nextNumber;
    for (const auto& room : RoomLoader(database(), engine_.lock()).getAllRooms()) {
        const BaseParticipantList members = room->getBaseParticipants();
        if (!room->isDirectMessage() || members.size() == 0) {
            continue;
        }
        // The first room met for a member only creates the entry and keeps its subject. With three
        // rooms for one member, the second is numbered 2 and the third 3.
        const auto [entry, first] = nextNumber.try_emplace(members[0]->getId(), 2);
        if (!first) {
            setDuplicateRoomSubject(room, entry->second++);
        }
    }
    VLOG(1, "migrateToDirectRooms - done");
}

// Numbers the duplicates among the rooms found for the first member. Empty local placeholders give
// way to this room, while this room gives way to any other room that has a server id or messages.
void ChatHandler::resolveDuplicateDirectRooms(const std::shared_ptr<Room>& room) {
    const BaseParticipantList members = room->getBaseParticipants();
    if (members.size() == 0) {
        return;
    }
    std::vector<std::shared_ptr<Room>> renamed;
    bool selfListed = false;
    for (const auto& other : getRoomsWithMember(members[0])) {
        if (other->getRoomId() == room->getRoomId()) {
            continue;
        }
        if (other->getServerRoomId().empty() && other->getMessageCount() == 0) {
            // An empty local placeholder.
            renamed.push_back(other);
        } else if (!selfListed) {
            // Several such rooms may turn up, but this room must be renamed only once.
            renamed.push_back(room);
            selfListed = true;
        }
    }
    // The renamed rooms take the highest numbers. With three rooms in total and two to rename,
    // counting starts at 3 - 2 + 1 = 2 and gives 2 and 3. The casts keep the subtraction signed,
    // as size_t would wrap around.
    int number = static_cast<int>(countRoomsWithSameMembers(*room)) - static_cast<int>(renamed.size()) + 1;
    for (const auto& duplicate : renamed) {
        setDuplicateRoomSubject(duplicate, number++);
    }
}

// A number of 0 means that the current count of rooms with the same members is used instead.
void ChatHandler::setDuplicateRoomSubject(const std::shared_ptr<Room>& room, int number) {
    const std::string base = getDirectRoomName(*room);
    if (number == 0) {
        number = static_cast<int>(countRoomsWithSameMembers(*room));
    }
    setSubject(base + " - " + std::to_string(number), room, true);
}

// Builds the base name from the members: a team's name, "Anna + Ben" for one person with own first
// name Ben, or "Anna, Carl, Ben" for several.
std::string ChatHandler::getDirectRoomName(const Room& room) {
    const auto own = getOwnParticipant();
    const std::string ownFirstName = own ? own->getFirstName() : std::string();
    const BaseParticipantList members = room.getBaseParticipants();
    if (members.size() == 1 && members[0]->getBaseParticipantType() == BaseParticipantTypeTeam) {
        const std::string name = members[0]->getName(NameFormat{});
        return name.empty() ? "Unknown" : name;
    }
    if (members.size() == 1) {
        // The cast is unchecked and relies on the team case having returned above.
        return std::static_pointer_cast<Participant>(members[0])->getFirstName() + " + " + ownFirstName;
    }
    std::string name;
    for (const auto& participant : room.getParticipants()) {
        name += participant->getFirstName() + ", ";
    }
    return name + ownFirstName;
}

// Teams and persons are looked up by different queries. Rows whose room cannot be loaded, or whose
// send state is not 0, are left out.
std::vector<std::shared_ptr<Room>> ChatHandler::getRoomsWithMember(const std::shared_ptr<BaseParticipant>& member) {
    const auto db = database();
    const bool team = member->getBaseParticipantType() == BaseParticipantTypeTeam;
    const DatabaseResult rows = team ? db->findTeamRoom(member->getId()) : db->findDirectRoom(member->getId());
    std::vector<std::shared_ptr<Room>> rooms;
    for (const auto& row : rows) {
        const auto room = getRoom(row.getText("id"));
        if (room && room->getSendState() == 0) {
            rooms.push_back(room);
        }
    }
    return rooms;
}

size_t ChatHandler::countRoomsWithSameMembers(const Room& room) {
    return database()->getRooms(roomIdQuery(RoomQuery(room.getBaseParticipants(), true))).size();
}

} // namespace vantorel
