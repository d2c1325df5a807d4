/*
 * Holds the run flags, the shared services and the retry timing of a migration, while the request
 * and state steps here do nothing. setRunning begins a run with fresh flags, scheduleRetry records
 * a request and the time, and checkImportRetry later calls retryStep once the interval has passed.
 * There is no timer here, so a retry happens only if checkImportRetry is called again. The mutex
 * guards the pointers and the retry time.
 */
#include "handlers/MigrationHandler.h"

#include "handlers/MigrationStateHandler.h"
#include "messenger/requests/MigrationRequests.h"

#include <nlohmann/json.hpp>

namespace vantorel {

MigrationHandler::MigrationHandler(std::shared_ptr<MessengerImpl> engine, std::shared_ptr<Database> database,
                                   std::shared_ptr<ServiceLocator> serviceLocator)
    : engine_(std::move(engine)), database_(std::move(database)), serviceLocator_(std::move(serviceLocator)) {
    resetFlags();
}

MigrationHandler::~MigrationHandler() = default;

bool MigrationHandler::start(const std::shared_ptr<MigrationBaseReq>&) {
    return false;
}
// Leaves a pending retry and the running flag as they are; checkImportRetry simply ignores the
// retry while the handler is inactive.
void MigrationHandler::stop() {
    active_ = false;
}
void MigrationHandler::cancel() {
    cancelRequested_ = true;
}
bool MigrationHandler::isRunning() const {
    return running_;
}
bool MigrationHandler::isIdle() const {
    return !running_;
}
void MigrationHandler::checkImportRetry() {
    if (!active_ || !retryPending_) {
        return;
    }
    // A cancelled migration skips the wait, so that retryStep runs at the next check.
    if (!cancelRequested_) {
        std::lock_guard lock(mutex_);
        const auto waited = std::chrono::steady_clock::now() - retryStartTime_;
        // With an interval of 5, a wait of 5000 ms still returns and 5001 ms goes on.
        if (std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() <= retryInterval_ * 1000LL) {
            return;
        }
    }
    // Cleared before the step, so that a retry scheduled by the step itself is not wiped out. The
    // lock is released by now, as scheduleRetry takes the same mutex.
    retryPending_ = false;
    retryStep();
}
void MigrationHandler::scheduleRetry(const std::shared_ptr<MigrationBaseReq>& request) {
    std::lock_guard lock(mutex_);
    retryRequest_ = request;
    retryStartTime_ = std::chrono::steady_clock::now();
    retryPending_ = true;
}
void MigrationHandler::goToState(MigrationExportStateInternal, const std::shared_ptr<MigrationBaseReq>&) {}
void MigrationHandler::goToState(MigrationImportStateInternal, const std::shared_ptr<MigrationBaseReq>&) {}
void MigrationHandler::sendJsonRequest(const std::shared_ptr<MigrationBaseReq>&, const std::string&,
                                       const nlohmann::json&, ResponseCallback, ErrorCallback) {}
void MigrationHandler::sendAttachmentUpdate(const std::string&, std::int32_t) {}
void MigrationHandler::storeSessionId(const std::string&) {}
void MigrationHandler::fillSessionId(const std::shared_ptr<MigrationBaseReq>&) {}
void MigrationHandler::resetFlags() {
    running_ = false;
    active_ = true;
    cancelRequested_ = false;
    retryPending_ = false;
    errorCode_ = 0;
}
// Also revives a stopped handler and drops an earlier cancel or pending retry, so anything set
// before this call is lost.
void MigrationHandler::setRunning() {
    resetFlags();
    running_ = true;
}
void MigrationHandler::handleGetMigrationDevicesReq(const std::shared_ptr<GetMigrationDevicesReq>&) {}
void MigrationHandler::sendDevicesResponse(const std::shared_ptr<GetMigrationDevicesReq>&, Devices) {}
void MigrationHandler::sendDevicesError(const std::shared_ptr<GetMigrationDevicesReq>&) {}

// Like the getters below, hands out its own shared pointer copied under the lock, which keeps the
// object alive for the caller after the lock is gone.
std::shared_ptr<MigrationStateHandler> MigrationHandler::stateStore() const {
    std::lock_guard lock(mutex_);
    return stateStore_;
}
std::shared_ptr<MessengerImpl> MigrationHandler::engine() const {
    std::lock_guard lock(mutex_);
    return engine_;
}
std::shared_ptr<Database> MigrationHandler::database() const {
    std::lock_guard lock(mutex_);
    return database_;
}
std::shared_ptr<ServiceLocator> MigrationHandler::serviceLocator() const {
    std::lock_guard lock(mutex_);
    return serviceLocator_;
}
std::shared_ptr<MigrationBaseReq> MigrationHandler::retryRequest() const {
    std::lock_guard lock(mutex_);
    return retryRequest_;
}

} // namespace vantorel
