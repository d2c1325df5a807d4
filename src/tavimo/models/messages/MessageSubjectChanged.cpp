#include "tavimo/models/messages/MessageSubjectChanged.h"

#include "communication-sdk/MessageSubjectChange.h"

MessageSubjectChanged::MessageSubjectChanged(std::shared_ptr<vantorel::MessageSubjectChange> change,
                                             QObject* parent)
    : MessageSdkBacked(change, parent), change_(change) {
    setMessageType(MessageTypes::SUBJECT_CHANGE);
}

MessageSubjectChanged::~MessageSubjectChanged() = default;

QString MessageSubjectChanged::getNewSubject() const {
    return change_ ? QString::fromStdString(change_->getSubject()) : QString();
}
