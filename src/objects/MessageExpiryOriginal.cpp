/*
 * Builds the original from its row and then replaces its global id with that of the visible copy,
 * if there is one.
 */
#include "objects/MessageExpiryOriginal.h"

#include <utility>

namespace vantorel {

MessageExpiryOriginal::MessageExpiryOriginal(const DatabaseResultRow& row, const std::shared_ptr<Database>& database,
                                             std::weak_ptr<MessengerImpl> engine,
                                             std::shared_ptr<MessageNormal> visibleCopy)
    : MessageNormal(row, database, std::move(engine), false), visibleCopy_(std::move(visibleCopy)) {
    // Tests the member, since the parameter has been moved from. Without a copy, globalId_ keeps
    // what the base constructor set.
    if (visibleCopy_) {
        globalId_ = visibleCopy_->getGlobalId();
    }
}

MessageExpiryOriginal::~MessageExpiryOriginal() = default;

} // namespace vantorel
