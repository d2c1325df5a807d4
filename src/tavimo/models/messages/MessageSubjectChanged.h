#pragma once

#include "tavimo/models/messages/MessageSdkBacked.h"

#include <memory>

namespace vantorel {
class MessageSubjectChange;
} // namespace vantorel

// The row of the room's subject being changed.
class MessageSubjectChanged : public MessageSdkBacked {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Messages are made by the room service")
public:
    // The parent is the message's room view.
    MessageSubjectChanged(std::shared_ptr<vantorel::MessageSubjectChange> change, QObject* parent);
    ~MessageSubjectChanged() override;

    QString getNewSubject() const override;

private:
    // The record the row was made with; later updates replace only the base SDK message.
    std::shared_ptr<vantorel::MessageSubjectChange> change_;
};
