/*
 * Connects a row to its room view and keeps its read-by list current: an update first replaces the
 * SDK message in the base, then refreshes the list and signals only if that reports a change.
 */
#include "tavimo/models/messages/MessageSdkBacked.h"

#include "communication-sdk/Room.h"
#include "tavimo/models/messages/MessageRoomView.h"

#include <utility>

MessageSdkBacked::MessageSdkBacked(std::shared_ptr<vantorel::Message> message, QObject* parent)
    : Message(std::move(message), parent), room_(dynamic_cast<MessageRoomView*>(parent)) {
    // Tests the member because the parameter was moved from above.
    if (sdkMessage_) {
        // Has no QObject parent, as the unique_ptr alone owns it.
        readBy_ = std::make_unique<ReadByModel>(this, nullptr);
    }
}

MessageSdkBacked::~MessageSdkBacked() = default;

std::shared_ptr<vantorel::Room> MessageSdkBacked::getRoomPtr() const {
    return room_ ? room_->getRoomPtr() : nullptr;
}

void MessageSdkBacked::updateMessagePtr(const std::shared_ptr<vantorel::Message>& newMessage) {
    Message::updateMessagePtr(newMessage);
    if (readBy_ && readBy_->refresh()) {
        emit ReadByUpdated();
    }
}

int MessageSdkBacked::getReadByCount() const {
    return readBy_ ? static_cast<int>(readBy_->readByCount()) : 0;
}

QString MessageSdkBacked::getReadByText() const {
    return readBy_ ? readBy_->getReadByText() : QString();
}

ReadByModel* MessageSdkBacked::getReadBy() const {
    return readBy_.get();
}
