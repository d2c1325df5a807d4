#include "threads/RequestRouter.h"

#include <utility>

namespace vantorel {

void RequestRouter::registerHandler(CommonHeaderType type, Handler handler) {
    handlers_[type].push_back(std::move(handler));
}

const RequestRouter::Handlers& RequestRouter::getHandlers(CommonHeaderType type) const {
    static const Handlers none;
    const auto found = handlers_.find(type);
    return found == handlers_.end() ? none : found->second;
}

} // namespace vantorel
