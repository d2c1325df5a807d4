#pragma once

#include "threads/CommonHeaderType.h"
#include "threads/Request.h"

#include <functional>
#include <unordered_map>
#include <vector>

namespace vantorel {

// Which handlers the core thread calls for a request type. The chat and call handlers
// register theirs while they are constructed, before the core thread starts; from
// then on only the core thread reads the router, so it has no lock.
class RequestRouter {
public:
    using Handler = std::function<void(const RequestPtr&)>;
    using Handlers = std::vector<Handler>;

    // Appends a handler for a type; several handlers of one type run in the order in
    // which they were registered.
    void registerHandler(CommonHeaderType type, Handler handler);
    // The handlers of a type; empty when none is registered. Valid until the next
    // registration, which never happens while the core thread dispatches.
    const Handlers& getHandlers(CommonHeaderType type) const;

private:
    std::unordered_map<CommonHeaderType, Handlers> handlers_;
};

} // namespace vantorel
