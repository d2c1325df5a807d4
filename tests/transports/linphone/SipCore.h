#pragma once

// A liblinphone transport set up as the engine sets it up, with a real connection handler
// and system-state flags, its own folder and fresh configuration file, registering as one
// user of a test registrar over TLS with that user's client certificate.

#include "CallbackHandlerMocks.h"
#include "LogLines.h"
#include "MockFactory.h"
#include "RecordingSenders.h"
#include "SipRegistrar.h"
#include "TempDir.h"
#include "ThreadTestDoubles.h"
#include "communication-sdk/SecureString.h"
#include "crypto/KeysAndCertificatesHandler.h"
#include "handlers/state/ConnectionHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/SystemStateHandler.h"
#include "misc/SteadyClock.h"
#include "transports/linphone/LinphoneTransport.h"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vantorel::test {

// The digest passwords of the registrar's users.
inline const std::string kAlicePassword = "alice-sip-password-7f3c";
inline const std::string kBobPassword = "bob-sip-password-19ad";
inline const std::string kCarolPassword = "carol-sip-password-5e20";
inline const std::string kLimeServerUrl = "https://127.0.0.1:9/lime";

class SipCore {
public:
    struct Options {
        // Empty: the core's own folder. Two cores given the same folder share their files.
        std::string folder;
        // 80 bytes of database key; empty: the key holder has none.
        SecureBytes dbKey = SecureBytes(80, 0x5a);
        SteadyClockSource clock = steadyNow;
        // Written at the start of the configuration file before the transport sees it.
        std::string extraConfig;
        // What the chat handler answers for the key server (kLimeServerUrl: nothing listens
        // there). With one, wait for the key server's answer before the core goes: liblime
        // leaks the core when a request of it is still open then.
        std::string limeServerUrl;
    };

    SipCore(const sipregistrar::SipRegistrar& registrar, const std::string& user);
    SipCore(const sipregistrar::SipRegistrar& registrar, const std::string& user, Options options);
    ~SipCore();
    SipCore(const SipCore&) = delete;
    SipCore& operator=(const SipCore&) = delete;

    // startup and setup, as the core thread runs them.
    bool setUp();
    // The connection handler's connect request.
    void connect();
    // Iterates as the core thread does (waiting what iterate asks, at most 5 ms) until the
    // condition holds; false when it did not within the time.
    bool iterateUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Iterates for the time.
    void iterateFor(std::chrono::milliseconds duration);
    // A one-to-one room without encryption from this core's user to the peer; the caller owns it.
    LinphoneChatRoom* createPlainRoomWith(const std::string& peerSipId);
    // A group room on the account's conference factory with the peers; the caller owns it.
    LinphoneChatRoom* createGroupRoom(const std::string& subject, const std::vector<std::string>& peerSipIds,
                                      bool encrypted = false);
    bool isOnline() const { return connection->isOnline(); }
    bool isConnected() const { return states->getState(SystemState::Connected); }
    bool isLinphoneRunning() const { return states->getState(SystemState::Linphone); }
    std::string configFile() const { return folder_ + "/linphonerc"; }
    const std::string& folder() const { return folder_; }
    std::string sipId() const { return sipId_; }

    std::shared_ptr<LinphoneTransport> transport;
    std::shared_ptr<ConnectionHandler> connection;
    std::shared_ptr<SystemStateHandler> states = std::make_shared<SystemStateHandler>();
    std::shared_ptr<ServiceLocator> locator = std::make_shared<ServiceLocator>();
    std::shared_ptr<KeysAndCertificatesHandler> keys;
    std::shared_ptr<TestProvisioningHandler> provisioning;
    std::shared_ptr<testing::NiceMock<MockChatHandler>> chat =
        test::makeMock<testing::NiceMock<MockChatHandler>>();
    std::shared_ptr<testing::NiceMock<MockCallHandler>> calls =
        test::makeMock<testing::NiceMock<MockCallHandler>>();
    std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    std::shared_ptr<RecordingRequests> requests = std::make_shared<RecordingRequests>();

private:
    Journal journal_;
    TempDir ownFolder_;
    std::string folder_;
    std::string user_;
    std::string sipId_;
    std::string password_;
};

// Iterates every core as the core thread does (waiting what the last one asks, at most
// 5 ms) until the condition holds; false when it did not within the time.
bool iterateAllUntil(std::initializer_list<SipCore*> cores, const std::function<bool()>& condition,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));
bool iterateAllUntil(const std::vector<SipCore*>& cores, const std::function<bool()>& condition,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

// alice's core set up at a registrar of her own, shut down after the test.
class AliceCoreTest : public LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        ASSERT_TRUE(alice.setUp());
        core = alice.transport->getCore();
    }
    void TearDown() override { alice.transport->shutdown(); }

    sipregistrar::SipRegistrar registrar{{{"alice", kAlicePassword}}};
    SipCore alice{registrar, "alice"};
    LinphoneCore* core = nullptr;
};

} // namespace vantorel::test
