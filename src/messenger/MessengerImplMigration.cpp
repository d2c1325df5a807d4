// The engine's migration operations: the application offers, starts, follows and cancels the
// move of the account to another device, and reads or changes the start-up state that decides
// whether the engine waits for that choice. The migration handler does the work on the SDK
// thread; the engine makes it once and resumes an interrupted migration at start-up.

#include "messenger/MessengerImpl.h"

#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/MigrationAttachmentProgress.h"
#include "db/Database.h"
#include "handlers/migration/MigrationExportHandler.h"
#include "handlers/migration/MigrationHandler.h"
#include "handlers/migration/MigrationImportHandler.h"
#include "handlers/migration/MigrationStateHandler.h"
#include "handlers/migration/MigrationType.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/StartupStateHandler.h"
#include "handlers/state/SystemStateHandler.h"
#include "messenger/requests/MigrationRequests.h"
#include "misc/log.h"
#include "threads/SdkThread.h"

namespace vantorel {

namespace {

// Drives a migration through one handler at a time, import or export, held in mMigrationHandler
// together with its side. The public calls make sure that a suitable handler exists and then post
// a request, which handleMigrationRequest passes to the handler on the SDK thread. When the
// migration ends, the system state callback leads to onMigrationDone, which sets the next start-up
// state. That state is kept in the database, so it decides after a restart whether the engine runs
// normally or waits for a choice. mComponentsMutex guards the handler, its side and the factory.
constexpr const char* kMigrationListenerName = "MessengerImpl";

} // namespace

bool MessengerImpl::isMigrationAvailable() {
    // The feature switch is tested first, so with migration turned off the database and the
    // server's support are not looked at.
    if (!isFeatureEnabled(FeatureEnableMigration)) {
        return false;
    }
    return MigrationStateHandler(getMainDatabase(), getServiceLocator()).isMigrationSupportedByServer();
}

std::string MessengerImpl::getMigrationDevices(ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getMigrationDevices(ResultCallback)", __LINE__);
    // Either side lists the devices: a handler already held serves the list.
    if (!migrationHandler()) {
        // Without a handler the import side is made. The test above matters: asking for the import
        // side while an idle export handler is held would replace it for a mere list.
        checkMigrationHandlerCreation(MigrationTypeImport);
    }
    return postMigrationRequest(std::make_shared<GetMigrationDevicesReq>(), std::move(callback));
}

std::string MessengerImpl::startMigrationImport(ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::startMigrationImport(ResultCallback)", __LINE__);
    checkMigrationHandlerCreation(MigrationTypeImport);
    // A new import names its starting state, the idle one, whereas resumeMigrationImport leaves
    // the state out.
    return postMigrationRequest(std::make_shared<MigrationImportReq>(MigrationImportStateInternalIdle),
                                std::move(callback));
}

std::string MessengerImpl::startMigrationExport(const std::string& sessionId, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::startMigrationExport(const std::string&, ResultCallback)", __LINE__);
    checkMigrationHandlerCreation(MigrationTypeExport);
    auto request = std::make_shared<MigrationExportReq>(MigrationExportStateInternalIdle);
    // The session id has to be in the request before it is posted, since the SDK thread may start
    // on it at once.
    request->setSessionId(sessionId);
    return postMigrationRequest(request, std::move(callback));
}

void MessengerImpl::cancelMigration() {
    // Without a handler there is nothing to cancel, so no request is posted that could only be
    // answered as unhandled.
    if (migrationHandler()) {
        postToSdk(std::make_shared<MigrationCancelReq>());
    }
}

std::shared_ptr<MigrationAttachmentProgress> MessengerImpl::getMigrationStatus() {
    checkDatabaseOpen("std::shared_ptr<MigrationAttachmentProgress> MessengerImpl::getMigrationStatus()", __LINE__);
    return MigrationStateHandler(getMainDatabase(), getServiceLocator()).getAttachmentProgress();
}

std::string MessengerImpl::getMigrationSessionId() {
    checkDatabaseOpen("std::string MessengerImpl::getMigrationSessionId()", __LINE__);
    return MigrationStateHandler(getMainDatabase(), getServiceLocator()).loadSessionId();
}

// The guarded entry for the application. The engine's own code uses startupState() directly and so
// does without the check.
std::int32_t MessengerImpl::getStartupState() {
    checkDatabaseOpen("std::int32_t MessengerImpl::getStartupState()", __LINE__);
    return startupState();
}

void MessengerImpl::setStartupState(std::int32_t state) {
    StartupStateHandler::setStartupState(getMainDatabase(), state);
}

void MessengerImpl::initStartupState() {
    // Sets a state only where none is stored, so a state left by an earlier run, such as a
    // migration under way, survives the start.
    if (startupState() == StartupStateHandler::kNotSet) {
        setStartupState(isProvisioned(false, true) ? StartupStateHandler::kNormal : StartupStateHandler::kCreatedBeforeProvisioning);
    }
}

void MessengerImpl::skipMigration() {
    checkDatabaseOpen("void MessengerImpl::skipMigration()", __LINE__);
    // Acts only while the engine waits for the choice. A second call finds kNormal and does
    // nothing, so the engine is not started twice.
    if (startupState() != StartupStateHandler::kWaitingForMigrationChoice) {
        return;
    }
    setStartupState(StartupStateHandler::kNormal);
    readyToStart();
}

// A new factory affects only handlers made later; one already held stays in use.
void MessengerImpl::setMigrationHandlerFactory(MigrationHandlerFactory factory) {
    std::lock_guard lock(mComponentsMutex);
    mMigrationHandlerFactory = std::move(factory);
}

// Any type other than import gives the export side.
std::shared_ptr<MigrationHandler> MessengerImpl::makeMigrationSide(MigrationType type,
                                                                  std::shared_ptr<MessengerImpl> engine,
                                                                  std::shared_ptr<Database> database,
                                                                  std::shared_ptr<ServiceLocator> locator) {
    if (type == MigrationTypeImport) {
        return std::make_shared<MigrationImportHandler>(std::move(engine), std::move(database), std::move(locator));
    }
    return std::make_shared<MigrationExportHandler>(std::move(engine), std::move(database), std::move(locator));
}

bool MessengerImpl::isMigrationRunning() const {
    // The local pointer keeps the handler alive during the check, even if another thread replaces
    // it.
    const auto handler = migrationHandler();
    return handler && handler->isRunning();
}

std::shared_ptr<MigrationHandler> MessengerImpl::migrationHandler() const {
    std::lock_guard lock(mComponentsMutex);
    return mMigrationHandler;
}

// Makes the handler for one side unless the engine holds one that must stay: the same side, or the
// other side while it is running. An idle handler of the other side is replaced. It returns
// nothing, so a caller cannot tell whether a handler was made; the request posted next is then
// answered as unhandled.
void MessengerImpl::checkMigrationHandlerCreation(MigrationType type) {
    std::shared_ptr<MigrationHandler> handler;
    std::shared_ptr<SdkThread> sdkThread;
    {
        std::lock_guard lock(mComponentsMutex);
        // A stopped engine has no SDK thread to run a migration on. A device list or an ended
        // migration of the other side leaves an idle handler: it gives way, so that either side
        // can start within one run of the engine.
        if (!mSdkThread || (mMigrationHandler && (mMigrationSide == type || mMigrationHandler->isRunning()))) {
            return;
        }
        if (!mMigrationHandlerFactory) {
            VLOG_ERROR("No migration handler can be made: no factory is set");
            return;
        }
        // Called with the mutex held, so that two threads cannot each make a handler. A factory
        // should therefore not call back into functions that take the same mutex, such as
        // migrationHandler().
        handler = mMigrationHandlerFactory(type, shared_from_this(), mMainDatabase, mServiceLocator);
        if (!handler) {
            return;
        }
        // Handler and side change together under the lock, because the test above compares both.
        mMigrationHandler = handler;
        mMigrationSide = type;
        // Copied so that the thread can be used after the lock is released and stays alive until
        // then.
        sdkThread = mSdkThread;
    }
    std::weak_ptr<MessengerImpl> weak = weak_from_this();
    // The callback holds the engine weakly, so the registration does not keep it alive.
    mSystemStateHandler->registerCallback(SystemState::MigrationDone, kMigrationListenerName, [weak](bool done) {
        if (const auto engine = weak.lock()) {
            engine->onMigrationDone(done);
        }
    });
    // The SDK thread gets the handler before the caller posts its first request.
    sdkThread->setMigrationHandler(handler);
}

// A request without a handler (none could be made) is answered as not handled.
void MessengerImpl::handleMigrationRequest(const RequestPtr& request) {
    const auto handler = migrationHandler();
    if (!handler) {
        answerUnhandled(request);
        return;
    }
    // Import and export steps share a base type, so one branch serves both; the handler held
    // decides what a step does.
    if (const auto migration = std::dynamic_pointer_cast<MigrationBaseReq>(request)) {
        handler->runStep(migration);
    } else if (const auto devices = std::dynamic_pointer_cast<GetMigrationDevicesReq>(request)) {
        handler->handleGetMigrationDevicesReq(devices);
    } else if (request->getType() == CommonHeaderType::MIGRATION_CANCEL) {
        handler->cancel();
    } else {
        answerUnhandled(request);
    }
}

std::string MessengerImpl::postMigrationRequest(const RequestPtr& request, ResultCallback callback) {
    // An empty callback is not set, which is how the resume functions below post without one.
    if (callback) {
        request->setCallback(std::move(callback));
    }
    postToSdk(request);
    return request->getRequestId();
}

std::string MessengerImpl::resumeMigrationImport() {
    checkMigrationHandlerCreation(MigrationTypeImport);
    // Made without a state, unlike the request of startMigrationImport, so it does not ask to
    // begin from the idle state.
    return postMigrationRequest(std::make_shared<MigrationImportReq>(), nullptr);
}

std::string MessengerImpl::resumeMigrationExport() {
    checkMigrationHandlerCreation(MigrationTypeExport);
    return postMigrationRequest(std::make_shared<MigrationExportReq>(), nullptr);
}

void MessengerImpl::resumeMigrationAfterStart() {
    // What to resume is read from the stored state, not from a handler, because after a restart
    // there is none yet. If nothing was interrupted, the default branch leaves the engine as it
    // is.
    switch (MigrationStateHandler(getMainDatabase(), getServiceLocator()).getMigrationTypeToResume()) {
    case MigrationStateHandler::kResumeExport:
        resumeMigrationExport();
        break;
    case MigrationStateHandler::kResumeImport:
        resumeMigrationImport();
        break;
    default:
        break;
    }
}

void MessengerImpl::onMigrationDone(bool done) {
    // The stored start-up state tells which side has ended. In any other state the report is
    // ignored, so a late or repeated one changes nothing.
    switch (startupState()) {
    case StartupStateHandler::kExportRunning:
        // After an export the pause is lifted and the state returns to normal whether it succeeded
        // or not, since this device goes on with its account.
        postToCore(std::make_shared<SetLinphonePauseStateReq>(false));
        setStartupState(StartupStateHandler::kNormal);
        break;
    case StartupStateHandler::kImportRunning:
        // A successful import lets the engine start.
        if (done) {
            readyToStart();
            setStartupState(StartupStateHandler::kNormal);
        } else {
            // A failed import goes back to the choice, so the user can try again or call
            // skipMigration, which acts only in this state.
            setStartupState(StartupStateHandler::kWaitingForMigrationChoice);
        }
        break;
    default:
        break;
    }
}

} // namespace vantorel
