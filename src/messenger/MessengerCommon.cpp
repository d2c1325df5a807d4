#include "communication-sdk/MessengerCommon.h"

#include "crypto/MbedtlsThreading.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"
#include "misc/version.h"

#include <utility>

namespace vantorel {

MessengerCommon::MessengerCommon(CoreType coreType, const std::string& storageDirectory,
                                 const std::string& tempDirectory, const std::string& sipConfigPath,
                                 const std::string& sipFactoryConfigPath, const std::string& rootCaFilePath,
                                 const std::string& threadNameSuffix, std::shared_ptr<TransportBase> transport,
                                 void* platformData, const std::string& grammarDirectory,
                                 std::shared_ptr<LocalKeyHandler> localKeyHandler)
    : coreType_(coreType) {
    attachLogListener(this);
    setThreadName("App");
    logSdkVersion();
    MbedtlsThreading::getInstance();
    VLOG_INFO("MessengerCommon constructor %p", static_cast<void*>(this));
    try {
        engine_ = std::make_shared<MessengerImpl>(
            this, MessengerImpl::Arguments{storageDirectory, tempDirectory, sipConfigPath, sipFactoryConfigPath,
                                           rootCaFilePath, threadNameSuffix, std::move(transport), platformData,
                                           grammarDirectory, std::move(localKeyHandler)});
    } catch (...) {
        // No destructor runs for a half-built messenger: the log must not keep this object.
        detachLogListener();
        throw;
    }
    VLOG_INFO("MessengerCommon constructor end %p", static_cast<void*>(this));
}

MessengerCommon::MessengerCommon(CoreType coreType, std::shared_ptr<MessengerImpl> engine)
    : coreType_(coreType), engine_(std::move(engine)) {}

MessengerCommon::~MessengerCommon() {
    VLOG_INFO("~MessengerCommon %p", static_cast<void*>(this));
    detachLogListener();
    // The engine's threads keep it alive: unstopped, it would go on calling this object's
    // notify after it is gone. A stop that the application made already does nothing here.
    if (engine_) {
        engine_->stop();
    }
    engine_.reset();
}

void MessengerCommon::log(int /*level*/, const char* /*line*/) {}

// An application that takes no events still has them queued for it: they are dropped here,
// one per notification, so that the queue does not grow for ever.
void MessengerCommon::notify() {
    engine_->getEvent();
}

void MessengerCommon::start() {
    engine_->start();
}

void MessengerCommon::stop() {
    engine_->stop();
}

std::shared_ptr<Event> MessengerCommon::getEvent() {
    return engine_->getEvent();
}

bool MessengerCommon::isDatabaseOpen() {
    return engine_->isDatabaseOpen();
}

std::int32_t MessengerCommon::getDatabaseState() {
    return engine_->getDatabaseState();
}

bool MessengerCommon::isFeatureEnabled(Feature feature) {
    return engine_->isFeatureEnabled(feature);
}

std::shared_ptr<Participant> MessengerCommon::getParticipantFromUserId(const std::string& userId) {
    return engine_->getParticipantFromUserId(userId);
}

std::shared_ptr<Participant> MessengerCommon::getParticipantFromSip(std::string sipId) {
    return engine_->getParticipantFromSip(sipId);
}

void MessengerCommon::setAppGroupId(std::string groupId) {
    engine_->setAppGroupId(groupId);
}

void MessengerCommon::setKeychainGroupId(std::string groupId) {
    engine_->setKeychainGroupId(groupId);
}

std::string MessengerCommon::decryptPushMessage(std::string payload) {
    return engine_->decryptPushMessage(payload);
}

std::uint64_t MessengerCommon::getNofUnreadMessages() {
    return engine_->getNofUnreadMessages();
}

std::uint16_t MessengerCommon::getMissedCallCount() {
    return engine_->getMissedCallCount();
}

} // namespace vantorel
