#pragma once

#include "communication-sdk/Capability.h"
#include "communication-sdk/SecureString.h"
#include "http/HttpRequest.h"
#include "http/HttpTlsConfig.h"
#include "misc/SteadyClock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

class AccountInfo;
class Call;
class CheckRenewClientCertReq;
class DownloadUpdate;
class DtlsCertCheckReq;
class Participant;
class RegisterDeviceReq;
class SendCallReportReq;
class Database;
class Event;
class EventSender;
class FeatureHandler;
class HttpClient;
class HttpResponse;
class KeysAndCertificatesHandler;
class LocalKeyHandler;
class ProvisioningReq;
class RequestSender;
class ServiceLocator;
class SystemStateHandler;
enum class SystemState : std::int32_t;
class TryDownloadProvisioningReq;

// The SDK's client of the organisation's account services: it holds the credentials with
// which the SDK reaches the servers and the SIP registrar, builds the TLS settings of its
// HTTP clients from them, keeps the server's share of the database key and downloads the
// account's settings, phone book and user data.
//
// The engine calls it on the SDK thread; the answers of its requests arrive on the HTTP
// clients' task threads. Flags are atomic and the shared members sit behind one mutex, so
// that both sides may run at once.
//
// The four virtual operations are what the SDK thread and the SIP side ask of the handler;
// they are virtual only so that the thread tests can stand in for it.
class ProvisioningHandler {
public:
    using CompletionCallback = std::function<void(bool)>;
    using ErrorCallback = std::function<void(int)>;
    using ResponseCallback = std::function<void(std::shared_ptr<HttpResponse>)>;
    using NameValues = std::vector<std::pair<std::string, std::string>>;

    // The error code of a request that could not be sent (no endpoint, no HTTP client) or
    // whose answer cannot be used.
    static constexpr int kUnusableAnswer = 1000;
    static constexpr std::chrono::milliseconds kDefaultKeyRetryInterval{5000};

    // HttpClient, LocalKeyHandler, KeysAndCertificatesHandler, WebRequestProvider and
    // SystemStateHandler come from the service locator.
    ProvisioningHandler(std::shared_ptr<ServiceLocator> serviceLocator, std::string tempDirectory,
                        std::string storageDirectory, SteadyClockSource clock = steadyNow);
    virtual ~ProvisioningHandler();
    ProvisioningHandler(const ProvisioningHandler&) = delete;
    ProvisioningHandler& operator=(const ProvisioningHandler&) = delete;

    // ---- Wiring by the engine ----
    // The root-certificate bundle that the HTTP clients and the SIP stack check servers against.
    void setRootCaFilePath(const std::string& path);
    std::string getRootCaFilePath();
    // The main database once it has opened (any thread); empty before.
    void setDatabase(std::shared_ptr<Database> database);
    // The login database; set before start.
    void setLoginDatabase(std::shared_ptr<Database> database);
    void setSdkThread(std::shared_ptr<RequestSender> sdkThread);
    void setCoreThread(std::shared_ptr<RequestSender> coreThread);
    void setOutputThread(std::shared_ptr<EventSender> outputThread);
    // ---- Settings the engine passes on ----
    // The phone book format version asked for with every phone book download (2.3 until set).
    void setPhonebookVersion(int major, int minor);
    // Answers the feature questions from now on; empty: one over the login database again.
    void setFeatureHandler(std::shared_ptr<FeatureHandler> features);

    // ---- Lifecycle ----
    void start();
    void stop();
    // The SDK thread's tick, once a second.
    virtual void periodicCheck();
    // False while a provisioning runs or an HTTP client of the handler has work.
    virtual bool isIdle();

