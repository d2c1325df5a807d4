/*
 * Runs a loop on its own thread that waits for a request, reports how active the thread is,
 * handles the request and ends the turn, with the steps left to virtual methods. Senders fill a
 * queue under the queue mutex and wake the loop. A stop sets the flag, wakes and joins the thread,
 * and only then releases what the loop used; the loop itself handles the kept requests before it
 * ends.
 */
#include "threads/RequestQueueThread.h"

#include "handlers/state/ServiceLocator.h"
#include "misc/log.h"
#include "threads/DeepSleepTracker.h"
#include "threads/TerminateHandler.h"

#include <stdexcept>
#include <utility>

namespace vantorel {

RequestQueueThread::RequestQueueThread(std::string name, std::string threadName, int32_t sleepSlot)
    : RequestSender(std::move(name)), threadName_(std::move(threadName)), sleepSlot_(sleepSlot),
      taskExpiry_([this] { onTaskExpired(); }) {}

RequestQueueThread::~RequestQueueThread() = default;

void RequestQueueThread::setServiceLocator(std::shared_ptr<ServiceLocator> serviceLocator) {
    serviceLocator_ = std::move(serviceLocator);
}

void RequestQueueThread::start() {
    RequestSender::start();
    if (!engine()) {
        throw std::logic_error(name() + "::start: mImpl is not set");
    }
    reportSleepState(SleepState::Busy);
    startOwnLongRunningTask();
    prepareStart();
    // Set after the preparation, since sendRequest drops everything until then, and before the
    // thread runs, so that requests sent from the loop are accepted.
    started_ = true;
    thread_ = std::make_unique<NativeThread>([this] { run(); });
}

void RequestQueueThread::stop() {
    // A second stop, also a concurrent one, waits for the first and then finds the
    // thread stopped: the thread is joined and released once.
    std::lock_guard stopLock(stopMutex_);
    if (!thread_ || stop_) {
        return;
    }
    {
        std::lock_guard lock(queueMutex_);
        VLOG(1, "%s::stop 1", name().c_str());
        stop_ = true;
    }
    queueSignal_.notify_one();
    onWake();
    thread_->join();
    // Only after the join, because the loop may use these objects until its last step.
    releaseCollaborators();
    serviceLocator_.reset();
    VLOG(1, "%s::stop 2", name().c_str());
}

void RequestQueueThread::sendRequest(const RequestPtr& request) {
    if (!started_) {
        return;
    }
    request->markSent();
    // A request handled here never enters the queue, so neither its order nor the stop check below
    // applies to it.
    if (handleOnCallerThread(request)) {
        return;
    }
    size_t length = 0;
    {
        std::lock_guard lock(queueMutex_);
        // Checked under the lock that stop takes to set the flag: once it is set, nothing more
        // enters the queue.
        if (stop_) {
            return;
        }
        queue_.push(request);
        length = queue_.size();
    }
    VLOG(1, "Sending req to %s: %s (%d). Queue length: %lu", name().c_str(), request->getName().c_str(),
         static_cast<int>(request->getType()), length);
    queueSignal_.notify_one();
    // The signal reaches only a loop waiting in awaitRequest; this hook lets a subclass wake one
    // that sleeps elsewhere.
    onWake();
}

void RequestQueueThread::deleteThread() {
    VLOG(1, "~%s 1", name().c_str());
    thread_.reset();
    VLOG(1, "~%s 2", name().c_str());
}

void RequestQueueThread::awaitRequest(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout) {
    queueSignal_.wait_for(lock, timeout, [this] { return isWaitOver(); });
    // Used up by this wait; left set, it would make the next wait return at once.
    woken_ = false;
}

void RequestQueueThread::awaitRequest(std::unique_lock<std::mutex>& lock) {
    queueSignal_.wait(lock, [this] { return isWaitOver(); });
    woken_ = false;
}

void RequestQueueThread::wakeLoop() {
    {
        std::lock_guard lock(queueMutex_);
        woken_ = true;
    }
    queueSignal_.notify_one();
    onWake();
}

bool RequestQueueThread::isWaitOver() const {
    return stop_ || woken_ || !queue_.empty();
}

RequestPtr RequestQueueThread::takeRequest() {
    // The caller holds the queue mutex. After a stop the waiting requests stay queued for
    // handleKeptRequests.
    if (stop_ || queue_.empty()) {
        return nullptr;
    }
    RequestPtr request = std::move(queue_.front());
    queue_.pop();
    return request;
}

void RequestQueueThread::startOwnLongRunningTask() {
    startLongRunningTask(taskExpiry_);
}

void RequestQueueThread::reportSleepState(SleepState state) const {
    if (const auto tracker = serviceLocator_ ? serviceLocator_->get<DeepSleepTracker>() : nullptr) {
        tracker->setState(sleepSlot_, state);
    }
}

void RequestQueueThread::run() {
    installTerminateHandler();
    setThreadName(threadName_.c_str());
    onLoopStart();
    while (!stop_) {
        const RequestPtr request = waitForRequest();
        // A lone add-on request does not count as activity.
        const bool working = request && request->getType() != CommonHeaderType::ADD_ON;
        // Reported before the handling, so the thread already counts as busy when the work begins.
        // With isBusy false, an add-on request gives Awake and any other request Busy.
        reportSleepState(isBusy() || working ? SleepState::Busy : SleepState::Awake);
        if (request) {
            handleRequest(request);
        }
        afterTurn();
        ++turns_;
    }
    // Comes before onLoopEnd, so that the kept requests still find whatever a subclass takes down
    // there.
    handleKeptRequests();
    onLoopEnd();
    VLOG(1, "%s stopped running", name().c_str());
    stopLongRunningTask();
}

void RequestQueueThread::handleKeptRequests() {
    std::queue<RequestPtr> queued;
    {
        std::lock_guard lock(queueMutex_);
        // Swapped out so that the handling runs without the lock, which sendRequest would need if
        // a handler posts. Of four requests with one kept, that one is handled and three are
        // dropped.
        queued.swap(queue_);
    }
    for (; !queued.empty(); queued.pop()) {
        if (isKeptAtStop(queued.front())) {
            VLOG(1, "%s handles %s at its stop", name().c_str(), queued.front()->getName().c_str());
            handleRequest(queued.front());
        }
    }
}

void RequestQueueThread::onTaskExpired() {
    VLOG(1, "Long running task has expired for %s!", name().c_str());
    notifyTaskExpired();
}

} // namespace vantorel
