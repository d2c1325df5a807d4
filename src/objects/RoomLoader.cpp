#include "objects/RoomLoader.h"

#include "communication-sdk/BaseParticipant.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomQuery.h"
#include "db/Database.h"
#include "db/DatabaseResult.h"
#include "db/DatabaseResultRow.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"
#include "objects/MessageLoader.h"

#include <stdexcept>
#include <utility>

namespace vantorel {

RoomLoader::RoomLoader(std::shared_ptr<Database> database, std::shared_ptr<MessengerImpl> engine)
    : database_(std::move(database)), engine_(std::move(engine)) {}

std::shared_ptr<Room> RoomLoader::getRoom(const std::string& roomId) {
    return loadRoom(roomId, std::nullopt);
}

std::shared_ptr<Room> RoomLoader::loadRoom(const std::string& roomId, std::optional<bool> keepDeleted) {
    std::shared_ptr<Room> room;
    try {
        room = std::make_shared<Room>(roomId, database_, engine_, keepDeleted);
        MessageLoader messages(database_, engine_);
        room->setLastMessage(keepDeleted.has_value() ? messages.getLastMessage(room, *keepDeleted)
                                                     : messages.getLastMessage(room));
    } catch (const std::runtime_error&) {
        VLOG_WARNING("ChatHandler::getRoom was not able to create room with id: '%s'", roomId.c_str());
    }
    return room;
}

std::vector<std::shared_ptr<Room>> RoomLoader::getRooms(const std::shared_ptr<RoomQuery>& query) {
    std::vector<std::shared_ptr<Room>> rooms;
    const DatabaseResult rows = database_->getRooms(roomIdQuery(*query));
    // Without an answer each room asks on its own, and fails as it would have.
    std::optional<bool> keepDeleted;
    try {
        if (engine_ && !rows.empty()) {
            // Read from the settings at each call: asked once for the whole list.
            keepDeleted = engine_->isFeatureEnabled(FeatureKeepDeletedMessageEntryInMessageList);
        }
    } catch (const std::runtime_error&) {
        VLOG_WARNING("The rooms' message counts could not learn whether deleted messages count");
    }
    for (const DatabaseResultRow& row : rows) {
        const std::string roomId = row.getText("id");
        if (roomId.empty()) {
            VLOG_ERROR("RoomId not found for entry");
            continue;
        }
        std::shared_ptr<Room> room = loadRoom(roomId, keepDeleted);
        if (!room) {
            VLOG_ERROR("Could not create room for id=%s", roomId.c_str());
            continue;
        }
        rooms.push_back(std::move(room));
    }
    return rooms;
}

std::vector<std::shared_ptr<Room>> RoomLoader::getAllRooms() {
    return getRooms(std::make_shared<RoomQuery>(true));
}

RoomIdQuery roomIdQuery(const RoomQuery& query) {
    RoomIdQuery ids;
    const BaseParticipantList& participants = query.getParticipants();
    for (std::size_t i = 0; i < participants.size(); ++i) {
        ids.participantIds.push_back(participants[static_cast<int>(i)]->getId());
    }
    ids.teams = query.hasTeams();
    ids.exactMembers = query.getAllowMoreMembers() == 0;
    ids.withoutEmpty = !query.getIncludeRoomsWithoutMessages();
    ids.titleFilter = query.getTitleFilter();
    ids.titleContains = query.getTitleFilterMode() == 0;
    ids.sortByTitle = query.getSortKey() == RoomQuery::kSortByTitle;
    ids.descending = query.getSortDescending() == 1;
    return ids;
}

} // namespace vantorel
