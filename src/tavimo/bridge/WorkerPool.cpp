/*
 * Runs queued tasks on threads started on demand up to a limit; waiting for the end lets them
 * drain the queue, joins them and makes the pool ready for new tasks.
 */
#include "WorkerPool.h"

#include <algorithm>

WorkerPool::WorkerPool(unsigned maxThreads) : maxThreads_(std::max(1U, maxThreads)) {}

WorkerPool::~WorkerPool() {
    joinAll();
}

void WorkerPool::start(std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        // While the threads end, the tasks given run on those still there, or on the new
        // threads that waitForDone starts after.
        if (!ending_ && idle_ < tasks_.size() && threads_.size() < maxThreads_) {
            // A notified thread counts as idle until it retakes the mutex, hence the comparison
            // with the whole queue: one idle thread and two queued tasks (1 < 2) start another
            // thread.
            threads_.emplace_back([this] { work(); });
            return;
        }
    }
    woken_.notify_one();
}

void WorkerPool::waitForDone() {
    joinAll();
    const std::lock_guard lock(mutex_);
    ending_ = false;
    // Tasks given after the last thread had left.
    while (threads_.size() < std::min<std::size_t>(tasks_.size(), maxThreads_)) {
        threads_.emplace_back([this] { work(); });
    }
}

void WorkerPool::joinAll() {
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
        // Joining happens outside the lock, as workers need the mutex to finish.
        threads.swap(threads_);
    }
    woken_.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        ++idle_;
        woken_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
        --idle_;
        // An empty queue here means ending_ is set; tasks still queued run first.
        if (tasks_.empty()) {
            return;
        }
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        // Runs unlocked, so a task may call start; an exception leaving it terminates the program.
        task();
        lock.lock();
    }
}
