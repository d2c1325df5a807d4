#pragma once

#include <chrono>
#include <vector>

namespace vantorel {

// A wait that ends when one of a set of descriptors has data to read, when another thread
// wakes it, or after a time-out: a thread that sleeps long between turns of a network stack
// it drives still handles incoming data at once. A wake that comes before the wait ends the
// next wait at once.
class ReadableWait {
public:
    enum class Outcome { Woken, Readable, TimedOut };

    // Throws std::system_error when the system gives no wake descriptor.
    ReadableWait();
    ~ReadableWait();
    ReadableWait(const ReadableWait&) = delete;
    ReadableWait& operator=(const ReadableWait&) = delete;

    // Any thread.
    void wake();
    // What ended the wait; a wake wins over readable data. A descriptor that reports an
    // error or a hang-up counts as readable: its reader learns of it at its next read.
    Outcome wait(const std::vector<int>& descriptors, std::chrono::milliseconds timeout);

private:
    int wakeDescriptor_;
};

} // namespace vantorel
