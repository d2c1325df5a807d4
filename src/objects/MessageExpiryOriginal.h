#pragma once

#include "communication-sdk/MessageNormal.h"

#include <memory>

namespace vantorel {

// The hidden original of a message that became visible later: the chat handling copied it
// into a visible message, whose local id is this row's content. The original keeps no global
// id of its own and reports the copy's.
class MessageExpiryOriginal : public MessageNormal {
public:
    // visibleCopy may be empty (the copy is gone or could not be loaded).
    MessageExpiryOriginal(const DatabaseResultRow& row, const std::shared_ptr<Database>& database,
                          std::weak_ptr<MessengerImpl> engine, std::shared_ptr<MessageNormal> visibleCopy);
    ~MessageExpiryOriginal() override;

    std::shared_ptr<MessageNormal> getVisibleCopy() const { return visibleCopy_; }

private:
    std::shared_ptr<MessageNormal> visibleCopy_;
};

} // namespace vantorel
