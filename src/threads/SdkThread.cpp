#include "threads/SdkThread.h"

#include "handlers/MigrationHandler.h"
#include "handlers/ProvisioningHandler.h"
#include "messenger/requests/AccountMessages.h"
#include "misc/log.h"
#include "threads/DeepSleepTracker.h"

#include <chrono>
#include <utility>

namespace vantorel {

using namespace std::chrono_literals;

namespace {

// The longest wait between two runs of the periodic work.
constexpr auto longestWait = 1s;

} // namespace

SdkThread::SdkThread(std::shared_ptr<EventSender> outputThread, const std::string& nameSuffix)
    : RequestQueueThread("SdkThread", "Sdk" + nameSuffix, DeepSleepTracker::sdkThread),
      outputThread_(std::move(outputThread)) {}

SdkThread::~SdkThread() {
    deleteThread();
}

void SdkThread::setProvisioningHandler(std::shared_ptr<ProvisioningHandler> provisioningHandler) {
    provisioningHandler_ = std::move(provisioningHandler);
}

void SdkThread::setMigrationHandler(std::shared_ptr<MigrationHandler> migrationHandler) {
    std::lock_guard lock(queueMutex());
    migrationHandler_ = std::move(migrationHandler);
}

void SdkThread::releaseCollaborators() {
    outputThread_.reset();
    provisioningHandler_.reset();
    std::lock_guard lock(queueMutex());
    migrationHandler_.reset();
}

bool SdkThread::isBusy() {
    std::lock_guard lock(queueMutex());
    return isBusyLocked();
}

bool SdkThread::isBusyLocked() const {
    return isStopping() || (provisioningHandler_ && !provisioningHandler_->isIdle()) ||
           (migrationHandler_ && !migrationHandler_->isIdle()) || hasQueuedRequests();
}

RequestPtr SdkThread::waitForRequest() {
    std::unique_lock lock(queueMutex());
    const bool busy = isBusyLocked();
    // In background mode with nothing to do, and with the add-ons' consent, the thread
    // sleeps until the next request.
    if (backgroundMode_ && !busy && engine()->queryAllForSdkThread()) {
        VLOG(1, "SdkThread enters deep sleep");
        reportSleepState(SleepState::DeepSleep);
        stopLongRunningTask();
        awaitRequest(lock);
        VLOG(1, "SdkThread is coming out of deep sleep");
        reportSleepState(SleepState::Awake);
    } else {
        reportSleepState(busy ? SleepState::Busy : SleepState::Awake);
        awaitRequest(lock, longestWait);
    }
    RequestPtr request = takeRequest();
    if (request) {
        startOwnLongRunningTask();
    }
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
    case CommonHeaderType::BACKGROUND_MODE:
        if (const auto mode = std::dynamic_pointer_cast<SetBackgroundModeReq>(request)) {
            backgroundMode_ = mode->getBackground();
            break;
        }
        // A request that is not what its type id says is as unknown as a foreign id.
        [[fallthrough]];
    default:
        VLOG_ERROR("Unknown request type");
        break;
    }
}

void SdkThread::afterTurn() {
    periodicWork();
}

void SdkThread::periodicWork() {
    if (!isStopping()) {
        engine()->periodicCheck();
    }
    if (provisioningHandler_) {
        provisioningHandler_->periodicCheck();
    }
    std::shared_ptr<MigrationHandler> migrationHandler;
    {
        std::lock_guard lock(queueMutex());
        migrationHandler = migrationHandler_;
    }
    if (migrationHandler) {
        migrationHandler->checkImportRetry();
    }
}

void SdkThread::notifyTaskExpired() {
    engine()->notifySdkThreadTaskExpired();
}

} // namespace vantorel
