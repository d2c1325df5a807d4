// The server's share of the database key: kept in the local key store while feature 2 is
// off, held by the organisation's key service while it is on.
//
// A share is written to the local key store before it is uploaded and leaves it only once
// the server has confirmed that it holds the share (a confirmed upload, or a download of it),
// so that an upload that fails or is cut off never leaves the device without a key to its
// own database.

#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/FeatureHandler.h"
#include "crypto/Base64.h"
#include "crypto/CryptKey.h"
#include "crypto/KeyType.h"
#include "crypto/LocalKeyHandler.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "handlers/state/SystemStateHandler.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "misc/log.h"
#include "threads/RequestSender.h"

#include <stdexcept>
#include <utility>

namespace vantorel {

namespace {
constexpr int kKeyEscrowStatusNotFound = 404;
constexpr int kStatusUnavailable = 503;
} // namespace

void ProvisioningHandler::setDbKeyFromShares(const SecureBytes& localShare, const SecureBytes& serverShare) {
    // Both shares are on the device before anything is keyed with them: a quit at any later
    // moment leaves what the resumed enrolment needs to reach the data again.
    if (!mLocalKeyHandler || !mLocalKeyHandler->storeTempLocalDbKey(localShare) ||
        !mLocalKeyHandler->storeValueForKeyType(serverShare, KeyTypeTempServerDbKey)) {
        VLOG_ERROR("The shares of the database key could not be stored: no database key is handed out");
        return;
    }
    setPendingServerDbKey(serverShare);
    setDatabaseKey(xorKeyShares(localShare, serverShare, 0));
}

void ProvisioningHandler::provideDbKey(bool toggled) {
    mDbKeyExpectedFromServer = toggled != isDbKeyOnServer();
    if (mDbKeyExpectedFromServer) {
        tryKeyDownload();
        return;
    }
    VLOG(1, "We are not storing DB key on server, so just open the DB with local key.");
    setDatabaseKey(mLocalKeyHandler ? mLocalKeyHandler->fetchDbKey() : SecureBytes());
    setSystemState(SystemState::DbKeyAvailable, true);
}

bool ProvisioningHandler::isDbKeyOnServer() {
    std::shared_ptr<FeatureHandler> features;
    {
        std::lock_guard lock(mMutex);
        if (!mFeatureHandler && mLoginDatabase) {
            mFeatureHandler = std::make_shared<FeatureHandler>(mLoginDatabase);
        }
        features = mFeatureHandler;
    }
    return features && features->isFeatureEnabled(FeatureDbKeyOnServer);
}

void ProvisioningHandler::setKeyRetryInterval(std::chrono::milliseconds interval) {
    mKeyRetryInterval = interval;
}

void ProvisioningHandler::tryKeyDownload() {
    VLOG(1, "Start download of DB key");
    if (!isProvisioned(false, false)) {
        return;
    }
    fetchDbKeyFromServer([this](const SecureBytes& body) { onKeyDownloaded(body); },
                         [this](int code) { onKeyDownloadFailed(code); });
    std::shared_ptr<RequestSender> sdkThread;
    {
        std::lock_guard lock(mMutex);
        sdkThread = mSdkThread;
    }
    if (sdkThread) {
        // The SDK thread's tick starts the queued download at once instead of a second later.
        sdkThread->sendRequest(std::make_shared<PollReq>());
    }
}

void ProvisioningHandler::fetchDbKeyFromServer(std::function<void(const SecureBytes&)> onKey,
                                               ErrorCallback onError) {
    mDbKeyDownloadRunning = true;
    const auto onResponse = [this, onKey, onError](const std::shared_ptr<HttpResponse>& response) {
        const int status = response->getStatus();
        setSystemState(SystemState::MaintenanceMode, status == kStatusUnavailable);
        // Downloaded is set before running is cleared, so that the periodic check never sees
        // neither and starts another download.
        mDbKeyDownloaded = status == kHttpStatusOk || mDbKeyDownloaded;
        mDbKeyDownloadRunning = false;
        if (status != kHttpStatusOk) {
            onError(status);
            return;
        }
        onKey(response->getBodyBytes());
    };
    const auto onFailure = [this, onError](int code) {
        mDbKeyDownloadRunning = false;
        onError(code);
    };
    try {
        requestEndpoint("remoteKeyDownload", onResponse, onFailure, {}, {}, HttpRequest::kSmallAnswerLimits);
    } catch (const std::runtime_error&) {
        mDbKeyDownloadRunning = false;
        throw;
    }
}

void ProvisioningHandler::onKeyDownloaded(const SecureBytes& body) {
    SecureBytes share = base64Decode(body);
    const SecureBytes key =
        mLocalKeyHandler ? mLocalKeyHandler->getDbKeyFromServerShare(share) : SecureBytes();
    // A share of the wrong length gives no key at all: it is an error, not a key to try.
    if (share.empty() || key.empty()) {
        VLOG_ERROR("The downloaded share of the DB key is unusable (%zu bytes)", share.size());
        mDbKeyDownloaded = false;
        setSystemState(SystemState::DbKeyAvailable, false);
        return;
    }
    setPendingServerDbKey(std::move(share));
    setDatabaseKey(key);
    mClientCertificateRevoked = false;
    setSystemState(SystemState::DbKeyAvailable, true);
}

void ProvisioningHandler::onKeyDownloadFailed(int code) {
    if (code == HttpErrorCertificateRevoked && !mClientCertificateRevoked) {
        mClientCertificateRevoked = true;
        sendEvent(std::make_shared<SecurityIssue>(2));
        return;
    }
    // Only where the share belongs on the server: a toggled look has tried the copy already.
    const bool serverShouldHoldIt = code == kKeyEscrowStatusNotFound && mLocalKeyHandler && isDbKeyOnServer();
    const SecureBytes localCopy = serverShouldHoldIt ? mLocalKeyHandler->fetchServerDbKey() : SecureBytes();
    if (localCopy.empty()) {
        setSystemState(SystemState::DbKeyAvailable, false);
        return;
    }
    // The server never received the share (its upload failed or was cut off): the device
    // opens its data with the copy it kept and hands the share to the server once more.
    VLOG_WARNING("The server holds no share of the DB key: using the local copy and uploading it again");
    mDbKeyExpectedFromServer = false;
    setPendingServerDbKey(localCopy);
    setDatabaseKey(mLocalKeyHandler->getDbKeyFromServerShare(localCopy));
    setSystemState(SystemState::DbKeyAvailable, true);
    uploadDbKeyToServer(
        localCopy, [] {}, [](int) {});
}

void ProvisioningHandler::downloadPendingServerDbKey(std::function<void()> onDone, ErrorCallback onError) {
    const auto onKey = [this, onDone = std::move(onDone), onError](const SecureBytes& body) {
        SecureBytes share = base64Decode(body);
        const SecureBytes localShare =
            mLocalKeyHandler ? mLocalKeyHandler->fetchValueForKeyType(KeyTypeTempLocalDbKey) : SecureBytes();
        if (share.empty() || share.size() != localShare.size() ||
            !mLocalKeyHandler->storeServerDbKey(share)) {
            VLOG_ERROR("The downloaded share of the DB key is unusable (%zu bytes)", share.size());
            onError(kUnusableAnswer);
            return;
        }
        setPendingServerDbKey(std::move(share));
        onDone();
    };
    try {
        fetchDbKeyFromServer(onKey, onError);
    } catch (const std::runtime_error& failure) {
        VLOG_ERROR("The DB key share cannot be downloaded: %s", failure.what());
        onError(kUnusableAnswer);
    }
}

void ProvisioningHandler::uploadPendingServerDbKey(std::function<void()> onDone, ErrorCallback onError) {
    uploadDbKeyToServer(pendingServerDbKey(), std::move(onDone), std::move(onError));
}

void ProvisioningHandler::uploadDbKeyToServer(const SecureBytes& share, std::function<void()> onDone,
                                              ErrorCallback onError) {
    if (share.empty()) {
        VLOG_ERROR("There is no server share of the DB key to upload");
        onError(kUnusableAnswer);
        return;
    }
    if (!mLocalKeyHandler || !mLocalKeyHandler->storeServerDbKey(share)) {
        // Without a local copy a failed upload would lock the device out of its database.
        VLOG_ERROR("The server share of the DB key could not be kept locally: not uploaded");
        onError(kUnusableAnswer);
        return;
    }
    const std::shared_ptr<HttpRequest> request = createRequest("remoteKeyUpload");
    if (!request) {
        onError(kUnusableAnswer);
        return;
    }
    request->setFormValues({{"key", PostFormValue(base64Encode(share))}});
    const auto onResponse = [this, onDone = std::move(onDone),
                             onError](const std::shared_ptr<HttpResponse>& response) {
        if (response->getStatus() != kHttpStatusOk) {
            onError(response->getStatus());
            return;
        }
        // The server holds the share now: the local copy is no longer needed, unless an
        // enrolment that may still be cut off has to upload it again when resumed.
        if (isEnrolmentUnfinished()) {
            VLOG(1, "The local copy of the DB key share stays until the enrolment is done");
        } else if (!mLocalKeyHandler->deleteServerDbKey()) {
            VLOG_WARNING("The local copy of the uploaded DB key share stays");
        }
        onDone();
    };
    queueRequest(request, onResponse, onError);
}

void ProvisioningHandler::moveDatabaseKeyToServer() {
    if (!mLocalKeyHandler) {
        return;
    }
    uploadDbKeyToServer(
        mLocalKeyHandler->fetchServerDbKey(), [] {}, [](int) {});
}

void ProvisioningHandler::storePendingServerDbKey() {
    if (!mLocalKeyHandler || !mLocalKeyHandler->storeServerDbKey(pendingServerDbKey())) {
        VLOG_ERROR("The server share of the DB key could not be stored locally");
    }
}

void ProvisioningHandler::deleteServerDbKey() {
    if (!mLocalKeyHandler) {
        return;
    }
    if (!mDbKeyDownloaded) {
        // This run has not seen the server hold the share: the local copy is the only one.
        VLOG_WARNING("The local copy of the DB key share stays until the server holds the share");
        return;
    }
    if (!mLocalKeyHandler->deleteServerDbKey()) {
        VLOG_WARNING("The local copy of the DB key share could not be deleted");
    }
}

} // namespace vantorel