    // ---- Queries ----
    // The login database holds credentials; with checkLocalKey also a local share of the
    // database key is stored; with excludeRevoked the client certificate was not refused.
    bool isProvisioned(bool checkLocalKey, bool excludeRevoked);
    // The TLS client key and certificate with which the device authenticates.
    virtual SecureString getTlsPrivateKey();
    virtual std::string getClientCertificate();
    // The SIP account of the main database's systems row: SIP id, password and user name;
    // empty texts when there is no row or no main database yet.
    std::shared_ptr<AccountInfo> getAccountInfo();
    // Forgets the device's keys, the pushed provisioning certificate and its key.
    void deleteKeysAndCertificates();

    // ---- Database key (ProvisioningHandlerKeyEscrow.cpp) ----
    // First start: keeps the local share for the enrolment and the server share in memory.
    void setDbKeyFromShares(const SecureBytes& localShare, const SecureBytes& serverShare);
    // Makes the database key available, from the local shares or by downloading the server's
    // share. toggled: look in the other place than feature 2 says.
    void provideDbKey(bool toggled);
    bool isDbKeyOnServer();
    // Uploads the locally stored server share; the local copy stays until the database has
    // opened with the server's share.
    void moveDatabaseKeyToServer();
    // Enrolment: uploads the server share made at the first start; it is kept locally until
    // the server confirms the upload.
    void uploadPendingServerDbKey(std::function<void()> onDone, ErrorCallback onError);
    // A resumed enrolment without the share: takes the server's, when its key is usable.
    void downloadPendingServerDbKey(std::function<void()> onDone, ErrorCallback onError);
    void storePendingServerDbKey();
    void deleteServerDbKey();
    // How long the periodic check waits between two key downloads.
    void setKeyRetryInterval(std::chrono::milliseconds interval);

    // ---- Account data downloads (ProvisioningHandlerDownloads.cpp) ----
    // The completion gets true when data was downloaded and imported, false when the server
    // has nothing newer; the error gets an HTTP status, an HttpError code or kUnusableAnswer.
    void maybeDownloadSettings(CompletionCallback completion, ErrorCallback error);
    void downloadSettings(CompletionCallback completion, ErrorCallback error);
    void maybeDownloadPhonebook(CompletionCallback completion, ErrorCallback error);
    void downloadPhonebook(CompletionCallback completion, ErrorCallback error);
    void downloadUserData(const std::vector<std::string>& userIds, CompletionCallback completion,
                          ErrorCallback error);
    // Whether the server's timestamp in the answer is newer than the stored one of the name
    // ("settings", "phonebook").
    bool needsDownload(const std::string& name, const HttpResponse& response);
    // The decimal number at the start of the body; 0 when there is none or it is out of range.
    static std::int64_t parseServerTimestamp(const HttpResponse& response);

    // ---- Enrolment (ProvisioningHandlerEnrolment.cpp) ----
    // Fetches the invitation of the activation link: result 2 with its text, or 0.
    void handleTryDownloadProvisioning(const std::shared_ptr<TryDownloadProvisioningReq>& request);
    // Enrols the device and reports each step. The device counts as provisioned only once
    // every part is done; an enrolment that stopped after its provisioning was imported is
    // resumed with the parts.
    void handleProvisioningRequest(const std::shared_ptr<ProvisioningReq>& request);
    // Counts an arrived part of the running enrolment (SDK thread).
    void handleDownloadedContent(const std::shared_ptr<DownloadUpdate>& update);
    // The invitation with the id in place of the placeholder "%invite_id%" in "url" and of
    // all that follows it there, as compact JSON; "" when the body is no usable invitation.
    static std::string makeInvitationText(const std::string& body, const std::string& inviteId);
    // The certificate that device management may push for the provisioning server.
    std::string getPushedClientCertificatePath();

    // ---- Device registration (ProvisioningHandlerRegistration.cpp) ----
    void handleRegisterDeviceRequest(const std::shared_ptr<RegisterDeviceReq>& request);
    // The names of the capabilities that the server knows, as a JSON list.
    static std::string capabilitiesToJson(const std::vector<Capability>& capabilities);

