#include "objects/MessageList.h"

#include "objects/Message.h"

#include <cstddef>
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
        if (messages_[i] && *messages_[i] == message) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const std::shared_ptr<Message>& MessageList::operator[](int index) const {
    return messages_[static_cast<std::size_t>(index)];
}

// A negative position turns into a huge one, which the vector refuses as well.
const std::shared_ptr<Message>& MessageList::at(int index) const {
    return messages_.at(static_cast<std::size_t>(index));
}

} // namespace vantorel
