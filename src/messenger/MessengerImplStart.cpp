// The engine's start: the login database, the request threads and handlers, the database
// key, the main database's opening and the start-up state machine that the system-state
// listeners drive.

#include "messenger/MessengerImpl.h"

#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/FeatureHandler.h"
#include "communication-sdk/RoomMessages.h"
#include "communication-sdk/ServerEndpointLoader.h"
#include "crypto/CryptKey.h"
#include "crypto/KeyType.h"
#include "crypto/LocalKeyHandler.h"
#include "db/Database.h"
#include "db/SchemaUpgradeChain.h"
#include "handlers/calls/CallHandler.h"
#include "handlers/chat/AttachmentLoader.h"
#include "handlers/chat/ChatHandler.h"
#include "handlers/directory/PhonebookHandler.h"
#include "handlers/migration/MigrationStateHandler.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/AddOnHandler.h"
#include "handlers/state/ConnectionHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/StartupStateHandler.h"
#include "handlers/state/SystemStateHandler.h"
#include "misc/FileUtils.h"
#include "misc/log.h"
#include "misc/version.h"
#include "objects/MessageLoader.h"
#include "objects/RoomLoader.h"
#include "threads/CoreThread.h"
#include "threads/OutputThread.h"
#include "threads/SdkThread.h"

#include <stdexcept>

