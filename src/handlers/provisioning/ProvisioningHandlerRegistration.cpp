/*
 * Registers the device with the server and passes the outcome on. A request without push tokens
 * first gets synthetic ones, then its fields become a form that is queued with retries. A missing
 * endpoint, a response and a transport error all end in finishRegistration, which answers a
 * failure with an event and sends an accepted request on to the core thread. The tokens belong to
 * that request, so what is changed in them here travels along with it.
 */
#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/PushToken.h"
#include "crypto/Base64.h"
#include "crypto/LocalKeyHandler.h"
#include "handlers/provisioning/ProvisioningHandler.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "misc/log.h"
#include "threads/RequestSender.h"

#include <stdexcept>
#include <utility>

namespace vantorel {

namespace {

constexpr int kRegistrationRetries = 10;
constexpr int kAppleMessage = 1;
// The push application of the SDK itself, for devices that bring no push token of their own.
constexpr const char* kSdkPushApplicationId = "org.vantorel.communication-sdk";

// Without push tokens of its own the device is registered with one token for each push
// environment, made of its client id.
std::vector<std::shared_ptr<PushToken>> syntheticPushTokens(const std::string& clientId) {
    // The two differ in the prefix and the third argument: client id "42" gives "dev42" with 0 and
    // "rel42" with 1.
    return {std::make_shared<PushToken>("dev" + clientId, kSdkPushApplicationId, 0, 0, kAppleMessage,
                                        SecureString()),
            std::make_shared<PushToken>("rel" + clientId, kSdkPushApplicationId, 1, 0, kAppleMessage,
                                        SecureString())};
}

// The form as the server takes it: one value per name, in the order of the names. Each token
// carries the push message key, with which the server encrypts that token's notifications.
HttpRequest::FormValues registrationForm(const RegisterDeviceReq& request, LocalKeyHandler* keyStore) {
    SecureString pushTokens("[");
    for (const std::shared_ptr<PushToken>& token : request.getPushTokens()) {
        // The key has to be set before toJson below, or the form would carry the token without it.
        // Without a key store, empty bytes are encoded instead.
        token->setEncryptionKey(base64Encode(keyStore ? keyStore->fetchPushMessageKey() : SecureBytes()));
        // A length above 1 means that a token already follows the bracket, so two tokens a and b
        // give [a,b] with no comma at either end.
        if (pushTokens.size() > 1) {
            pushTokens.append(SecureString(","));
        }
        pushTokens.append(token->toJson());
    }
    pushTokens.append(SecureString("]"));
    return {
        {"app", PostFormValue(request.getApp())},
        {"appVersion", PostFormValue(request.getAppVersion())},
        {"capabilities", PostFormValue(ProvisioningHandler::capabilitiesToJson(request.getCapabilities()))},
        {"clientid", PostFormValue(request.getClientId())},
        {"deviceName", PostFormValue(request.getDeviceName())},
        {"manufacturer", PostFormValue(request.getManufacturer())},
        {"model", PostFormValue(request.getModel())},
        {"os", PostFormValue(request.getOs())},
        {"osVersion", PostFormValue(request.getOsVersion())},
        {"pushTokens", PostFormValue(pushTokens)},
    };
}

} // namespace

// A capability whose name comes back empty is left out. Each name brings its own trailing comma
// and the last one is cut off: a and b grow to ["a","b", and end as ["a","b"].
std::string ProvisioningHandler::capabilitiesToJson(const std::vector<Capability>& capabilities) {
    std::string text = "[";
    for (const Capability capability : capabilities) {
        const std::string name = capabilityToString(capability, true);
        if (!name.empty()) {
            text += "\"" + name + "\",";
        }
    }
    // With only the bracket in the text there is no comma to cut, and the pop would remove the
    // bracket itself; an empty list gives [].
    if (text.size() > 1) {
        text.pop_back();
    }
    return text + "]";
}

void ProvisioningHandler::handleRegisterDeviceRequest(const std::shared_ptr<RegisterDeviceReq>& request) {
    if (request->getPushTokens().empty()) {
        request->setPushTokens(syntheticPushTokens(request->getClientId()));
    }
    const std::shared_ptr<HttpRequest> registration = createRequest("registration");
    if (!registration) {
        VLOG_ERROR("Registration failed: no registration endpoint");
        finishRegistration(request, false);
        return;
    }
    registration->setFormValues(registrationForm(*request, mLocalKeyHandler.get()));
    registration->setRetries(kRegistrationRetries);
    // The callbacks share ownership of the request but hold a plain pointer to the handler, so the
    // handler has to outlive the queued request.
    queueRequest(
        registration,
        [this, request](const std::shared_ptr<HttpResponse>& response) {
            // An answered request can still be a refusal: any status but kHttpStatusOk ends like
            // the error callback below.
            const int status = response->getStatus();
            if (status != kHttpStatusOk) {
                VLOG_ERROR("Registration failed with status code %d", status);
            }
            finishRegistration(request, status == kHttpStatusOk);
        },
        [this, request](int) {
            VLOG_ERROR("Registration failed");
            finishRegistration(request, false);
        });
}

void ProvisioningHandler::finishRegistration(const std::shared_ptr<RegisterDeviceReq>& request,
                                             bool accepted) {
    if (!accepted) {
        sendEvent(std::make_shared<RegisterDeviceResp>(request, false));
        return;
    }
    std::shared_ptr<RequestSender> coreThread;
    {
        // The pointer is copied under the lock and used after it, so that sendRequest does not run
        // while mMutex is held.
        std::lock_guard lock(mMutex);
        coreThread = mCoreThread;
    }
    if (coreThread) {
        coreThread->sendRequest(request);
    }
}

} // namespace vantorel
