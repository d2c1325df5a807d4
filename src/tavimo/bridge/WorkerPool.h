#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A pool of at most `maxThreads` threads of its own that run the tasks given to it, in the order
// given. Threads start when tasks wait and none is idle, and stay until waitForDone() or the
// pool's end. Its hand-overs are standard threads, mutexes and condition variables, which
// ThreadSanitizer sees: what a task reads was written before start(), and what it writes under
// a standard mutex is seen by the thread that reads it under that mutex (Qt's own pools hand
// over through locks that ThreadSanitizer cannot see).
class WorkerPool {
public:
    explicit WorkerPool(unsigned maxThreads);
    // Runs every task already given, then joins the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the task; any thread, also a task of the pool. A task that throws ends the
    // program, as an exception leaving any thread does.
    void start(std::function<void()> task);
    // Runs every task given, then ends the threads (their thread-local caches go with them);
    // later tasks start new ones. Never from a task of the pool.
    void waitForDone();
    unsigned maxThreadCount() const { return maxThreads_; }

private:
    void work();
    // Ends the threads once the queue is empty; tasks given meanwhile still run.
    void joinAll();

    const unsigned maxThreads_;
    std::mutex mutex_;
    std::condition_variable woken_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    unsigned idle_ = 0;
    bool ending_ = false;
};
