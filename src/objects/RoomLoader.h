#pragma once

#include "db/DatabaseResult.h"
#include "db/RoomIdQuery.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantorel {

class Database;
class MessengerImpl;
class Room;
class RoomQuery;
struct RoomListRows;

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
    // The engine's answer for FeatureKeepDeletedMessageEntryInMessageList; none without an
    // engine or when it cannot tell.
    std::optional<bool> keepDeletedMessages();
    // Each listed room built on its own, for lists without that answer.
    std::vector<std::shared_ptr<Room>> loadEach(const DatabaseResult& ids);
    // The rooms from the rows read for the whole list.
    std::vector<std::shared_ptr<Room>> buildList(const RoomListRows& rows, bool keepDeleted);
    // As getRoom, from the room's rows (its last message's row when it has one).
    std::shared_ptr<Room> buildRoom(const DatabaseResultRow& listed, std::span<const DatabaseResultRow> members,
                                    std::span<const DatabaseResultRow> teams,
                                    std::span<const DatabaseResultRow> lastMessage, bool keepDeleted);

    std::shared_ptr<Database> database_;
    std::shared_ptr<MessengerImpl> engine_;
};

// The storage's form of the query: the ids of its people or teams and its choices as plain values.
RoomIdQuery roomIdQuery(const RoomQuery& query);

} // namespace vantorel
