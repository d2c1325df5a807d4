/*
 * Takes a device from an activation link to a provisioned account. Enrolment makes or reuses a TLS
 * key, posts a certificate request and imports the returned image into both databases. Settings,
 * phone book and the server share of the database key follow; finished parts are posted through
 * mSdkThread, and the last of the three completes the enrolment. mProvisioningRunning keeps
 * invitation lookups out meanwhile, and mEnrolment tells the present attempt from earlier ones. A
 * local key share that is still temporary marks an unfinished enrolment, which a later request can
 * resume after the import.
 */
#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/ConnectionEvents.h"
#include "crypto/CryptKey.h"
#include "crypto/KeyHandling.h"
#include "crypto/KeyType.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "crypto/LocalKeyHandler.h"
#include "crypto/X509Certificates.h"
#include "db/Database.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/SystemStateHandler.h"
#include "http/HttpClient.h"
#include "http/HttpMethod.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "http/HttpUrl.h"
#include "misc/FileUtils.h"
#include "misc/Helper.h"
#include "misc/log.h"
#include "threads/RequestSender.h"

#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <utility>

namespace vantorel {

namespace {

// The numbers themselves are passed to sendProvisioningUpdate, so a changed value changes what is
// reported. They give no strict order of events: settings and phone book load independently, and 8
// can be reported before 7.
enum ProvisioningState : int {
    StateAlreadyProvisioned = 0,
    StateStart = 1,
    StatePrivateKeyStart = 2,
    StatePrivateKeyDone = 3,
    StateCsrStart = 4,
    StateCertificateDone = 6,
    StatePhonebookDownloaded = 7,
    StateSettingsDownloaded = 8,
    StateDbKeyUploaded = 9,
    StateAllDone = 10,
    StateError = 11,
};

enum InvitationResult : int { InvitationNone = 0, InvitationReceived = 2 };

// Travels in a DownloadUpdate from postDownloadUpdate to handleDownloadedContent, which ignores
// values it does not know.
enum DownloadPart : int { PartSettings = 0, PartPhonebook = 1, PartDbKey = 2 };

// Compared with less-than: a body of 2047 bytes is accepted, one of 2048 refused.
constexpr std::size_t kMaxInvitationSize = 2048;
constexpr int kDownloadRetries = 3;
constexpr std::size_t kPushMessageKeySize = 32;
constexpr const char* kInvitePlaceholder = "%invite_id%";

} // namespace

// Puts the invite id into the invitation's url and returns the new JSON text. With the id 42,
// "a/%invite_id%" becomes "a/42"; what follows the placeholder is cut off. The version must be the
// string "1", not the number. An empty result means unusable, and missing or mistyped fields end
// there too, because the JSON library throws on them.
std::string ProvisioningHandler::makeInvitationText(const std::string& body, const std::string& inviteId) {
    try {
        nlohmann::json invitation = nlohmann::json::parse(body);
        if (invitation.at("version") != "1") {
            return "";
        }
        std::string url = invitation.at("url").get<std::string>();
        const std::size_t placeholder = url.find(kInvitePlaceholder);
        if (placeholder == std::string::npos) {
            return "";
        }
        invitation["url"] = url.substr(0, placeholder) + inviteId;
        return invitation.dump();
    } catch (const nlohmann::json::exception&) {
        return "";
    }
}

std::string ProvisioningHandler::getPushedClientCertificatePath() {
    std::lock_guard lock(mMutex);
    return mStorageDirectory + "/" + kQpvClientCertificateFileName;
}

// ---- Activation ----

void ProvisioningHandler::handleTryDownloadProvisioning(
    const std::shared_ptr<TryDownloadProvisioningReq>& request) {
    VLOG(1, "handleTryDownloadProvisioning");
    // The exchange turns false into true in one step, so of two lookups arriving together one goes
    // on and the other is told InvitationNone. On a provisioned device it is not reached, and the
    // flag stays as it was.
    bool idle = false;
    if (isProvisioned(false, false) || !mProvisioningRunning.compare_exchange_strong(idle, true)) {
        sendTryProvisioningUpdate(request, InvitationNone, "");
        return;
    }
    const std::string link = request->getUrl();
    const std::string inviteId = Helper::getUrlFragment(link);
    downloadInvitation(
        Helper::addInviteStringFormat(link),
        [this, request, inviteId](const std::shared_ptr<HttpResponse>& response) {
            answerInvitation(request, inviteId, *response);
        },
        [this, request](int) {
            mProvisioningRunning = false;
            sendTryProvisioningUpdate(request, InvitationNone, "");
        });
}

void ProvisioningHandler::answerInvitation(const std::shared_ptr<TryDownloadProvisioningReq>& request,
                                           const std::string& inviteId, const HttpResponse& response) {
    int result = InvitationNone;
    std::string text;
    if (response.getStatus() == kHttpStatusOk && response.getBody()->size() < kMaxInvitationSize) {
        const std::string body = response.getBodyAsString();
        // Without an id the body is passed on as it came.
        text = inviteId.empty() ? body : makeInvitationText(body, inviteId);
        // With an id the body must yield a rewritten text to count as received; without one it
        // counts as it stands.
        result = inviteId.empty() || !text.empty() ? InvitationReceived : InvitationNone;
    }
    // The flag drops before the answer goes out, so a caller that retries on hearing it is not refused.
    mProvisioningRunning = false;
    sendTryProvisioningUpdate(request, result, text);
}

void ProvisioningHandler::downloadInvitation(const std::string& address, ResponseCallback onResponse,
                                             ErrorCallback onError) {
    std::shared_ptr<HttpClient> client;
    try {
        // The lock covers both the check and the creation, so concurrent callers share one client.
        // It is released before the request is added.
        std::lock_guard lock(mMutex);
        if (!mActivationHttpClient) {
            VLOG(1, "Internal QR reader: Create activation HTTPS client ...");
            // Only the roots: the invitation is fetched without the device's credentials.
            mActivationHttpClient =
                std::make_shared<HttpClient>(HttpTlsConfig{mTlsConfig.rootCertificates, "", {}});
        }
        client = mActivationHttpClient;
    } catch (const std::runtime_error& failure) {
        VLOG(1, "Error happened 1!");
        VLOG_ERROR("The activation HTTP client cannot be made: %s", failure.what());
        onError(kUnusableAnswer);
        return;
    }
    VLOG(1, "Do GET: %s", address.c_str());
    auto request = std::make_shared<HttpRequest>(HttpMethodGet, address);
    request->setRetries(kDownloadRetries);
    request->setLimits(HttpRequest::kSmallAnswerLimits);
    try {
        client->addRequest(request, std::move(onResponse), [onError = std::move(onError)](HttpError code) {
            onError(static_cast<int>(code));
        });
    } catch (const std::runtime_error& failure) {
        VLOG(1, "Error happened 2!");
        VLOG(1, "%s", failure.what());
        throw;
    }
}

// ---- Enrolment ----

void ProvisioningHandler::handleProvisioningRequest(const std::shared_ptr<ProvisioningReq>& request) {
    VLOG(1, "handleProvisioningRequest");
    // Set without a test, unlike in handleTryDownloadProvisioning: an enrolment does not wait for
    // a running lookup.
    mProvisioningRunning = true;
    if (isProvisioned(false, false)) {
        sendProvisioningUpdate(request, StateAlreadyProvisioned);
        mProvisioningRunning = false;
        return;
    }
    // Has to precede the first step that can post a part, so that flags set by an earlier attempt
    // do not count towards this one.
    beginEnrolment(request);
    sendProvisioningUpdate(request, StateStart);
    ensurePushMessageKey();
    if (isEnrolmentImported()) {
        // The account is in place from an earlier attempt; what it lacks are the parts.
        VLOG_INFO("Resume the enrolment after its imported provisioning");
        onProvisioningImported(request);
        return;
    }
    // A key left by an earlier attempt is used again; a new one is made only when there is none.
    SecureString key = getTlsPrivateKey();
    if (key.empty()) {
        VLOG(1, "Generate private key");
        sendProvisioningUpdate(request, StatePrivateKeyStart);
        key = generateRsaPrivateKey();
        const auto holder = keysAndCertificates();
        // The key must be stored before the certificate request leaves, or the certificate that
        // comes back could belong to a key lost at the next quit.
        if (key.empty() || !holder || !holder->setTlsPrivateKey(key)) {
            VLOG_ERROR("No TLS private key could be made and stored");
            sendProvisioningUpdate(request, StateError);
            return;
        }
        writeSelfSignedCertificate(key, mStorageDirectory);
        sendProvisioningUpdate(request, StatePrivateKeyDone);
    }
    const std::string certificateRequest = createCertificateSigningRequest(key);
    if (certificateRequest.empty()) {
        sendProvisioningUpdate(request, StateError);
        return;
    }
    sendProvisioningUpdate(request, StateCsrStart);
    downloadProvisioning(
        request, certificateRequest, [this, request] { onProvisioningImported(request); },
        [this, request](int) { sendProvisioningUpdate(request, StateError); });
}

void ProvisioningHandler::beginEnrolment(const std::shared_ptr<ProvisioningReq>& request) {
    std::lock_guard lock(mMutex);
    mEnrolment = request;
    mSettingsDone = false;
    mPhonebookDone = false;
    mDbKeyDone = false;
}

// Makes a key only when none is stored, so a repeated enrolment keeps the one it has. A failure is
// logged and the enrolment goes on.
void ProvisioningHandler::ensurePushMessageKey() {
    if (mLocalKeyHandler && mLocalKeyHandler->fetchPushMessageKey().empty() &&
        !mLocalKeyHandler->storePushMessageKey(generateSymmetricKey(kPushMessageKeySize))) {
        VLOG_ERROR("The push message key could not be stored");
    }
}

bool ProvisioningHandler::holdsCredentials() {
    const auto login = loginDatabase();
    return login && login->isProvisioned();
}

bool ProvisioningHandler::isEnrolmentImported() {
    return holdsCredentials() && isEnrolmentUnfinished();
}

// A temporary share without a permanent one is the mark of an open enrolment;
// promoteTempLocalDbKey in finishEnrolment is meant to end that state.
bool ProvisioningHandler::isEnrolmentUnfinished() {
    return mLocalKeyHandler && !mLocalKeyHandler->hasLocalDbKey() &&
           !mLocalKeyHandler->fetchValueForKeyType(KeyTypeTempLocalDbKey).empty();
}

void ProvisioningHandler::downloadProvisioning(const std::shared_ptr<ProvisioningReq>& request,
                                               const std::string& certificateRequest,
                                               std::function<void()> onComplete, ErrorCallback onError) {
    // Read ahead of the lock below, because getPushedClientCertificatePath takes mMutex itself.
    const std::string pushedCertificate = FileUtils::readFile(getPushedClientCertificatePath());
    const SecureString pushedKey =
        mLocalKeyHandler ? mLocalKeyHandler->fetchQpvTlsPrivateKey() : SecureString();
    std::shared_ptr<HttpClient> client;
    try {
        std::lock_guard lock(mMutex);
        mTlsConfig.rootCertificates = FileUtils::readFile(mRootCaFilePath);
        // A TLS client needs certificate and key together; if one is missing, the client part of
        // the configuration stays as it was.
        if (!pushedCertificate.empty() && !pushedKey.empty()) {
            VLOG_WARNING("Deploy MDM pushed QPV TLS client key and certificate with fingerprint: %s",
                         getCertificateFingerprint(pushedCertificate).c_str());
            mTlsConfig.clientCertificate = pushedCertificate;
            mTlsConfig.clientKey = pushedKey;
        }
        if (!mProvisioningHttpClient) {
            VLOG(1, "Create provisioning HTTP client ...");
            mProvisioningHttpClient = std::make_shared<HttpClient>(mTlsConfig);
        } else {
            VLOG(1, "Provisioning HTTP client already exists - read in root certs and TLS client");
            mProvisioningHttpClient->setTlsConfig(mTlsConfig);
        }
        client = mProvisioningHttpClient;
    } catch (const std::runtime_error& failure) {
        VLOG(1, "Error happened 1!");
        VLOG_ERROR("The provisioning HTTP client cannot be made: %s", failure.what());
        onError(kUnusableAnswer);
        return;
    }
    const std::string url = request->getUrl();
    VLOG(1, "Do post: %s", getUrlForLog(url).c_str());
    auto post = std::make_shared<HttpRequest>(
        url, SecureBytes(certificateRequest.begin(), certificateRequest.end()), "application/binary");
    post->setRetries(kDownloadRetries);
    // Another HTTP status and a failed import both arrive at onError as kUnusableAnswer, so the
    // caller cannot tell them apart.
    auto onResponse = [this, onComplete = std::move(onComplete),
                       onError](const std::shared_ptr<HttpResponse>& response) {
        if (response->getStatus() != kHttpStatusOk) {
            VLOG(1, "Error from web interface");
            onError(kUnusableAnswer);
        } else if (importProvisioning(*response->getBody())) {
            onComplete();
        } else {
            onError(kUnusableAnswer);
        }
    };
    try {
        client->addRequest(post, std::move(onResponse),
                           [onError](HttpError code) { onError(static_cast<int>(code)); });
    } catch (const std::runtime_error& failure) {
        VLOG(1, "Error happened 2!");
        VLOG(1, "%s", failure.what());
        throw;
    }
}

// Runs one image through four imports, provisioning before settings and the main before the login
// database. The chain stops at the first failure, and a runtime_error counts as one, so the caller
// sees a plain false.
bool ProvisioningHandler::importProvisioning(std::span<const unsigned char> image) {
    const auto main = database();
    const auto login = loginDatabase();
    if (!main || !login) {
        VLOG_ERROR("Provisioning needs the main and the login database");
        return false;
    }
    try {
        return main->importProvisioning(image) && login->importLoginProvisioning(image) &&
               main->importSettings(image) && login->importLoginSettings(image);
    } catch (const std::runtime_error& failure) {
        VLOG(1, "Provisioning could not be merged.");
        VLOG_ERROR("%s", failure.what());
        return false;
    }
}

// Shared by a fresh import and a resumed enrolment. The credentials are reloaded ahead of the
// requests that follow, and the server share is kept locally before the downloads begin, so that a
// quit during them does not lose it. Neither download waits for the other.
void ProvisioningHandler::onProvisioningImported(const std::shared_ptr<ProvisioningReq>& request) {
    reloadCredentials();
    keepPendingServerDbKey();
    sendProvisioningUpdate(request, StateCertificateDone);
    VLOG(1, "Start download of settings");
    downloadSettings([this, request](bool) { onSettingsDownloaded(request); },
                     [this, request](int) { sendProvisioningUpdate(request, StateError); });
    VLOG(1, "Start download of phonebook");
    downloadPhonebook(
        [this, request](bool) {
            sendProvisioningUpdate(request, StatePhonebookDownloaded);
            postDownloadUpdate(request, PartPhonebook);
        },
        [this, request](int) { sendProvisioningUpdate(request, StateError); });
}

// The server share exists in memory only until it is uploaded or stored: kept locally from
// the moment the account is imported, it survives a quit before the upload, and an
// enrolment resumed in a later run takes it from there.
void ProvisioningHandler::keepPendingServerDbKey() {
    if (!mLocalKeyHandler) {
        return;
    }
    // A share in memory takes precedence; otherwise the stored copy is read and put back into
    // memory, where the later steps look for it. With neither, onSettingsDownloaded fetches the
    // share if the server is to hold it.
    SecureBytes pending = pendingServerDbKey();
    if (pending.empty()) {
        // A resumed run: the share is on the device, or an earlier run uploaded it.
        pending = mLocalKeyHandler->fetchEnrolmentServerDbKey();
        if (pending.empty()) {
            return;
        }
        setPendingServerDbKey(pending);
    }
    // The store comes before the deletion of the temporary copy: in the other order a failed store
    // would leave the share in memory alone.
    if (!mLocalKeyHandler->storeServerDbKey(pending)) {
        VLOG_ERROR("The server share of the DB key could not be kept locally");
        return;
    }
    // The account's slot holds it now; the store logs a copy it could not delete.
    (void)mLocalKeyHandler->deleteValueForKeyType(KeyTypeTempServerDbKey);
}

// Decides what happens to the server share once the settings are in: upload it, download it if an
// earlier run uploaded it, or store it on the device. The enrolment cannot finish without
// PartDbKey, which a failed transfer does not post; it reports StateError instead.
void ProvisioningHandler::onSettingsDownloaded(const std::shared_ptr<ProvisioningReq>& request) {
    sendProvisioningUpdate(request, StateSettingsDownloaded);
    postDownloadUpdate(request, PartSettings);
    if (isDbKeyOnServer()) {
        const auto onDone = [this, request] {
            sendProvisioningUpdate(request, StateDbKeyUploaded);
            postDownloadUpdate(request, PartDbKey);
        };
        const auto onError = [this, request](int) { sendProvisioningUpdate(request, StateError); };
        if (pendingServerDbKey().empty()) {
            // Resumed without the share on the device: an earlier run uploaded it.
            VLOG(1, "Start download of the DB key share uploaded before");
            downloadPendingServerDbKey(onDone, onError);
            return;
        }
        VLOG(1, "Start upload of DB key");
        uploadPendingServerDbKey(onDone, onError);
    } else {
        VLOG(1, "We are not expected to upload DB key to server");
        storePendingServerDbKey();
        postDownloadUpdate(request, PartDbKey);
    }
}

// The part is not counted here but sent on as a message, whichever callback reports it. The sender
// is copied under the lock and used after its release.
void ProvisioningHandler::postDownloadUpdate(const std::shared_ptr<ProvisioningReq>& request, int part) {
    std::shared_ptr<RequestSender> sdkThread;
    {
        std::lock_guard lock(mMutex);
        sdkThread = mSdkThread;
    }
    if (sdkThread) {
        sdkThread->sendRequest(std::make_shared<DownloadUpdate>(request, part));
    }
}

void ProvisioningHandler::handleDownloadedContent(const std::shared_ptr<DownloadUpdate>& update) {
    // Attempts are told apart by pointer, so a second request with the same url is still a
    // different attempt.
    std::shared_ptr<ProvisioningReq> request = update->getRequest();
    {
        std::lock_guard lock(mMutex);
        // Parts of an earlier attempt do not count for this one: it makes its own.
        if (request != mEnrolment) {
            return;
        }
    }
    switch (update->getKind()) {
    case PartSettings:
        mSettingsDone = true;
        break;
    case PartPhonebook:
        mPhonebookDone = true;
        break;
    case PartDbKey:
        mDbKeyDone = true;
        break;
    default:
        return;
    }
    // The parts may come in whatever order, and a repeated one just sets its flag again. With
    // settings and phone book but no key part, the enrolment keeps waiting.
    if (mSettingsDone && mPhonebookDone && mDbKeyDone) {
        finishEnrolment(request);
    }
}

// The local share of the database key becomes permanent only now: until then the
// enrolment counts as unfinished and can be resumed.
void ProvisioningHandler::finishEnrolment(const std::shared_ptr<ProvisioningReq>& request) {
    if (!mLocalKeyHandler || !mLocalKeyHandler->promoteTempLocalDbKey()) {
        VLOG_ERROR("The local share of the DB key could not be made permanent");
        sendProvisioningUpdate(request, StateError);
        return;
    }
    // The server confirmed the upload of the share: the copy kept for a resume goes.
    if (isDbKeyOnServer() && !mLocalKeyHandler->deleteServerDbKey()) {
        VLOG_WARNING("The local copy of the uploaded DB key share stays");
    }
    // Follows the promotion, so the state does not become Provisioned when the local share could
    // not be made permanent.
    setSystemState(SystemState::Provisioned, true);
    sendProvisioningUpdate(request, StateAllDone);
    mProvisioningRunning = false;
    // Locked only now, so that mMutex is not held while the last update is sent.
    std::lock_guard lock(mMutex);
    // With mEnrolment empty, parts of this attempt that are still under way are dropped by
    // handleDownloadedContent.
    mEnrolment.reset();
    mSettingsDone = false;
    mPhonebookDone = false;
    mDbKeyDone = false;
}

} // namespace vantorel
