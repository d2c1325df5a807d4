/*
 * Keeps messages in the order they were added and searches or filters them by walking the whole
 * vector. The list shares ownership of its messages, so a list filtered by room holds the same
 * objects and not copies. Lookups compare messages by value with their operator==, not by pointer.
 */
#include "communication-sdk/MessageList.h"

#include "communication-sdk/Message.h"
#include "communication-sdk/Room.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace vantorel {

void MessageList::addMessage(std::shared_ptr<Message> message) {
    messages_.push_back(std::move(message));
}

bool MessageList::contains(const Message& message) const {
    return indexOf(message) >= 0;
}

int MessageList::indexOf(const Message& message) const {
    for (std::size_t i = 0; i < messages_.size(); ++i) {
        // Empty pointers are skipped but still count as positions. The first equal message wins.
        if (messages_[i] && *messages_[i] == message) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Unchecked, unlike at(): the index must lie between 0 and size - 1. The reference points into the
// vector, so adding a message can invalidate it.
const std::shared_ptr<Message>& MessageList::operator[](int index) const {
    return messages_[static_cast<std::size_t>(index)];
}

// Runs of messages of one room are common, so a message of the room just seen costs nothing.
std::vector<std::shared_ptr<Room>> MessageList::getRooms() const {
    std::vector<std::shared_ptr<Room>> rooms;
    std::set<std::string> seen;
    std::optional<std::string> last;
    for (const auto& message : messages_) {
        std::string roomId = message->getRoomId();
        if (last == roomId) {
            continue;
        }
        last = roomId;
        // Catches rooms that come back after another one: for rooms A, A, B, A the second A stops
        // at the test above and the last one here, giving A, B. A room that could not be loaded is
        // not tried again either, as its id is already in the set.
        if (!seen.insert(roomId).second) {
            continue;
        }
        if (auto room = message->getRoom()) {
            rooms.push_back(std::move(room));
        }
    }
    return rooms;
}

MessageList MessageList::getMessagesForRoom(const std::shared_ptr<Room>& room) const {
    MessageList inRoom;
    for (const auto& message : messages_) {
        if (message->getRoomId() == room->getRoomId()) {
            inRoom.addMessage(message);
        }
    }
    return inRoom;
}

// A negative position turns into a huge one, which the vector refuses as well.
const std::shared_ptr<Message>& MessageList::at(int index) const {
    return messages_.at(static_cast<std::size_t>(index));
}

} // namespace vantorel
