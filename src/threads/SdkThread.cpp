/*
 * Supplies the steps that the request loop calls: waiting for a request, handling it and doing
 * periodic work afterwards. The wait is either a deep sleep or at most one second, depending on
 * the background flag, the busy state and the add-ons. A request then goes by its type id to
 * provisioning, upload, attachment, migration or engine code. The queue mutex also guards the
 * migration handler's pointer; dispatching and periodic work copy the pointer under the lock and
 * call the handler after releasing it.
 */
#include "threads/SdkThread.h"

#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/CreateUnencryptedTempFileResp.h"
#include "communication-sdk/RoomMessages.h"
#include "handlers/migration/MigrationHandler.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "http/HttpHandler.h"
#include "messenger/requests/MigrationRequests.h"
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

// Takes no lock, and the loop reads this pointer without one while dispatching, so it has to be
// set before start.
void SdkThread::setProvisioningHandler(std::shared_ptr<ProvisioningHandler> provisioningHandler) {
    provisioningHandler_ = std::move(provisioningHandler);
}

void SdkThread::setMigrationHandler(std::shared_ptr<MigrationHandler> migrationHandler) {
    std::lock_guard lock(queueMutex());
    migrationHandler_ = std::move(migrationHandler);
}

// Runs once the loop has ended, when no further request is dispatched. The migration pointer is
// still cleared under the mutex, because its setter may be called from another thread.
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

// Needs the queue mutex held. waitForRequest calls this form because it already owns the mutex,
// which is not recursive, so isBusy would deadlock there. A handler that is not set counts as
// idle, and a stop counts as busy, which keeps a stopping thread out of deep sleep.
bool SdkThread::isBusyLocked() const {
    return isStopping() || (provisioningHandler_ && !provisioningHandler_->isIdle()) ||
           (migrationHandler_ && !migrationHandler_->isIdle()) || hasQueuedRequests();
}

RequestPtr SdkThread::waitForRequest() {
    std::unique_lock lock(queueMutex());
    // The lock taken above stays held from this check into awaitRequest, so no request can slip
    // into the queue between finding it empty and starting to wait. The add-ons are asked last,
    // only in background mode and when idle. They are asked under the mutex too, so their answer
    // must not call back into anything that locks it, such as isBusy.
    const bool busy = isBusyLocked();
    // In background mode with nothing to do, and with the add-ons' consent, the thread
    // sleeps until the next request.
    if (backgroundMode_ && !busy && engine()->queryAllForSdkThread()) {
        VLOG(1, "SdkThread enters deep sleep");
        reportSleepState(SleepState::DeepSleep);
        // A sleep without a time-out needs no platform task to keep the process alive; the next
        // request taken starts one again below.
        stopLongRunningTask();
        awaitRequest(lock);
        VLOG(1, "SdkThread is coming out of deep sleep");
        reportSleepState(SleepState::Awake);
    } else {
        reportSleepState(busy ? SleepState::Busy : SleepState::Awake);
        // The time-out keeps the periodic work going: when a second passes without a request, the
        // turn continues with none and afterTurn still runs.
        awaitRequest(lock, longestWait);
    }
    // Empty after a time-out, a bare wake or a stop, so such turns start no long-running task.
    RequestPtr request = takeRequest();
    if (request) {
        startOwnLongRunningTask();
    }
    return request;
}

namespace {

// Hands the request, as the class that its type id promises, to the handling; false when
// it is of another class.
template <class Typed, class Handling> bool handleAs(const RequestPtr& request, Handling handling) {
    // The cast yields null for another class, in which case the handling is skipped. Otherwise the
    // typed pointer shares ownership, so a handler may keep the request beyond this turn.
    const auto typed = std::dynamic_pointer_cast<Typed>(request);
    if (typed) {
        handling(typed);
    }
    return typed != nullptr;
}

} // namespace

void SdkThread::handleRequest(const RequestPtr& request) {
    logReceived(*request);
    if (!dispatch(request)) {
        // A request that is not what its type id says is as unknown as a foreign id.
        VLOG_ERROR("Unknown request type");
    }
}

