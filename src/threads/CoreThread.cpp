#include "threads/CoreThread.h"

#include "handlers/CallHandler.h"
#include "handlers/ChatHandler.h"
#include "handlers/ServiceLocator.h"
#include "handlers/SystemStateHandler.h"
#include "misc/log.h"
#include "threads/DeepSleepTracker.h"
#include "threads/TerminateHandler.h"
#include "transports/TransportBase.h"

#include <stdexcept>
#include <utility>

namespace vantorel {

using namespace std::chrono_literals;

namespace {

// Handling that takes longer than this is reported: long work belongs on the SDK thread.
constexpr long long slowHandlingMs = 10;
// Without a database the loop only waits, at this pace.
constexpr int32_t waitWithoutDatabaseMs = 20;
constexpr auto periodicInterval = 1000ms;
constexpr auto addOnTickInterval = 1000ms;
// A transport turn shorter than this leaves time for the periodic work and add-on tick.
constexpr auto quickTurn = 10ms;

long long wholeMilliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

std::string handlerCountText(size_t count) {
    return count == 1 ? "handler" : std::to_string(count) + " handlers";
}

} // namespace

CoreThread::CoreThread(std::shared_ptr<TransportBase> transport, std::string nameSuffix,
                       std::shared_ptr<RequestRouter> router)
    : RequestSender("CoreThread"), nameSuffix_(std::move(nameSuffix)), taskExpiry_([this] { onTaskExpired(); }),
      transport_(std::move(transport)), router_(std::move(router)) {}

CoreThread::~CoreThread() {
    VLOG(1, "~CoreThread 1");
    thread_.reset();
    VLOG(1, "~CoreThread 2");
}

void CoreThread::setServiceLocator(std::shared_ptr<ServiceLocator> serviceLocator) {
    serviceLocator_ = std::move(serviceLocator);
}

void CoreThread::setCallHandler(std::shared_ptr<CallHandler> callHandler) {
    callHandler_ = std::move(callHandler);
}

void CoreThread::setChatHandler(std::shared_ptr<ChatHandler> chatHandler) {
    chatHandler_ = std::move(chatHandler);
}

void CoreThread::setDatabase(std::shared_ptr<Database> database) {
    if (stop_) {
        return;
    }
    if (callHandler_) {
        callHandler_->setDatabase(database);
    }
    if (chatHandler_) {
        chatHandler_->setDatabase(database);
    }
    std::lock_guard lock(queueMutex_);
    database_ = std::move(database);
}

void CoreThread::start() {
    RequestSender::start();
    if (!engine()) {
        throw std::logic_error("CoreThread::start: mImpl is not set");
    }
    reportSleepState(SleepState::Busy);
    startLongRunningTask(taskExpiry_);
    if (callHandler_) {
        callHandler_->setTransport(transport_);
    }
    if (chatHandler_) {
        chatHandler_->setTransport(transport_);
    }
    lastIterate_ = lastPeriodic_ = lastAddOnTick_ = Clock::now();
    started_ = true;
    thread_ = std::make_unique<NativeThread>([this] { run(); });
}

void CoreThread::stop() {
    if (!thread_ || stop_) {
        return;
    }
    {
        std::lock_guard lock(queueMutex_);
        VLOG(1, "CoreThread::stop 1");
        stop_ = true;
    }
    queueSignal_.notify_one();
    thread_->join();
    {
        std::lock_guard lock(queueMutex_);
        database_.reset();
    }
    callHandler_.reset();
    chatHandler_.reset();
    serviceLocator_.reset();
    VLOG(1, "CoreThread::stop 2");
}

void CoreThread::sendRequest(const RequestPtr& request) {
    if (!started_) {
        return;
    }
    request->markSent();
    // Identified by its id rather than by its name, so that the core thread of another
    // engine in the same process never runs this thread's handlers.
    if (loopThread_.load() == std::this_thread::get_id()) {
        VLOG(1, "Handling request directly: %s", request->getName().c_str());
        handleRequest(request);
        return;
    }
    size_t length = 0;
    {
        std::lock_guard lock(queueMutex_);
        if (stop_) {
            return;
        }
        queue_.push(request);
        length = queue_.size();
    }
    VLOG(1, "Sending req to CoreThread: %s (%d). Queue length: %lu", request->getName().c_str(),
         static_cast<int>(request->getType()), length);
    queueSignal_.notify_one();
}

bool CoreThread::isBusy() {
    if ((callHandler_ && !callHandler_->isIdle()) || (chatHandler_ && !chatHandler_->isIdle())) {
        return true;
    }
    std::lock_guard lock(queueMutex_);
    return !queue_.empty();
}

void CoreThread::run() {
    installTerminateHandler();
    loopThread_ = std::this_thread::get_id();
    setThreadName(("Core" + nameSuffix_).c_str());
    transport_->startup();
    while (!stop_) {
        const RequestPtr request = waitForRequest();
        // A lone add-on request does not count as activity.
        const bool working = request && request->getType() != CommonHeaderType::ADD_ON;
        reportSleepState(isBusy() || working ? SleepState::Busy : SleepState::Awake);
        if (request) {
            handleRequest(request);
        }
        if (!engine()->isExtensionCore()) {
            iterate();
        }
    }
    transport_->shutdown();
    transport_.reset();
    VLOG(1, "CoreThread stopped running");
    stopLongRunningTask();
}

RequestPtr CoreThread::waitForRequest() {
    std::unique_lock lock(queueMutex_);
    const auto ready = [this] { return stop_ || !queue_.empty(); };
    if (nextWaitMs_ != 0) {
        queueSignal_.wait_for(lock, std::chrono::milliseconds(nextWaitMs_), ready);
    } else {
        reportSleepState(SleepState::DeepSleep);
        VLOG(1, "Going into deep sleep...");
        stopLongRunningTask();
        queueSignal_.wait(lock, ready);
        VLOG(1, "Coming out of deep sleep...");
        startLongRunningTask(taskExpiry_);
        reportSleepState(SleepState::Awake);
    }
    if (stop_ || queue_.empty()) {
        return nullptr;
    }
    RequestPtr request = std::move(queue_.front());
    queue_.pop();
    return request;
}

void CoreThread::handleRequest(const RequestPtr& request) {
    const auto start = Clock::now();
    logReceived(*request);
    const RequestRouter::Handlers handlers = router_->getHandlers(request->getType());
    if (!handlers.empty()) {
        VLOG(1, "Found %s for %s", handlerCountText(handlers.size()).c_str(), request->getName().c_str());
        for (const auto& handler : handlers) {
            handler(request);
        }
    }
    if (!handleBuiltInRequest(request) && handlers.empty()) {
        VLOG_ERROR("Unknown request type %s", request->getName().c_str());
    }
    const long long tookMs = wholeMilliseconds(Clock::now() - start);
    if (tookMs > slowHandlingMs) {
        VLOG_WARNING("Warning! Handling of %s took %lldms", request->getName().c_str(), tookMs);
    }
}

bool CoreThread::handleBuiltInRequest(const RequestPtr& request) {
    switch (request->getType()) {
    case CommonHeaderType::ADD_ON:
        engine()->handleAddOnRequest(request);
        return true;
    default:
        return false;
    }
}

void CoreThread::iterate() {
    {
        std::lock_guard lock(queueMutex_);
        if (!database_) {
            nextWaitMs_ = waitWithoutDatabaseMs;
            return;
        }
    }
    if (isLinphoneRunning()) {
        const auto turnStart = Clock::now();
        lastIterate_ = turnStart;
        nextWaitMs_ = transport_->iterate();
        const auto turnEnd = Clock::now();
        if (turnEnd - lastPeriodic_ > periodicInterval || turnEnd - turnStart < quickTurn) {
            if (callHandler_) {
                callHandler_->periodicCheck();
            }
            if (chatHandler_) {
                chatHandler_->poll();
            }
            lastPeriodic_ = Clock::now();
        }
    }
    const auto now = Clock::now();
    if (now - lastIterate_ >= quickTurn) {
        return;
    }
    if (now - lastAddOnTick_ > addOnTickInterval) {
        lastAddOnTick_ = now;
        engine()->notifyCoreTick();
    }
}

bool CoreThread::isLinphoneRunning() const {
    const auto stateHandler = serviceLocator_ ? serviceLocator_->get<SystemStateHandler>() : nullptr;
    return stateHandler && stateHandler->getState(SystemState::Linphone);
}

void CoreThread::reportSleepState(SleepState state) const {
    if (const auto tracker = serviceLocator_ ? serviceLocator_->get<DeepSleepTracker>() : nullptr) {
        tracker->setState(DeepSleepTracker::coreThread, state);
    }
}

void CoreThread::onTaskExpired() {
    VLOG(1, "Long running task has expired for CoreThread!");
    engine()->notifyCoreThreadTaskExpired();
}

} // namespace vantorel
