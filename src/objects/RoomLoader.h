#pragma once

#include "db/RoomIdQuery.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

class Database;
class MessengerImpl;
class Room;
class RoomQuery;

// Builds rooms, each with its last message: one by its id, or the rooms a query asks for in
// the order of the room list.
class RoomLoader {
public:
    RoomLoader(std::shared_ptr<Database> database, std::shared_ptr<MessengerImpl> engine);

    // Empty when the room cannot be built; a room whose last message cannot be loaded comes
    // without one. Never throws std::runtime_error.
    std::shared_ptr<Room> getRoom(const std::string& roomId);
    // Rooms that cannot be built are logged and left out.
    std::vector<std::shared_ptr<Room>> getRooms(const std::shared_ptr<RoomQuery>& query);
    // Every room, those without messages included.
    std::vector<std::shared_ptr<Room>> getAllRooms();

private:
    // As getRoom, with the engine's answer for FeatureKeepDeletedMessageEntryInMessageList
    // when the caller has it.
    std::shared_ptr<Room> loadRoom(const std::string& roomId, std::optional<bool> keepDeleted);

    std::shared_ptr<Database> database_;
    std::shared_ptr<MessengerImpl> engine_;
};

// The storage's form of the query: the ids of its people or teams and its choices as plain values.
RoomIdQuery roomIdQuery(const RoomQuery& query);

} // namespace vantorel
