// The engine's construction and wiring, its destructor and the small helpers that every
// part of the engine uses.

#include "messenger/MessengerImpl.h"

#include "communication-sdk/MessengerCommon.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "crypto/LocalKeyHandler.h"
#include "crypto/X509Certificates.h"
#include "handlers/directory/PhonebookHandler.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/AddOnHandler.h"
#include "handlers/state/ConnectionHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/SystemStateHandler.h"
#include "http/HttpClient.h"
#include "http/HttpHandler.h"
#include "http/HttpTlsConfig.h"
#include "http/WebRequestProvider.h"
#include "misc/FileUtils.h"
#include "misc/log.h"
#include "objects/LockFile.h"
#include "threads/CoreThread.h"
#include "threads/DeepSleepTracker.h"
#include "threads/OutputThread.h"
#include "threads/RequestRouter.h"
#include "threads/SdkThread.h"
#include "transports/TransportBase.h"
#include "transports/linphone/LinphoneTransport.h"

#include <stdexcept>

namespace vantorel {

namespace {

// Appended to the storage path as it stands, hence the leading slash: a storage directory of
// "/data/app" gives the lock path "/data/app/ComSDK".
constexpr const char* kLockFolder = "/ComSDK";

// The root certificates that the general HTTP client trusts: without roots it trusts no server.
HttpTlsConfig rootCaTls(const std::string& rootCaFilePath) {
    HttpTlsConfig tls;
    if (FileUtils::fileExists(rootCaFilePath)) {
        tls.rootCertificates = FileUtils::readFile(rootCaFilePath);
    }
    return tls;
}

} // namespace

// Leaves the service locator null, which is what the destructor tests before it decides to stop
// anything. The system state handler is null too, so isDatabaseOpen answers false and guarded
// operations throw unless the double overrides them.
MessengerImpl::MessengerImpl() = default;

// The service locator stays null here as well, so destruction skips stop. The guard passes
// although no database is set: getMainDatabase still returns an empty pointer, and code behind the
// guard has to cope with that.
MessengerImpl::MessengerImpl(const std::string& storageDirectory)
    : mStorageDirectory(storageDirectory) {
    mPhonebookHandler = std::make_shared<PhonebookHandler>();
    mSystemStateHandler = std::make_shared<SystemStateHandler>();
    mSystemStateHandler->setState(SystemState::MainDbOpen, true);
}

// No shared pointer owns the object while this runs, so nothing called from here may use
// shared_from_this, which would throw std::bad_weak_ptr; the output thread and the sleep callback
// get a plain `this` instead. If a step throws, the destructor does not run and only the members
// already built are destroyed.
MessengerImpl::MessengerImpl(MessengerCommon* parent, const Arguments& arguments)
    : mParent(parent), mStorageDirectory(arguments.storageDirectory), mTempDirectory(arguments.tempDirectory) {
    mServiceLocator = std::make_shared<ServiceLocator>();
    mCoreType = parent ? parent->getCoreType() : CoreTypeLegacy;
    if (mCoreType == CoreTypeExtension) {
        // Replaces the default of 10 before anything can read it, so an extension core begins with
        // the periodic downloads switched off.
        mPhonebookAndSettingsSeconds = 0;
    }
    mLastPeriodicCheck = Clock::now();
    checkDirectory(mStorageDirectory, "storageDirectory", "Storage directory path must exist and be accessible");
    // The storage folder is checked first because the lock path lies below it. Taking the lock
    // before buildComponents keeps a second engine from touching the stored keys and certificates;
    // if the temporary folder then proves missing, unwinding destroys the lock object again.
    mLockFile = std::make_unique<LockFile>(mStorageDirectory + kLockFolder, mCoreType);
    checkDirectory(mTempDirectory, "tempDirectory", "Temporary directory path must exist and be accessible");
    buildComponents(arguments);
}

MessengerImpl::~MessengerImpl() {
    // A test double builds nothing and has nothing to report.
    if (!mServiceLocator) {
        return;
    }
    VLOG_INFO("~MessengerImpl");
    // An engine that was built but never started still holds its components in a ring (the
    // locator holds them and they hold the locator): a stop breaks it. A started engine is
    // kept alive by its threads until it is stopped, so it never gets here running.
    stop();
}

// The path and the argument's name go to the log only; the exception carries just the fixed text.
void MessengerImpl::checkDirectory(const std::string& path, const char* argument, const char* error) const {
    if (!FileUtils::isDirectory(path)) {
        VLOG_ERROR("%s is not a directory (%s)", path.c_str(), argument);
        throw std::runtime_error(error);
    }
}

// Builds in dependency order, since constructors receive the components made before them. Each one
// is also put into the locator, where others look it up by type, so moving a line up can hand a
// null pointer to a later constructor.
void MessengerImpl::buildComponents(const Arguments& arguments) {
    const std::string& suffix = arguments.threadNameSuffix;
    mLocalKeyHandler = arguments.localKeyHandler;
    if (!mLocalKeyHandler) {
        // The mark is the last character of the suffix: "-2" gives "2". The empty case is handled
        // apart because size() - 1 would wrap around and substr would throw std::out_of_range.
        const std::string mark = suffix.empty() ? std::string() : suffix.substr(suffix.size() - 1);
        mLocalKeyHandler = std::make_shared<LocalKeyHandler>(mStorageDirectory, nullptr, mark);
    }
    mServiceLocator->add(mLocalKeyHandler);
    const auto keys = std::make_shared<KeysAndCertificatesHandler>(mLocalKeyHandler);
    mServiceLocator->add(keys);
    mPhonebookHandler = std::make_shared<PhonebookHandler>();
    mServiceLocator->add(mPhonebookHandler);
    mSystemStateHandler = std::make_shared<SystemStateHandler>();
    mServiceLocator->add(mSystemStateHandler);

    mOutputThread = std::make_shared<OutputThread>(this, suffix);
    mHttpClient = std::make_shared<HttpClient>(rootCaTls(arguments.rootCaFilePath));
    mServiceLocator->add(mHttpClient);
    // This lookup relies on the keys handler having been added to the locator above.
    mWebRequestProvider = std::make_shared<WebRequestProvider>(mServiceLocator->get<KeysAndCertificatesHandler>());
    mServiceLocator->add(mWebRequestProvider);
    mHttpHandler = std::make_shared<HttpHandler>(mHttpClient, mWebRequestProvider, mOutputThread);
    mServiceLocator->add(mHttpHandler);
    mProvisioningHandler = std::make_shared<ProvisioningHandler>(mServiceLocator, mTempDirectory, mStorageDirectory);
    mServiceLocator->add(mProvisioningHandler);
    // Has to follow the creation of the provisioning handler, which it dereferences to pass on the
    // path.
    setUpRootCertificates(arguments.rootCaFilePath);
    mMigrationHandler.reset();

    mTransport = arguments.transport;
    if (!mTransport) {
        mTransport = std::make_shared<LinphoneTransport>(mCoreType, arguments.sipConfigPath,
                                                         arguments.sipFactoryConfigPath, arguments.platformData);
    }
    // These setters run for a transport handed in by the caller as well as for the one created
    // here, so both end up wired alike.
    mTransport->setProvisioningHandler(mProvisioningHandler);
    mTransport->setPhonebookHandler(mPhonebookHandler);
    mTransport->setStorageDirectory(mStorageDirectory);
    mTransport->setTempDirectory(mTempDirectory);
    mTransport->setKeysAndCertificatesHandler(keys);
    mTransport->setServiceLocator(mServiceLocator);
    if (!arguments.grammarDirectory.empty()) {
        LinphoneTransport::setupGrammarDirectory(arguments.grammarDirectory);
    }
    buildThreads(suffix);
}

void MessengerImpl::setUpRootCertificates(const std::string& rootCaFilePath) {
    // The log level is tested first so that the file is not read and parsed for a count nobody
    // will see.
    if (logbackend::currentCutoff() > 0 && FileUtils::fileExists(rootCaFilePath)) {
        VLOG(1, "Number of root certificates in rootca file: %i",
             countRootCertificates(FileUtils::readFile(rootCaFilePath)));
    }
    // A file for which no version is found is left untouched; its path is still handed to the
    // provisioning handler below.
    if (!getRootCertsVersion(rootCaFilePath).empty()) {
        VLOG(1, "Patching root certs if needed");
        patchRootCertificates(rootCaFilePath);
    }
    mProvisioningHandler->setRootCaFilePath(rootCaFilePath);
}

// Creates the thread objects and closes the circular references. Components that need each other
// cannot all be passed to constructors, so the later one is injected through a setter once both
// exist.
void MessengerImpl::buildThreads(const std::string& suffix) {
    mDeepSleepTracker = std::make_shared<DeepSleepTracker>();
    // The tracker calls back on a request thread; the engine outlives both threads.
    mDeepSleepTracker->setCallback([this](SleepState state) { onSleepStateChanged(state); });
    mServiceLocator->add(mDeepSleepTracker);
    mServiceLocator->add(mOutputThread);

    mSdkThread = std::make_shared<SdkThread>(mOutputThread, suffix);
    mSdkThread->setServiceLocator(mServiceLocator);
    mServiceLocator->add(mSdkThread);
    mSdkThread->setProvisioningHandler(mProvisioningHandler);

    mRequestRouter = std::make_shared<RequestRouter>();
    mServiceLocator->add(mRequestRouter);
    // The core thread and the locator share one router, so a router looked up through the locator
    // is the one this thread uses.
    mCoreThread = std::make_shared<CoreThread>(mTransport, suffix, mRequestRouter);
    mCoreThread->setServiceLocator(mServiceLocator);
    mServiceLocator->add(mCoreThread);

    // The provisioning handler was built before the SDK and core threads existed, so it receives
    // them only now.
    mProvisioningHandler->setSdkThread(mSdkThread);
    mProvisioningHandler->setCoreThread(mCoreThread);
    mProvisioningHandler->setOutputThread(mOutputThread);

    // The connection handler takes the core thread in its constructor, and the core thread gets
    // the handler back through setConnectionHandler below.
    mConnectionHandler = std::make_shared<ConnectionHandler>(mTransport, mCoreThread, mOutputThread);
    mServiceLocator->add(mConnectionHandler);
    mConnectionHandler->setProvisioningHandler(mProvisioningHandler);
    mConnectionHandler->setSystemStateHandler(mSystemStateHandler);
    mCoreThread->setEventSender(mOutputThread);
    mCoreThread->setConnectionHandler(mConnectionHandler);

    mAddOnHandler = std::make_shared<AddOnHandler>(mServiceLocator);
    mServiceLocator->add(mAddOnHandler);
}

CoreType MessengerImpl::coreType() const {
    return mCoreType;
}

bool MessengerImpl::isExtensionCore() const {
    return mCoreType == CoreTypeExtension;
}

// The operation and line describe the caller and only shape the message, which ends for example in
// "MessengerImpl:120". The check is momentary: the database can close right after it passes, so
// callers should take their own copy of the database pointer and test it.
void MessengerImpl::checkDatabaseOpen(const char* operation, int line) {
    if (!isDatabaseOpen()) {
        throw std::runtime_error(std::string("Calling interface while DB is not open.\nThe interface is this one:\n") +
                                 operation + "\nsrc/messenger/MessengerImpl:" + std::to_string(line));
    }
}

// Looks at the state flag alone, not at the database pointer.
bool MessengerImpl::isDatabaseOpen() {
    return mSystemStateHandler && mSystemStateHandler->getState(SystemState::MainDbOpen);
}

// The threads are read under the lock: download callbacks post from HTTP tasks while stop
// releases them.
void MessengerImpl::postToCore(const RequestPtr& request) {
    // The local copy keeps the thread object alive during sendRequest even if stop releases the
    // member meanwhile. Once it has been released, the request is dropped silently.
    if (const auto thread = underLock(mCoreThread)) {
        thread->sendRequest(request);
    }
}

std::string MessengerImpl::postToCore(const RequestPtr& request, ResultCallback callback) {
    // Set before posting, because the core thread may handle the request as soon as it is sent.
    // The id is returned even when the request was dropped, so an id alone does not promise an
    // answer.
    request->setCallback(std::move(callback));
    postToCore(request);
    return request->getRequestId();
}

void MessengerImpl::postToSdk(const RequestPtr& request) {
    if (const auto thread = underLock(mSdkThread)) {
        thread->sendRequest(request);
    }
}

void MessengerImpl::sendEvent(const EventPtr& event) {
    if (const auto output = underLock(mOutputThread)) {
        output->sendEvent(event);
    }
}

void MessengerImpl::forwardToSdkThread(const RequestPtr& request) {
    postToSdk(request);
}

std::int32_t MessengerImpl::getBackgroundPolicyMode() const {
    return mBackgroundPolicyMode;
}

std::int32_t MessengerImpl::getAudioDevicePolicy() const {
    return mAudioDevicePolicy;
}

void MessengerImpl::setAudioDevicePolicy(std::int32_t policy) {
    mAudioDevicePolicy = policy;
}

std::shared_ptr<ServiceLocator> MessengerImpl::getServiceLocator() const {
    return mServiceLocator;
}

// Returns a shared copy made under the lock, so the database object outlives a concurrent stop for
// as long as the caller holds it. Empty until the main database has been set.
std::shared_ptr<Database> MessengerImpl::getMainDatabase() const {
    std::lock_guard lock(mComponentsMutex);
    return mMainDatabase;
}

std::shared_ptr<Database> MessengerImpl::getLoginDatabase() const {
    std::lock_guard lock(mComponentsMutex);
    return mLoginDatabase;
}

std::shared_ptr<TransportBase> MessengerImpl::getTransport() const {
    return mTransport;
}

std::string MessengerImpl::getTempDirectory() const {
    return mTempDirectory;
}

std::string MessengerImpl::getStorageDirectory() {
    return mStorageDirectory;
}

// Yields empty bytes, without throwing, when the engine has no locator or the locator holds no
// keys handler; callers have to treat an empty result as "no key".
SecureBytes MessengerImpl::getPrefixedDbKey() const {
    const auto keys = mServiceLocator ? mServiceLocator->get<KeysAndCertificatesHandler>() : nullptr;
    return keys ? keys->getPrefixedDbKey() : SecureBytes();
}

} // namespace vantorel
