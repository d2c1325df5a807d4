#include "handlers/state/ConnectionHandler.h"

#include "FakeClock.h"
#include "FakeTransport.h"
#include "LogLines.h"
#include "RecordingSenders.h"
#include "SecureText.h"
#include "TempDir.h"
#include "TestDatabases.h"
#include "ThreadTestDoubles.h"
#include "communication-sdk/AccountInfo.h"
#include "communication-sdk/ConnectionEvents.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/SystemStateHandler.h"
#include "threads/CoreThread.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using test::Journal;

// A connection handler wired as the engine wires it, with the transport reporting to it.
struct Connection {
    Connection() {
        handler->setProvisioningHandler(provisioning);
        handler->setSystemStateHandler(states);
        transport->setConnectionCallbackHandler(handler);
        states->registerCallback(SystemState::Connected, "MessengerImpl",
                                 [this](bool value) { connected.push_back(value); });
    }
    // As the engine stops: the transport first, then the handler; each drops its hold on
    // the other.
    ~Connection() {
        transport->shutdown();
        if (handler) {
            handler->stop();
        }
    }

    // The statuses of the registration events, in order.
    std::vector<int32_t> statuses() const {
        std::vector<int32_t> found;
        for (const auto& event : events->of<RegistrationEvent>()) {
            found.push_back(event->getState());
        }
        return found;
    }

    // One step of a sequence: the transport's report, the server's maintenance flag or the
    // engine's start.
    void step(const std::string& name) {
        const std::map<std::string, std::function<void()>> steps{
            {"online", [this] { transport->fireRegistrationOk(); }},
            {"offline", [this] { transport->fireRegistrationFailed(); }},
            {"refused", [this] { transport->fireRegistrationRefused(); }},
            {"maintenance on", [this] { states->setState(SystemState::MaintenanceMode, true); }},
            {"maintenance off", [this] { states->setState(SystemState::MaintenanceMode, false); }},
            {"start", [this] { handler->start(); }},
        };
        steps.at(name)();
    }

    Journal journal;
    test::FakeClock clock;
    std::shared_ptr<test::FakeTransport> transport = std::make_shared<test::FakeTransport>();
    std::shared_ptr<test::RecordingEvents> events = std::make_shared<test::RecordingEvents>();
    std::shared_ptr<test::RecordingRequests> requests = std::make_shared<test::RecordingRequests>();
    std::shared_ptr<test::TestProvisioningHandler> provisioning =
        std::make_shared<test::TestProvisioningHandler>(journal);
    std::shared_ptr<SystemStateHandler> states = std::make_shared<SystemStateHandler>();
    std::shared_ptr<ConnectionHandler> handler =
        std::make_shared<ConnectionHandler>(transport, requests, events, clock.source());
    std::vector<bool> connected;
};

TEST(ConnectionHandlerSequences, EventsFollowTheCombinedStatusAndConnectedFollowsTheRegistration) {
    struct Case {
        std::vector<std::string> steps;
        std::vector<int32_t> events;
        std::vector<bool> connected;
        RegistrationStatus status;
    };
    const std::vector<Case> cases{
        {{"online", "online"}, {1}, {true}, RegistrationStatusOnline},
        {{"online", "maintenance on"}, {1, 2}, {true}, RegistrationStatusMaintenance},
        {{"online", "maintenance on", "offline"}, {1, 2}, {true, false}, RegistrationStatusMaintenance},
        {{"online", "maintenance on", "offline", "maintenance off"},
         {1, 2, 0},
         {true, false},
         RegistrationStatusOffline},
        {{"maintenance on", "online", "maintenance off"}, {2, 1}, {true}, RegistrationStatusOnline},
        {{"online", "maintenance on", "maintenance on"}, {1, 2}, {true}, RegistrationStatusMaintenance},
        {{"maintenance off"}, {}, {}, RegistrationStatusOffline},
        {{"offline"}, {}, {}, RegistrationStatusOffline},
        {{"start", "offline"}, {0}, {}, RegistrationStatusOffline},
        {{"start", "online", "offline"}, {0, 1, 0}, {true, false}, RegistrationStatusOffline},
        // Each refused registration is heard, also when offline was the last status sent.
        {{"start", "refused", "refused"}, {0, 0, 0}, {}, RegistrationStatusOffline},
        {{"start", "online", "refused"}, {0, 1, 0}, {true, false}, RegistrationStatusOffline},
        {{"start", "maintenance on", "refused"}, {0, 2}, {}, RegistrationStatusMaintenance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.steps));
        Connection connection;
        for (const std::string& step : c.steps) {
            connection.step(step);
        }
        EXPECT_EQ(connection.statuses(), c.events);
        EXPECT_EQ(connection.connected, c.connected);
        EXPECT_EQ(connection.handler->getRegistrationStatus(), c.status);
        EXPECT_EQ(connection.handler->isOnline(), c.status == RegistrationStatusOnline);
        EXPECT_EQ(connection.states->getState(SystemState::Connected),
                  !c.connected.empty() && c.connected.back());
    }
}

