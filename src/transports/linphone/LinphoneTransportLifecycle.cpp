#include "crypto/X509Certificates.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/ConnectionCallbackHandler.h"
#include "misc/FileUtils.h"
#include "misc/linphoneMutex.h"
#include "misc/log.h"
#include "transports/linphone/LinphoneDatabaseKeys.h"
#include "transports/linphone/LinphoneLogging.h"
#include "transports/linphone/LinphoneTransport.h"
#include "transports/linphone/SipSocketRegistry.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <belle-sip/object.h>

namespace vantorel {

namespace {

// A turn that starts this much later than the wait it asked for shows a stalled thread.
constexpr long long kSlowIterateGapMs = 100;
constexpr int32_t kQuietTurnMs = 15;
// Registered with nothing on its way, the core has nothing to do between the server's
// messages: turns this far apart cost a tenth of the quiet pace, keep incoming calls and
// messages within a tenth of a second, and lie far inside the keep-alive and registration
// refresh periods (seconds to hours), whose timers fire at the next turn.
constexpr int32_t kIdleTurnMs = 100;
constexpr int kDefaultKeepAlivePeriodMs = 10000;
// A file transfer moves one TLS record (16 KiB) per core iteration: while one runs, a turn
// iterates again at once, up to this many times or milliseconds, before the thread waits.
// A turn longer than the core thread's quick turn (10 ms) also spares the transfer the chat
// handler's poll after every turn; the thread's wait of 1 ms between turns then costs a few
// percent of the transfer instead of a fifth, and requests wait at most one turn.
constexpr int kTransferIterations = 1024;
constexpr auto kTransferTurn = std::chrono::milliseconds(16);
// A turn ends early after this many iterations in a row that moved no piece of a file (a TLS
// record still arriving, a full socket): the transfer then waits for its peer, such as the
// file server's answer to an upload, and the thread waits between turns instead of spinning.
constexpr int kIdleTransferIterations = 16;
constexpr int32_t kBusyWaitOnlineMs = 1;
constexpr int32_t kBusyWaitOfflineMs = 2;

// The SIP stack's message history and chat keys of a wiped account, with SQLite's side files;
// what stays is logged.
void deleteDatabaseFiles(std::initializer_list<std::string> databases) {
    for (const std::string& database : databases) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            const std::string path = database + suffix;
            if (FileUtils::fileExists(path) && !FileUtils::deleteFile(path)) {
                VLOG_ERROR("Self destruct could not delete %s", path.c_str());
            }
        }
    }
}

long long millisecondsBetween(std::chrono::steady_clock::time_point from,
                              std::chrono::steady_clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

} // namespace

void LinphoneTransport::startup() {
    VLOG(1, "LinphoneTransport::startup");
    setBusy(true);
    std::lock_guard lock(linphoneMutex);
    mLinphoneObjectPool = belle_sip_object_pool_push();
}

void LinphoneTransport::shutdown() {
    VLOG(1, "LinphoneTransport::shutdown");
    mShuttingDown = true;
    pauseLinphone();
    VLOG(1, "TransportBase::shutdown 1");
    TransportBase::shutdown();
    VLOG(1, "TransportBase::shutdown 2");
    std::lock_guard lock(linphoneMutex);
    if (mCore != nullptr) {
        VLOG(1, "Calling linphone_core_unref");
        linphone_core_unref(mCore);
        mCore = nullptr;
        VLOG(1, "After linphone_core_unref");
    }
    const std::string linphoneDb = databasePath(getLinphoneDbPath(), kDefaultLinphoneDb);
    const std::string limeDb = databasePath(getLimeDbPath(), kDefaultLimeDb);
    LinphoneDatabaseKeys::remove(linphoneDb);
    LinphoneDatabaseKeys::remove(limeDb);
    if (isSelfDestructSet()) {
        // The core is gone, so nothing holds the files open any more.
        deleteDatabaseFiles({linphoneDb, limeDb});
    }
    VLOG(1, "Unref mLinphoneObjectPool");
    if (mLinphoneObjectPool != nullptr) {
        belle_sip_object_unref(mLinphoneObjectPool);
        mLinphoneObjectPool = nullptr;
    }
    mShuttingDown = false;
}