    // ---- Peer certificates, certificate renewal, call reports (ProvisioningHandlerCertificates.cpp) ----
    void handleDtlsCertCheckRequest(const std::shared_ptr<DtlsCertCheckReq>& request);
    void checkClientCertificateRenewal(const std::shared_ptr<CheckRenewClientCertReq>& request);
    void handleSendCallReportReq(const std::shared_ptr<SendCallReportReq>& request);

private:
    // ---- Credentials ----
    void loadCredentials();
    void reloadCredentials();
    void setDatabaseKey(const SecureBytes& key);
    void onMainDatabaseOpen(bool open);
    void sendProvisioningUpdate(const std::shared_ptr<ProvisioningReq>& request, int state);
    void sendTryProvisioningUpdate(const std::shared_ptr<TryDownloadProvisioningReq>& request, int result,
                                   const std::string& text);
    void sendEvent(const std::shared_ptr<Event>& event);

    // ---- Requests ----
    // Queues the request of the named server function on the shared client; the error
    // callback gets kUnusableAnswer at once when there is no endpoint or no client.
    void requestEndpoint(const std::string& functionality, ResponseCallback onResponse, ErrorCallback onError,
                         const NameValues& parameters = {}, const NameValues& headers = {},
                         const HttpRequest::Limits& limits = HttpRequest::kDefaultLimits);
    // The request of the functionality with the credential headers; null without an endpoint.
    std::shared_ptr<HttpRequest> createRequest(const std::string& functionality);
    void queueRequest(const std::shared_ptr<HttpRequest>& request, ResponseCallback onResponse,
                      ErrorCallback onError);

    // ---- Database key ----
    void tryKeyDownload();
    void fetchDbKeyFromServer(std::function<void(const SecureBytes&)> onKey, ErrorCallback onError);
    void uploadDbKeyToServer(const SecureBytes& share, std::function<void()> onDone, ErrorCallback onError);
    void onKeyDownloaded(const SecureBytes& body);
    void onKeyDownloadFailed(int code);
    bool keyDownloadDue();

    // ---- Downloads ----
    void downloadIfNewer(const std::string& name, const std::string& timestampFunctionality,
                         void (ProvisioningHandler::*download)(CompletionCallback, ErrorCallback),
                         CompletionCallback completion, ErrorCallback error);
    using ImageImport = std::function<bool(const SecureBytes&)>;
    // The answer step of an image download: a status other than 200 goes to the error
    // callback as it is, an empty body as emptyBodyError, an image that does not import as 200.
    static ResponseCallback importStep(ImageImport import, int emptyBodyError, CompletionCallback completion,
                                       ErrorCallback error);

    // ---- Members read and written by several threads ----
    std::shared_ptr<Database> database();
    std::shared_ptr<Database> loginDatabase();
    std::shared_ptr<HttpClient> httpClient();
    std::shared_ptr<ServiceLocator> serviceLocator();
    std::shared_ptr<KeysAndCertificatesHandler> keysAndCertificates();
    std::shared_ptr<SystemStateHandler> systemState();
    void setSystemState(SystemState state, bool value);
    SecureBytes pendingServerDbKey();
    void setPendingServerDbKey(SecureBytes share);

