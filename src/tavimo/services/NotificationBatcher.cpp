/*
 * Collects pushed messages in pending_ while a worker thread waits for a quiet spell as long as
 * the interval, then flushes them together. Every push restarts the wait through lastPush_; mutex_
 * guards the shared state and wake_ announces a push or a stop.
 */
#include "tavimo/services/NotificationBatcher.h"

#include <algorithm>
#include <utility>

namespace {

// Long waits are cut into days so that no clock arithmetic overflows.
constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(24);

} // namespace

// The worker starts here, so worker_ must stay the last member: run uses the others at once.
NotificationBatcher::NotificationBatcher(std::chrono::nanoseconds interval, Flush flush)
    : interval_(interval), flush_(std::move(flush)), worker_([this] { run(); }) {}

NotificationBatcher::~NotificationBatcher() {
    stop();
}

void NotificationBatcher::push(std::shared_ptr<vantorel::MessageNormal> message) {
    {
        const std::lock_guard lock(mutex_);
        lastPush_ = Clock::now();
        pending_.push_back(std::move(message));
    }
    wake_.notify_one();
}

void NotificationBatcher::stop() {
    {
        const std::lock_guard lock(mutex_);
        running_ = false;
    }
    wake_.notify_one();
    // Lets the destructor call stop again after an earlier one.
    if (worker_.joinable()) {
        worker_.join();
    }
}

void NotificationBatcher::run() {
    std::unique_lock lock(mutex_);
    while (running_) {
        if (pending_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto quiet = Clock::now() - lastPush_;
        if (quiet >= interval_) {
            if (flush_) {
                // The flush must not call push or stop, which would lock mutex_ a second time on
                // this thread.
                flush_(pending_);
            }
            pending_.clear();
            continue;
        }
        // Rounded up: 0.4 ms left becomes 1 ms, where rounding down would give a zero wait and a
        // busy loop.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(interval_ - quiet);
        wake_.wait_for(lock, std::min(remaining, kLongestWait));
    }
}
