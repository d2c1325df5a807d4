#pragma once

#include <memory>

namespace vantorel {

class Database;
class TransportBase;

// The chat work of the core thread. This declares what the core thread itself calls;
// the requests reach the chat handler through the request router.
class ChatHandler {
public:
    virtual ~ChatHandler() = default;

    virtual void setTransport(std::shared_ptr<TransportBase> transport) = 0;
    virtual void setDatabase(std::shared_ptr<Database> database) = 0;
    // False while the handler has work in progress; part of the core thread's busy test.
    virtual bool isIdle() = 0;
    // The periodic pass (pending sends, expiries), run between transport turns.
    virtual void poll() = 0;
};

} // namespace vantorel
