#pragma once

#include "communication-sdk/CoreType.h"
#include "communication-sdk/Feature.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vantorel {

class Event;
class LocalKeyHandler;
class MessengerImpl;
class Participant;
class TransportBase;

// The application's messenger and, at once, the contract through which the SDK talks
// back to the application. An application derives from it and overrides the listener
// operations it needs.
class MessengerCommon {
public:
    // Attaches this object as the SDK log's listener, names the calling thread "App",
    // logs the SDK version and builds the engine over the folders (which must exist). An
    // empty transport or local key handler is made by the engine; a non-empty grammar
    // directory is set up once for the process. Throws what the engine's construction throws,
    // with the log listener detached again.
    MessengerCommon(CoreType coreType, const std::string& storageDirectory, const std::string& tempDirectory,
                    const std::string& sipConfigPath, const std::string& sipFactoryConfigPath,
                    const std::string& rootCaFilePath, const std::string& threadNameSuffix,
                    std::shared_ptr<TransportBase> transport, void* platformData,
                    const std::string& grammarDirectory, std::shared_ptr<LocalKeyHandler> localKeyHandler);
    // Detaches the SDK log's listener (whichever messenger it is), stops the engine unless the
    // application did so, and releases it.
    virtual ~MessengerCommon();
    MessengerCommon(const MessengerCommon&) = delete;
    MessengerCommon& operator=(const MessengerCommon&) = delete;

    // Receives every SDK log line (level 0..6) while delivery to the listener is on.
    // Runs on whichever thread logs, so an override must be thread-safe.
    virtual void log(int level, const char* line);
    // Called on the output thread each time an event has been queued for the application.
    // An override takes the event with getEvent; the default drops it.
    virtual void notify();

    CoreType getCoreType() const { return coreType_; }

    void start();
    void stop();
    // The next event of the application queue; empty when none waits.
    std::shared_ptr<Event> getEvent();
    bool isDatabaseOpen();
    // 0 not open, 1 open, 2 open with its connection closed (deep sleep).
    std::int32_t getDatabaseState();
    bool isFeatureEnabled(Feature feature);
    std::shared_ptr<Participant> getParticipantFromUserId(const std::string& userId);
    std::shared_ptr<Participant> getParticipantFromSip(std::string sipId);
    void setAppGroupId(std::string groupId);
    // Ignored by the key store on this platform.
    void setKeychainGroupId(std::string groupId);
    // The push notification's content; empty when it cannot be decrypted.
    std::string decryptPushMessage(std::string payload);
    std::uint64_t getNofUnreadMessages();
    std::uint16_t getMissedCallCount();

    // The engine, for the SDK's own facade.
    const std::shared_ptr<MessengerImpl>& getMessengerImpl() const { return engine_; }

protected:
    // For test doubles of the engine: the given engine is used as it is, and the SDK log keeps
    // its listener (the destructor still detaches whichever is attached).
    MessengerCommon(CoreType coreType, std::shared_ptr<MessengerImpl> engine);

private:
    CoreType coreType_;
    std::shared_ptr<MessengerImpl> engine_;
};

} // namespace vantorel
