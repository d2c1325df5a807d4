/*
 * Provides what both sides of a migration share: admitting or cancelling a request, moving it from
 * step to step, timing a retry and sending answers. runStep hands a request to the subclass's
 * handleMigrationReq; the subclass moves on through goToState, which stores the new step and posts
 * the same request to the SDK thread again. The flags record whether a migration runs, was
 * cancelled or waits for a retry. stop drops the shared references under mutex_, so other methods
 * fetch them through the locking accessors and have to cope with null.
 */
#include "handlers/migration/MigrationHandler.h"

#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MigrationAttachmentProgress.h"
#include "communication-sdk/MigrationDevice.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "handlers/migration/MigrationFuncs.h"
#include "handlers/migration/MigrationStateHandler.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/StartupStateHandler.h"
#include "handlers/state/SystemStateHandler.h"
#include "http/HttpClient.h"
#include "http/HttpResponse.h"
#include "http/WebRequestProvider.h"
#include "messenger/MessengerImpl.h"
#include "messenger/requests/MigrationRequests.h"
#include "misc/FileUtils.h"
#include "misc/enumNames.h"
#include "misc/log.h"
#include "objects/MigrationDeviceEntry.h"
#include "threads/OutputThread.h"
#include "threads/SdkThread.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace vantorel {

