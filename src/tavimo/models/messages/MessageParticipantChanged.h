#pragma once

#include "tavimo/models/messages/MessageSdkBacked.h"

#include <memory>

namespace vantorel {
class MessageParticipantChange;
} // namespace vantorel

// The row of a member joining or leaving the room.
class MessageParticipantChanged : public MessageSdkBacked {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Messages are made by the room service")
public:
    // The parent is the message's room view.
    MessageParticipantChanged(std::shared_ptr<vantorel::MessageParticipantChange> change, QObject* parent);
    ~MessageParticipantChanged() override;

    QString getParticipantName() const override;

private:
    // The record the row was made with; later updates replace only the base SDK message.
    std::shared_ptr<vantorel::MessageParticipantChange> change_;
};
