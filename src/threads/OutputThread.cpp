/*
 * Passes events from the posting threads through a delivery queue to one thread, which filters
 * each and gives it either to its own callback or to the application queue that getEvent empties.
 * The two queues have separate locks, so posting does not contend with the application's reading.
 * A stop sets a flag that the loop checks before it takes the next event.
 */
#include "threads/OutputThread.h"

#include "misc/log.h"
#include "threads/TerminateHandler.h"

#include <utility>

namespace vantorel {

OutputThread::OutputThread(ThreadOwner* engine, const std::string& suffix)
    : queues_(std::make_shared<Queues>(engine)) {
    thread_ = std::make_unique<NativeThread>([queues = queues_, suffix] { run(queues, suffix); });
}

OutputThread::~OutputThread() {
    VLOG(1, "~OutputThread 1");
    stop();
    thread_.reset();
    VLOG(1, "~OutputThread 2");
}

void OutputThread::sendEvent(const EventPtr& event) {
    // Once the event is queued, its callback may stop and release this object on the output
    // thread; the poster finishes on its own reference to the queues and never touches this.
    const std::shared_ptr<Queues> queues = queues_;
    size_t length = 0;
    {
        std::lock_guard lock(queues->deliveryMutex);
        if (queues->stop) {
            return;
        }
        queues->deliveryQueue.push(event);
        length = queues->deliveryQueue.size();
    }
    VLOG(1, "Sending response %s (%d) to outputThread. Queue length: %lu", event->getName().c_str(),
         static_cast<int>(event->getType()), length);
    queues->deliverySignal.notify_one();
}

EventPtr OutputThread::getEvent() {
    std::lock_guard lock(queues_->applicationMutex);
    if (queues_->applicationQueue.empty()) {
        return nullptr;
    }
    EventPtr event = std::move(queues_->applicationQueue.front());
    queues_->applicationQueue.pop();
    return event;
}

void OutputThread::stop() {
    {
        std::lock_guard lock(queues_->deliveryMutex);
        if (!queues_->stop) {
            VLOG(1, "OutputThread::stop 1");
            // Set under the lock that guards the wait's condition; otherwise the loop could check
            // the flag, miss the signal and sleep on.
            queues_->stop = true;
        }
    }
    queues_->deliverySignal.notify_one();
    std::unique_lock lock(threadMutex_);
    if (thread_->isCurrent()) {
        // The delivery under way returns to a loop that finds the stop and ends; unless another
        // stop is already waiting for that, nobody needs to.
        if (!joining_ && thread_->joinable()) {
            thread_->detach();
        }
        return;
    }
    // A second stop from the delivery that detached the thread ends here: the detached thread has
    // no id, so the check above no longer recognises it.
    if (joining_ || !thread_->joinable()) {
        return;
    }
    joining_ = true;
    // Released before the wait: a callback under way may call stop itself and needs this lock, so
    // holding it across the join would deadlock both.
    lock.unlock();
    thread_->join();
    VLOG(1, "OutputThread::stop 2");
}

void OutputThread::run(const std::shared_ptr<Queues>& queues, const std::string& suffix) {
    installTerminateHandler();
    setThreadName(("Output" + suffix).c_str());
    while (EventPtr event = queues->waitForEvent()) {
        queues->deliver(event);
    }
    VLOG(1, "OutputThread stopped running");
}

EventPtr OutputThread::Queues::waitForEvent() {
    VLOG(1, "waitForEvent...");
    std::unique_lock lock(deliveryMutex);
    deliverySignal.wait(lock, [this] { return stop || !deliveryQueue.empty(); });
    // The stop wins over waiting events: with three queued, the null returned here ends the loop
    // in run and none is delivered.
    if (stop) {
        return nullptr;
    }
    EventPtr event = std::move(deliveryQueue.front());
    deliveryQueue.pop();
    return event;
}

void OutputThread::Queues::deliver(const EventPtr& event) {
    VLOG(1, "Event has arrived for OutputThread... %s (%d)", event->getName().c_str(),
         static_cast<int>(event->getType()));
    const FilterCallback filter = event->getFilterCallback();
    event->setFilterCallback(nullptr);
    // A filter that returns false consumes the event: neither the callback nor the application
    // queue sees it.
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
        std::lock_guard lock(applicationMutex);
        applicationQueue.push(event);
    }
    // Called with the application lock released, so that a getEvent made from within the
    // notification can take it.
    engine->notify();
}

} // namespace vantorel
