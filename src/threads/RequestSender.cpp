/*
 * Brackets a platform task around a thread's work and logs the requests that the thread receives.
 * The running flag decides whether a start or stop does anything, so repeated starts make one
 * provider call, and a new task begins only after a stop.
 */
#include "threads/RequestSender.h"

#include "misc/log.h"

#include <chrono>
#include <utility>

namespace vantorel {

RequestSender::RequestSender(std::string name) : name_(std::move(name)) {}

void RequestSender::start() {}

RequestSender::~RequestSender() = default;

void RequestSender::startLongRunningTask(const std::function<void()>& onExpiry) {
    if (taskRunning_) {
        return;
    }
    VLOG(1, "Start long running task %s", name_.c_str());
    if (taskProvider_) {
        taskId_ = taskProvider_->startTask(name_, onExpiry);
    }
    taskRunning_ = true;
}

void RequestSender::stopLongRunningTask() {
    if (!taskRunning_) {
        return;
    }
    VLOG(1, "Stop long running task %s", name_.c_str());
    if (taskProvider_) {
        // The id from startTask is handed back here and then cleared, so it never outlives the
        // task that it names.
        taskProvider_->stopTask(name_, taskId_);
        taskId_ = 0;
    }
    taskRunning_ = false;
}

void RequestSender::logReceived(const Request& request) const {
    // The age is cut to whole milliseconds: 0.9 ms becomes 0 and gets the short line, 1.5 ms is
    // logged as 1ms.
    const long long age = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                request.getSentTime())
                              .count();
    if (age < 1) {
        VLOG(1, "%s received request: %s", name_.c_str(), request.getName().c_str());
    } else {
        VLOG(1, "%s received request: %s - sent %lldms ago", name_.c_str(), request.getName().c_str(), age);
    }
}

void RequestSender::setLongRunningTaskProvider(std::shared_ptr<LongRunningTaskProvider> provider) {
    taskProvider_ = std::move(provider);
}

void RequestSender::setMessengerImpl(std::shared_ptr<ThreadOwner> engine) {
    engine_ = std::move(engine);
}

} // namespace vantorel
