#pragma once

#include "communication-sdk/CommonHeaderType.h"
#include "communication-sdk/Request.h"

#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vantorel {

// Which handlers the core thread calls for a request type. The chat and call handlers
// register theirs while they are constructed; a registration may still come while the
// core thread dispatches (from another thread, or from a handler itself), so the map
// is locked and a dispatch works on its own copy of the list.
class RequestRouter {
public:
    using Handler = std::function<void(const RequestPtr&)>;
    using Handlers = std::vector<Handler>;

    // Appends a handler for a type; several handlers of one type run in the order in
    // which they were registered.
    void registerHandler(CommonHeaderType type, Handler handler);
    // A copy of the handlers of a type; empty when none is registered.
    Handlers getHandlers(CommonHeaderType type) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<CommonHeaderType, Handlers> handlers_;
};

} // namespace vantorel
