#pragma once

// Messages of the account and the running system: provisioning, device registration,
// certificate renewal, connectivity, background mode and activation, the database export,
// and the system events that the engine sends to the application.

#include "communication-sdk/ActivateReason.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/MessageClass.h"
#include "communication-sdk/PostFormValue.h"
#include "communication-sdk/SecureString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

class AddOn;
class PushToken;

// --- requests -----------------------------------------------------------------------------

VANTOREL_REQUEST(ProvisioningReq, "ProvisioningReq", CommonHeaderType::PROVISIONING, RequestThread::Sdk,
                 (std::string, Url));

VANTOREL_REQUEST(TryDownloadProvisioningReq, "TryDownloadProvisioningReq",
                 CommonHeaderType::TRY_DOWNLOAD_PROVISIONING, RequestThread::Sdk, (std::string, Url));

// Handed in this order to the transport's network change, which takes the new reachability
// first and the previous one second. The engine always posts true, true (the transport then
// takes the network down and up again).
VANTOREL_REQUEST(NetworkConnectivityUpdateReq, "NetworkConnectivityUpdateReq",
                 CommonHeaderType::CONNECTIVITY_UPDATE, RequestThread::Core, (bool, Reachable),
                 (bool, PreviouslyReachable));

// Check only: ask whether the client certificate is due; otherwise renew it.
VANTOREL_REQUEST(CheckRenewClientCertReq, mCheckOnly ? "CheckRenewClientCertReq" : "RenewClientCertReq",
                 CommonHeaderType::CHECK_RENEW_CLIENT_CERTIFICATE, RequestThread::Sdk, (bool, CheckOnly));

// One object, posted to the core thread and then to the SDK thread.
VANTOREL_REQUEST(SetBackgroundModeReq, mBackground ? "SetBackgroundModeReq" : "SetForegroundModeReq",
                 CommonHeaderType::BACKGROUND_MODE, RequestThread::CoreThenSdk, (bool, Background));

VANTOREL_REQUEST(ActivateReq, "ActivateReq", CommonHeaderType::ACTIVATE, RequestThread::CoreThenSdk,
                 (ActivateReason, Reason));

#define VANTOREL_REGISTER_DEVICE_FIELDS                                                                      \
    (std::string, DeviceName), (std::string, ClientId), (std::string, App), (std::string, AppVersion),       \
        (std::string, Manufacturer), (std::string, Model), (std::string, Os), (std::string, OsVersion),      \
        (bool, PushTimeout), (std::vector<std::shared_ptr<PushToken>>, PushTokens),                          \
        (std::vector<Capability>, Capabilities)

// The core thread handles it and, when the request has no client id but the transport
// knows one, writes that id in and forwards the request to the SDK thread for the server
// registration.
class RegisterDeviceReq : public Request {
public:
    static constexpr RequestThread targetThread = RequestThread::Core;
    RegisterDeviceReq(VANTOREL_FIELD_PARAMS(VANTOREL_REGISTER_DEVICE_FIELDS))
        : Request(CommonHeaderType::REGISTER_DEVICE) VANTOREL_FIELD_INITS(VANTOREL_REGISTER_DEVICE_FIELDS) {}
    ~RegisterDeviceReq() override = default;
    std::string getName() const override { return "RegisterDeviceReq"; }
    VANTOREL_FIELD_GETTERS(VANTOREL_REGISTER_DEVICE_FIELDS)
    void setClientId(std::string clientId) { mClientId = std::move(clientId); }
    // The provisioning handler puts in the tokens of a device that brought none.
    void setPushTokens(std::vector<std::shared_ptr<PushToken>> pushTokens) { mPushTokens = std::move(pushTokens); }

private:
    VANTOREL_FIELD_MEMBERS(VANTOREL_REGISTER_DEVICE_FIELDS)
};
using RegisterDeviceReqPtr = std::shared_ptr<RegisterDeviceReq>;

#undef VANTOREL_REGISTER_DEVICE_FIELDS

// An upload to a named server endpoint: either a body of bytes (with an optional
// "identifier" form value) or a multipart form. The SDK thread hands it to the HTTP handler.
class UploadItemReq : public Request {
public:
    using FormValues = std::map<std::string, PostFormValue>;
    static constexpr RequestThread targetThread = RequestThread::Sdk;

