#include "misc/FairRecursiveMutex.h"

namespace vantorel {

void FairRecursiveMutex::lock() {
    std::unique_lock guard(state_);
    if (depth_ > 0 && owner_ == std::this_thread::get_id()) {
        ++depth_;
        return;
    }
    const std::uint64_t ticket = nextTicket_++;
    turn_.wait(guard, [&] { return served_ == ticket; });
    owner_ = std::this_thread::get_id();
    depth_ = 1;
}

void FairRecursiveMutex::unlock() {
    std::unique_lock guard(state_);
    if (--depth_ > 0) {
        return;
    }
    owner_ = std::thread::id();
    ++served_;
    // Every waiter wakes and checks its ticket: few threads ever wait for one mutex. Told
    // under the lock, so that the thread served cannot release and destroy the mutex first.
    if (nextTicket_ != served_) {
        turn_.notify_all();
    }
}

} // namespace vantorel
