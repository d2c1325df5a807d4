#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace vantorel {

class StandardMessage;

// The predefined quick-reply messages, in the order the engine read them.
class StandardMessages {
public:
    explicit StandardMessages(std::vector<std::shared_ptr<StandardMessage>> messages)
        : mMessages(std::move(messages)) {}

    std::vector<std::shared_ptr<StandardMessage>> getMessages() const { return mMessages; }

private:
    std::vector<std::shared_ptr<StandardMessage>> mMessages;
};
using StandardMessagesPtr = std::shared_ptr<StandardMessages>;

} // namespace vantorel
