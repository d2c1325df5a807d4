#pragma once

#include "communication-sdk/Message.h"

#include <memory>
#include <string>

namespace vantorel {

// The event of a room's subject being changed, shown between the messages.
class MessageSubjectChange : public Message {
public:
    MessageSubjectChange(std::string subject, std::weak_ptr<MessengerImpl> engine);
    // The new subject is the row's content.
    MessageSubjectChange(const DatabaseResultRow& row, std::weak_ptr<MessengerImpl> engine);
    ~MessageSubjectChange() override;

    std::string getSubject() const { return subject_; }

private:
    std::string subject_;
};

} // namespace vantorel
