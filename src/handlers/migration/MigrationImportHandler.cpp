#include "handlers/migration/MigrationImportHandler.h"

#include "communication-sdk/ConnectionEvents.h"
#include "handlers/migration/MigrationStateHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/StartupStateHandler.h"
#include "handlers/state/SystemStateHandler.h"
#include "messenger/requests/MigrationRequests.h"
#include "misc/enumNames.h"
#include "misc/log.h"
#include "threads/OutputThread.h"

namespace vantorel {

bool MigrationImportHandler::isAllDone(const std::shared_ptr<MigrationBaseReq>& request) {
    const auto import = std::dynamic_pointer_cast<MigrationImportReq>(request);
    return import && import->getState() == MigrationImportStateInternalAllDone;
}

void MigrationImportHandler::onCancelled(const std::shared_ptr<MigrationBaseReq>& request) {
    if (const auto import = std::dynamic_pointer_cast<MigrationImportReq>(request)) {
        sendImportUpdate(import, MigrationImportStateCancelled, 0);
    }
}

void MigrationImportHandler::restoreState(const std::shared_ptr<MigrationBaseReq>& request) {
    const auto import = std::dynamic_pointer_cast<MigrationImportReq>(request);
    const auto store = stateStore();
    if (!import || !store) {
        return;
    }
    auto step = static_cast<MigrationImportStateInternal>(store->loadImportState());
    // The key pack went with the interrupted run, and the chat database fetch and the merge
    // need it: the server still holds it, so it is fetched again first. A merge that was
    // deployed stored the step after it in the merged database itself, so this never merges
    // a second time.
    const bool needsKeyPack =
        step == MigrationImportStateInternalFetchChatsDb || step == MigrationImportStateInternalMergeDb;
    if (needsKeyPack && import->getDbKeyPack().empty()) {
        VLOG(1, "Migration: the DB key pack went with the interrupted run, fetch it again");
        step = MigrationImportStateInternalFetchEncDbKey;
    }
    import->setState(step);
}

void MigrationImportHandler::retryStep() {
    if (const auto import = std::dynamic_pointer_cast<MigrationImportReq>(retryRequest())) {
        goToState(import->getState(), import);
    }
}

void MigrationImportHandler::onError(const std::shared_ptr<MigrationBaseReq>& request, std::int32_t code,
                                     const std::string& text) {
    if (!text.empty()) {
        VLOG_ERROR("Migration import error: %s", text.c_str());
    }
    setErrorCode(code);
    goToState(MigrationImportStateInternalError, request);
}

void MigrationImportHandler::handleMigrationReq(const std::shared_ptr<MigrationBaseReq>& request) {
    const auto import = std::dynamic_pointer_cast<MigrationImportReq>(request);
    if (!import) {
        // The engine keeps this handler while the import runs: an export must wait for it.
        if (request) {
            refuseRequest(request);
        }
        return;
    }
    if (import->getState() != MigrationImportStateInternalError && !start(import)) {
        return;
    }
    // start may have put the persisted step in place of Resume.
    runStep(import);
}

void MigrationImportHandler::runStep(const MigrationImportReqPtr& request) {
    switch (request->getState()) {
    case MigrationImportStateInternalIdle:
        beginImport(request);
        break;
    case MigrationImportStateInternalUploadMigCert:
        handleUploadMigCert(request);
        break;
    case MigrationImportStateInternalFetchEncDbKey:
        fetchKeyPackStep(request);
        break;
    case MigrationImportStateInternalFetchChatsDb:
        handleDownloadChatDb(request);
        break;
    case MigrationImportStateInternalMergeDb:
        startMergingChatDbs(request);
        break;
    case MigrationImportStateInternalMainPartDone:
        finishMainPart(request);
        break;
    case MigrationImportStateInternalAttachmentDownload:
        handleDownloadAttachments(request);
        break;
    case MigrationImportStateInternalEndSession:
        handleEndSession(request);
        break;
    case MigrationImportStateInternalAllDone:
        storeSessionId("");
        break;
    case MigrationImportStateInternalError:
    case MigrationImportStateInternalResume:
        endInError(request);
        break;
    default:
        // Not a step of the import: nothing to do.
        break;
    }
}

void MigrationImportHandler::beginImport(const MigrationImportReqPtr& request) {
    if (startupState() != StartupStateHandler::kWaitingForMigrationChoice) {
        onError(request, MigrationErrorNotProvisioned, "Migration can only be started when startup state is Provisioned");
        return;
    }
    setRunning();
    waitingForExportReported = false;
    keyPackWaitStart_ = 0;
    failuresWithoutProgress_ = 0;
    setStartupState(StartupStateHandler::kImportRunning);
    handleStartSession(request);
}

void MigrationImportHandler::fetchKeyPackStep(const MigrationImportReqPtr& request) {
    // Every 404 while the old device has not uploaded its pack enters this step again.
    if (!waitingForExportReported) {
        sendImportUpdate(request, MigrationImportStateWaitingForExport, 0);
        waitingForExportReported = true;
    }
    handleDownloadEncDbKey(request);
}

void MigrationImportHandler::finishMainPart(const MigrationImportReqPtr& request) {
    // The engine's listener continues the normal start-up; the attachments follow meanwhile.
    const auto locator = serviceLocator();
    if (const auto systemState = locator ? locator->get<SystemStateHandler>() : nullptr) {
        systemState->setState(SystemState::MigrationDone, true);
    }
    sendImportUpdate(request, MigrationImportStateDone, 0);
    goToState(MigrationImportStateInternalAttachmentDownload, request);
}

void MigrationImportHandler::endInError(const MigrationImportReqPtr& request) {
    storeSessionId("");
    // Before the main part is done the device is not in use yet: it goes back to the
    // migration choice, so that the next start offers the choice again instead of resuming
    // into this error every time.
    if (startupState() == StartupStateHandler::kImportRunning && !isMainPartDone()) {
        setStartupState(StartupStateHandler::kWaitingForMigrationChoice);
    }
    sendImportUpdate(request, MigrationImportStateError, getErrorCode());
}

void MigrationImportHandler::sendImportUpdate(const MigrationImportReqPtr& request, MigrationImportState state,
                                              std::int32_t code) {
    auto update = std::make_shared<MigrationImportResp>(request, state, request->getSessionId(), code);
    VLOG(1, "Migration: Sent migration import update: %s", migrationImportStateToString(state));
    const auto locator = serviceLocator();
    if (const auto output = locator ? locator->get<OutputThread>() : nullptr) {
        output->sendEvent(update);
    }
}

bool MigrationImportHandler::isMainPartDone() const {
    const auto locator = serviceLocator();
    const auto systemState = locator ? locator->get<SystemStateHandler>() : nullptr;
    return systemState && systemState->getState(SystemState::MigrationDone);
}

int MigrationImportHandler::startupState() const {
    const auto db = database();
    return db ? StartupStateHandler::getStartupState(db) : 0;
}

void MigrationImportHandler::setStartupState(int state) const {
    if (const auto db = database()) {
        StartupStateHandler::setStartupState(db, state);
    }
}

} // namespace vantorel
