#pragma once

namespace vantorel {

// Provisioning and device registration with the server, run from the SDK thread. This
// declares what the SDK thread's loop calls.
class ProvisioningHandler {
public:
    virtual ~ProvisioningHandler() = default;

    // False while a provisioning runs or an HTTP client of the handler has work.
    virtual bool isIdle() = 0;
    // The handler's step after every turn of the SDK thread.
    virtual void periodicCheck() = 0;
};

} // namespace vantorel
