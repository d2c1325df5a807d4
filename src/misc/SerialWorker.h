#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vantorel {

// Runs jobs on a thread of its own, one at a time, in the order they were posted: the
// poster goes on with its own work meanwhile. At most the given number of jobs wait; a
// post beyond that waits until the thread has taken one, so a fast poster cannot pile up
// work (and the memory its jobs hold) without bound. The thread starts at the first post
// and ends with the worker.
// One thread posts, finishes and drops; only the worker's own thread runs beside it. A job
// that throws ends the process, as any thread's uncaught exception does: jobs report their
// failures themselves.
class SerialWorker {
public:
    // The thread carries the name (in logs and the system's thread list).
    SerialWorker(std::string threadName, std::size_t maxWaiting);
    // Drops what still waits and waits for the job that runs.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Queues the job; blocks while the most jobs that may wait are waiting.
    void post(std::function<void()> job);
    // Returns once every posted job has run.
    void finish();
    // Drops the jobs that have not started and waits for the one that runs.
    void drop();

private:
    void run();
    // Takes the waiting jobs out of the queue.
    std::deque<std::function<void()>> takeWaiting();

    const std::string threadName_;
    const std::size_t maxWaiting_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace vantorel