namespace vantorel {

namespace {

// Brings the engine from constructed to running and keeps it moving through system-state
// callbacks. start() opens the login database, wires the handlers, starts the threads and then
// gets the main database key in one of three ways: requested from the provisioning handler,
// rebuilt from stored shares, or newly generated. All three meet in startupCommonPart(), which
// hands the open database to the components and announces it. From there onProvisioned() and
// onConnected() act on the start-up state stored in that database. The callbacks hold the engine
// weakly, and mComponentsMutex guards the published database pointers.
constexpr const char* kLoginDatabaseName = "vantorel_login.sqlite";
constexpr const char* kMainDatabaseName = "vantorel_main.sqlite";
constexpr const char* kListenerName = "MessengerImpl";
// Length asked for each of the two shares in createMainDatabase(); the shares are combined into
// one database key by the provisioning handler.
constexpr std::size_t kKeyShareBytes = 80;

// The start-up states kept in the main database.
enum StartupState : int {
    // Handled like kCreatedBeforeProvisioning: onProvisioned() turns either of them into
    // kWaitingForMigrationChoice.
    kNothingStored = 0,
    kNormalStart = 1,
    kRevoked = 2,
    kCreatedBeforeProvisioning = 3,
    kWaitingForMigrationChoice = 4,
    kExportRunning = 5,
    // Also the upper bound in onProvisioned(), which ignores any larger stored value. A state
    // added after this one has to move that bound as well.
    kImportRunning = 6,
};

// An enrolment that stopped after its provisioning was imported left the account's
// credentials and both shares of the database key on the device: the main database made at
// the first start opens again with them, so that the enrolment resumes over it. New shares
// would lose that database and the share the server may already hold.
bool restoreUnfinishedEnrolmentKey(const std::shared_ptr<Database>& login, LocalKeyHandler& keys,
                                   ProvisioningHandler& provisioning) {
    // With a local key present, or without provisioned credentials, there is nothing to resume,
    // and start() goes on to createMainDatabase().
    if (!login || !login->isProvisioned() || keys.hasLocalDbKey()) {
        return false;
    }
    const SecureBytes localShare = keys.fetchValueForKeyType(KeyTypeTempLocalDbKey);
    const SecureBytes serverShare = keys.fetchEnrolmentServerDbKey();
    // One share alone cannot rebuild the key. Returning false here makes start() generate new
    // shares and delete the main database file.
    if (localShare.empty() || serverShare.empty()) {
        return false;
    }
    VLOG_INFO("Resuming an unfinished enrolment with its database key");
    provisioning.setDbKeyFromShares(localShare, serverShare);
    return true;
}

} // namespace

// Runs once per engine: a second call, or a call after a stop, is logged and changes nothing. In
// the provisioned case it can return before the main database is open, because the key arrives
// through a callback; the other two cases open it before returning.
void MessengerImpl::start() {
    VLOG_INFO("MessengerImpl::start");
    if (mStarted || mStopped) {
        VLOG_ERROR("Messenger is already started.");
        return;
    }
    logCapabilities();
    mLocalKeyHandler->setSecureStorageEncryption(mSecureStorageEncryption);
    // Must come before openLoginDatabase(), which hands the login database to the endpoint loader.
    applyServerEndpointLoader();
    openLoginDatabase();
    // Registered before the threads and handlers start, so the listener is in place when they
    // begin to report.
    registerCallbackForProvisionedEvent();
    startThreadsAndHandlers();
    // Started as soon as the threads run: the application may stop the engine from the
    // notification of the open database, on the output thread, before this call returns, and
    // that stop must end the threads.
    mStarted = true;
    if (isProvisioned(false, true)) {
        // The listener comes before the request: the key may become available before
        // provideDbKey() returns, and that event would otherwise find nobody to open the database.
        registerCallbackForKeyAvailableEvent();
        requestDbKey(false);
    } else if (restoreUnfinishedEnrolmentKey(getLoginDatabase(), *mLocalKeyHandler, *mProvisioningHandler)) {
        // The restore has just set both shares, so the key is already complete. If the file still
        // does not open, startupCommonPart() sends a FatalError; the toggled retry belongs to
        // onKeyAvailable() alone.
        openMainDatabase(getPrefixedDbKey());
        startupCommonPart();
    } else {
        VLOG_INFO("Login DB is not valid. Generate encrypted DB.");
        createMainDatabase();
        startupCommonPart();
    }
}

void MessengerImpl::logCapabilities() {
    std::string names;
    for (const Capability capability : mClientCapabilities) {
        names += (names.empty() ? "" : ", ") + capabilityToString(capability, false);
    }
    VLOG(1, "Client supports these capabilities: '%s'", names.c_str());
}

void MessengerImpl::openLoginDatabase() {
    const bool lowMemory = isExtensionCore();
    auto login = std::make_shared<Database>(mStorageDirectory + "/" + kLoginDatabaseName, schemaCreationScript,
                                            SecureBytes(), lowMemory);
    // The schema is upgraded before the pointer is published below, so other threads do not meet
    // the login database in its old form.
    login->upgradeLoginDatabase();
    {
        std::lock_guard lock(mComponentsMutex);
        mLoginDatabase = login;
    }
    mProvisioningHandler->setLoginDatabase(login);
    // A first assignment: distributeMainDatabase() later points the same loader at the main
    // database.
    underLock(mServerEndpointLoader)->setDatabase(login);
}

// Wires everything first and starts it last, so no thread runs before it has its handlers and its
// engine pointer. The engine must already be owned by a shared_ptr, since shared_from_this()
// throws otherwise. An extension core gets no call handler.
void MessengerImpl::startThreadsAndHandlers() {
    const auto self = shared_from_this();
    // The call handler registers first, so its function runs first for a type both take.
    if (!isExtensionCore()) {
        mCallHandler = std::make_shared<CallHandler>(self, mRequestRouter, mOutputThread);
        mCoreThread->setCallHandler(mCallHandler);
    }
    mChatHandler = std::make_shared<ChatHandler>(self, mRequestRouter, mOutputThread);
    mCoreThread->setChatHandler(mChatHandler);
    mCoreThread->setMessengerImpl(self);
    mSdkThread->setMessengerImpl(self);
    mPhonebookHandler->setMessenger(self);
    mSdkThread->start();
    mCoreThread->start();
    mConnectionHandler->start();
    mProvisioningHandler->start();
}

// With excludeRunning set, a revoked engine counts as not provisioned even when the handler says
// yes: with mRevoked true, (false, true) gives false, while (false, false) gives the handler's own
// answer.
bool MessengerImpl::isProvisioned(bool checkLocalKey, bool excludeRunning) {
    const auto provisioning = mProvisioningHandler;
    if (!provisioning || !provisioning->isProvisioned(checkLocalKey, excludeRunning)) {
        return false;
    }
    return !(excludeRunning && mRevoked);
}

void MessengerImpl::requestDbKey(bool toggled) {
    // Stored before the request goes out, because onKeyAvailable() reads it to tell a first
    // attempt from the toggled retry.
    mDbKeyToggled = toggled;
    mProvisioningHandler->provideDbKey(toggled);
}

// Destroys any main database already on the device. start() gets here only when the account is not
// provisioned and no unfinished enrolment could be restored.
void MessengerImpl::createMainDatabase() {
    const SecureBytes localShare = generateSymmetricKey(kKeyShareBytes);
    const SecureBytes serverShare = generateSymmetricKey(kKeyShareBytes);
    mProvisioningHandler->setDbKeyFromShares(localShare, serverShare);
    // An older file was encrypted with a different key and would not open with the new random
    // shares.
    FileUtils::deleteFile(mStorageDirectory + "/" + kMainDatabaseName);
    openMainDatabase(getPrefixedDbKey());
}

// Reports failure by publishing an empty pointer instead of returning a result, so callers have to
// test getMainDatabase() afterwards.
void MessengerImpl::openMainDatabase(const SecureBytes& key) {
    mMainDatabaseName = kMainDatabaseName;
    mMainDatabasePath = mStorageDirectory + "/" + mMainDatabaseName;
    std::shared_ptr<Database> database;
    try {
        database = std::make_shared<Database>(mMainDatabasePath, schemaCreationScript, key, isExtensionCore());
        const auto begin = Clock::now();
        database->upgradeMainDatabase();
        // Runs after the upgrade, so the indexes are made against the current schema.
        database->ensureIndexes();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
        VLOG(1, "updateMainDatabase took %lld ms", static_cast<long long>(took));
    } catch (const std::runtime_error&) {
        // A runtime_error from the opening, the upgrade or the index step ends here, so this log
        // line alone does not tell which of them failed. Other exception types pass on to the
        // caller.
        VLOG_ERROR("Database could not be opened - wrong database key!");
        database.reset();
    }
    // Taken only for the assignment: a long upgrade does not block threads that need the other
    // components.
    std::lock_guard lock(mComponentsMutex);
    mMainDatabase = database;
}

void MessengerImpl::registerCallbackForKeyAvailableEvent() {
    // A strong pointer in the callback would keep the engine alive for as long as the callback
    // stays registered.
    std::weak_ptr<MessengerImpl> weak = weak_from_this();
    mSystemStateHandler->registerCallback(SystemState::DbKeyAvailable, "SystemStateHandler", [weak](bool value) {
        if (const auto engine = weak.lock()) {
            engine->onKeyAvailable(value);
        }
    });
}

// Tries the key and decides what follows. A first failure asks for the key again from the toggled
// setting, which leads back here; a second failure sends a FatalError. So the path false, fail,
// true, fail ends after one retry.
void MessengerImpl::onKeyAvailable(bool available) {
    // A key event that comes after the database was marked open must not open it a second time and
    // replace the object the components already hold.
    if (!available || isDatabaseOpen() || mStopped) {
        return;
    }
    openMainDatabase(getPrefixedDbKey());
    if (getMainDatabase()) {
        VLOG(1, "Database was opened");
        startupCommonPart();
        // The key came from the place opposite to the current setting, so its storage is brought
        // in line with the setting now that it has proved to open the database.
        if (mDbKeyToggled) {
            VLOG(1, "Setting was toggled, so the key should be moved");
            if (mProvisioningHandler->isDbKeyOnServer()) {
                mProvisioningHandler->moveDatabaseKeyToServer();
            } else {
                mProvisioningHandler->storePendingServerDbKey();
            }
        } else if (mProvisioningHandler->isDbKeyOnServer()) {
            VLOG(1, "We opened database with server key, now make sure local key is deleted");
            mProvisioningHandler->deleteServerDbKey();
        }
    } else if (mDbKeyToggled) {
        VLOG(1, "Opening database failed. We already tried to toggle, so something more important is wrong");
        sendEvent(std::make_shared<FatalError>(0));
    } else {
        VLOG(1, "Opening database failed. Try to fetch key from toggled setting");
        requestDbKey(true);
    }
}

// The order matters: loaders and components get the database first, then the start-up state is
// initialised, and only then is the database marked open and announced. A listener reacting to the
// announcement therefore finds all of them ready.
void MessengerImpl::startupCommonPart() {
    const auto database = getMainDatabase();
    if (!database) {
        sendEvent(std::make_shared<FatalError>(0));
        return;
    }
    logVersions();
    registerLoaders(database);
    distributeMainDatabase();
    initStartupState();
    if (!markMainDatabaseOpen()) {
        return;
    }
    // Sent after MainDbOpen is set, so an application that calls back from this event finds the
    // database open.
    sendEvent(std::make_shared<DbOpenEvent>());
    std::weak_ptr<MessengerImpl> weak = weak_from_this();
    mSystemStateHandler->registerCallback(SystemState::Connected, kListenerName, [weak](bool value) {
        if (const auto engine = weak.lock()) {
            engine->onConnected(value);
        }
    });
    refreshPhonebookSearchCache(std::nullopt);
}

// False when stop has begun: the database then stays closed for the application.
bool MessengerImpl::markMainDatabaseOpen() {
    // The check of mStopped and the setting of MainDbOpen form one step under this lock: a stop
    // that takes the same mutex falls either before the check or after the mark, not between them.
    std::lock_guard lock(mDbOpenStateMutex);
    if (mStopped) {
        VLOG(1, "The main database opened while stopping: it is not marked open");
        return false;
    }
    mSystemStateHandler->setState(SystemState::MainDbOpen, true);
    return true;
}

// The query objects over the main database, for the components that look them up.
void MessengerImpl::registerLoaders(const std::shared_ptr<Database>& database) {
    // The loaders are bound to this one database object, so they have to be registered again if
    // another one takes its place.
    const auto self = shared_from_this();
    mServiceLocator->add(std::make_shared<RoomLoader>(database, self));
    mServiceLocator->add(std::make_shared<MessageLoader>(database, self));
    mServiceLocator->add(std::make_shared<AttachmentLoader>(database, weak_from_this()));
}

void MessengerImpl::distributeMainDatabase() {
    const auto database = getMainDatabase();
    underLock(mServerEndpointLoader)->setDatabase(database);
    mPhonebookHandler->setDatabase(database);
    mProvisioningHandler->setDatabase(database);
    mCoreThread->setDatabase(database);
    mAddOnHandler->setDatabase(database);
}

// May run before the main database is there; then only the SDK version is logged.
void MessengerImpl::logVersions() {
    if (const auto database = getMainDatabase(); database && database->isOpen()) {
        VLOG(1, "Server version: %s", database->getServerVersion().c_str());
    }
    VLOG(1, "Communication SDK version: %s", getSdkVersion().c_str());
}

int MessengerImpl::startupState() {
    // Read from the main database at each call, not cached, so it reflects what setStartupState()
    // last stored.
    return StartupStateHandler::getStartupState(getMainDatabase());
}

void MessengerImpl::registerCallbackForProvisionedEvent() {
    std::weak_ptr<MessengerImpl> weak = weak_from_this();
    mSystemStateHandler->registerCallback(SystemState::Provisioned, kListenerName, [weak](bool value) {
        if (const auto engine = weak.lock()) {
            engine->onProvisioned(value);
        }
    });
}

// Drives the start-up state machine. A fresh device reads 0, stores 4 and enters
// chooseMigration(); if no migration is possible, that stores 1 and starts normally. On the next
// run the stored 1 leads straight to readyToStart().
void MessengerImpl::onProvisioned(bool provisioned) {
    if (!provisioned || mStopped) {
        return;
    }
    logVersions();
    int state = startupState();
    if (state > kImportRunning) {
        return;
    }
    if (state == kNothingStored || state == kCreatedBeforeProvisioning) {
        // Stored before the choice is made, so an engine that ends while waiting comes back to the
        // same question.
        setStartupState(kWaitingForMigrationChoice);
        state = kWaitingForMigrationChoice;
    }
    switch (state) {
    case kWaitingForMigrationChoice:
        chooseMigration();
        break;
    case kNormalStart:
        readyToStart();
        resumeMigrationAfterStart();
        break;
    case kRevoked:
        // Only a disabled interval is replaced: 0 becomes 10, while 60 stays 60. The saved 0 keeps
        // the configured value from being lost.
        if (mPhonebookAndSettingsSeconds == 0) {
            VLOG(1, "We are revoked but polling is disabled. Temporarily set polling interval to 10 seconds");
            mSavedPhonebookAndSettingsSeconds = 0;
            mPhonebookAndSettingsSeconds = 10;
        }
        break;
    case kExportRunning:
        resumeMigrationExport();
        break;
    case kImportRunning:
        resumeMigrationImport();
        break;
    default:
        // After the checks above, only a negative stored value gets here.
        break;
    }
}

// A device that can take part in a migration waits for the user's choice (skip or import);
// otherwise the choice is skipped with the reason that applies, and the start goes on.
void MessengerImpl::chooseMigration() {
    const bool supported = MigrationStateHandler(getMainDatabase(), getServiceLocator()).isMigrationSupportedByServer();
    const bool enabled = isFeatureEnabled(FeatureEnableMigration);
    const bool capable = hasCapability(MIGRATION);
    if (supported && enabled && capable) {
        VLOG(1, "Client supports CapabilityMigration - wait for migrationSkip or migrationImportStart");
        // The state stays kWaitingForMigrationChoice and ReadyToStart is not set here; the start
        // goes on once the user has chosen.
        return;
    }
    // Only the first reason that applies is logged: a client without the capability on a server
    // with migration disabled logs the client's reason.
    if (!capable) {
        VLOG(1, "This client does not support Migration, so we skip any migration automatically");
    } else if (!enabled) {
        VLOG(1, "Migration is disabled on this server, so we skip any migration automatically");
    } else {
        VLOG(1, "This server does not support Migration, so we skip any migration automatically");
    }
    setStartupState(kNormalStart);
    readyToStart();
}

void MessengerImpl::readyToStart() {
    // Posted before ReadyToStart is set, so the core's setup is queued ahead of whatever the
    // listeners of that state post.
    postToCore(std::make_shared<Request>(CommonHeaderType::SETUP_CORE));
    mSystemStateHandler->setState(SystemState::ReadyToStart, true);
}

// Passes both connects and disconnects to the core thread, but looks at the certificate only on a
// connect and not in an extension core.
void MessengerImpl::onConnected(bool connected) {
    if (mStopped) {
        return;
    }
    postToCore(std::make_shared<ServerConnectedUpdateReq>(connected));
    if (!connected || isExtensionCore()) {
        return;
    }
    bool due = false;
    {
        std::lock_guard lock(mComponentsMutex);
        const auto now = mRenewalClock();
        // Whole seconds, compared strictly: with an interval of 3600, 3600.9 seconds count as 3600
        // and are not yet due, 3601 are.
        if (std::chrono::duration_cast<std::chrono::seconds>(now - mLastCertificateRenewalCheck).count() >
            mCertificateRenewalCheckSeconds) {
            // Moved on before the migration test below, so a check skipped there waits a full
            // interval too instead of coming back at each reconnect.
            mLastCertificateRenewalCheck = now;
            due = true;
        }
    }
    if (!due) {
        return;
    }
    // The database must stay as it is while a migration copies it.
    if (isMigrationRunning() || !isDatabaseOpen()) {
        VLOG_WARNING("Client certificate renewal skipped because chat migration is ongoing or main DB is closed!");
        return;
    }
    postToSdk(std::make_shared<CheckRenewClientCertReq>(true));
}

bool MessengerImpl::hasCapability(Capability capability) {
    std::lock_guard lock(mComponentsMutex);
    for (const Capability declared : mClientCapabilities) {
        if (declared == capability) {
            return true;
        }
    }
    return false;
}

void MessengerImpl::setClientCapabilities(std::vector<Capability> capabilities) {
    std::lock_guard lock(mComponentsMutex);
    // Replaces the whole list. chooseMigration() looks for MIGRATION in it, so the list has to be
    // set before the provisioned event arrives.
    mClientCapabilities = std::move(capabilities);
}

void MessengerImpl::setSecureStorageEncryption(bool encrypt) {
    // Start hands the choice to the local key handler once; a later change would make the
    // stored items look unreadable, so it is refused and changes nothing.
    if (mStarted) {
        VLOG_ERROR("Assertion failed: mStarted == false (src/messenger/MessengerImpl)");
        return;
    }
    mSecureStorageEncryption = encrypt;
}

bool MessengerImpl::isFeatureEnabled(Feature feature) {
    std::shared_ptr<FeatureHandler> features;
    {
        std::lock_guard lock(mComponentsMutex);
        // Built at the first question after the main database opened and then kept; a handler that
        // is already set is not replaced. The one made from the login database below is not
        // stored, so answers switch to the main database as soon as it is there.
        if (!mFeatureHandler && mMainDatabase) {
            mFeatureHandler = std::make_shared<FeatureHandler>(mMainDatabase);
        }
        features = mFeatureHandler;
        // Before the main database opens the login database knows the server's features.
        if (!features && mLoginDatabase) {
            features = std::make_shared<FeatureHandler>(mLoginDatabase);
        }
    }
    if (!features) {
        VLOG_ERROR("Interface Messenger::isFeatureEnabled called, before calling Messenger::start");
        return false;
    }
    // Asked outside the lock, so a database read does not hold up the other components.
    return features->isFeatureEnabled(feature);
}

// Gives 0 while the main database is not marked open, 1 when it is marked and really open, and 2
// when it is marked open but the object is missing or closed.
std::int32_t MessengerImpl::getDatabaseState() {
    if (!isDatabaseOpen()) {
        return 0;
    }
    const auto database = getMainDatabase();
    return database && database->isOpen() ? 1 : 2;
}

} // namespace vantorel
