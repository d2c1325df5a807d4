/*
 * Stores handlers per request type behind one lock; a lookup uses find rather than operator[], so
 * asking for an unregistered type adds no entry.
 */
#include "threads/RequestRouter.h"

#include <utility>

namespace vantorel {

void RequestRouter::registerHandler(CommonHeaderType type, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[type].push_back(std::move(handler));
}

RequestRouter::Handlers RequestRouter::getHandlers(CommonHeaderType type) const {
    std::lock_guard lock(mutex_);
    const auto found = handlers_.find(type);
    return found == handlers_.end() ? Handlers() : found->second;
}

} // namespace vantorel