    // Guards the shared pointers, the directories' path texts, the TLS settings and the
    // pending key share below; never held while another component is called.
    std::mutex mMutex;
    std::shared_ptr<Database> mDatabase;
    std::shared_ptr<Database> mLoginDatabase;
    std::string mRootCaFilePath;
    std::shared_ptr<RequestSender> mSdkThread;
    std::shared_ptr<RequestSender> mCoreThread;
    std::shared_ptr<EventSender> mOutputThread;
    std::shared_ptr<ServiceLocator> mServiceLocator;
    std::shared_ptr<HttpClient> mProvisioningHttpClient;
    std::shared_ptr<HttpClient> mActivationHttpClient;
    std::shared_ptr<HttpClient> mHttpClient;
    std::string mTempDirectory;
    std::string mStorageDirectory;
    SecureBytes mPendingServerDbKey;
    std::chrono::steady_clock::time_point mLastKeyDownloadAttempt;
    std::shared_ptr<LocalKeyHandler> mLocalKeyHandler;
    HttpTlsConfig mTlsConfig;
    std::atomic<bool> mProvisioningRunning{false};
    std::atomic<bool> mDbKeyDownloaded{false};
    std::atomic<bool> mDbKeyDownloadRunning{false};
    std::atomic<bool> mClientCertificateRevoked{false};
    std::atomic<bool> mStarted{false};
    std::shared_ptr<FeatureHandler> mFeatureHandler;
    std::atomic<bool> mDbKeyExpectedFromServer{false};
    // Guarded by mMutex: the engine may change them while a download starts.
    int mPhonebookMajorVersion = 2;
    int mPhonebookMinorVersion = 3;
    // Read only on the SDK thread.
    SteadyClockSource mClock;
    std::chrono::milliseconds mKeyRetryInterval{kDefaultKeyRetryInterval};

private:
    // ---- Enrolment ----
    void downloadInvitation(const std::string& address, ResponseCallback onResponse, ErrorCallback onError);
    void answerInvitation(const std::shared_ptr<TryDownloadProvisioningReq>& request,
                          const std::string& inviteId, const HttpResponse& response);
    void beginEnrolment(const std::shared_ptr<ProvisioningReq>& request);
    void ensurePushMessageKey();
    // The login database holds the account's credentials: the device is provisioned, or the
    // account of an enrolment that has not finished was imported. Unlike the questions below
    // it reads no key share, each of which the secure storage unseals with the device's RSA
    // key: the periodic phone book and settings checks ask it on every round.
    bool holdsCredentials();
    // The login database holds the account of an enrolment that has not finished.
    bool isEnrolmentImported();
    // The local share of the database key made at the first start has not become permanent:
    // its enrolment has not finished.
    bool isEnrolmentUnfinished();
    void downloadProvisioning(const std::shared_ptr<ProvisioningReq>& request,
                              const std::string& certificateRequest, std::function<void()> onComplete,
                              ErrorCallback onError);
    bool importProvisioning(std::span<const unsigned char> image);
    void onProvisioningImported(const std::shared_ptr<ProvisioningReq>& request);
    void keepPendingServerDbKey();
    void onSettingsDownloaded(const std::shared_ptr<ProvisioningReq>& request);
    void postDownloadUpdate(const std::shared_ptr<ProvisioningReq>& request, int part);
    void finishEnrolment(const std::shared_ptr<ProvisioningReq>& request);

    // ---- Registration ----
    void finishRegistration(const std::shared_ptr<RegisterDeviceReq>& request, bool accepted);

    // ---- Certificates ----
    void handleDtlsCertCheckAnswer(const std::string& answer, const std::string& version,
                                   const std::shared_ptr<Call>& call,
                                   const std::shared_ptr<Participant>& participant);
    // Whether a check finds the certificate due for renewal: expiring within the renewal
    // window and past half its lifetime (a short-lived one is kept, and said once).
    bool isRenewalDue(const std::string& certificate);
    void renewClientCertificate(bool newKeyPair);
    void storeRenewedCertificate(const std::string& body, const SecureString& key, bool newKeyPair);
    void restoreClientCertificate(const SecureString& previousKey, const std::string& previousCertificate,
                                  bool keyReplaced);
    // Ends a renewal that was cut off between its key and its certificate rows.
    void settleRenewal();
    void forgetPreviousTlsKey();

    // The enrolment whose parts are counted (guarded by mMutex).
    std::shared_ptr<ProvisioningReq> mEnrolment;
    std::atomic<bool> mSettingsDone{false};
    std::atomic<bool> mPhonebookDone{false};
    std::atomic<bool> mDbKeyDone{false};
    const int mRenewalMonths = 12;
    // The client certificate last reported as kept although expiring (SDK thread only).
    std::string mShortCertificateReported;
};

} // namespace vantorel
