// The running engine: periodic phone book and settings checks and their results, the
// hand-over of events to the application, background and foreground, activation, deep
// sleep, stop and self-destruct.

#include "messenger/MessengerImpl.h"

#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/MediaRequests.h"
#include "communication-sdk/MessengerCommon.h"
#include "communication-sdk/ServerEndpointLoader.h"
#include "db/Database.h"
#include "db/DatabaseResult.h"
#include "handlers/chat/AttachmentLoader.h"
#include "handlers/directory/PhonebookHandler.h"
#include "handlers/migration/MigrationHandler.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/AddOnHandler.h"
#include "handlers/state/ConnectionHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/StartupStateHandler.h"
#include "handlers/state/SystemStateHandler.h"
#include "http/HttpClient.h"
#include "http/HttpRequest.h"
#include "misc/FileUtils.h"
#include "misc/log.h"
#include "threads/CoreThread.h"
#include "threads/OutputThread.h"
#include "threads/SdkThread.h"
#include "transports/TransportBase.h"

namespace vantorel {

namespace {

// Keeps a running engine in step with its server and takes it down again. periodicCheck() is the
// tick: it serves the HTTP queue and the add-ons and, once the interval has passed, starts the
// phone book and settings checks, whose answers come back through weak pointers. The answers clear
// the running flags, switch the revoked and maintenance states, and go on as events to the
// application or as requests to the core and SDK threads. Background mode, a zero interval, a call
// or a migration holds the checks back. stop() ends the threads before it releases handlers and
// databases, and self-destruct runs between these two steps.
constexpr std::uint64_t kRevokedPollingSeconds = 10;
// Used in both directions: onPhonebookError() recognises a revocation by this code, and the
// SecurityIssue event carries it to the application.
constexpr int kRevokedCode = 2;
constexpr int kMaintenanceCode = 503;
constexpr int kPhonebookUpdated = 0;
constexpr int kSettingsUpdated = 1;

const char* activateReasonName(ActivateReason reason) {
    switch (reason) {
    case ActivateReason::Legacy:
        return "ActivateReason::Legacy";
    case ActivateReason::IncomingCall:
        return "ActivateReason::IncomingCall";
    case ActivateReason::IncomingMessage:
        return "ActivateReason::IncomingMessage";
    case ActivateReason::LinphoneProcessing:
        return "ActivateReason::LinphoneProcessing";
    case ActivateReason::BackgroundTask:
        return "ActivateReason::BackgroundTask";
    }
    // Reached by a value that matches no case. The switch has no default, so a compiler can warn
    // when a new enumerator is missing here.
    return "UNKNOWN";
}

// Deletes the file when it exists; false when it stays.
bool removeIfPresent(const std::string& path) {
    // An empty path counts as removed, so an attachment without a thumbnail does not end up in the
    // list of failures.
    return path.empty() || !FileUtils::fileExists(path) || FileUtils::deleteFile(path);
}

} // namespace

// ---- Periodic checks ----

void MessengerImpl::periodicCheck() {
    if (const auto client = mHttpClient) {
        client->checkQueue();
    }
    if (const auto addOns = mAddOnHandler) {
        addOns->notifyPeriodicCheck();
    }
    if (isDatabaseOpen()) {
        retryLimitedUsersWhenDue();
    }
    // The time first: whether downloads are allowed asks the key store, which unseals the
    // key with the device's private key; once a second that alone kept an idle engine busy.
    const auto now = Clock::now();
    // Seconds to milliseconds: 60 gives 60000. An interval of 0 passes the time test below on each
    // tick, and periodicDownloadsAllowed() is what turns it down.
    const auto interval = std::chrono::milliseconds(mPhonebookAndSettingsSeconds * 1000);
    if (now - mLastPeriodicCheck < interval || !periodicDownloadsAllowed()) {
        return;
    }
    if (!mPhonebookCheckRunning) {
        tryPhonebookDownload(false);
    } else {
        VLOG_WARNING("Still waiting for previous phonebook check");
    }
    if (!mSettingsCheckRunning) {
        trySettingsDownload();
    } else {
        VLOG_WARNING("Still waiting for previous settings check");
    }
    // Set even when a check was skipped because the previous one is still out, so the next try
    // comes a full interval later. A refusal above returns before this line, so the checks start
    // on the first tick after the obstacle has gone.
    mLastPeriodicCheck = now;
}

bool MessengerImpl::periodicDownloadsAllowed() {
    // The inexpensive tests stand first; isProvisioned() comes last and is asked only when nothing
    // else forbids a download.
    if (!isDatabaseOpen() || mBackgroundMode || mPhonebookAndSettingsSeconds == 0 || isMigrationRunning()) {
        return false;
    }
    // Running calls block the downloads only while a call handler exists.
    if (const auto transport = mTransport; mCallHandler && transport && transport->hasCalls()) {
        return false;
    }
    return isProvisioned(false, false);
}

void MessengerImpl::tryPhonebookDownload(bool force) {
    const auto provisioning = mProvisioningHandler;
    if (!provisioning) {
        return;
    }
    // Set before the request goes out, because the callbacks clear it: set afterwards, it could
    // overwrite the reset of a quick answer and hold up later checks. Without a provisioning
    // handler it stays untouched, as no answer would come.
    mPhonebookCheckRunning = true;
    // The callbacks must not keep the engine alive; an answer that arrives after its end finds no
    // engine and is dropped.
    std::weak_ptr<MessengerImpl> weak = weak_from_this();
    auto onResult = [weak](bool changed) {
        if (const auto engine = weak.lock()) {
            engine->onPhonebookResult(changed);
        }
    };
    auto onError = [weak](int code) {
        if (const auto engine = weak.lock()) {
            engine->onPhonebookError(code);
        }
    };
    if (force) {
        provisioning->downloadPhonebook(onResult, onError);
    } else {
        provisioning->maybeDownloadPhonebook(onResult, onError);
    }
}

void MessengerImpl::trySettingsDownload() {
    const auto provisioning = mProvisioningHandler;
    if (!provisioning) {
        return;
    }
    mSettingsCheckRunning = true;
    std::weak_ptr<MessengerImpl> weak = weak_from_this();
    provisioning->maybeDownloadSettings(
        [weak](bool changed) {
            if (const auto engine = weak.lock()) {
                engine->onSettingsResult(changed);
            }
        },
        [weak](int) {
            // A failed settings check only frees the flag. Revocation and maintenance are
            // recognised by the phone book check.
            if (const auto engine = weak.lock()) {
                engine->mSettingsCheckRunning = false;
            }
        });
}

void MessengerImpl::refreshPhonebook() {
    // A forced download passes by the interval, the background test and the running flag, which
    // only periodicCheck() looks at.
    tryPhonebookDownload(true);
}

void MessengerImpl::onPhonebookResult(bool changed) {
    mPhonebookCheckRunning = false;
    // Any successful answer, changed or not, ends a revocation. Either mark is enough, so a
    // revoked startup state is also cleared when mRevoked is not set.
    if (mRevoked || startupState() == StartupStateHandler::kRevoked) {
        mRevoked = false;
        setStartupState(StartupStateHandler::kNormal);
        // Minus one means that nothing was saved; exchange() takes the value and empties the slot
        // in one step. With checks off, a revocation saved 0 and set 10, so 0 comes back here.
        // With an interval of 60 nothing was saved and 60 stays.
        const std::int64_t saved = mSavedPhonebookAndSettingsSeconds.exchange(-1);
        if (saved != -1) {
            VLOG(1, "Restoring mPhonebookAndSettingsSeconds to %llu", static_cast<unsigned long long>(saved));
            mPhonebookAndSettingsSeconds = static_cast<std::uint64_t>(saved);
        }
        postConnectivityUpdate();
    }
    mSystemStateHandler->setState(SystemState::MaintenanceMode, false);
    if (changed) {
        if (const auto phonebook = mPhonebookHandler) {
            // Invalidated before the event goes out, so that an application that reads the phone
            // book in reply does not meet entries from before the download.
            phonebook->invalidateParticipantCache(std::nullopt);
        }
        triggerLimitedUsersCheck();
        sendEvent(std::make_shared<DownloadedContentResp>(kPhonebookUpdated));
    } else if (mFirstPhonebookCheck.exchange(false)) {
        if (!isExtensionCore()) {
            if (const auto database = getMainDatabase()) {
                database->resetUserDataRequests();
            }
        }
        triggerLimitedUsersCheck();
    }
}

void MessengerImpl::onPhonebookError(int code) {
    mPhonebookCheckRunning = false;
    if (code == kRevokedCode) {
        // While the account stays revoked each poll fails with the same code; exchange() lets only
        // the first one through, so the event and the state change are not repeated every ten
        // seconds.
        if (mRevoked.exchange(true)) {
            return;
        }
        setStartupState(StartupStateHandler::kRevoked);
        // The interval may be off: a revoked account polls until the revocation ends. Set
        // before the report, so that whoever hears of the revocation finds the polling on.
        if (mPhonebookAndSettingsSeconds == 0 && mSavedPhonebookAndSettingsSeconds == -1) {
            mSavedPhonebookAndSettingsSeconds = 0;
            mPhonebookAndSettingsSeconds = kRevokedPollingSeconds;
        }
        sendEvent(std::make_shared<SecurityIssue>(kRevokedCode));
        postConnectivityUpdate();
    } else if (code == kMaintenanceCode) {
        // Maintenance is kept as a state and sends no SecurityIssue; the next successful answer
        // switches it off in onPhonebookResult().
        mSystemStateHandler->setState(SystemState::MaintenanceMode, true);
    } else {
        sendEvent(std::make_shared<SecurityIssue>(1));
    }
}

void MessengerImpl::onSettingsResult(bool changed) {
    mSettingsCheckRunning = false;
    if (changed) {
        postToCore(std::make_shared<SettingsUpdatedReq>());
        sendEvent(std::make_shared<DownloadedContentResp>(kSettingsUpdated));
    }
}

void MessengerImpl::postConnectivityUpdate() {
    postToCore(std::make_shared<NetworkConnectivityUpdateReq>(true, true));
}

void MessengerImpl::setPhonebookAndSettingsSeconds(std::uint64_t seconds) {
    // Read afresh on each tick, so a new value applies from the next periodicCheck(); 0 switches
    // the periodic checks off.
    mPhonebookAndSettingsSeconds = seconds;
}

std::uint64_t MessengerImpl::getPhonebookAndSettingsSeconds() const {
    return mPhonebookAndSettingsSeconds;
}

void MessengerImpl::refreshPhonebookSearchCache(const std::optional<std::string>& userId) {
    if (!isExtensionCore()) {
        // With a user id only that user is refreshed; without one the SDK thread starts filling
        // the whole cache in the background.
        postToSdk(std::make_shared<RefreshPhonebookSearchCacheReq>(userId));
    }
}

void MessengerImpl::triggerLimitedUsersCheck() {
    // Runs later on the SDK thread, which skips the check if the main database is not open by
    // then.
    postToSdk(std::make_shared<CheckLimitedUsersReq>());
}

// ---- Events to the application ----

void MessengerImpl::notify() {
    // Read once, so that the test and the call use the same pointer although stop() sets mParent
    // to null.
    MessengerCommon* parent = mParent;
    if (parent == nullptr) {
        return;
    }
    VLOG(1, "Before notify... parent = %p", static_cast<void*>(parent));
    parent->notify();
    VLOG(1, "After notify...");
}

EventPtr MessengerImpl::getEvent() {
    // The mutex covers only the copying of the pointer. The copy keeps the output thread object
    // alive during the call, and stop(), which needs the same mutex to release the components,
    // does not wait for it. After stop() the result is null.
    std::unique_lock lock(mComponentsMutex);
    const auto output = mOutputThread;
    lock.unlock();
    return output ? output->getEvent() : nullptr;
}

// ---- Add-ons ----

void MessengerImpl::handleAddOnRequest(const RequestPtr& request) {
    if (const auto addOns = mAddOnHandler) {
        addOns->handleAddOnRequest(request);
    }
}

void MessengerImpl::notifyCoreTick() {
    if (const auto addOns = mAddOnHandler) {
        addOns->notifyCoreTick();
    }
}

void MessengerImpl::notifyCoreThreadTaskExpired() {
    if (const auto addOns = mAddOnHandler) {
        addOns->notifyCoreThreadTaskExpired();
    }
}

void MessengerImpl::notifySdkThreadTaskExpired() {
    if (const auto addOns = mAddOnHandler) {
        addOns->notifySdkThreadTaskExpired();
    }
}

bool MessengerImpl::queryAllForSdkThread() {
    const auto addOns = mAddOnHandler;
    // Without an add-on handler, as after stop(), nobody can object and the answer is true.
    return !addOns || addOns->queryAllForSdkThread();
}

bool MessengerImpl::queryAllForCoreThread() {
    const auto addOns = mAddOnHandler;
    return !addOns || addOns->queryAllForCoreThread();
}

// ---- Background, foreground, activation, deep sleep ----

void MessengerImpl::enterBackgroundMode() {
    if (mBackgroundMode) {
        return;
    }
    logVersions();
    VLOG_INFO("MessengerImpl::enterBackgroundMode");
    // Set before the requests are posted, so periodicCheck() starts no more downloads even while
    // both threads have yet to handle them.
    mBackgroundMode = true;
    const auto request = std::make_shared<SetBackgroundModeReq>(true);
    postToCore(request);
    postToSdk(request);
    mSystemStateHandler->setState(SystemState::BackgroundMode, true);
}

void MessengerImpl::enterForegroundMode() {
    logVersions();
    VLOG_INFO("MessengerImpl::enterForegroundMode");
    if (!mBackgroundMode) {
        VLOG_WARNING("We are already in foreground - ignore request");
        return;
    }
    mBackgroundMode = false;
    const auto request = std::make_shared<SetBackgroundModeReq>(false);
    postToCore(request);
    postToSdk(request);
    mSystemStateHandler->setState(SystemState::BackgroundMode, false);
    HttpRequest::clearFailingHost();
    // Only an answer clears these flags. If one was lost while the application was in the
    // background, the flag would block the periodic checks from here on.
    mPhonebookCheckRunning = false;
    mSettingsCheckRunning = false;
}

void MessengerImpl::activate(ActivateReason reason) {
    VLOG(1, "Sending activate request with reason %s", activateReasonName(reason));
    const auto request = std::make_shared<ActivateReq>(reason);
    postToCore(request);
    postToSdk(request);
}

void MessengerImpl::onSleepStateChanged(SleepState state) {
    mSystemStateHandler->setState(SystemState::IdleMode, state == SleepState::Awake);
    if (state != SleepState::DeepSleep) {
        return;
    }
    const auto main = getMainDatabase();
    const auto login = getLoginDatabase();
    if (main || login) {
        VLOG(1, "Everyone is sleeping, close the databases");
        // Closed but not released: the engine keeps its pointers to both databases. The event
        // below follows the closing, so whoever receives it finds them closed.
        if (main) {
            main->close();
        }
        if (login) {
            login->close();
        }
    }
    sendEvent(std::make_shared<EnterDeepSleep>());
}

// ---- Stop and self-destruct ----

void MessengerImpl::requestSelfDestruct() {
    // Only a mark; the deletion itself happens in stop(), once the threads have ended.
    mSelfDestructRequested = true;
    if (const auto transport = underLock(mTransport)) {
        transport->setSelfDestruct(true);
    }
}

void MessengerImpl::deleteAllContent() {
    // Must come first, since the next line uses the main database without a null test.
    checkDatabaseOpen("void MessengerImpl::deleteAllContent()", __LINE__);
    getMainDatabase()->deleteAllContent();
}

void MessengerImpl::stop() {
    VLOG_INFO("MessengerImpl::stop");
    {
        // The guarded operations fail from here on, also when an opening of the main
        // database ends on another thread meanwhile.
        std::lock_guard lock(mDbOpenStateMutex);
        // A second call ends here. The exchange is evaluated first, so an engine without a service
        // locator is also marked as stopped before the return.
        if (mStopped.exchange(true) || !mServiceLocator) {
            return;
        }
        mSystemStateHandler->setState(SystemState::MainDbOpen, false);
    }
    // Zero makes periodicDownloadsAllowed() refuse, so a tick during the shutdown starts no new
    // check.
    mPhonebookAndSettingsSeconds = 0;
    // A start that failed half-way may have left a thread running: each stop does nothing
    // for a thread that never started.
    mCoreThread->stop();
    mSdkThread->stop();
    if (mStarted) {
        mStarted = false;
    } else if (mTransport) {
        // Only a running core thread hands its transport back on its way out: a transport that
        // never ran would keep the handlers, and through them the core thread, for ever.
        mTransport->setProvisioningHandler(nullptr);
        mTransport->setPhonebookHandler(nullptr);
        mTransport->setKeysAndCertificatesHandler(nullptr);
        mTransport->setServiceLocator(nullptr);
    }
    // Stopped after the core and SDK threads, whose last requests may still send events.
    mOutputThread->stop();
    mHttpClient->stop();
    mProvisioningHandler->stop();
    mConnectionHandler->stop();
    if (mSelfDestructRequested) {
        // The place matters: no thread works on the data any more, but the databases and the
        // provisioning handler that selfDestruct() needs are still there.
        selfDestruct();
    }
    // The databases move into these locals under the lock and are let go further down, after the
    // lock is released and the endpoint loader has given up its database.
    std::shared_ptr<Database> main;
    std::shared_ptr<Database> login;
    {
        std::lock_guard lock(mComponentsMutex);
        mHttpClient.reset();
        // Its threads and the HTTP client have stopped: no step or answer comes any more.
        if (mMigrationHandler) {
            mMigrationHandler->stop();
        }
        mMigrationHandler.reset();
        mConnectionHandler.reset();
        mPhonebookHandler.reset();
        mTransport.reset();
        mProvisioningHandler.reset();
        main = std::move(mMainDatabase);
        login = std::move(mLoginDatabase);
        mFeatureHandler.reset();
        mCoreThread.reset();
        mSdkThread.reset();
        mOutputThread.reset();
        mCallHandler.reset();
        mChatHandler.reset();
        mHttpHandler.reset();
        mWebRequestProvider.reset();
    }
    // From here on notify() returns without calling the application.
    mParent = nullptr;
    if (mServerEndpointLoader) {
        mServerEndpointLoader->setDatabase(nullptr);
        mServerEndpointLoader.reset();
    }
    main.reset();
    login.reset();
    mAddOnHandler->stop();
    mAddOnHandler.reset();
    mServiceLocator->stop();
}

void MessengerImpl::selfDestruct() {
    VLOG_WARNING("Now self destruct...");
    std::vector<std::string> remaining;
    const auto main = getMainDatabase();
    if (main) {
        VLOG_WARNING("Deleting all attachments...");
        // The attachments go first because their paths are read from the main database, which is
        // closed and deleted below.
        AttachmentLoader loader(main, weak_from_this());
        for (const auto& attachment : loader.getAllAttachments(true, true)) {
            for (const std::string& path : {attachment->getFilePath(), attachment->getThumbnailPath()}) {
                if (!removeIfPresent(path)) {
                    remaining.push_back(path);
                }
            }
        }
    }
    // The databases are closed and deleted here rather than when their last holder lets go:
    // a component that still holds one must not keep the account's data on the disk.
    const std::string mainPath = mStorageDirectory + "/vantorel_main.sqlite";
    const std::string loginPath = mStorageDirectory + "/vantorel_login.sqlite";
    for (const auto& database : {main, getLoginDatabase()}) {
        if (database) {
            // Marked before closing, so the mark is already there when close() runs.
            database->markForDeletion();
            database->close();
        }
    }
    for (const std::string& path : {mainPath, loginPath}) {
        // SQLite keeps these side files next to a database in WAL mode, and the -wal file can hold
        // committed rows that are not yet in the main file.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            if (!removeIfPresent(path + suffix)) {
                remaining.push_back(path + suffix);
            }
        }
    }
    mProvisioningHandler->deleteKeysAndCertificates();
    // A failed deletion does not stop the others; the leftovers are reported together at the end.
    for (const std::string& path : remaining) {
        VLOG_ERROR("Self destruct could not delete %s", path.c_str());
    }
}

} // namespace vantorel
