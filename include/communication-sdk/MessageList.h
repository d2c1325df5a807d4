#pragma once

#include <memory>
#include <vector>

namespace vantorel {

class Message;
class Room;

// Messages in the order they were added, as the message queries return them. Messages are
// found by their message id, not by object identity: two loads of one message are the same.
class MessageList {
public:
    void addMessage(std::shared_ptr<Message> message);

    bool contains(const Message& message) const;
    // The position of the first message with the same id; -1 when there is none.
    int indexOf(const Message& message) const;

    // Unchecked.
    const std::shared_ptr<Message>& operator[](int index) const;
    // Throws std::out_of_range for a position outside the list.
    const std::shared_ptr<Message>& at(int index) const;

    bool isEmpty() const { return messages_.empty(); }
    int size() const { return static_cast<int>(messages_.size()); }

    // The rooms of the listed messages, each once, in the order of their first message;
    // rooms that cannot be loaded are left out.
    std::vector<std::shared_ptr<Room>> getRooms() const;
    // The listed messages of the room, in list order.
    MessageList getMessagesForRoom(const std::shared_ptr<Room>& room) const;

private:
    std::vector<std::shared_ptr<Message>> messages_;
};

} // namespace vantorel
