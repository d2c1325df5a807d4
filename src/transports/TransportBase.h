#pragma once

#include <cstdint>

namespace vantorel {

// The SDK's only way to the SIP stack. Every operation runs on the core thread. This
// declares the operations that the core thread's loop drives; the SIP transport
// implements them.
class TransportBase {
public:
    virtual ~TransportBase() = default;

    // One turn of the SIP stack; returns how many milliseconds to wait before the
    // next turn (0: nothing to drive, wait for the next request).
    virtual int32_t iterate() = 0;
    // Called once when the core thread begins, before any request is handled.
    virtual void startup() {}
    // Called once when the core thread ends.
    virtual void shutdown() {}
};

} // namespace vantorel
