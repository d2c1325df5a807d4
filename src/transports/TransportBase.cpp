/*
 * Holds the handlers, directories and flags that a transport works with, and gives neutral
 * defaults for its operations. Nothing here takes a lock, so setting a value while another thread
 * uses it needs coordination by the caller.
 */
#include "transports/TransportBase.h"

#include "misc/log.h"

#include <utility>

namespace vantorel {

TransportBase::TransportBase() {
    VLOG(1, "TransportBase constructor");
}

TransportBase::~TransportBase() = default;

void TransportBase::startup() {}

// Returns the proposed wait unchanged: 200 in gives 200 out.
int32_t TransportBase::waitAfterHandlers(int32_t turnWaitMs) {
    return turnWaitMs;
}

// An empty list means that this class contributes no sockets.
std::vector<int> TransportBase::sleepSockets() {
    return {};
}

// Drops the callback, provisioning and phonebook handlers. The keys and certificates handler, the
// service locator and the plain settings stay as they are. Repeating the call changes nothing
// further.
void TransportBase::shutdown() {
    mCallCallbackHandler.reset();
    mChatCallbackHandler.reset();
    mConnectionCallbackHandler.reset();
    mProvisioningHandler.reset();
    mPhonebookHandler.reset();
}

// Ignores all its parameters; nothing is stored for later.
void TransportBase::setPushNotificationParameters(const std::string&, const std::string&, const std::string&,
                                                  const std::string&, const std::string&, uint8_t) {}

void TransportBase::setTransportId(const std::string& transportId) {
    mTransportId = transportId;
}

void TransportBase::setStorageDirectory(const std::string& directory) {
    mStorageDirectory = directory;
}

void TransportBase::setTempDirectory(const std::string& directory) {
    mTempDirectory = directory;
}

// Replaces the earlier handler; passing null leaves none set, as after shutdown.
void TransportBase::setCallCallbackHandler(std::shared_ptr<CallCallbackHandler> handler) {
    mCallCallbackHandler = std::move(handler);
}

void TransportBase::setChatCallbackHandler(std::shared_ptr<ChatCallbackHandler> handler) {
    mChatCallbackHandler = std::move(handler);
}

void TransportBase::setConnectionCallbackHandler(std::shared_ptr<ConnectionCallbackHandler> handler) {
    mConnectionCallbackHandler = std::move(handler);
}

void TransportBase::setProvisioningHandler(std::shared_ptr<ProvisioningHandler> handler) {
    mProvisioningHandler = std::move(handler);
}

void TransportBase::setPhonebookHandler(std::shared_ptr<PhonebookHandler> handler) {
    mPhonebookHandler = std::move(handler);
}

void TransportBase::setKeysAndCertificatesHandler(std::shared_ptr<KeysAndCertificatesHandler> handler) {
    mKeysAndCertificatesHandler = std::move(handler);
}

void TransportBase::setServiceLocator(std::shared_ptr<ServiceLocator> locator) {
    mServiceLocator = std::move(locator);
}

// Only records the flag for isSelfDestructSet; setting it triggers nothing here.
void TransportBase::setSelfDestruct(bool selfDestruct) {
    mSelfDestruct = selfDestruct;
}

bool TransportBase::isSelfDestructSet() const {
    return mSelfDestruct;
}

} // namespace vantorel
