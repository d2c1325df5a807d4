#pragma once

#include "communication-sdk/AccountMessages.h"

#include <memory>
#include <mutex>
#include <utility>

namespace vantorel {

class AddOnHandler;

// An extension that an application registers with the engine: it takes part in the
// engine's life (ticks, idle questions, expired tasks), handles the add-on requests that
// name it, and reaches the SDK's services through its handler.
class AddOn {
public:
    virtual ~AddOn() = default;

    // Once, right after the add-on was added.
    virtual void start() = 0;
    // An add-on request that names this add-on, on the thread it was posted to.
    virtual void handleRequest(const AddOnReqPtr& request) = 0;
    // Each periodic pass of the SDK thread.
    virtual void onPeriodicCheck() = 0;
    // The core thread's tick, at most once a second.
    virtual void onCoreTick() = 0;
    // Whether the SDK thread may sleep without its one-second tick.
    virtual bool isSdkThreadIdle() = 0;
    // Whether the core thread may become idle.
    virtual bool isCoreThreadIdle() = 0;
    virtual void onSdkThreadTaskExpired() = 0;
    virtual void onCoreThreadTaskExpired() = 0;

    // Set by the handler when the add-on is added; empty after the handler stopped.
    void setAddOnHandler(std::shared_ptr<AddOnHandler> handler) {
        std::lock_guard lock(handlerMutex_);
        handler_ = std::move(handler);
    }
    std::shared_ptr<AddOnHandler> getAddOnHandler() const {
        std::lock_guard lock(handlerMutex_);
        return handler_;
    }

private:
    mutable std::mutex handlerMutex_;
    std::shared_ptr<AddOnHandler> handler_;
};

} // namespace vantorel