void LinphoneTransport::pauseLinphone() {
    if (mPaused || mCore == nullptr) {
        return;
    }
    std::lock_guard lock(linphoneMutex);
    linphone_core_terminate_all_calls(mCore);
    VLOG(1, "Calling linphone_core_set_network_reachable");
    const LinphoneGlobalState state = linphone_core_get_global_state(mCore);
    if (state == LinphoneGlobalOn || state == LinphoneGlobalStartup) {
        linphone_core_set_network_reachable(mCore, FALSE);
    }
    stopCore();
    mPaused = true;
}

void LinphoneTransport::resumeLinphone() {
    if (!mPaused || mCore == nullptr) {
        return;
    }
    std::lock_guard lock(linphoneMutex);
    VLOG(1, "Calling linphone_core_start");
    linphone_core_start(mCore);
    mPaused = false;
}

void LinphoneTransport::setBackgroundMode(bool background) {
    mBackgroundMode = background;
    VLOG(1, "LinphoneTransport backgroundMode = %d", background ? 1 : 0);
    if (mCore == nullptr || mPaused) {
        return;
    }
    std::lock_guard lock(linphoneMutex);
    if (background) {
        linphone_core_enter_background(mCore);
    } else {
        linphone_core_enter_foreground(mCore);
    }
}

void LinphoneTransport::startCore() {
    if (isCoreOn()) {
        return;
    }
    VLOG(1, "Linphone SDK version: %s", linphone_core_get_version());
    if (mCore != nullptr) {
        std::lock_guard lock(linphoneMutex);
        linphone_core_start(mCore);
    }
}

void LinphoneTransport::stopCore() {
    if (!isCoreOn()) {
        return;
    }
    std::lock_guard lock(linphoneMutex);
    VLOG(1, "Linphone SDK version: %s", linphone_core_get_version());
    // A stopped core has already dropped what its chat rooms and messages hold, user data
    // included: the kept objects are released while it still runs.
    cleanKeptObjects();
    VLOG(1, "Calling linphone_core_stop");
    linphone_core_stop(mCore);
    VLOG(1, "linphone_core_stop done");
}

int32_t LinphoneTransport::iterate() {
    mAskedWaitMs = iterateTurn();
    return mAskedWaitMs;
}

int32_t LinphoneTransport::iterateTurn() {
    if (mCore == nullptr || !isNotExtension()) {
        return 0;
    }
    long long durationMs = 0;
    {
        std::lock_guard lock(linphoneMutex);
        const auto now = mClock();
        const long long sinceLastMs = millisecondsBetween(mLastIterateStart, now);
        // After sockets offered for a sleep, the thread sleeps until their data comes or its
        // slow turn ends: a long gap then is the plan, not a stall.
        if (!mOfferedSleep && sinceLastMs > mAskedWaitMs + kSlowIterateGapMs) {
            VLOG_WARNING("Warning! Time since last linphone_core_iterate start: %lld ms", sinceLastMs);
        }
        mOfferedSleep = false;
        mLastIterateStart = now;
        LinphoneLoggingSingleton& logging = LinphoneLoggingSingleton::instance();
        logging.startIterate();
        // Starting a core puts the toolbox's own socket functions back: the sockets that
        // this turn opens are noted.
        SipSocketRegistry::install();
        linphone_core_iterate(mCore);
        const bool transferring = iterateWhileTransferring();
        releaseFinishedMessages();
        durationMs = millisecondsBetween(mLastIterateStart, mClock());
        setBusy(logging.endIterate(durationMs) && durationMs > 1);
        if (transferring) {
            // Never 0: the core thread reads a wait of 0 as a wait for the next request.
            return kBusyWaitOnlineMs;
        }
        if (!isBusy() && isRegisteredWithNothingOnItsWay()) {
            return idleTurnMs();
        }
    }
    if (isBusy()) {
        return mConnectionCallbackHandler && mConnectionCallbackHandler->isOnline() ? kBusyWaitOnlineMs
                                                                                    : kBusyWaitOfflineMs;
    }
    return static_cast<int32_t>(std::max<long long>(1, kQuietTurnMs - durationMs));
}