    UploadItemReq(std::string endpoint, std::string path, std::string identifier, SecureBytes data)
        : Request(CommonHeaderType::UPLOAD_ITEM), mEndpoint(std::move(endpoint)), mPath(std::move(path)),
          mIdentifier(std::move(identifier)), mData(std::move(data)) {}
    UploadItemReq(std::string endpoint, std::string path, FormValues formValues)
        : Request(CommonHeaderType::UPLOAD_ITEM), mEndpoint(std::move(endpoint)), mPath(std::move(path)),
          mFormValues(std::move(formValues)) {}
    ~UploadItemReq() override = default;
    std::string getName() const override { return "UploadItemReq"; }

    std::string getEndpoint() const { return mEndpoint; }
    std::string getPath() const { return mPath; }
    std::string getIdentifier() const { return mIdentifier; }
    const SecureBytes& getData() const { return mData; }
    FormValues getFormValues() const { return mFormValues; }

private:
    std::string mEndpoint;
    std::string mPath;
    std::string mIdentifier;
    SecureBytes mData;
    FormValues mFormValues;
};
using UploadItemReqPtr = std::shared_ptr<UploadItemReq>;

// Keeps the default request name ("Request: START_DATABASE_EXPORT").
class ExportDatabaseReq : public Request {
public:
    static constexpr RequestThread targetThread = RequestThread::Core;
    // destination: the folder under which the export folder is made
    explicit ExportDatabaseReq(std::string destination)
        : Request(CommonHeaderType::START_DATABASE_EXPORT), mDestination(std::move(destination)) {}
    ~ExportDatabaseReq() override = default;
    std::string getDestination() const { return mDestination; }

private:
    std::string mDestination;
};
using ExportDatabaseReqPtr = std::shared_ptr<ExportDatabaseReq>;

// A request of an add-on, handed back to the add-on that it names on whichever request
// thread the add-on posted it to. Add-ons derive their own requests from it; the kind is
// theirs to choose, and the events that answer the request carry it back.
class AddOnReq : public Request {
public:
    AddOnReq(int32_t kind, std::weak_ptr<AddOn> addOn)
        : Request(CommonHeaderType::ADD_ON), mKind(kind), mAddOn(std::move(addOn)) {}
    ~AddOnReq() override = default;
    int32_t getKind() const { return mKind; }
    // Expired once the add-on is gone; the request is then dropped unanswered.
    std::weak_ptr<AddOn> getAddOn() const { return mAddOn; }

private:
    int32_t mKind;
    std::weak_ptr<AddOn> mAddOn;
};
using AddOnReqPtr = std::shared_ptr<AddOnReq>;

// The base of the events with which add-ons answer their requests: the request's header
// and its kind. Each add-on names its own events.
class AddOnEvent : public Event {
public:
    explicit AddOnEvent(const AddOnReqPtr& request) : Event(request), mKind(request->getKind()) {}
    ~AddOnEvent() override = default;
    int32_t getKind() const { return mKind; }

private:
    int32_t mKind;
};
using AddOnEventPtr = std::shared_ptr<AddOnEvent>;

// --- events (they answer no request) -------------------------------------------------------

VANTOREL_EVENT(DbOpenEvent, "DbOpenEvent", CommonHeaderType::DB_OPEN_EVENT);

// content: 0 the phone book, 1 the settings. An event although its name ends in Resp.
VANTOREL_EVENT(DownloadedContentResp, "DownloadedContentResp", CommonHeaderType::DOWNLOADED_CONTENT,
               (int32_t, Content));

// code: 0 the main database did not open, 1 provisioned but no TLS client private key stored
VANTOREL_EVENT(FatalError, "FatalError", CommonHeaderType::FATAL_ERROR, (int32_t, Code));

// code: 0 a call peer's DTLS certificate was refused, 1 a phone-book download failed,
// 2 the server reports the client certificate as revoked
VANTOREL_EVENT(SecurityIssue, "SecurityIssue", CommonHeaderType::SECURITY_ISSUE, (int32_t, Code));

VANTOREL_EVENT(EnterDeepSleep, "EnterDeepSleep", CommonHeaderType::ENTER_DEEP_SLEEP);

} // namespace vantorel
