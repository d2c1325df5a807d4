/*
 * Posting thread and worker thread share the queue and two flags under one mutex. Every change to
 * them signals the same condition variable, and each waiter tests its own condition again. Jobs
 * run with the mutex released, so posting can go on meanwhile.
 */
#include "misc/SerialWorker.h"

#include "misc/log.h"

#include <algorithm>
#include <utility>

namespace vantorel {

// At least 1: with 0 the wait in post would never end.
SerialWorker::SerialWorker(std::string threadName, std::size_t maxWaiting)
    : threadName_(std::move(threadName)), maxWaiting_(std::max<std::size_t>(maxWaiting, 1)) {}

SerialWorker::~SerialWorker() {
    // What the dropped jobs hold goes before the wait: the running job may be waiting for it.
    takeWaiting().clear();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SerialWorker::post(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    // With a maximum of 2, one job running and two waiting, a fourth post blocks until the running
    // job ends and the next is popped.
    changed_.wait(lock, [this] { return jobs_.size() < maxWaiting_; });
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

void SerialWorker::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A popped job has left the queue but may still run, hence both conditions.
    changed_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

void SerialWorker::drop() {
    takeWaiting().clear();
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !running_; });
}

// The caller destroys the jobs after the lock is released.
std::deque<std::function<void()>> SerialWorker::takeWaiting() {
    std::deque<std::function<void()>> waiting;
    const std::lock_guard<std::mutex> lock(mutex_);
    waiting.swap(jobs_);
    changed_.notify_all();
    return waiting;
}

void SerialWorker::run() {
    setThreadName(threadName_.c_str());
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
        if (jobs_.empty()) {
            return;
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        changed_.notify_all();
        lock.unlock();
        job();
        // Frees the job's captures while running_ is still true, so finish and drop return only
        // after they are gone.
        job = nullptr;
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

} // namespace vantorel