// The result says whether the request was recognised, not whether its work succeeded; false only
// leads to the error line in handleRequest.
bool SdkThread::dispatch(const RequestPtr& request) {
    // The provisioning cases use this pointer without a check, so the handler must be set before
    // such a request arrives.
    const auto& provisioning = provisioningHandler_;
    switch (request->getType()) {
    case CommonHeaderType::ACTIVATE:
    case CommonHeaderType::POLL:
        // Waking the thread was the point: the periodic work follows at once.
        return true;
    case CommonHeaderType::ADD_ON:
        engine()->handleAddOnRequest(request);
        return true;
    case CommonHeaderType::BACKGROUND_MODE:
        return handleAs<SetBackgroundModeReq>(request, [this](const auto& mode) {
            // Takes effect at the next wait. After a request with true, this turn still does its
            // periodic work, and the following wait may become a deep sleep; a later request with
            // false ends that sleep and brings back the one-second waits.
            backgroundMode_ = mode->getBackground();
        });
    case CommonHeaderType::PROVISIONING:
        return handleAs<ProvisioningReq>(request, [&](const auto& typed) {
            provisioning->handleProvisioningRequest(typed);
        });
    case CommonHeaderType::DOWNLOAD_UPDATE:
        return handleAs<DownloadUpdate>(request, [&](const auto& typed) {
            provisioning->handleDownloadedContent(typed);
        });
    case CommonHeaderType::REGISTER_DEVICE:
        return handleAs<RegisterDeviceReq>(request, [&](const auto& typed) {
            provisioning->handleRegisterDeviceRequest(typed);
        });
    case CommonHeaderType::CHECK_DTLS_CERT:
        return handleAs<DtlsCertCheckReq>(request, [&](const auto& typed) {
            provisioning->handleDtlsCertCheckRequest(typed);
        });
    case CommonHeaderType::TRY_DOWNLOAD_PROVISIONING:
        return handleAs<TryDownloadProvisioningReq>(request, [&](const auto& typed) {
            provisioning->handleTryDownloadProvisioning(typed);
        });
    case CommonHeaderType::CHECK_RENEW_CLIENT_CERTIFICATE:
        return handleAs<CheckRenewClientCertReq>(request, [&](const auto& typed) {
            provisioning->checkClientCertificateRenewal(typed);
        });
    case CommonHeaderType::CALL_REPORT_STATUS:
        return handleAs<SendCallReportReq>(request, [&](const auto& typed) {
            provisioning->handleSendCallReportReq(typed);
        });
    case CommonHeaderType::UPLOAD_ITEM:
        return handleAs<UploadItemReq>(request, [this](const auto& typed) {
            const auto& locator = serviceLocator();
            // Without a locator or an HTTP handler the upload is dropped, yet the request still
            // counts as recognised.
            if (const auto http = locator ? locator->get<HttpHandler>() : nullptr) {
                http->handleUploadItemRequest(typed);
            }
        });
    case CommonHeaderType::UNENCRYPTED_FILE:
        return handleAs<CreateUnencryptedTempFileReq>(request, [this](const auto& typed) {
            createUnencryptedTempFile(typed);
        });
    case CommonHeaderType::MIGRATION_IMPORT:
    case CommonHeaderType::MIGRATION_EXPORT:
    case CommonHeaderType::MIGRATION_CANCEL:
        return dispatchMigration(request);
    case CommonHeaderType::PHONEBOOK:
    case CommonHeaderType::PARTICIPANT_LOGO_REQUEST:
    case CommonHeaderType::PARTICIPANT_LOGO_DOWNLOAD:
    case CommonHeaderType::GET_MESSAGES:
    case CommonHeaderType::COMPANY_DEPARTMENT:
    case CommonHeaderType::GET_EMERGENCY_LISTS:
    case CommonHeaderType::GET_TEAMS:
    case CommonHeaderType::GET_TEAM_MEMBERS:
    case CommonHeaderType::GET_FAVORITES:
    case CommonHeaderType::CHECK_LIMITED_USERS:
    case CommonHeaderType::GET_CONFERENCE_DOMAINS:
    case CommonHeaderType::GET_MIGRATION_DEVICES:
    case CommonHeaderType::REFRESH_PHONEBOOK_CACHE:
        // The engine answers on this thread, so a slow query delays the queued requests and the
        // periodic work behind it.
        engine()->handleEngineRequest(request);
        return true;
    default:
        return false;
    }
}

// A damaged or missing attachment answers failure; the answer always comes.
void SdkThread::createUnencryptedTempFile(const std::shared_ptr<CreateUnencryptedTempFileReq>& request) {
    // Stays false when there is no attachment or when decrypting throws, so both cases reach the
    // sender as the same failure.
    bool written = false;
    if (const auto attachment = request->getAttachment()) {
        try {
            written = attachment->copyUnencryptedDataTo(request->getPath());
        } catch (const std::exception& error) {
            VLOG_ERROR("The attachment could not be decrypted: %s", error.what());
        }
    }
    if (outputThread_) {
        outputThread_->sendEvent(std::make_shared<CreateUnencryptedTempFileResp>(request, written));
    }
}

bool SdkThread::dispatchMigration(const RequestPtr& request) {
    // The local copy keeps the handler alive through the step even if the setter replaces it
    // meanwhile. Running the step under the mutex would block everyone who needs the queue.
    std::shared_ptr<MigrationHandler> migrationHandler;
    {
        std::lock_guard lock(queueMutex());
        migrationHandler = migrationHandler_;
    }
    if (!migrationHandler) {
        // Nothing runs that the request could go to.
        engine()->handleEngineRequest(request);
        return true;
    }
    if (request->getType() == CommonHeaderType::MIGRATION_CANCEL) {
        // Needs nothing from the request but its type, hence no cast. As the loop handles one
        // request at a time, this cancel comes after a step that was already running has returned.
        migrationHandler->cancel();
        return true;
    }
    return handleAs<MigrationBaseReq>(
        request, [&migrationHandler](const auto& typed) { migrationHandler->runStep(typed); });
}

void SdkThread::afterTurn() {
    periodicWork();
}

void SdkThread::periodicWork() {
    // On a turn during a stop the engine's check is left out, while the provisioning and migration
    // checks below still run.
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
