#pragma once

// The process-wide set-up of mbedTLS, done once before any SDK code uses the library.
//
// Debian's mbedTLS is built with its own pthread mutexes and offers no way to install other
// locking hooks, so the set-up is only the initialisation of its PSA crypto core.

namespace vantorel {

class MbedtlsThreading {
public:
    // The one instance, made by the first call (safe against concurrent first calls) and
    // destroyed at process exit.
    static MbedtlsThreading& getInstance();

    ~MbedtlsThreading();
    MbedtlsThreading(const MbedtlsThreading&) = delete;
    MbedtlsThreading& operator=(const MbedtlsThreading&) = delete;

private:
    // A failed PSA initialisation is logged and the SDK goes on.
    MbedtlsThreading();
};

} // namespace vantorel
