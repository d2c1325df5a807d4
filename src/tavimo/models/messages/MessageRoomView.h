#pragma once

#include <memory>

namespace vantorel {
class Room;
} // namespace vantorel

// What a message view needs of the room view that is its parent: the SDK room as the room
// view holds it now, and the room view's cached permission to delete messages. The room view
// implements it beside QObject, so that a message reaches it from its parent.
class MessageRoomView {
public:
    virtual ~MessageRoomView() = default;
    // May be empty.
    virtual std::shared_ptr<vantorel::Room> getRoomPtr() const = 0;
    virtual bool canDeleteMessages() const = 0;

protected:
    MessageRoomView() = default;
    MessageRoomView(const MessageRoomView&) = default;
    MessageRoomView& operator=(const MessageRoomView&) = default;
};
