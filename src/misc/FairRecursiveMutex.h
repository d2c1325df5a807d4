#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vantorel {

// A recursive mutex that threads get in the order in which they asked for it. A thread that
// releases it and asks again at once (a long job that works a page at a time) goes behind the
// threads already waiting, where a plain mutex lets it take the mutex straight back and keeps
// them waiting until the whole job has ended. The thread that holds it takes it again at once.
// Meets the BasicLockable requirements (there is no try_lock): std::lock_guard and
// std::unique_lock take it.
class FairRecursiveMutex {
public:
    void lock();
    void unlock();

private:
    std::mutex state_;
    std::condition_variable turn_;
    // Each asking thread draws the next ticket; the mutex goes to the ticket served.
    std::uint64_t nextTicket_ = 0;
    std::uint64_t served_ = 0;
    std::thread::id owner_;
    std::size_t depth_ = 0;
};

} // namespace vantorel
