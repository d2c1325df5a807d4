#include "threads/SdkThread.h"

#include "handlers/MigrationHandler.h"
#include "handlers/ProvisioningHandler.h"
#include "handlers/ServiceLocator.h"
#include "misc/log.h"
#include "threads/DeepSleepTracker.h"
#include "threads/TerminateHandler.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace vantorel {

using namespace std::chrono_literals;

namespace {

// The longest wait between two runs of the periodic work.
constexpr auto longestWait = 1s;

} // namespace

SdkThread::SdkThread(std::shared_ptr<EventSender> outputThread, std::string nameSuffix)
    : RequestSender("SdkThread"), outputThread_(std::move(outputThread)), nameSuffix_(std::move(nameSuffix)),
      taskExpiry_([this] { onTaskExpired(); }) {}

SdkThread::~SdkThread() {
    VLOG(1, "~SdkThread 1");
    thread_.reset();
    VLOG(1, "~SdkThread 2");
}

void SdkThread::setProvisioningHandler(std::shared_ptr<ProvisioningHandler> provisioningHandler) {
    provisioningHandler_ = std::move(provisioningHandler);
}

void SdkThread::setServiceLocator(std::shared_ptr<ServiceLocator> serviceLocator) {
    serviceLocator_ = std::move(serviceLocator);
}

void SdkThread::setMigrationHandler(std::shared_ptr<MigrationHandler> migrationHandler) {
    std::lock_guard lock(queueMutex_);
    migrationHandler_ = std::move(migrationHandler);
}

void SdkThread::start() {
    RequestSender::start();
    if (!engine()) {
        throw std::logic_error("SdkThread::start: mImpl is not set");
    }
    reportSleepState(SleepState::Busy);
    startLongRunningTask(taskExpiry_);
    started_ = true;
    thread_ = std::make_unique<NativeThread>([this] { run(); });
}

void SdkThread::stop() {
    if (!thread_ || stop_) {
        return;
    }
    {
        std::lock_guard lock(queueMutex_);
        VLOG(1, "SdkThread::stop 1");
        stop_ = true;
    }
    queueSignal_.notify_one();
    thread_->join();
    outputThread_.reset();
    provisioningHandler_.reset();
    {
        std::lock_guard lock(queueMutex_);
        migrationHandler_.reset();
    }
    serviceLocator_.reset();
    VLOG(1, "SdkThread::stop 2");
}

void SdkThread::sendRequest(const RequestPtr& request) {
    if (!started_) {
        return;
    }
    request->markSent();
    size_t length = 0;
    {
        std::lock_guard lock(queueMutex_);
        if (stop_) {
            return;
        }
        queue_.push(request);
        length = queue_.size();
    }
    VLOG(1, "Sending req to SdkThread: %s (%d). Queue length: %lu", request->getName().c_str(),
         static_cast<int>(request->getType()), length);
    queueSignal_.notify_one();
}

bool SdkThread::isBusy() {
    std::lock_guard lock(queueMutex_);
    return isBusyLocked();
}

bool SdkThread::isBusyLocked() const {
    return stop_ || (provisioningHandler_ && !provisioningHandler_->isIdle()) ||
           (migrationHandler_ && !migrationHandler_->isIdle()) || !queue_.empty();
}

void SdkThread::run() {
    installTerminateHandler();
    setThreadName(("Sdk" + nameSuffix_).c_str());
    while (!stop_) {
        const RequestPtr request = waitForRequest();
        // A lone add-on request does not count as activity.
        const bool working = request && request->getType() != CommonHeaderType::ADD_ON;
        reportSleepState(isBusy() || working ? SleepState::Busy : SleepState::Awake);
        if (request) {
            handleRequest(request);
        }
        periodicWork();
    }
    VLOG(1, "SdkThread stopped running");
    stopLongRunningTask();
}

RequestPtr SdkThread::waitForRequest() {
    std::unique_lock lock(queueMutex_);
    reportSleepState(isBusyLocked() ? SleepState::Busy : SleepState::Awake);
    queueSignal_.wait_for(lock, longestWait, [this] { return stop_ || !queue_.empty(); });
    if (stop_ || queue_.empty()) {
        return nullptr;
    }
    RequestPtr request = std::move(queue_.front());
    queue_.pop();
    startLongRunningTask(taskExpiry_);
    return request;
}

void SdkThread::handleRequest(const RequestPtr& request) {
    logReceived(*request);
    switch (request->getType()) {
    case CommonHeaderType::ACTIVATE:
    case CommonHeaderType::POLL:
        // Waking the thread was the point: the periodic work follows at once.
        break;
    case CommonHeaderType::ADD_ON:
        engine()->handleAddOnRequest(request);
        break;
    default:
        VLOG_ERROR("Unknown request type");
        break;
    }
}

void SdkThread::periodicWork() {
    if (!stop_) {
        engine()->periodicCheck();
    }
    if (provisioningHandler_) {
        provisioningHandler_->periodicCheck();
    }
    std::shared_ptr<MigrationHandler> migrationHandler;
    {
        std::lock_guard lock(queueMutex_);
        migrationHandler = migrationHandler_;
    }
    if (migrationHandler) {
        migrationHandler->checkImportRetry();
    }
}

void SdkThread::reportSleepState(SleepState state) const {
    if (const auto tracker = serviceLocator_ ? serviceLocator_->get<DeepSleepTracker>() : nullptr) {
        tracker->setState(DeepSleepTracker::sdkThread, state);
    }
}

void SdkThread::onTaskExpired() {
    VLOG(1, "Long running task has expired for SdkThread!");
    engine()->notifySdkThreadTaskExpired();
}

} // namespace vantorel
