/*
 * Checks peer DTLS certificates with the server, renews the device's client certificate and posts
 * call reports. All three make a request for a named endpoint, fill in form values and queue it;
 * the answer is handled later in a callback. A renewal goes from the due check through key and
 * certificate request to storeRenewedCertificate, which writes the TLS key, the login row and the
 * main row in that order. settleRenewal relies on this order to tell how far an interrupted
 * renewal came. Until then the previous key waits in a slot of its own.
 */
#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/CallRequests.h"
#include "communication-sdk/ConnectionEvents.h"
#include "crypto/KeyHandling.h"
#include "crypto/KeyType.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "crypto/LocalKeyHandler.h"
#include "crypto/PEM.h"
#include "crypto/X509Certificates.h"
#include "db/Database.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "misc/log.h"
#include "threads/RequestSender.h"

#include <stdexcept>
#include <utility>

namespace vantorel {

namespace {

constexpr int kSecurityIssuePeerCertificate = 0;
// Searched for as a substring of the version header, so "1-0" and "1-0-3" both count as this
// version.
constexpr const char* kOldCheckVersion = "1-0";
constexpr CallAction kCallActionHangUp = static_cast<CallAction>(2);

} // namespace

// ---- Peer certificate check ----

void ProvisioningHandler::handleDtlsCertCheckRequest(const std::shared_ptr<DtlsCertCheckReq>& request) {
    if (request->getCertificate().empty()) {
        // The SIP stack of this platform does not hand out the certificate the peer
        // presented: there is nothing the server could check, and no reason to end the call.
        VLOG_WARNING("Peer DTLS certificate of %s not available - peer stays unverified",
                     request->getSipId().c_str());
        return;
    }
    try {
        const std::shared_ptr<HttpRequest> check = createRequest("certificateVerification");
        if (!check) {
            VLOG_ERROR("HTTPS error %i for DTLS certificate check - skip check!", kUnusableAnswer);
            return;
        }
        check->setFormValues({{"sipid", PostFormValue(request->getSipId())},
                              {"certificate", PostFormValue(request->getCertificate())}});
        // The callback shares ownership of the request, which keeps its call and participant at
        // hand until the answer comes. The handler is held by plain pointer and has to outlive the
        // queued request.
        queueRequest(
            check,
            [this, request](const std::shared_ptr<HttpResponse>& response) {
                if (response->getStatus() != kHttpStatusOk) {
                    VLOG_ERROR("HTTPS error %i for DTLS certificate check - skip check!",
                               response->getStatus());
                    return;
                }
                const auto& headers = response->getHeaders();
                const auto version = headers.find("version");
                handleDtlsCertCheckAnswer(response->getBodyAsString(),
                                          version == headers.end() ? "" : version->second, request->getCall(),
                                          request->getParticipant());
            },
            [](int code) { VLOG_ERROR("Curl error %i for DTLS certificate check - skip check!", code); });
    } catch (const std::runtime_error& failure) {
        VLOG_ERROR("Exception in ProvisioningHandler::handleDtlsCertCheckRequest: %s", failure.what());
        throw;
    }
}

// The order of the tests matters: the exact text OK accepts the peer, then an answer marked with
// the old check version is ignored, and what remains counts as a refusal and ends the call. "OK"
// followed by a line break is no acceptance.
void ProvisioningHandler::handleDtlsCertCheckAnswer(const std::string& answer, const std::string& version,
                                                    const std::shared_ptr<Call>& call,
                                                    const std::shared_ptr<Participant>& participant) {
    if (answer == "OK") {
        VLOG(1, "Peer DTLS certificate check response: OK");
        // Only now is the peer known to be the account it claims: the leg is authenticated.
        if (call && participant) {
            call->setPeerCertificateAccepted(participant);
            // Accepting the certificate is one step; the event goes out only if the call then
            // reports the participant as authenticated.
            if (call->isAuthenticated(participant)) {
                sendEvent(std::make_shared<CallAuthenticated>(call, participant));
            }
        }
        return;
    }
    if (version.find(kOldCheckVersion) != std::string::npos) {
        VLOG_WARNING(
            "ZSV does not support correct version of DTLS certificate check - Ignore server response!");
        return;
    }
    VLOG_ERROR("Terminate call! Peer DTLS certificate check failed with: %s", answer.c_str());
    // The pointer is copied under the lock and used after it, so mMutex is not held while sending
    // and the sender stays alive even if the member is replaced meanwhile.
    std::shared_ptr<RequestSender> coreThread;
    {
        std::lock_guard lock(mMutex);
        coreThread = mCoreThread;
    }
    if (coreThread) {
        coreThread->sendRequest(std::make_shared<CallActionReq>(kCallActionHangUp, call, participant, false));
    }
    sendEvent(std::make_shared<SecurityIssue>(kSecurityIssuePeerCertificate));
}

// ---- Client-certificate renewal ----

void ProvisioningHandler::checkClientCertificateRenewal(
    const std::shared_ptr<CheckRenewClientCertReq>& request) {
    if (!database()) {
        return;
    }
    // Check-only still renews: it makes the renewal depend on isRenewalDue. Without it the
    // certificate is renewed however long it remains valid.
    if (request->getCheckOnly()) {
        if (!isRenewalDue(getClientCertificate())) {
            VLOG(1, "Renew client certificate check: No need to renew.");
            return;
        }
        VLOG_INFO("Renew Client certificate is about to expire! Renew certificate!");
    }
    renewClientCertificate(true);
}

// Due means that the end lies within mRenewalMonths and half the lifetime has passed. With a
// window of 3 months, a 12-month certificate is due when 3 months are left, as 9 have passed. A
// 4-month one enters the window after 1 month, is held back, and becomes due after 2.
bool ProvisioningHandler::isRenewalDue(const std::string& certificate) {
    if (!isCertificateExpiringWithinMonths(certificate, mRenewalMonths)) {
        return false;
    }
    // A certificate issued for less than twice the window would be renewed soon after it
    // arrived, and a server that issues such certificates answers with another one: the
    // renewal would run at every start. It waits until half the lifetime has passed, still
    // well before the end.
    if (!isCertificatePastHalfItsLifetime(certificate)) {
        // The exchange remembers this certificate and returns the one reported before, so repeated
        // checks of the same certificate warn once.
        if (std::exchange(mShortCertificateReported, certificate) != certificate) {
            VLOG_WARNING("The client certificate expires within %d months but is in the first half of its "
                         "lifetime: it is kept",
                         mRenewalMonths);
        }
        return false;
    }
    return true;
}

// Posts a certificate request for a new or the current key and returns; the result arrives later
// in the callback. No stored key or certificate changes before that, so a failure up to then
// leaves the present pair in use.
void ProvisioningHandler::renewClientCertificate(bool newKeyPair) {
    VLOG(1, "Renew client certificate: current:\n%s", getCertificateInfo(getClientCertificate()).c_str());
    SecureString key;
    if (newKeyPair) {
        VLOG(1, "Default: Generating a new key pair to renew client certificate.");
        key = generateRsaPrivateKey();
    } else {
        key = getTlsPrivateKey();
    }
    const std::string certificateRequest = key.empty() ? "" : createCertificateSigningRequest(key);
    if (certificateRequest.empty()) {
        VLOG_ERROR("Error while posting updated csr: no certificate request could be made");
        return;
    }
    try {
        const std::shared_ptr<HttpRequest> renewal = createRequest("certificateRenew");
        if (!renewal) {
            VLOG_ERROR("Error while posting updated csr: no certificateRenew endpoint");
            return;
        }
        renewal->setFormValues({{"csr", PostFormValue(certificateRequest)}});
        // A new key is stored nowhere yet: the copy in this callback is what joins it to the
        // certificate that comes back. On another status or a transport error the copy goes with
        // the callback.
        queueRequest(
            renewal,
            [this, newKeyPair, key](const std::shared_ptr<HttpResponse>& response) {
                if (response->getStatus() == kHttpStatusOk) {
                    storeRenewedCertificate(response->getBodyAsString(), key, newKeyPair);
                }
            },
            [](int) {});
    } catch (const std::runtime_error& failure) {
        VLOG_ERROR("Error while posting updated csr: %s", failure.what());
    }
}

// Key and certificate are stored together or not at all: a certificate for another key, or
// a key without its certificate, would lock the device out of its servers.
void ProvisioningHandler::storeRenewedCertificate(const std::string& body, const SecureString& key,
                                                  bool newKeyPair) {
    // The first block of the body has to pass the format check and fit the key before the first
    // write happens.
    const std::string certificate = PEM::getFirstCertificateOrPublicKey(body);
    if (certificate.empty() || !certificate_has_valid_pem_format(certificate) ||
        !isMatchingKeyPair(certificate, key)) {
        VLOG_ERROR("Renewed client certificate is no certificate of the new key - keep the current one");
        return;
    }
    const auto holder = keysAndCertificates();
    const auto main = database();
    const auto login = loginDatabase();
    if (!holder || !main || !login) {
        return;
    }
    // Read before the first write, because restoreClientCertificate needs these copies once the
    // stored values are replaced.
    const SecureString previousKey = holder->getTlsPrivateKey();
    const std::string previousCertificate = holder->getClientCertificate();
    // The previous key stays in a slot of its own until both rows hold the new certificate:
    // a quit in between leaves a key for whichever certificate the rows hold (settleRenewal).
    if (newKeyPair && (!mLocalKeyHandler || !mLocalKeyHandler->storeValueForKeyType(
                                                previousKey.toBytes(), KeyTypePreviousTlsPrivateKey))) {
        VLOG_ERROR("Renewed client certificate: the current key could not be kept - keep the current one");
        return;
    }
    // The key goes in before the rows. A quit right after this leaves the new key beside two old
    // certificates, which settleRenewal recognises and answers by bringing the previous key back.
    if (newKeyPair && !holder->setTlsPrivateKey(key)) {
        VLOG_ERROR("Renewed client certificate: the new key could not be stored - keep the current one");
        forgetPreviousTlsKey();
        return;
    }
    try {
        // If this write succeeds and the next one throws, the two rows differ; the handler below
        // therefore puts both back.
        login->setCredentialsClientCert(certificate);
        main->setSystemsClientCert(certificate);
    } catch (const std::runtime_error& failure) {
        VLOG_ERROR("Renewed client certificate could not be stored - keep the current one: %s",
                   failure.what());
        restoreClientCertificate(previousKey, previousCertificate, newKeyPair);
        forgetPreviousTlsKey();
        return;
    }
    if (newKeyPair) {
        forgetPreviousTlsKey();
    }
    // This certificate is made from the TLS key, so it is rewritten only when that key changed.
    if (newKeyPair) {
        writeSelfSignedCertificate(key, mStorageDirectory);
    }
    VLOG(1, "Renewed client certificate:\n%s", getCertificateInfo(certificate).c_str());
    reloadCredentials();
    std::shared_ptr<RequestSender> coreThread;
    {
        std::lock_guard lock(mMutex);
        coreThread = mCoreThread;
    }
    if (coreThread) {
        coreThread->sendRequest(std::make_shared<SetLinphoneTlsDataReq>());
    }
}

// Undoes a partly stored renewal. The holder and both databases are used without a check, so call
// it only where they are known to exist. A key that cannot be put back is logged, and the rows are
// still written.
void ProvisioningHandler::restoreClientCertificate(const SecureString& previousKey,
                                                   const std::string& previousCertificate, bool keyReplaced) {
    if (keyReplaced && !keysAndCertificates()->setTlsPrivateKey(previousKey)) {
        VLOG_ERROR("The previous TLS private key could not be restored");
    }
    try {
        loginDatabase()->setCredentialsClientCert(previousCertificate);
        database()->setSystemsClientCert(previousCertificate);
    } catch (const std::runtime_error& failure) {
        VLOG_ERROR("The previous client certificate could not be restored: %s", failure.what());
    }
}

// The login row is written before the main row. When a row holds the certificate of the
// current key, the renewal reached it and is carried through to the other row; when none
// does, the renewal never stored its certificate and the previous key comes back. The main
// row is only settled once the main database is open: until then the previous key stays.
void ProvisioningHandler::settleRenewal() {
    const SecureBytes previous = mLocalKeyHandler
                                     ? mLocalKeyHandler->fetchValueForKeyType(KeyTypePreviousTlsPrivateKey)
                                     : SecureBytes();
    // An empty slot means that no renewal with a new key is open: storeRenewedCertificate fills it
    // before its first change.
    if (previous.empty()) {
        return;
    }
    const auto main = database();
    const auto login = loginDatabase();
    const SecureString current = mLocalKeyHandler->fetchTlsPrivateKey();
    const std::string loginCertificate = login ? getFirstRowText(login->getCredentials(), "client_cert") : "";
    const std::string mainCertificate = main ? getFirstRowText(main->getSystems(), "client_cert") : "";
    // A missing row or key counts as no match, so a database that is not open cannot pass for a
    // finished renewal.
    const auto ofCurrentKey = [&current](const std::string& certificate) {
        return !certificate.empty() && !current.empty() && isMatchingKeyPair(certificate, current);
    };
    try {
        // Quit after the login row: login matches the current key, main does not, and main is
        // filled from login. Quit before the new key was stored: the current key is still the
        // previous one, the old rows match, and only the slot is cleared. Quit between key and
        // login row: neither row matches, so the previous key returns.
        if (ofCurrentKey(loginCertificate) || ofCurrentKey(mainCertificate)) {
            const std::string renewed = ofCurrentKey(loginCertificate) ? loginCertificate : mainCertificate;
            VLOG_WARNING("A renewal of the client certificate was cut off: it is completed");
            if (login && loginCertificate != renewed) {
                login->setCredentialsClientCert(renewed);
            }
            // Returning here skips forgetPreviousTlsKey, so the slot stays filled and a later call
            // can settle the main row.
            if (!main) {
                return;
            }
            if (mainCertificate != renewed) {
                main->setSystemsClientCert(renewed);
            }
        } else {
            VLOG_WARNING("A renewal of the client certificate was cut off: the previous key is used again");
            const auto holder = keysAndCertificates();
            if (!holder || !holder->setTlsPrivateKey(SecureString(previous.data(), previous.size()))) {
                VLOG_ERROR("The previous TLS private key could not be restored");
                return;
            }
        }
    } catch (const std::runtime_error& failure) {
        VLOG_ERROR("A cut-off renewal of the client certificate could not be settled: %s", failure.what());
        return;
    }
    forgetPreviousTlsKey();
}

// A failed deletion is just logged: the key left behind makes the next settleRenewal look again,
// and if the rows match the current key it merely repeats the deletion.
void ProvisioningHandler::forgetPreviousTlsKey() {
    if (!mLocalKeyHandler->deleteValueForKeyType(KeyTypePreviousTlsPrivateKey)) {
        VLOG_WARNING("The previous TLS private key could not be deleted");
    }
}

// ---- Call reports ----

void ProvisioningHandler::handleSendCallReportReq(const std::shared_ptr<SendCallReportReq>& request) {
    // Both callbacks are empty, so a refused report or a transport error is neither logged nor
    // repeated here.
    const std::shared_ptr<HttpRequest> report = createRequest("callReportStatus");
    if (!report) {
        VLOG_ERROR("Was not able to get url: no callReportStatus endpoint");
        return;
    }
    report->setFormValues({{"call-id", PostFormValue(request->getCallId())},
                           {"status", PostFormValue("1")},
                           {"message", PostFormValue(request->getReport())}});
    queueRequest(
        report, [](const std::shared_ptr<HttpResponse>&) {}, [](int) {});
}

} // namespace vantorel
