#pragma once

#include "communication-sdk/Request.h"

#include <cstdint>

namespace vantorel {

// The engine as its request threads and its output thread see it: the few engine
// operations that the threads call back into. The engine implements it; the threads
// hold it without knowing the rest of the engine.
class ThreadOwner {
public:
    virtual ~ThreadOwner() = default;

    // True for an extension core, which never drives the transport.
    virtual bool isExtensionCore() const = 0;
    // False once a stop has closed the engine's database guard (its operations then fail).
    virtual bool isDatabaseOpen() = 0;

    // Hands an add-on request to the add-on handler (on the thread that took it).
    virtual void handleAddOnRequest(const RequestPtr& request) = 0;
    // The add-ons' tick, at most once a second on the core thread.
    virtual void notifyCoreTick() = 0;
    // A request thread's long-running task was ended by the platform.
    virtual void notifyCoreThreadTaskExpired() = 0;
    virtual void notifySdkThreadTaskExpired() = 0;

    // True when every add-on lets the SDK thread sleep without a time-out (asked in
    // background mode, with the SDK thread's queue mutex held).
    virtual bool queryAllForSdkThread() = 0;
    // True when every add-on lets the core thread sleep without a time-out while the
    // background policy keeps the SDK idle (asked on the core thread).
    virtual bool queryAllForCoreThread() = 0;

    // The engine's periodic work, after every turn of the SDK thread.
    virtual void periodicCheck() = 0;

    // A request that the engine answers itself on the thread that took it: of the SDK
    // thread's table (directory queries, logos, message loading, limited users, conference
    // domains, search cache), and the core thread's database export.
    virtual void handleEngineRequest(const RequestPtr& request) = 0;
    // Hands a request that the core thread has prepared on to the SDK thread.
    virtual void forwardToSdkThread(const RequestPtr& request) = 0;
    // The application's background policy variant (BackgroundPolicyVariant).
    virtual std::int32_t getBackgroundPolicyMode() const = 0;

    // Tells the application's listener that an event waits in the application queue
    // (on the output thread).
    virtual void notify() = 0;
};

} // namespace vantorel
