#include "tavimo/pdf/ExportRooms.h"

#include "communication-sdk/Message.h"
#include "communication-sdk/Room.h"

std::shared_ptr<vantorel::Room> ExportRooms::roomOf(const vantorel::Message& message) {
    const std::lock_guard lock(mutex);
    std::string id = message.getRoomId();
    if (const auto found = rooms.find(id); found != rooms.end()) {
        return found->second;
    }
    // Kept only once loaded: a load that throws is tried again for the next message.
    std::shared_ptr<vantorel::Room> room = message.getRoom();
    rooms.emplace(std::move(id), room);
    return room;
}