class ConnectionHandlerTest : public test::LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        database->executeQuery("INSERT INTO systems (domain, sipid, password, username) "
                               "VALUES ('example.org', 'sip:alice@example.org', 's3cret', 'Alice Example');");
        provisioning().setDatabase(database);
    }

    test::TestProvisioningHandler& provisioning() { return *connection.provisioning; }
    std::vector<std::shared_ptr<ConnectReq>> connectRequests() const {
        return connection.requests->of<ConnectReq>();
    }

    test::TempDir dir;
    std::shared_ptr<Database> database = test::openMainDatabase(dir.file("vantorel_main.sqlite"));
    Connection connection;
};

TEST_F(ConnectionHandlerTest, ReadyToStartConnectsTheAccountOfTheSystemsRow) {
    connection.handler->start();
    connection.states->setState(SystemState::ReadyToStart, true);

    const auto sent = connectRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->getSipId(), "sip:alice@example.org");
    EXPECT_EQ(test::plain(sent[0]->getPassword()), "s3cret");
    EXPECT_EQ(sent[0]->getUserName(), "Alice Example");
    EXPECT_TRUE(log.has("We are ready to connect..."));

    connection.handler->handleConnectRequest(sent[0]);
    EXPECT_EQ(connection.transport->callsOf("connect"),
              std::vector<std::string>{"connect(sip:alice@example.org, s3cret, Alice Example)"});
    EXPECT_EQ(connection.transport->transportId(), "sip:alice@example.org");
}

TEST_F(ConnectionHandlerTest, ReadyToStartFalseIsAnErrorAndConnectsNothing) {
    connection.handler->start();
    connection.states->setState(SystemState::ReadyToStart, false);
    EXPECT_TRUE(connectRequests().empty());
    EXPECT_TRUE(log.mentionsAtLevel(0, "This is not expected to happen!"));
}

TEST_F(ConnectionHandlerTest, WithoutAMainDatabaseTheAccountIsEmpty) {
    provisioning().setDatabase(nullptr);
    const auto account = provisioning().getAccountInfo();
    EXPECT_EQ(account->getSipId(), "");
    EXPECT_TRUE(account->getPassword().empty());
    EXPECT_EQ(account->getUserName(), "");
}

TEST_F(ConnectionHandlerTest, AuthenticationIsAnsweredWithTheClientCertificateAndKey) {
    provisioning().tlsPrivateKey = SecureString("-----BEGIN PRIVATE KEY-----k");
    provisioning().clientCertificate = "-----BEGIN CERTIFICATE-----c";
    int authInfo = 0;

    connection.transport->fireAuthenticationRequested(reinterpret_cast<LinphoneAuthInfo*>(&authInfo));

    EXPECT_EQ(connection.transport->callsOf("setClientCertificate"),
              std::vector<std::string>{
                  "setClientCertificate(set, -----BEGIN CERTIFICATE-----c, -----BEGIN PRIVATE KEY-----k)"});
}

TEST_F(ConnectionHandlerTest, TimeSinceStatusChangeCountsFromTheLastRegistrationChange) {
    connection.clock.advance(1500ms);
    EXPECT_EQ(connection.handler->msSinceStatusChange(), 1500);

    connection.step("online");
    connection.clock.advance(250ms);
    connection.step("online");
    connection.step("maintenance on");
    connection.clock.advance(250ms);
    EXPECT_EQ(connection.handler->msSinceStatusChange(), 500);

    connection.step("offline");
    EXPECT_EQ(connection.handler->msSinceStatusChange(), 0);
}

