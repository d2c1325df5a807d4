#pragma once

// An application's messenger as a test builds it: folders and components of the test's
// choice, and a listener that takes every event off the application queue as it is
// notified and keeps it.

#include "FakeTransport.h"
#include "RecordingSenders.h"
#include "TempDir.h"
#include "communication-sdk/Event.h"
#include "communication-sdk/Messenger.h"
#include "crypto/LocalKeyHandler.h"
#include "crypto/SecureStorageHandlerLinux.h"
#include "messenger/MessengerImpl.h"
#include "platform/KeyFileStore.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

namespace vantorel::test {

struct MessengerSetup {
    std::string storageDirectory;
    std::string tempDirectory;
    std::string rootCaFilePath;
    std::shared_ptr<TransportBase> transport;
    std::shared_ptr<LocalKeyHandler> localKeyHandler;
    CoreType coreType = CoreTypeLegacy;
    std::string threadNameSuffix;
};

// The folders of one device, removed with the object, and what a messenger over them needs:
// a key store over files and a fake transport.
class DeviceFolders {
public:
    MessengerSetup setup(std::shared_ptr<TransportBase> transport = std::make_shared<FakeTransport>(),
                         const std::string& rootCaFilePath = "") const {
        return {storage.path(), temp.path(), rootCaFilePath, std::move(transport), keyStore(), CoreTypeLegacy, ""};
    }
    std::shared_ptr<LocalKeyHandler> keyStore() const { return keyStoreIn(storage.path()); }
    // The key store over files in a device's storage folder, also for a program of its own
    // that runs the device's engine.
    static std::shared_ptr<LocalKeyHandler> keyStoreIn(const std::string& storagePath) {
        return std::make_shared<LocalKeyHandler>(
            storagePath,
            std::make_shared<SecureStorageHandlerLinux>(storagePath, std::make_shared<KeyFileStore>(storagePath)),
            "");
    }

    TempDir storage;
    TempDir temp;
};

// The public facade, so that end-to-end tests can drive an engine as the application does.
class TestMessenger : public Messenger {
public:
    explicit TestMessenger(const MessengerSetup& setup)
        : Messenger(setup.coreType, setup.storageDirectory, setup.tempDirectory, "", "",
                          setup.rootCaFilePath, setup.threadNameSuffix, setup.transport, nullptr, "",
                          setup.localKeyHandler) {}

    void notify() override {
        ++notifications;
        if (const auto event = getEvent()) {
            events->sendEvent(event);
        }
    }

    MessengerImpl& engine() const { return *getMessengerImpl(); }

    // The events the application was told about, in order.
    const std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    std::atomic<int> notifications = 0;
};

} // namespace vantorel::test
