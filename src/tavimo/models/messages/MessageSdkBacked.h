#pragma once

#include "tavimo/models/messages/Message.h"

#include <memory>

namespace vantorel {
class Room;
} // namespace vantorel

class MessageRoomView;

// A row backed by an SDK message in a room: it has a read-by list and reaches its SDK room
// through the room view that is its parent.
class MessageSdkBacked : public Message {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Messages are made by the room service")
public:
    // The parent is the message's room view (a MessageRoomView); no read-by list without an SDK
    // message.
    MessageSdkBacked(std::shared_ptr<vantorel::Message> message, QObject* parent);
    ~MessageSdkBacked() override;

    // The SDK room as the room view holds it; empty without one.
    std::shared_ptr<vantorel::Room> getRoomPtr() const;

    void updateMessagePtr(const std::shared_ptr<vantorel::Message>& newMessage) override;
    int getReadByCount() const override;
    QString getReadByText() const override;
    ReadByModel* getReadBy() const override;

protected:
    // Null when the parent is no room view.
    MessageRoomView* roomView() const { return room_; }

private:
    std::unique_ptr<ReadByModel> readBy_;
    MessageRoomView* room_;
};