namespace {

// Compact, non-ASCII characters as UTF-8; a text that is not UTF-8 is not worth a throw on
// the SDK thread.
std::string dumpCompact(const nlohmann::json& value) {
    // Invalid bytes are replaced by U+FFFD. That suits a request body but not a signed text, which
    // is why MigrationFuncs.cpp dumps strictly.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

MigrationHandler::MigrationHandler(std::shared_ptr<MessengerImpl> engine, std::shared_ptr<Database> database,
                                   std::shared_ptr<ServiceLocator> serviceLocator)
    : engine_(std::move(engine)), database_(std::move(database)), serviceLocator_(std::move(serviceLocator)) {
    // Without a database there is no step store, and enterState then ignores each move.
    if (database_) {
        stateStore_ = std::make_shared<MigrationStateHandler>(database_, serviceLocator_);
    }
    if (const auto keys = serviceLocator_ ? serviceLocator_->get<KeysAndCertificatesHandler>() : nullptr) {
        // Both forms are kept: the whole id for comparing certificate names, the part before the
        // "@" for the server. They are read once here, so a later change of account does not reach
        // this object.
        accountUserId_ = keys->getUserId();
        userId_ = migrationUserId(accountUserId_);
    }
    resetFlags();
}

MigrationHandler::~MigrationHandler() {
    VLOG(1, "~MigrationHandler");
}

void MigrationHandler::runStep(const std::shared_ptr<MigrationBaseReq>& request) {
    // A last step that was posted, or one that the step moved to on the way (a resume restores
    // the stored step and runs it at once); the answer of a server request that the step
    // started may already move the request on from the HTTP task thread.
    const bool lastStepPosted = isAllDone(request) || isErrorStep(request);
    handleMigrationReq(request);
    // Lowering the flag is what makes isIdle true again. A step that merely waits for a server
    // answer leaves it up.
    if (lastStepPosted || isAllDone(request) || isErrorStep(request)) {
        running_ = false;
    }
}

// The two sides have separate step enums, so the request type decides which error value applies. A
// request of neither type, or null, is not an error step.
bool MigrationHandler::isErrorStep(const std::shared_ptr<MigrationBaseReq>& request) const {
    if (const auto exportRequest = std::dynamic_pointer_cast<MigrationExportReq>(request)) {
        return exportRequest->getState() == MigrationExportStateInternalError;
    }
    const auto importRequest = std::dynamic_pointer_cast<MigrationImportReq>(request);
    return importRequest && importRequest->getState() == MigrationImportStateInternalError;
}

// Returns whether the caller may go on with the request; on false the request has already been
// answered through onError or onCancelled. This is also where a cancel takes effect, at the next
// request rather than in the middle of a step.
bool MigrationHandler::start(const std::shared_ptr<MigrationBaseReq>& request) {
    const auto messenger = engine();
    if (!messenger || !messenger->isFeatureEnabled(FeatureEnableMigration)) {
        onError(request, MigrationErrorDisabled, "Migration is disabled on the server");
        return false;
    }
    // Must come before the cancel branch, which empties the stored id: the request then still
    // carries its session id when onCancelled runs.
    fillSessionId(request);
    // A request that is already at its last step is let through, as there is nothing left to
    // cancel.
    if (cancelRequested_ && !isAllDone(request)) {
        running_ = false;
        cancelRequested_ = false;
        // Forgets the session, so that fillSessionId does not give the cancelled id to a later
        // request.
        storeSessionId("");
        const auto db = database();
        const auto locator = serviceLocator();
        const auto systemState = locator ? locator->get<SystemStateHandler>() : nullptr;
        // Outside the normal startup state the done mark is taken back, because a cancelled
        // migration has not finished; in the normal state it stays as it is.
        if (db && systemState && StartupStateHandler::getStartupState(db) != StartupStateHandler::kNormal) {
            systemState->setState(SystemState::MigrationDone, false);
        }
        onCancelled(request);
        return false;
    }
    if (request->isResume()) {
        VLOG(1, "Resuming migration from startup");
        // Set before restoreState, which can start work at once, so that the migration counts as
        // running from its first step.
        running_ = true;
        restoreState(request);
    }
    return true;
}

// Makes late answers harmless: active_ goes down first, so enterState and checkImportRetry give
// up, then the references go. Work in progress keeps the objects it has already fetched alive
// through its own shared pointers. The stop is final, because resetFlags raises active_ again but
// does not bring the references back.
void MigrationHandler::stop() {
    VLOG(1, "MigrationHandler::stop");
    active_ = false;
    {
        std::lock_guard lock(mutex_);
        serviceLocator_.reset();
        engine_.reset();
        database_.reset();
        stateStore_.reset();
        retryRequest_.reset();
    }
    VLOG(1, "MigrationHandler::stop DONE");
}

// Only leaves a mark, so a server exchange under way is not interrupted. start acts on it, and
// setRunning clears it for a new migration.
void MigrationHandler::cancel() {
    VLOG(1, "Migration - Cancel!");
    cancelRequested_ = true;
}

bool MigrationHandler::isRunning() const {
    return running_;
}

bool MigrationHandler::isIdle() const {
    return !running_;
}

// Has to be called repeatedly, as no timer is set here. Once the delay is over it runs the
// subclass's retryStep a single time per scheduleRetry.
void MigrationHandler::checkImportRetry() {
    if (!active_ || !retryPending_) {
        return;
    }
    // A cancel skips the rest of the wait, so the user does not have to sit through the delay
    // before it takes effect.
    if (!cancelRequested_) {
        std::lock_guard lock(mutex_);
        const auto waited = clock_() - retryStartTime_;
        // The wait must be exceeded, not just reached: with a delay of 10 s, a call at exactly 10
        // s returns and the next later one retries.
        if (waited <= retryDelay_) {
            return;
        }
    }
    VLOG(1, "Migration: Import-retry file download");
    // Lowered before the step runs, because the step may fail and schedule another retry; clearing
    // it afterwards would lose that one. The lock is already released here, since retryStep may
    // use accessors that take it.
    retryPending_ = false;
    retryStep();
}

// There is one slot: a second call replaces the waiting request and starts the delay afresh.
void MigrationHandler::scheduleRetry(const std::shared_ptr<MigrationBaseReq>& request,
                                     std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    retryRequest_ = request;
    retryDelay_ = delay;
    retryStartTime_ = clock_();
    // Raised last, because checkImportRetry reads the flag before it takes the lock and must find
    // the request, delay and start time filled in.
    retryPending_ = true;
}

void MigrationHandler::setRetryClock(Clock clock) {
    std::lock_guard lock(mutex_);
    // A wait in progress keeps its start time from the previous clock, so swapping clocks then
    // would compare readings of two clocks.
    clock_ = std::move(clock);
}

std::chrono::steady_clock::time_point MigrationHandler::retryClockNow() const {
    std::lock_guard lock(mutex_);
    return clock_();
}

void MigrationHandler::goToState(MigrationExportStateInternal state, const std::shared_ptr<MigrationBaseReq>& request) {
    // The cast gives null for a request of the import side. enterState refuses null before it
    // calls the lambdas, so they can use the pointer unchecked.
    const auto typed = std::dynamic_pointer_cast<MigrationExportReq>(request);
    enterState(
        migrationExportStateInternalToString(state),
        [state](MigrationStateHandler& store) { store.storeExportState(state); },
        [&typed, state] { typed->setState(state); }, typed);
}

void MigrationHandler::goToState(MigrationImportStateInternal state, const std::shared_ptr<MigrationBaseReq>& request) {
    const auto typed = std::dynamic_pointer_cast<MigrationImportReq>(request);
    enterState(
        migrationImportStateInternalToString(state),
        [state](MigrationStateHandler& store) { store.storeImportState(state); },
        [&typed, state] { typed->setState(state); }, typed);
}

void MigrationHandler::enterState(const std::string& stateName,
                                  const std::function<void(MigrationStateHandler&)>& persist,
                                  const std::function<void()>& setState,
                                  const std::shared_ptr<MigrationBaseReq>& request) {
    if (!request) {
        VLOG_ERROR("goToState(%s) for a request of the other migration side", stateName.c_str());
        return;
    }
    const auto store = stateStore();
    const auto locator = serviceLocator();
    const auto sdkThread = locator ? locator->get<SdkThread>() : nullptr;
    // After a shutdown nothing is stored, so the last persisted step stays and a later resume
    // continues from there.
    if (!active_ || !store || !sdkThread) {
        VLOG_WARNING("Ignoring goToState(%s) as it comes after shutdown", stateName.c_str());
        return;
    }
    // The order matters. Storing first means that an interruption from here on resumes at the new
    // step; setting the step before posting means that the SDK thread cannot pick up the request
    // with the old one.
    persist(*store);
    setState();
    sdkThread->sendRequest(request);
}

void MigrationHandler::sendJsonRequest(const std::shared_ptr<MigrationBaseReq>& request, const std::string& endpoint,
                                       const nlohmann::json& body, ResponseCallback onResponse,
                                       ErrorCallback onFailure) {
    const auto locator = serviceLocator();
    const auto provider = locator ? locator->get<WebRequestProvider>() : nullptr;
    const auto client = locator ? locator->get<HttpClient>() : nullptr;
    const auto httpRequest = provider ? provider->createRequest(endpoint) : nullptr;
    if (!httpRequest || !client) {
        // When the exchange cannot be set up, onError runs directly on the calling thread and
        // neither callback is called.
        onError(request, MigrationErrorNotOffered, "Post request for " + endpoint + " fails!");
        return;
    }
    httpRequest->setBody(dumpCompact(body), "application/json");
    client->addRequest(httpRequest, std::move(onResponse), std::move(onFailure));
}

void MigrationHandler::sendAttachmentUpdate(const std::string& sessionId, std::int32_t attachmentMigrationStatus) {
    const auto store = stateStore();
    const auto locator = serviceLocator();
    const auto output = locator ? locator->get<OutputThread>() : nullptr;
    if (!store || !output) {
        return;
    }
    const auto progress = store->computeAttachmentProgress(sessionId, attachmentMigrationStatus);
    VLOG(1, "Migration attachment update: %d remaining out of %d total", progress->getRemaining(),
         progress->getTotal());
    output->sendEvent(std::make_shared<MigrationAttachmentUpdate>(progress));
}

void MigrationHandler::storeSessionId(const std::string& sessionId) {
    if (const auto store = stateStore()) {
        store->storeSessionId(sessionId);
    }
}

void MigrationHandler::fillSessionId(const std::shared_ptr<MigrationBaseReq>& request) {
    if (!request->getSessionId().empty()) {
        return;
    }
    if (const auto store = stateStore()) {
        request->setSessionId(store->loadSessionId());
    }
}

void MigrationHandler::resetFlags() {
    running_ = false;
    active_ = true;
    cancelRequested_ = false;
    retryPending_ = false;
    errorCode_ = 0;
}

void MigrationHandler::setRunning() {
    // Resets first so that a cancel, a waiting retry or an error code of an earlier migration does
    // not carry over; the reset also lowers running_, so that is raised after it.
    resetFlags();
    running_ = true;
}

void MigrationHandler::handleGetMigrationDevicesReq(const std::shared_ptr<GetMigrationDevicesReq>& request) {
    VLOG(1, "Get devices for user %s", userId_.c_str());
    const auto locator = serviceLocator();
    const auto provider = locator ? locator->get<WebRequestProvider>() : nullptr;
    const auto client = locator ? locator->get<HttpClient>() : nullptr;
    const auto httpRequest = provider ? provider->createRequest("migration-devices") : nullptr;
    if (!httpRequest || !client) {
        sendDevicesError(request);
        return;
    }
    // The body is the JSON text "null", not an empty body.
    httpRequest->setBody(nlohmann::json(nullptr).dump(), "application/json");
    // The callbacks hold the handler, so it outlives the exchange. If stop has run by then,
    // sendDevicesEvent finds no output thread and drops the answer.
    auto self = shared_from_this();
    client->addRequest(
        httpRequest,
        [self, request](std::shared_ptr<HttpResponse> response) { self->handleDevicesAnswer(request, response); },
        [self, request](HttpError) { self->sendDevicesError(request); });
}

void MigrationHandler::handleDevicesAnswer(const std::shared_ptr<GetMigrationDevicesReq>& request,
                                           const std::shared_ptr<HttpResponse>& response) {
    if (!response || response->getStatus() != kHttpStatusOk) {
        sendDevicesError(request);
        return;
    }
    Devices devices;
    try {
        // A list that cannot be read throws; it is caught here so that the request still gets an
        // answer and the exception does not escape into the HTTP callback.
        devices = MigrationDeviceEntry::readList(response->getBodyAsString());
    } catch (const std::exception& error) {
        VLOG_ERROR("Json parsing threw exception: %s", error.what());
        sendDevicesError(request);
        return;
    }
    sendDevicesResponse(request, std::move(devices));
}

void MigrationHandler::sendDevicesResponse(const std::shared_ptr<GetMigrationDevicesReq>& request, Devices devices) {
    sendDevicesEvent(std::make_shared<GetMigrationDevicesResp>(request, std::move(devices)));
}

void MigrationHandler::sendDevicesError(const std::shared_ptr<GetMigrationDevicesReq>& request) {
    sendDevicesEvent(std::make_shared<GetMigrationDevicesResp>(request));
}

void MigrationHandler::sendDevicesEvent(const std::shared_ptr<GetMigrationDevicesResp>& response) {
    const auto locator = serviceLocator();
    if (const auto output = locator ? locator->get<OutputThread>() : nullptr) {
        output->sendEvent(response);
    }
}

// Answers a request that arrives while the other side is migrating. It touches neither the flags
// nor the stored step, so the migration under way goes on undisturbed.
void MigrationHandler::refuseRequest(const std::shared_ptr<MigrationBaseReq>& request) {
    EventPtr answer;
    if (const auto exportRequest = std::dynamic_pointer_cast<MigrationExportReq>(request)) {
        answer = std::make_shared<MigrationExportResp>(exportRequest, MigrationExportStateError,
                                                       exportRequest->getSessionId(), MigrationErrorOtherSideRunning);
    } else if (const auto importRequest = std::dynamic_pointer_cast<MigrationImportReq>(request)) {
        answer = std::make_shared<MigrationImportResp>(importRequest, MigrationImportStateError,
                                                       importRequest->getSessionId(), MigrationErrorOtherSideRunning);
    } else {
        return;
    }
    VLOG_WARNING("Migration: %s refused: a migration of the other side is under way", answer->getName().c_str());
    const auto locator = serviceLocator();
    if (const auto output = locator ? locator->get<OutputThread>() : nullptr) {
        output->sendEvent(answer);
    }
}

// Returns a copy taken under the lock. The caller should fetch it once, test it and keep it,
// because a second call may give null if stop runs in between.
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

// Reads the file anew on each call. Without a provisioning handler the text is empty, and the
// certificate checks then refuse with "no root certificates" instead of skipping the chain.
std::string MigrationHandler::rootCertificates() const {
    const auto locator = serviceLocator();
    const auto provisioning = locator ? locator->get<ProvisioningHandler>() : nullptr;
    return provisioning ? FileUtils::readFile(provisioning->getRootCaFilePath()) : std::string();
}

// Null until scheduleRetry has been called and again after stop; a retry that has fired does not
// clear it.
std::shared_ptr<MigrationBaseReq> MigrationHandler::retryRequest() const {
    std::lock_guard lock(mutex_);
    return retryRequest_;
}

} // namespace vantorel
