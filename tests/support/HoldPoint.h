#pragma once

#include "ThreadTestDoubles.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vantorel::test {

// Holds a thread (a server answer, an engine thread) at a point until the test lets it
// through.
class HoldPoint {
public:
    void pass() {
        std::unique_lock lock(mutex_);
        if (!holding_) {
            return;
        }
        reached_ = true;
        changed_.notify_all();
        // Bounded, so that a failing test still ends.
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return !holding_; });
    }
    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
        reached_ = false;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        changed_.notify_all();
    }
    bool waitUntilReached() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [this] { return reached_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool reached_ = false;
};

} // namespace vantorel::test
