/*
 * Turns a room query into room objects, each with its last message. The query is first reduced to
 * plain values for the storage, which then returns the room, member, team and last message rows of
 * the whole list; one forward pass cuts out each room's share by its position and builds the room
 * from it. When it is unknown whether deleted messages count, only the ids are listed and each
 * room loads itself. Both ways add their rooms through one helper, so a room that fails is skipped
 * and the rest of the list goes on.
 */
#include "objects/RoomLoader.h"

#include "communication-sdk/BaseParticipant.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomQuery.h"
#include "db/Database.h"
#include "db/DatabaseResult.h"
#include "db/DatabaseResultRow.h"
#include "db/RoomListRows.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"
#include "objects/MessageLoader.h"

#include <stdexcept>
#include <utility>

namespace vantorel {

RoomLoader::RoomLoader(std::shared_ptr<Database> database, std::shared_ptr<MessengerImpl> engine)
    : database_(std::move(database)), engine_(std::move(engine)) {}

std::shared_ptr<Room> RoomLoader::getRoom(const std::string& roomId) {
    std::shared_ptr<Room> room;
    try {
        room = std::make_shared<Room>(roomId, database_, engine_);
        // The room is assigned before its message is loaded, so a std::runtime_error from the
        // loader still returns the room, while one from the constructor leaves the pointer null.
        room->setLastMessage(MessageLoader(database_, engine_).getLastMessage(room));
    } catch (const std::runtime_error&) {
        VLOG_WARNING("ChatHandler::getRoom was not able to create room with id: '%s'", roomId.c_str());
    }
    return room;
}

// The rooms' rows are read for the whole list at once: room by room, a list of a thousand rooms
// took some ten thousand statements.
std::vector<std::shared_ptr<Room>> RoomLoader::getRooms(const std::shared_ptr<RoomQuery>& query) {
    const RoomIdQuery ids = roomIdQuery(*query);
    const std::optional<bool> keepDeleted = keepDeletedMessages();
    if (!keepDeleted) {
        // Each room asks on its own, and fails as it would have.
        return loadEach(database_->getRooms(ids));
    }
    // The same answer goes into reading the rows and into building the rooms, so a setting changed
    // in between cannot split the list.
    return buildList(database_->getRoomList(ids, *keepDeleted), *keepDeleted);
}

std::optional<bool> RoomLoader::keepDeletedMessages() {
    if (!engine_) {
        return std::nullopt;
    }
    try {
        // Read from the settings at each call: asked once for the whole list.
        return engine_->isFeatureEnabled(FeatureKeepDeletedMessageEntryInMessageList);
    } catch (const std::runtime_error&) {
        VLOG_WARNING("The rooms' message counts could not learn whether deleted messages count");
        return std::nullopt;
    }
}

namespace {

// Adds the room that build makes for the listed id, or logs why there is none.
template <class Build>
void addListedRoom(std::vector<std::shared_ptr<Room>>& rooms, const std::string& roomId, Build build) {
    // Checked before build runs, so nothing is loaded for an entry without an id.
    if (roomId.empty()) {
        VLOG_ERROR("RoomId not found for entry");
        return;
    }
    std::shared_ptr<Room> room = build();
    if (!room) {
        VLOG_ERROR("Could not create room for id=%s", roomId.c_str());
        return;
    }
    rooms.push_back(std::move(room));
}

// The rows at the front of rows[next…] that belong to the listed room at the position; next
// moves past them.
std::span<const DatabaseResultRow> takeRowsAt(const DatabaseResult& rows, std::size_t& next, std::int64_t position) {
    // Needs the rows in the same position order as the rooms, since the cursor never goes back or
    // skips a row. With row positions 0, 0, 2, room 0 takes two rows and moves next to 2, room 1
    // gets an empty span, and room 2 takes the last row. The span points into rows, which must
    // outlive it.
    const std::size_t first = next;
    while (next < rows.size() && rows[next].getInt("position") == position) {
        ++next;
    }
    return {rows.data() + first, next - first};
}

} // namespace

std::vector<std::shared_ptr<Room>> RoomLoader::loadEach(const DatabaseResult& ids) {
    std::vector<std::shared_ptr<Room>> rooms;
    for (const DatabaseResultRow& row : ids) {
        const std::string roomId = row.getText("id");
        addListedRoom(rooms, roomId, [&] { return getRoom(roomId); });
    }
    return rooms;
}

std::vector<std::shared_ptr<Room>> RoomLoader::buildList(const RoomListRows& rows, bool keepDeleted) {
    std::vector<std::shared_ptr<Room>> rooms;
    std::size_t nextMember = 0;
    std::size_t nextTeam = 0;
    std::size_t nextMessage = 0;
    for (const DatabaseResultRow& listed : rows.rooms) {
        const std::int64_t position = listed.getInt("position");
        // All three cursors move on before the room is built, so a room that is then skipped still
        // uses up its rows and the next one starts at its own.
        const auto members = takeRowsAt(rows.members, nextMember, position);
        const auto teams = takeRowsAt(rows.teams, nextTeam, position);
        const auto lastMessage = takeRowsAt(rows.lastMessages, nextMessage, position);
        addListedRoom(rooms, listed.getText("id"),
                      [&] { return buildRoom(listed, members, teams, lastMessage, keepDeleted); });
    }
    return rooms;
}

std::shared_ptr<Room> RoomLoader::buildRoom(const DatabaseResultRow& listed, std::span<const DatabaseResultRow> members,
                                            std::span<const DatabaseResultRow> teams,
                                            std::span<const DatabaseResultRow> lastMessage, bool keepDeleted) {
    std::shared_ptr<Room> room;
    try {
        room = std::make_shared<Room>(listed, members, teams, database_, engine_);
        // No row here is no failure: the room is returned without a last message.
        if (!lastMessage.empty()) {
            room->setLastMessage(MessageLoader(database_, engine_).getListedMessage(lastMessage.front(), keepDeleted));
        }
    } catch (const std::runtime_error&) {
        VLOG_WARNING("ChatHandler::getRoom was not able to create room with id: '%s'", listed.getText("id").c_str());
    }
    return room;
}

std::vector<std::shared_ptr<Room>> RoomLoader::getAllRooms() {
    // The query names no participants, and its true becomes withoutEmpty = false in roomIdQuery.
    return getRooms(std::make_shared<RoomQuery>(true));
}

RoomIdQuery roomIdQuery(const RoomQuery& query) {
    RoomIdQuery ids;
    const BaseParticipantList& participants = query.getParticipants();
    for (std::size_t i = 0; i < participants.size(); ++i) {
        ids.participantIds.push_back(participants[static_cast<int>(i)]->getId());
    }
    // Tells the storage how to read participantIds, which holds team ids or people's ids in the
    // same field.
    ids.teams = query.hasTeams();
    // The numeric choices become flags here: 0 further members allowed asks for exactly these
    // members, filter mode 0 for a title that contains the text, and just the value 1 sorts
    // descending.
    ids.exactMembers = query.getAllowMoreMembers() == 0;
    ids.withoutEmpty = !query.getIncludeRoomsWithoutMessages();
    ids.titleFilter = query.getTitleFilter();
    ids.titleContains = query.getTitleFilterMode() == 0;
    ids.sortByTitle = query.getSortKey() == RoomQuery::kSortByTitle;
    ids.descending = query.getSortDescending() == 1;
    return ids;
}

} // namespace vantorel
