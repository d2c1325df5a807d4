#include "threads/OutputThread.h"

#include "misc/log.h"
#include "threads/TerminateHandler.h"

#include <utility>

namespace vantorel {

OutputThread::OutputThread(ThreadOwner* engine, const std::string& suffix) : engine_(engine) {
    thread_ = std::make_unique<NativeThread>([this, suffix] { run(suffix); });
}

OutputThread::~OutputThread() {
    VLOG(1, "~OutputThread 1");
    thread_.reset();
    VLOG(1, "~OutputThread 2");
}

void OutputThread::sendEvent(const EventPtr& event) {
    size_t length = 0;
    {
        std::lock_guard lock(deliveryMutex_);
        if (stop_) {
            return;
        }
        deliveryQueue_.push(event);
        length = deliveryQueue_.size();
    }
    VLOG(1, "Sending response %s (%d) to outputThread. Queue length: %lu", event->getName().c_str(),
         static_cast<int>(event->getType()), length);
    deliverySignal_.notify_one();
}

EventPtr OutputThread::getEvent() {
    std::lock_guard lock(applicationMutex_);
    if (applicationQueue_.empty()) {
        return nullptr;
    }
    EventPtr event = std::move(applicationQueue_.front());
    applicationQueue_.pop();
    return event;
}

void OutputThread::stop() {
    {
        std::lock_guard lock(deliveryMutex_);
        if (stop_) {
            return;
        }
        VLOG(1, "OutputThread::stop 1");
        stop_ = true;
    }
    deliverySignal_.notify_one();
    thread_->join();
    VLOG(1, "OutputThread::stop 2");
}

void OutputThread::run(const std::string& suffix) {
    installTerminateHandler();
    setThreadName(("Output" + suffix).c_str());
    while (EventPtr event = waitForEvent()) {
        deliver(event);
    }
    VLOG(1, "OutputThread stopped running");
}

EventPtr OutputThread::waitForEvent() {
    VLOG(1, "waitForEvent...");
    std::unique_lock lock(deliveryMutex_);
    deliverySignal_.wait(lock, [this] { return stop_ || !deliveryQueue_.empty(); });
    if (stop_) {
        return nullptr;
    }
    EventPtr event = std::move(deliveryQueue_.front());
    deliveryQueue_.pop();
    return event;
}

void OutputThread::deliver(const EventPtr& event) {
    VLOG(1, "Event has arrived for OutputThread... %s (%d)", event->getName().c_str(),
         static_cast<int>(event->getType()));
    const FilterCallback filter = event->getFilterCallback();
    event->setFilterCallback(nullptr);
    if (filter && !filter(event)) {
        return;
    }
    if (const ResultCallback callback = event->getCallback()) {
        VLOG(1, "Calling lambda...");
        callback(event);
        VLOG(1, "After lambda call");
        return;
    }
    {
        std::lock_guard lock(applicationMutex_);
        applicationQueue_.push(event);
    }
    engine_->notify();
}

} // namespace vantorel