TEST_F(ConnectionHandlerTest, StopReleasesItsCollaboratorsAndLaterCallsAreIgnored) {
    const auto held = [this] {
        return std::vector<long>{connection.transport.use_count(), connection.events.use_count(),
                                 connection.requests.use_count(), connection.provisioning.use_count(),
                                 connection.states.use_count()};
    };
    const std::vector<long> before = held();

    connection.handler->stop();

    const std::vector<long> after = held();
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i], before[i] - 1);
    }
    connection.step("maintenance on");
    connection.handler->setOnline();
    EXPECT_TRUE(connection.statuses().empty());
    EXPECT_TRUE(log.mentionsAtLevel(1, "after stop"));
}

// The state handler outlives the connection handler; a flag set after the handler is gone
// must not reach it.
TEST_F(ConnectionHandlerTest, AFlagSetAfterTheHandlerIsGoneReachesNothing) {
    const std::weak_ptr<ConnectionHandler> gone = connection.handler;
    connection.handler->start();
    connection.transport->setConnectionCallbackHandler(nullptr);
    connection.handler.reset();
    ASSERT_TRUE(gone.expired());

    connection.states->setState(SystemState::MaintenanceMode, true);
    connection.states->setState(SystemState::ReadyToStart, true);
    EXPECT_EQ(connection.statuses(), std::vector<int32_t>{0});
    EXPECT_TRUE(connectRequests().empty());
}

// The connect request makes its way through the real core thread to the transport.
TEST_F(ConnectionHandlerTest, TheConnectRequestIsHandledOnTheCoreThread) {
    Journal journal;
    auto engine = std::make_shared<test::TestEngine>(journal);
    auto router = std::make_shared<RequestRouter>();
    auto core = std::make_shared<CoreThread>(connection.transport, "", router);
    core->setMessengerImpl(engine);
    core->setServiceLocator(std::make_shared<ServiceLocator>());
    auto handler = std::make_shared<ConnectionHandler>(connection.transport, core, connection.events);
    handler->setProvisioningHandler(connection.provisioning);
    handler->setSystemStateHandler(connection.states);
    router->registerHandler(CommonHeaderType::CONNECT_TO_SERVER, [handler, &journal](const RequestPtr& request) {
        journal.add("connect on " + getThreadName());
        handler->handleConnectRequest(std::static_pointer_cast<ConnectReq>(request));
    });
    core->start();
    handler->start();

    connection.states->setState(SystemState::ReadyToStart, true);

    EXPECT_TRUE(test::eventually([&] { return !connection.transport->callsOf("connect").empty(); }));
    core->stop();
    handler->stop();
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"connect on Core"});
    EXPECT_EQ(connection.transport->callsOf("connect"),
              std::vector<std::string>{"connect(sip:alice@example.org, s3cret, Alice Example)"});
}

// The transport reports on the core thread while the maintenance flag comes from an HTTP
// task: whatever the interleaving, no status is sent twice in a row and the last one sent
// is the final status.
TEST(ConnectionHandlerThreads, ConcurrentReportsEndInTheFinalStatus) {
    Connection connection;
    constexpr int rounds = 300;
    std::thread core([&] {
        for (int i = 0; i < rounds; ++i) {
            connection.step(i % 2 == 0 ? "offline" : "online");
            connection.handler->isOnline();
        }
    });
    std::thread http([&] {
        for (int i = 0; i < rounds; ++i) {
            connection.step(i % 2 == 0 ? "maintenance on" : "maintenance off");
            connection.handler->getRegistrationStatus();
        }
    });
    core.join();
    http.join();

    const std::vector<int32_t> sent = connection.statuses();
    ASSERT_FALSE(sent.empty());
    for (size_t i = 1; i < sent.size(); ++i) {
        ASSERT_NE(sent[i], sent[i - 1]) << "at " << i;
    }
    EXPECT_EQ(sent.back(), RegistrationStatusOnline);
    EXPECT_EQ(connection.handler->getRegistrationStatus(), RegistrationStatusOnline);
}

} // namespace
} // namespace vantorel
