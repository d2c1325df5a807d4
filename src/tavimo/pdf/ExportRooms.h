#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vantorel {
class Message;
class Room;
} // namespace vantorel

// The rooms of one export's messages, each loaded once and then shared by the element tasks:
// loading a room counts all of its messages, so a room loaded for every message would make the
// export's time grow with the square of the room's length. Any thread.
class ExportRooms {
public:
    // The message's room as the message itself loads it; empty when it cannot be loaded.
    std::shared_ptr<vantorel::Room> roomOf(const vantorel::Message& message);

private:
    std::mutex mutex;
    // By room id; an empty room when it could not be loaded.
    std::map<std::string, std::shared_ptr<vantorel::Room>> rooms;
};
