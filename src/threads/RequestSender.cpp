#include "threads/RequestSender.h"

#include "misc/log.h"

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
        taskProvider_->stopTask(name_, taskId_);
        taskId_ = 0;
    }
    taskRunning_ = false;
}

void RequestSender::setLongRunningTaskProvider(std::shared_ptr<LongRunningTaskProvider> provider) {
    taskProvider_ = std::move(provider);
}

void RequestSender::setMessengerImpl(std::shared_ptr<ThreadOwner> engine) {
    engine_ = std::move(engine);
}

} // namespace vantorel
