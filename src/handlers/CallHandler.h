#pragma once

#include <memory>

namespace vantorel {

class Database;
class TransportBase;

// The call work of the core thread. This declares what the core thread itself calls;
// the requests reach the call handler through the request router.
class CallHandler {
public:
    virtual ~CallHandler() = default;

    virtual void setTransport(std::shared_ptr<TransportBase> transport) = 0;
    virtual void setDatabase(std::shared_ptr<Database> database) = 0;
    // True when the handler has no call; part of the core thread's busy test.
    virtual bool isIdle() = 0;
    // The periodic pass (statistics, pending call work, time-outs).
    virtual void periodicCheck() = 0;
};

} // namespace vantorel
