#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vantorel {
class MessageNormal;
} // namespace vantorel

// Gathers new messages on a thread of its own and hands them over in one batch once no
// message has come for the interval, so that a burst of messages gives one notification.
// The flush runs on the worker thread with the batcher's lock held. Messages still pending
// when the batcher stops are dropped.
class NotificationBatcher {
public:
    using Messages = std::vector<std::shared_ptr<vantorel::MessageNormal>>;
    using Flush = std::function<void(const Messages&)>;

    NotificationBatcher(std::chrono::nanoseconds interval, Flush flush);
    ~NotificationBatcher();
    NotificationBatcher(const NotificationBatcher&) = delete;
    NotificationBatcher& operator=(const NotificationBatcher&) = delete;

    // Any thread.
    void push(std::shared_ptr<vantorel::MessageNormal> message);
    // Joins the worker; later pushes are never flushed.
    void stop();

private:
    using Clock = std::chrono::steady_clock;

    void run();

    const std::chrono::nanoseconds interval_;
    const Flush flush_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = true;
    Messages pending_;
    Clock::time_point lastPush_ = Clock::now();
    std::thread worker_;
};
