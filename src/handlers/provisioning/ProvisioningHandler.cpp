/*
 * Loads the account's credentials from a database into the key holder, the local key store and the
 * TLS settings of the shared HTTP client, and runs the handler's start, tick and stop. Credentials
 * are loaded at start and again when the main database opens, whose row then takes the place of
 * the login database's. Requests pass from requestEndpoint through createRequest and queueRequest
 * to the shared client, and come back through the caller's callbacks. Accessors copy a shared
 * pointer under mMutex and the work happens after its release, so callbacks may take the lock
 * themselves.
 */
#include "handlers/provisioning/ProvisioningHandler.h"

#include "communication-sdk/AccountInfo.h"
#include "communication-sdk/ConnectionEvents.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "crypto/LocalKeyHandler.h"
#include "crypto/X509Certificates.h"
#include "db/Database.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/SystemStateHandler.h"
#include "http/HttpClient.h"
#include "http/WebRequestProvider.h"
#include "misc/FileUtils.h"
#include "misc/log.h"
#include "threads/EventSender.h"
#include "threads/RequestSender.h"

#include <cassert>
#include <stdexcept>
#include <utility>

namespace vantorel {

ProvisioningHandler::ProvisioningHandler(std::shared_ptr<ServiceLocator> serviceLocator,
                                         std::string tempDirectory, std::string storageDirectory,
                                         SteadyClockSource clock)
    : mServiceLocator(std::move(serviceLocator)), mTempDirectory(std::move(tempDirectory)),
      mStorageDirectory(std::move(storageDirectory)), mClock(std::move(clock)) {
    // The service locator must not be null here; later lookups go through serviceLocator() and
    // allow for null, because stop lets go of it.
    mHttpClient = mServiceLocator->get<HttpClient>();
    mLocalKeyHandler = mServiceLocator->get<LocalKeyHandler>();
    // Construction counts as an attempt, so the first download from periodicCheck also waits out
    // the retry interval.
    mLastKeyDownloadAttempt = mClock();
}

ProvisioningHandler::~ProvisioningHandler() {
    // Does not call stop: clients still held at this point are released without having been
    // stopped.
    VLOG(1, "~ProvisioningHandler");
}

// ---- Wiring ----

void ProvisioningHandler::setRootCaFilePath(const std::string& path) {
    std::lock_guard lock(mMutex);
    mRootCaFilePath = path;
}

std::string ProvisioningHandler::getRootCaFilePath() {
    std::lock_guard lock(mMutex);
    return mRootCaFilePath;
}

void ProvisioningHandler::setDatabase(std::shared_ptr<Database> database) {
    std::lock_guard lock(mMutex);
    mDatabase = std::move(database);
}

void ProvisioningHandler::setLoginDatabase(std::shared_ptr<Database> database) {
    std::lock_guard lock(mMutex);
    mLoginDatabase = std::move(database);
}

void ProvisioningHandler::setSdkThread(std::shared_ptr<RequestSender> sdkThread) {
    std::lock_guard lock(mMutex);
    mSdkThread = std::move(sdkThread);
}

void ProvisioningHandler::setCoreThread(std::shared_ptr<RequestSender> coreThread) {
    std::lock_guard lock(mMutex);
    mCoreThread = std::move(coreThread);
}

void ProvisioningHandler::setOutputThread(std::shared_ptr<EventSender> outputThread) {
    std::lock_guard lock(mMutex);
    mOutputThread = std::move(outputThread);
}

void ProvisioningHandler::setPhonebookVersion(int major, int minor) {
    // Both numbers change under one lock. When 2.3 becomes 3.0, a reader that takes both under the
    // lock cannot see 3.3 or 2.0.
    std::lock_guard lock(mMutex);
    mPhonebookMajorVersion = major;
    mPhonebookMinorVersion = minor;
}

void ProvisioningHandler::setFeatureHandler(std::shared_ptr<FeatureHandler> features) {
    std::lock_guard lock(mMutex);
    mFeatureHandler = std::move(features);
}

// ---- Lifecycle ----

void ProvisioningHandler::start() {
    assert(loginDatabase() && "mLoginDatabase");
    // Comes first because it passes the account's device key to the local key store, which the
    // checks below then query.
    loadCredentials();
    if (const auto states = systemState()) {
        // The credentials are loaded once more when the main database opens, since until then only
        // the login database may be there to read.
        states->registerCallback(SystemState::MainDbOpen, "ProvisioningHandler DBopened",
                                 [this](bool open) { onMainDatabaseOpen(open); });
    }
    if (mLocalKeyHandler) {
        // An enrolment whose account is imported keeps its key, whose certificate is imported
        // too: the enrolment resumes with them.
        if (isProvisioned(false, false)) {
            // The pushed certificate and key serve only the enrolment.
            deletePushedQpvClientCertAndKey(mStorageDirectory, *mLocalKeyHandler);
        } else if (!isEnrolmentImported() && !mLocalKeyHandler->fetchTlsPrivateKey().empty() &&
                   !mLocalKeyHandler->deleteTlsPrivateKey()) {
            VLOG_ERROR("The TLS private key of an unfinished enrolment could not be deleted");
        }
    }
    // Set last: until then periodicCheck returns at once.
    mStarted = true;
}

void ProvisioningHandler::onMainDatabaseOpen(bool open) {
    // Closing changes nothing here: the credentials loaded before stay in use.
    if (!open) {
        return;
    }
    // setDatabase has to come before this state change, or the login database is read again. The
    // Provisioned state follows the load, so whoever reacts to it finds the new credentials in
    // place.
    loadCredentials();
    setSystemState(SystemState::Provisioned, isProvisioned(false, false));
}

void ProvisioningHandler::stop() {
    VLOG(1, "ProvisioningHandler::stop 1");
    // A tick that begins after this returns at once. One already under way works on its own copies
    // of the client pointers, which keep the clients alive until it is done.
    mStarted = false;
    // Every client of its own is stopped before it is released: a released client would
    // wait for its hanging request in its destructor, and deliver the answer after stop.
    std::shared_ptr<HttpClient> ownClients[2];
    {
        std::lock_guard lock(mMutex);
        // Only the handler's own two clients are stopped. The shared mHttpClient came from the
        // service locator, so further down the handler merely gives up its reference to it.
        ownClients[0] = mProvisioningHttpClient;
        ownClients[1] = mActivationHttpClient;
    }
    for (const auto& client : ownClients) {
        if (client) {
            client->stop();
        }
    }
    // Released outside the lock: a client's destructor waits for its running task, whose
    // callback may be waiting for the lock.
    std::shared_ptr<void> released[8];
    {
        std::lock_guard lock(mMutex);
        // Each exchange leaves null in the member, so from here on the accessors for these members
        // return null and requestEndpoint answers kUnusableAnswer. The objects themselves are let
        // go when the array is destroyed at the end of the function.
        released[0] = std::exchange(mDatabase, nullptr);
        released[1] = std::exchange(mSdkThread, nullptr);
        released[2] = std::exchange(mOutputThread, nullptr);
        released[3] = std::exchange(mProvisioningHttpClient, nullptr);
        released[4] = std::exchange(mHttpClient, nullptr);
        released[5] = std::exchange(mServiceLocator, nullptr);
        released[6] = std::exchange(mFeatureHandler, nullptr);
        released[7] = std::exchange(mActivationHttpClient, nullptr);
    }
    VLOG(1, "ProvisioningHandler::stop 2");
}

void ProvisioningHandler::periodicCheck() {
    if (!mStarted) {
        return;
    }
    // A download is wanted only when the server is to supply the key, it has not arrived yet and
    // no attempt is still running; the last condition prevents two downloads side by side.
    if (mDbKeyExpectedFromServer && !mDbKeyDownloaded && !mDbKeyDownloadRunning) {
        VLOG(1, "We are connected, but have not downloaded DB key");
        // Asked only once a download is wanted, because a true answer also restarts the interval.
        if (keyDownloadDue()) {
            tryKeyDownload();
        } else {
            VLOG(1, "Too soon to try DB key download");
        }
    }
    std::shared_ptr<HttpClient> provisioningClient;
    std::shared_ptr<HttpClient> activationClient;
    {
        // The pointers are copied first so that checkQueue runs without the lock, which a callback
        // may need. The shared client gets no tick from here.
        std::lock_guard lock(mMutex);
        provisioningClient = mProvisioningHttpClient;
        activationClient = mActivationHttpClient;
    }
    for (const auto& client : {provisioningClient, activationClient}) {
        if (client) {
            client->checkQueue();
        }
    }
}

bool ProvisioningHandler::keyDownloadDue() {
    const auto now = mClock();
    // The interval must be exceeded, not just reached. With the default of 5000 ms, a check 5000
    // ms after the last attempt is refused and one at 5001 ms is accepted.
    if (now - mLastKeyDownloadAttempt <= mKeyRetryInterval) {
        return false;
    }
    // Noted before the download starts, so a failed attempt is followed by the same wait as any
    // other.
    mLastKeyDownloadAttempt = now;
    return true;
}

bool ProvisioningHandler::isIdle() {
    // Asked before the clients, because a provisioning may be between two requests while every
    // queue is empty.
    if (mProvisioningRunning) {
        return false;
    }
    std::shared_ptr<HttpClient> clients[3];
    {
        std::lock_guard lock(mMutex);
        clients[0] = mHttpClient;
        clients[1] = mProvisioningHttpClient;
        clients[2] = mActivationHttpClient;
    }
    for (const auto& client : clients) {
        // A missing client counts as idle, so after stop the answer depends on
        // mProvisioningRunning alone.
        if (client && !client->isIdle()) {
            return false;
        }
    }
    return true;
}

// ---- Queries ----

bool ProvisioningHandler::isProvisioned(bool checkLocalKey, bool excludeRevoked) {
    // An enrolment counts only once all of it is done, the key share on the server included.
    if (!holdsCredentials() || isEnrolmentUnfinished()) {
        return false;
    }
    // Without a key store no local share can be confirmed, so the answer is no.
    if (checkLocalKey && (!mLocalKeyHandler || !mLocalKeyHandler->hasLocalDbKey())) {
        return false;
    }
    // A refused certificate matters only to callers that ask for it: with excludeRevoked false, a
    // device whose certificate was revoked still counts as provisioned.
    return !(excludeRevoked && mClientCertificateRevoked);
}

SecureString ProvisioningHandler::getTlsPrivateKey() {
    const auto holder = keysAndCertificates();
    return holder ? holder->getTlsPrivateKey() : SecureString();
}

std::string ProvisioningHandler::getClientCertificate() {
    const auto holder = keysAndCertificates();
    return holder ? holder->getClientCertificate() : std::string();
}

std::shared_ptr<AccountInfo> ProvisioningHandler::getAccountInfo() {
    const auto main = database();
    // Unlike loadCredentials, this does not fall back on the login database.
    const DatabaseResult systems = main ? main->getSystems() : DatabaseResult{};
    return std::make_shared<AccountInfo>(getFirstRowText(systems, "sipid"),
                                         SecureString(getFirstRowText(systems, "password")),
                                         getFirstRowText(systems, "username"));
}

void ProvisioningHandler::deleteKeysAndCertificates() {
    // Without the key store the pushed certificate stays as well, since deleting it needs the
    // store for its key.
    if (!mLocalKeyHandler) {
        return;
    }
    for (const KeyType type :
         {KeyTypeServerDbKey, KeyTypeLocalDbKey, KeyTypeTlsPrivateKey, KeyTypeTempLocalDbKey,
          KeyTypePushMessageKey, KeyTypePreviousTlsPrivateKey, KeyTypeTempServerDbKey}) {
        // The store logs what it could not delete; the remaining keys go all the same.
        (void)mLocalKeyHandler->deleteValueForKeyType(type);
    }
    deletePushedQpvClientCertAndKey(mStorageDirectory, *mLocalKeyHandler);
}

// ---- Credentials ----

void ProvisioningHandler::loadCredentials() {
    // Has to run before the row and the TLS key are read, so that both are taken after an
    // interrupted renewal has been settled.
    settleRenewal();
    const auto main = database();
    const auto login = loginDatabase();
    // The choice depends on whether a main database is set, not on what it holds: if its row is
    // missing, the texts below are empty even when the login database has credentials.
    const DatabaseResult row =
        main ? main->getSystems() : (login ? login->getCredentials() : DatabaseResult{});
    const std::string deviceKey = getFirstRowText(row, "devicekey");
    const std::string clientCertificate = getFirstRowText(row, "client_cert");
    if (mLocalKeyHandler) {
        mLocalKeyHandler->setAccount(deviceKey);
    }
    const auto holder = keysAndCertificates();
    if (holder) {
        // The holder gets its credentials before getTlsPrivateKey asks it for the key below.
        holder->setCredentials(getFirstRowText(row, "userid"), getFirstRowText(row, "password"), deviceKey);
        holder->setClientCertificate(clientCertificate);
    }
    HttpTlsConfig tls{FileUtils::readFile(getRootCaFilePath()), clientCertificate, getTlsPrivateKey()};
    // Noted now because tls is moved into mTlsConfig below and its key must not be relied on
    // afterwards.
    const bool keyMissing = tls.clientKey.empty();
    const auto client = httpClient();
    if (client) {
        client->setTlsConfig(tls);
    }
    {
        std::lock_guard lock(mMutex);
        // Kept so that reloadCredentials can set the same configuration on the client again.
        mTlsConfig = std::move(tls);
    }
    // A missing key is fatal only for a provisioned device; before the enrolment it is the normal
    // state. The event is lost if no output thread has been set by then.
    if (isProvisioned(false, false) && keyMissing) {
        // A provisioned device without its TLS private key cannot reach the servers.
        sendEvent(std::make_shared<FatalError>(1));
    }
}

void ProvisioningHandler::reloadCredentials() {
    loadCredentials();
    const auto client = httpClient();
    if (client) {
        HttpTlsConfig tls;
        {
            std::lock_guard lock(mMutex);
            tls = mTlsConfig;
        }
        client->setTlsConfig(tls);
    }
}

void ProvisioningHandler::setDatabaseKey(const SecureBytes& key) {
    // After stop there is no holder, and the key is dropped without notice.
    if (const auto holder = keysAndCertificates()) {
        holder->setDbKey(key);
    }
}

void ProvisioningHandler::sendProvisioningUpdate(const std::shared_ptr<ProvisioningReq>& request, int state) {
    // State 11 ends the run. The flag is cleared before the event goes out, so a receiver that
    // asks isIdle at once is not held up by this provisioning.
    if (state == 11) {
        mProvisioningRunning = false;
    }
    const auto response = std::make_shared<ProvisioningResp>(request, state);
    sendEvent(response);
    VLOG(1, "Sent provisioning update: %s", response->getStateText().c_str());
}

void ProvisioningHandler::sendTryProvisioningUpdate(
    const std::shared_ptr<TryDownloadProvisioningReq>& request, int result, const std::string& text) {
    const auto response = std::make_shared<TryDownloadProvisioningResp>(request, result);
    response->setText(text);
    sendEvent(response);
    VLOG(1, "Sent try provisioning update");
}

void ProvisioningHandler::sendEvent(const std::shared_ptr<Event>& event) {
    std::shared_ptr<EventSender> output;
    {
        // The pointer is copied so that the event is sent without the lock. With no output thread,
        // before it is set or after stop, the event is discarded.
        std::lock_guard lock(mMutex);
        output = mOutputThread;
    }
    if (output) {
        output->sendEvent(event);
    }
}

// ---- Requests ----

std::shared_ptr<HttpRequest> ProvisioningHandler::createRequest(const std::string& functionality) {
    const auto locator = serviceLocator();
    // A missing locator or provider gives a null request, which requestEndpoint turns into
    // kUnusableAnswer.
    const auto provider = locator ? locator->get<WebRequestProvider>() : nullptr;
    try {
        return provider ? provider->createRequest(functionality) : nullptr;
    } catch (const std::runtime_error& failure) {
        VLOG_ERROR("Was not able to get url: %s", failure.what());
        throw;
    }
}

void ProvisioningHandler::requestEndpoint(const std::string& functionality, ResponseCallback onResponse,
                                          ErrorCallback onError, const NameValues& parameters,
                                          const NameValues& headers, const HttpRequest::Limits& limits) {
    // Callers must not hold mMutex: this call and queueRequest take it through the accessors, and
    // a std::mutex locked twice by one thread is undefined behaviour.
    const std::shared_ptr<HttpRequest> request = createRequest(functionality);
    if (!request) {
        // Runs on the caller's thread, before requestEndpoint returns, so callers must be ready
        // for the error callback at that point.
        onError(kUnusableAnswer);
        return;
    }
    request->setLimits(limits);
    for (const auto& [name, value] : headers) {
        request->addHeader(name, SecureString(value));
    }
    for (const auto& [name, value] : parameters) {
        request->addParameter(name, SecureString(value));
    }
    queueRequest(request, std::move(onResponse), std::move(onError));
}

void ProvisioningHandler::queueRequest(const std::shared_ptr<HttpRequest>& request,
                                       ResponseCallback onResponse, ErrorCallback onError) {
    const auto client = httpClient();
    if (!client) {
        // Without a client nothing would ever answer: the caller hears of it at once.
        VLOG_ERROR("ProvisioningHandler: no HTTP client for the request");
        onError(kUnusableAnswer);
        return;
    }
    // The client reports an HttpError, which is passed on as its number so that it shares one int
    // callback with kUnusableAnswer. onError is moved only here, after the branch above that still
    // needs it.
    client->addRequest(request, std::move(onResponse),
                       [onError = std::move(onError)](HttpError code) { onError(static_cast<int>(code)); });
}

// ---- Members read and written by several threads ----

std::shared_ptr<Database> ProvisioningHandler::database() {
    // The caller gets its own reference, so the object stays alive even if stop or a setter
    // changes the member meanwhile. The accessors below work the same way.
    std::lock_guard lock(mMutex);
    return mDatabase;
}

std::shared_ptr<Database> ProvisioningHandler::loginDatabase() {
    std::lock_guard lock(mMutex);
    return mLoginDatabase;
}

std::shared_ptr<HttpClient> ProvisioningHandler::httpClient() {
    std::lock_guard lock(mMutex);
    return mHttpClient;
}

std::shared_ptr<ServiceLocator> ProvisioningHandler::serviceLocator() {
    std::lock_guard lock(mMutex);
    return mServiceLocator;
}

std::shared_ptr<KeysAndCertificatesHandler> ProvisioningHandler::keysAndCertificates() {
    // Looked up anew on each call instead of being stored, so the result is null once stop has let
    // go of the locator.
    const auto locator = serviceLocator();
    return locator ? locator->get<KeysAndCertificatesHandler>() : nullptr;
}

std::shared_ptr<SystemStateHandler> ProvisioningHandler::systemState() {
    const auto locator = serviceLocator();
    return locator ? locator->get<SystemStateHandler>() : nullptr;
}

void ProvisioningHandler::setSystemState(SystemState state, bool value) {
    // Without a state handler the change is dropped.
    if (const auto states = systemState()) {
        states->setState(state, value);
    }
}

SecureBytes ProvisioningHandler::pendingServerDbKey() {
    // Returns a copy, so the caller can upload or store the share without holding the lock.
    std::lock_guard lock(mMutex);
    return mPendingServerDbKey;
}

void ProvisioningHandler::setPendingServerDbKey(SecureBytes share) {
    std::lock_guard lock(mMutex);
    // Replaces any earlier share; passing an empty one clears it.
    mPendingServerDbKey = std::move(share);
}

} // namespace vantorel
