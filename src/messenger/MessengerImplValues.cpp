// The application's own values, the device's client id, the request that starts the
// database export, and the engine settings and postings that the application and the other
// SDK components use.

#include "communication-sdk/AccountMessages.h"
#include "communication-sdk/LongRunningTaskProvider.h"
#include "communication-sdk/Time.h"
#include "crypto/MobilePush.h"
#include "db/Database.h"
#include "handlers/state/AddOnHandler.h"
#include "messenger/MessengerImpl.h"
#include "misc/Settings.h"
#include "threads/CoreThread.h"
#include "threads/SdkThread.h"

#include <stdexcept>
#include <utility>

namespace vantorel {

// Reads and writes application values in the main database and passes settings and requests on to
// the engine's threads and handlers. Methods that read or write the main database first call
// checkDatabaseOpen() with their own signature and line. Methods that need a thread or handler
// fetch it with underLock() and test it, so a component that is absent leads to an empty result or
// no action. Longer work is posted as a request, whose outcome arrives through a callback.
void MessengerImpl::setValue(const std::string& domain, const std::string& key, std::uint64_t value) {
    checkDatabaseOpen("void MessengerImpl::setValue(const std::string&, const std::string&, uint64_t)",
                      __LINE__);
    // Numbers are stored as decimal text, 42 as "42", through the same call as the text overload,
    // so both overloads share the names within a domain.
    Settings::setApplicationValue(getMainDatabase(), domain, key, std::to_string(value));
}

void MessengerImpl::setValue(const std::string& domain, const std::string& key, const std::string& value) {
    checkDatabaseOpen(
        "void MessengerImpl::setValue(const std::string&, const std::string&, const std::string&)", __LINE__);
    Settings::setApplicationValue(getMainDatabase(), domain, key, value);
}

std::uint64_t MessengerImpl::getValue(const std::string& domain, const std::string& key,
                                      std::uint64_t defaultValue) {
    checkDatabaseOpen("uint64_t MessengerImpl::getValue(const std::string&, const std::string&, uint64_t)",
                      __LINE__);
    return Settings::getApplicationValue(getMainDatabase(), domain, key, defaultValue);
}

std::string MessengerImpl::getValue(const std::string& domain, const std::string& key,
                                    const std::string& defaultValue) {
    checkDatabaseOpen("std::string MessengerImpl::getValue(const std::string&, const std::string&, const "
                      "std::string&)",
                      __LINE__);
    return Settings::getApplicationValue(getMainDatabase(), domain, key, defaultValue);
}

std::string MessengerImpl::getClientId() {
    const auto thread = underLock(mCoreThread);
    return thread ? thread->getClientId() : std::string();
}

std::string MessengerImpl::exportDatabase(const std::string& destination, ResultCallback callback) {
    // Only queues the work: the export runs on the core thread and its result comes through the
    // callback.
    return postToCore(std::make_shared<ExportDatabaseReq>(destination), std::move(callback));
}

std::shared_ptr<Time> MessengerImpl::getTimestampOfPhonebook() {
    checkDatabaseOpen("std::shared_ptr<Time> MessengerImpl::getTimestampOfPhonebook()", __LINE__);
    const DatabaseResult systems = getMainDatabase()->getSystems();
    // Without a system row there is no phonebook time to report, and the caller gets a null
    // pointer.
    if (systems.empty()) {
        return nullptr;
    }
    // Only the first system row counts. The column is scaled by 1000, from seconds to
    // milliseconds: a stored 5 becomes 5000.
    return std::make_shared<Time>(systems.front().getInt("phonebook_last_updated") * 1000);
}

std::string MessengerImpl::decryptPushMessage(const std::string& payload) {
    const auto keys = underLock(mLocalKeyHandler);
    // The namespace is needed: unqualified, the name would find this member function instead of
    // the free one.
    return keys ? vantorel::decryptPushMessage(keys, payload) : std::string();
}

void MessengerImpl::setBackgroundPolicyMode(std::int32_t mode) {
    mBackgroundPolicyMode = mode;
}

// Both threads share the one provider. It is not kept here, so a thread that is absent at the time
// of the call does not get it later from this method.
void MessengerImpl::setLongRunningTaskProvider(std::shared_ptr<LongRunningTaskProvider> provider) {
    if (const auto sdk = underLock(mSdkThread)) {
        sdk->setLongRunningTaskProvider(provider);
    }
    if (const auto core = underLock(mCoreThread)) {
        core->setLongRunningTaskProvider(provider);
    }
}

void MessengerImpl::addAddOn(std::shared_ptr<AddOn> addOn) {
    // The handler starts and ticks every add-on it holds: an empty one is refused here.
    if (!addOn) {
        throw std::invalid_argument("addAddOn: the add-on is empty");
    }
    if (const auto addOns = underLock(mAddOnHandler)) {
        addOns->addAddOn(addOn);
    }
}

void MessengerImpl::postToSdkThread(const RequestPtr& request) {
    postToSdk(request);
}

void MessengerImpl::postToCoreThread(const RequestPtr& request) {
    postToCore(request);
}

std::string MessengerImpl::postToSdk(const RequestPtr& request, ResultCallback callback) {
    // Set before the request is posted, because the thread may finish it at once. The request must
    // not be null, and its id is what the caller gets back.
    request->setCallback(std::move(callback));
    postToSdk(request);
    return request->getRequestId();
}

} // namespace vantorel