// Whether the last turns logged (isBusy) is left out: the stack logs the keep-alives it sends
// by its own timer, and such a turn would keep the thread at the busy pace for dozens of turns
// although nothing follows but the answer, whose data wakes the thread.
std::vector<int> LinphoneTransport::sleepSockets() {
    if (mCore == nullptr || !isNotExtension()) {
        return {};
    }
    std::lock_guard lock(linphoneMutex);
    if (!isRegisteredWithNothingOnItsWay()) {
        return {};
    }
    std::vector<int> sockets = SipSocketRegistry::socketsOfThisThread();
    mOfferedSleep = !sockets.empty();
    return sockets;
}

int32_t LinphoneTransport::waitAfterHandlers(int32_t turnWaitMs) {
    mAskedWaitMs = waitAfterTurn(turnWaitMs);
    return mAskedWaitMs;
}

int32_t LinphoneTransport::waitAfterTurn(int32_t turnWaitMs) {
    // A wait of 0 (nothing to drive) or the busy wait stays; a longer one was chosen before
    // the chat handler's send pass, which may have started a message or an upload since:
    // an upload's first exchanges with the file server would otherwise each wait for it.
    if (mCore == nullptr || turnWaitMs <= kBusyWaitOnlineMs) {
        return turnWaitMs;
    }
    std::lock_guard lock(linphoneMutex);
    if (hasKeptMessage(&isTransferring)) {
        return kBusyWaitOnlineMs;
    }
    return hasKeptMessage(&isOnItsWay) ? std::min(turnWaitMs, kQuietTurnMs) : turnWaitMs;
}

