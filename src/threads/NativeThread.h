#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace vantorel {

// Owns one operating-system thread that runs a body once. The owner joins it before
// destroying it; destroying a thread that is still joinable ends the process, as
// for any standard thread.
class NativeThread {
public:
    // Starts the thread at once. Throws std::system_error (resource temporarily
    // unavailable) when the system cannot create it.
    explicit NativeThread(std::function<void()> body);
    ~NativeThread();
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;

    // Waits for the body to end. Throws std::system_error with invalid_argument when
    // the thread is no longer joinable and with resource_deadlock_would_occur when
    // called from the thread itself.
    void join();
    // Whether join may still be called: not yet joined nor detached.
    bool joinable() const;
    // Whether the caller runs on this thread.
    bool isCurrent() const;
    // Lets the thread run on alone: nobody joins it, and it ends on its own.
    void detach();

private:
    std::unique_ptr<std::thread> thread_;
};

} // namespace vantorel