bool LinphoneTransport::iterateWhileTransferring() {
    if (!hasKeptMessage(&isTransferring)) {
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + kTransferTurn;
    int idle = 0;
    for (int i = 1; i < kTransferIterations && idle < kIdleTransferIterations &&
                    std::chrono::steady_clock::now() < end && hasKeptMessage(&isTransferring);
         ++i) {
        const uint64_t movedBefore = mTransferPieces;
        linphone_core_iterate(mCore);
        idle = mTransferPieces == movedBefore ? idle + 1 : 0;
    }
    return true;
}

bool LinphoneTransport::isRegisteredWithNothingOnItsWay() const {
    LinphoneAccount* account = linphone_core_get_default_account(mCore);
    // A message kept for its read receipts waits for nothing; one being sent or carrying a
    // file does.
    return account != nullptr && linphone_account_get_state(account) == LinphoneRegistrationOk &&
           linphone_core_get_calls_nb(mCore) == 0 && !hasKeptMessage(&isOnItsWay);
}

bool LinphoneTransport::isTransferring(const LinphoneChatMessage* message) {
    return linphone_chat_message_is_file_transfer_in_progress(message) != FALSE;
}

bool LinphoneTransport::isOnItsWay(const LinphoneChatMessage* message) {
    return isTransferring(message) ||
           linphone_chat_message_get_state(message) == LinphoneChatMessageStateInProgress;
}

bool LinphoneTransport::hasKeptMessage(bool (*test)(const LinphoneChatMessage*)) const {
    for (const bctbx_list_t* entry = mKeptMessages; entry != nullptr; entry = bctbx_list_next(entry)) {
        if (test(static_cast<const LinphoneChatMessage*>(bctbx_list_get_data(entry)))) {
            return true;
        }
    }
    return false;
}

int32_t LinphoneTransport::idleTurnMs() const {
    const int keepAliveMs = linphone_config_get_int(linphone_core_get_config(mCore), "sip", "keepalive_period",
                                                    kDefaultKeepAlivePeriodMs);
    return std::clamp(keepAliveMs / 2, 1, kIdleTurnMs);
}

void LinphoneTransport::connect(const std::string& sipAddress, const SecureString& password,
                                const std::string& displayName) {
    mNetworkReachable = true;
    if (mCore == nullptr) {
        VLOG(1, "No Linphone core. Connect request ignored.");
        return;
    }
    // The SIP library keeps process-wide state in an account's set-up: cores of one process
    // (several engines, as in the tests) must not set up accounts at the same time.
    std::lock_guard lock(linphoneMutex);
    if (mProvisioningHandler) {
        addAuthInfo(sipAddress, password, mProvisioningHandler->getClientCertificate(),
                    mProvisioningHandler->getTlsPrivateKey());
    } else {
        addAuthInfo(sipAddress, password, "", SecureString());
    }
    setupAccount(sipAddress, password, displayName);
    VLOG(1, "Set linphone_core_set_network_reachable = TRUE");
    linphone_core_set_network_reachable(mCore, TRUE);
}

void LinphoneTransport::networkChanged(bool reachable, bool previouslyReachable) {
    VLOG(1, "LinphoneTransport::networkChanged(%d->%d)", previouslyReachable ? 1 : 0, reachable ? 1 : 0);
    mNetworkReachable = reachable;
    if (mCore == nullptr || mPaused) {
        return;
    }
    std::lock_guard lock(linphoneMutex);
    if (reachable && previouslyReachable) {
        VLOG(1, "Forcing network down");
        linphone_core_set_network_reachable(mCore, FALSE);
    }
    VLOG(1, "Setting network reachable: %d", reachable ? 1 : 0);
    linphone_core_set_network_reachable(mCore, reachable);
}

std::string LinphoneTransport::pushParameters(const std::string& pushToken, const std::string& applicationId,
                                              const std::string& version, const std::string& environment,
                                              const std::string& pushType, uint8_t timeout) {
    return "app-id=" + applicationId + "." + environment + ";" + "version=" + version + ";" +
           "pn-type=" + pushType + ";" + "pn-tok=" + pushToken + ";" + "pn-msg-str=messageReceived;" +
           "pn-call-str=$FULLNAME;" + "pn-silent=1;" + "pn-timeout=" + std::to_string(timeout);
}

void LinphoneTransport::setPushNotificationParameters(const std::string& pushToken,
                                                      const std::string& applicationId,
                                                      const std::string& version,
                                                      const std::string& environment,
                                                      const std::string& pushType, uint8_t timeout) {
    if (mCore == nullptr) {
        return;
    }
    for (const bctbx_list_t* entry = linphone_core_get_account_list(mCore); entry != nullptr;
         entry = bctbx_list_next(entry)) {
        auto* account = static_cast<LinphoneAccount*>(bctbx_list_get_data(entry));
        if (account == nullptr) {
            continue;
        }
        const std::string parameters =
            pushParameters(pushToken, applicationId, version, environment, pushType, timeout);
        std::lock_guard lock(linphoneMutex);
        LinphoneAccountParams* params = linphone_account_params_clone(linphone_account_get_params(account));
        linphone_account_params_set_contact_uri_parameters(params, parameters.c_str());
        linphone_account_params_set_contact_parameters(params, nullptr);
        linphone_account_set_params(account, params);
        linphone_account_params_unref(params);
    }
}

void LinphoneTransport::setClientCertificate(LinphoneAuthInfo* authInfo, const std::string& certificatePem,
                                             const SecureString& privateKey) {
    if (certificatePem.empty() || privateKey.empty()) {
        VLOG_WARNING("LinphoneCore is set up without client certificate!");
    } else {
        linphone_auth_info_set_tls_cert(authInfo, certificatePem.c_str());
        linphone_auth_info_set_tls_key(authInfo, privateKey.c_str());
        VLOG(1, "LinphoneCore is set up with client certificate:\n%s",
             getCertificateInfo(certificatePem).c_str());
    }
    if (mCore != nullptr) {
        linphone_core_add_auth_info(mCore, authInfo);
    }
    mTlsPrivateKey = privateKey;
}

} // namespace vantorel
