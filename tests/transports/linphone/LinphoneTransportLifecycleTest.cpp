// The core's life under the core thread: iteration pace and watchdog, pausing, idle mode,
// background mode, network changes and push parameters.

#include "CallbackHandlerMocks.h"
#include "LogLines.h"
#include "MockFactory.h"
#include "SipCore.h"
#include "SipRegistrar.h"
#include "transports/linphone/LinphoneLogging.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using test::SipCore;

// A steady clock that moves on by a step each time it is read; iterate reads it at the
// start and the end of its turn, so a turn takes one step.
struct SteppingClock {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point(1h);
    std::chrono::milliseconds step = 3ms;
    // Run when the clock is read at the end of a turn, inside the iteration.
    std::function<void()> onRead;
    // The source keeps a pointer to this object, so a test can change step, now or onRead after
    // the core has been given the source, and the next read uses the new values. The clock must
    // stay in place while it is read.
    SteadyClockSource source() {
        return [this] {
            // This runs at every read, the one that starts a turn as well as the one that ends it,
            // and before the time moves on.
            if (onRead) {
                onRead();
            }
            now += step;
            return now;
        };
    }
};

// The tests make their core themselves instead of in SetUp, since some need a clock in its options
// before it starts and others use a bare LinphoneTransport without a core.
class LinphoneTransportLifecycleTest : public test::LoggedTest {
protected:
    // A started core, not yet connected.
    SipCore& startCore(SipCore::Options options = {}) {
        core = std::make_unique<SipCore>(registrar, "alice", std::move(options));
        EXPECT_TRUE(core->setUp());
        // The start is not finished when setUp returns; it takes iterations until the core reports
        // that it runs. EXPECT is used because ASSERT cannot stand in a function that returns a
        // value.
        EXPECT_TRUE(core->iterateUntil([this] { return core->isLinphoneRunning(); }));
        return *core;
    }

    // No liblinphone output from here on, and no busy iterations left.
    void quietAndIdle() {
        // The mask goes first: output from liblinphone during the countdown below could make the
        // transport busy again.
        linphone_logging_service_set_log_level_mask(linphone_logging_service_get(), 0);
        // One setBusy(false) does not end a busy spell, it takes off one turn. Fifty calls cover
        // the longest spell, the fifty turns that output in an iteration brings.
        for (int i = 0; i < 50; ++i) {
            core->transport->setBusy(false);
        }
        // A failed ASSERT leaves this helper but not the test that called it, which then goes on
        // with a busy transport.
        ASSERT_FALSE(core->transport->isBusy());
    }

    // A started core whose iterations read the given clock, quiet and idle.
    void startQuietOn(SteppingClock& clock) {
        SipCore::Options options;
        options.clock = clock.source();
        startCore(std::move(options));
        quietAndIdle();
    }

    void TearDown() override {
        // The core goes before the log levels come back. The mask belongs to the logging service,
        // which outlives the core, so without the second step a later test in this process would
        // get no liblinphone output.
        core.reset();
        LinphoneLoggingSingleton::instance().enableAllLevels();
    }

    // Declared before core, which is built on it, so that members destroyed in reverse order leave
    // the registrar for last.
    sipregistrar::SipRegistrar registrar{{{"alice", test::kAlicePassword}}};
    std::unique_ptr<SipCore> core;
};

TEST_F(LinphoneTransportLifecycleTest, IterateWithoutACoreWaitsForTheNextRequest) {
    LinphoneTransport transport(CoreTypeLegacy, "", "", nullptr);
    EXPECT_EQ(transport.iterate(), 0);
}

TEST_F(LinphoneTransportLifecycleTest, QuietIterationsWaitTheRestOfFifteenMilliseconds) {
    SteppingClock clock;
    startQuietOn(clock);

    struct Case {
        std::chrono::milliseconds turn;
        int32_t wait;
    };
    // The wait is 15 ms less the length of the turn, with a floor of 1: 15 - 3 = 12 and 15 - 14 =
    // 1, while 15 - 20 = -5 is raised to 1. A long turn without output does not count as busy.
    for (const Case& entry : {Case{3ms, 12}, Case{14ms, 1}, Case{20ms, 1}}) {
        SCOPED_TRACE(entry.turn.count());
        clock.step = entry.turn;
        EXPECT_EQ(core->transport->iterate(), entry.wait);
        EXPECT_FALSE(core->transport->isBusy());
    }
}

// Registered with no call and no message on its way, the core thread turns ten times a second
// rather than about seventy, and never less often than half the keep-alive period.
TEST_F(LinphoneTransportLifecycleTest, ARegisteredCoreWithNothingOnItsWayWaitsATenthOfASecond) {
    startCore();
    core->connect();
    ASSERT_TRUE(core->iterateUntil([this] { return core->isConnected(); }));
    // This comes after the registration, whose own output can make the transport busy and so hide
    // the long wait.
    quietAndIdle();
    EXPECT_EQ(core->transport->iterate(), 100);

    // Half of 60 is 30, which is less than 100 and so becomes the wait. The period is changed on a
    // running core, so iterate has to look it up again and not keep an earlier value.
    linphone_config_set_int(linphone_core_get_config(core->transport->getCore()), "sip", "keepalive_period", 60);
    EXPECT_EQ(core->transport->iterate(), 30);
}

TEST_F(LinphoneTransportLifecycleTest, IterationsWithOutputMakeTheTransportBusyForFiftyTurns) {
    SteppingClock clock;
    startQuietOn(clock);

    // The line is forwarded straight to the logging singleton, since liblinphone itself has been
    // silenced by the mask.
    bool talk = true;
    clock.step = 2ms;
    clock.onRead = [&] {
        if (talk) {
            LinphoneLoggingSingleton::instance().forward(LinphoneLogLevelMessage, "output during the turn");
        }
    };
    // A busy turn waits 2 ms while offline and 1 ms once the connection handler is online, instead
    // of the 13 ms that a quiet 2 ms turn would get.
    EXPECT_EQ(core->transport->iterate(), 2); // offline
    talk = false;
    core->connection->setOnline();
    for (int turn = 0; turn < 49; ++turn) {
        ASSERT_EQ(core->transport->iterate(), 1) << turn;
    }
    // The turn with output and the 49 after it make fifty, so this one is quiet again: 15 - 2 =
    // 13. The handler was set online by hand with no registration, and the tenth of a second does
    // not apply.
    EXPECT_EQ(core->transport->iterate(), 13);
}

TEST_F(LinphoneTransportLifecycleTest, OutputInAOneMillisecondTurnDoesNotMakeItBusy) {
    SteppingClock clock;
    startQuietOn(clock);
    clock.step = 1ms;
    clock.onRead = [] { LinphoneLoggingSingleton::instance().forward(LinphoneLogLevelMessage, "short"); };
    // The wait stays 15 - 1 = 14. Output counts from a turn of 2 ms, as in the test before, but
    // not at 1 ms.
    EXPECT_EQ(core->transport->iterate(), 14);
    EXPECT_FALSE(core->transport->isBusy());
}

TEST_F(LinphoneTransportLifecycleTest, WarnsWhenIterationsStartMoreThanAHundredMillisecondsApart) {
    SteppingClock clock;
    startQuietOn(clock);
    clock.step = 50ms; // 100 ms from one start to the next
    core->transport->iterate();
    log.clear();
    core->transport->iterate();
    // A gap of exactly 100 ms is still within the limit.
    EXPECT_FALSE(log.mentions("Time since last linphone_core_iterate start"));
    // The last turn ended 50 ms after its start and this one starts with a 60 ms step, which gives
    // the 110 ms in the message.
    clock.step = 60ms;
    core->transport->iterate();
    EXPECT_TRUE(log.has("Warning! Time since last linphone_core_iterate start: 110 ms"));
    EXPECT_TRUE(log.mentionsAtLevel(1, "Time since last linphone_core_iterate start"));
}

// An idle core asks for long waits between turns: a turn that starts after the wait it asked
// for is no stall, one that starts a hundred milliseconds later is.
TEST_F(LinphoneTransportLifecycleTest, TheWaitATurnAskedForIsNoStall) {
    SteppingClock clock;
    startQuietOn(clock);
    clock.step = 10ms;
    core->transport->iterate();
    ASSERT_EQ(core->transport->waitAfterHandlers(100), 100);
    // The clock is moved by hand to stand for the wait. The last start is then 10 (end of turn) +
    // 100 + 10 (next read) = 120 ms back, over the plain limit but not over the limit plus the
    // wait.
    clock.now += 100ms;
    log.clear();
    core->transport->iterate(); // 120 ms after the last start
    EXPECT_FALSE(log.mentions("Time since last linphone_core_iterate start"));
    // From the last start: 10 + 250 + 10 = 270 ms, too long even if another 100 ms wait were
    // allowed for.
    clock.now += 250ms;
    core->transport->iterate();
    EXPECT_TRUE(log.mentions("Time since last linphone_core_iterate start: 270 ms"));
}

TEST_F(LinphoneTransportLifecycleTest, PauseStopsTheCoreOnceAndResumeStartsItAgain) {
    startCore();
    core->transport->resumeLinphone();
    // The log still holds everything since the start, so this also shows that the first start does
    // not write this line, and the counts below belong to resumeLinphone alone.
    EXPECT_FALSE(log.mentions("Calling linphone_core_start"));

    core->transport->pauseLinphone();
    core->transport->pauseLinphone();
    EXPECT_EQ(log.count("Calling linphone_core_stop"), 1u);
    EXPECT_FALSE(core->transport->isCoreOn());
    EXPECT_FALSE(core->isLinphoneRunning());

    // While paused, changes are only recorded.
    core->transport->setBackgroundMode(true);
    core->transport->networkChanged(true, false);
    // The core object outlives the pause: it is stopped, not destroyed, and can still be asked for
    // its state.
    EXPECT_FALSE(linphone_core_is_in_background(core->transport->getCore()));
    EXPECT_FALSE(log.mentions("Setting network reachable"));

    core->transport->resumeLinphone();
    EXPECT_EQ(log.count("Calling linphone_core_start"), 1u);
    EXPECT_TRUE(core->iterateUntil([this] { return core->isLinphoneRunning(); }));
    core->transport->resumeLinphone();
    EXPECT_EQ(log.count("Calling linphone_core_start"), 1u);
}

TEST_F(LinphoneTransportLifecycleTest, BackgroundModeFollowsTheApplication) {
    startCore();
    LinphoneCore* linphone = core->transport->getCore();
    core->transport->setBackgroundMode(true);
    EXPECT_TRUE(linphone_core_is_in_background(linphone));
    EXPECT_TRUE(log.has("LinphoneTransport backgroundMode = 1"));
    core->transport->setBackgroundMode(false);
    EXPECT_FALSE(linphone_core_is_in_background(linphone));
}

TEST_F(LinphoneTransportLifecycleTest, StopCoreReleasesTheKeptRoomsAndMessagesAndStartCoreRestarts) {
    startCore();
    LinphoneChatRoom* room = core->createPlainRoomWith(registrar.sipId("bob"));
    ASSERT_NE(room, nullptr);

    core->transport->bindRoom(room, "room-1");
    core->transport->keepRoom(room);
    LinphoneChatMessage* message = linphone_chat_room_create_message_from_utf8(room, "kept");
    core->transport->bindMessage(message, "message-1", "room-1");
    core->transport->keepMessage(message);
    // The test gives up its own reference, so from here on the room is the transport's to hold
    // until stopCore.
    linphone_chat_room_unref(room);

    core->transport->stopCore();
    EXPECT_TRUE(log.has("Cleaning 1 Linphone rooms"));
    EXPECT_TRUE(log.has("Cleaning 1 Linphone messages"));
    EXPECT_FALSE(core->isLinphoneRunning());
    core->transport->stopCore();
    EXPECT_EQ(log.count("Calling linphone_core_stop"), 1u);

    core->transport->startCore();
    EXPECT_TRUE(core->iterateUntil([this] { return core->isLinphoneRunning(); }));
    core->transport->stopCore();
    // The first stop emptied the list of kept rooms. Were the room still in it, this second stop
    // would release it again.
    EXPECT_TRUE(log.has("Cleaning 0 Linphone rooms"));
}

TEST_F(LinphoneTransportLifecycleTest, NetworkChangeBetweenTwoNetworksForcesTheNetworkDownFirst) {
    startCore();
    core->connect();
    log.clear();
    core->transport->networkChanged(true, true);
    // The first argument is the state that ends up in the core, as the call with (false, true)
    // below shows. With both true the core would be told the value it already has, so it is taken
    // down in between.
    const std::vector<std::string> expected = {"LinphoneTransport::networkChanged(1->1)",
                                               "Forcing network down", "Setting network reachable: 1"};
    // Matches are gathered in log order and repeats are kept, so the comparison proves the order
    // of the three steps and that each is logged once. Only line endings are compared, which
    // leaves room for a prefix.
    std::vector<std::string> found;
    for (const std::string& line : log.all()) {
        for (const std::string& text : expected) {
            if (line.ends_with(text)) {
                found.push_back(text);
            }
        }
    }
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(linphone_core_is_network_reachable(core->transport->getCore()));

    log.clear();
    core->transport->networkChanged(false, true);
    EXPECT_FALSE(log.mentions("Forcing network down"));
    EXPECT_TRUE(log.has("Setting network reachable: 0"));
    EXPECT_FALSE(linphone_core_is_network_reachable(core->transport->getCore()));
}

TEST_F(LinphoneTransportLifecycleTest, PushParametersAreWrittenIntoEveryAccountsContactAddress) {
    EXPECT_EQ(
        LinphoneTransport::pushParameters("tok3n", "com.example.app", "2.1", "prod", "firebase", 30),
        "app-id=com.example.app.prod;version=2.1;pn-type=firebase;pn-tok=tok3n;pn-msg-str=messageReceived;"
        "pn-call-str=$FULLNAME;pn-silent=1;pn-timeout=30");
    // An empty version and a zero timeout are still written out, not left off.
    EXPECT_EQ(LinphoneTransport::pushParameters("t", "a", "", "dev", "apple", 0),
              "app-id=a.dev;version=;pn-type=apple;pn-tok=t;pn-msg-str=messageReceived;"
              "pn-call-str=$FULLNAME;pn-silent=1;pn-timeout=0");

    startCore();
    core->connect();
    core->transport->setPushNotificationParameters("tok3n", "com.example.app", "2.1", "prod", "firebase",
                                                   255);
    const LinphoneAccountParams* params =
        linphone_account_get_params(linphone_core_get_default_account(core->transport->getCore()));
    // The text belongs inside the contact's URI, not among the header parameters that follow the
    // address, which is why the other field must stay null.
    EXPECT_EQ(std::string(linphone_account_params_get_contact_uri_parameters(params)),
              LinphoneTransport::pushParameters("tok3n", "com.example.app", "2.1", "prod", "firebase", 255));
    EXPECT_EQ(linphone_account_params_get_contact_parameters(params), nullptr);
    core->iterateUntil([this] { return core->isOnline(); });
}

TEST_F(LinphoneTransportLifecycleTest, ConnectWithoutACoreOnlyNotesTheNetwork) {
    LinphoneTransport transport(CoreTypeLegacy, "", "", nullptr);
    transport.connect("sip:alice@127.0.0.1", SecureString("pw"), "Alice");
    EXPECT_TRUE(log.has("No Linphone core. Connect request ignored."));
}

TEST_F(LinphoneTransportLifecycleTest, OnlyAnOkRegistrationReportsOnline) {
    LinphoneTransport transport(CoreTypeLegacy, "", "", nullptr);
    const auto connection = test::makeMock<testing::StrictMock<test::MockConnectionHandler>>();
    transport.setConnectionCallbackHandler(connection);
    struct Case {
        LinphoneRegistrationState state;
        bool online;
    };
    for (const Case& entry :
         {Case{LinphoneRegistrationNone, false}, Case{LinphoneRegistrationProgress, false},
          Case{LinphoneRegistrationOk, true}, Case{LinphoneRegistrationCleared, false},
          Case{LinphoneRegistrationFailed, false}}) {
        SCOPED_TRACE(entry.state);
        if (entry.online) {
            EXPECT_CALL(*connection, setOnline());
        } else {
            EXPECT_CALL(*connection, setOffline());
        }
        transport.onRegistrationStateChanged(nullptr, entry.state, "state");
        // Checking and clearing inside the loop ties each call to its own state; otherwise a
        // setOffline from one state could satisfy the expectation of another.
        testing::Mock::VerifyAndClearExpectations(connection.get());
    }
    transport.shutdown();
    // No expectation is left, so the StrictMock fails the test if a late Ok still reaches the
    // handler.
    transport.onRegistrationStateChanged(nullptr, LinphoneRegistrationOk, "after shutdown");
}

TEST_F(LinphoneTransportLifecycleTest, ASecondOkRegistrationKeepsTheFirstContactAddress) {
    startCore();
    core->connect();
    ASSERT_TRUE(core->iterateUntil([this] { return core->isOnline(); }));
    const LinphoneAddress* first = core->transport->getContactAddress();
    ASSERT_NE(first, nullptr);
    core->transport->onRegistrationStateChanged(nullptr, LinphoneRegistrationOk, "again");
    // The pointers are compared, not the addresses' text: a pointer fetched earlier must stay the
    // current one when Ok is reported again.
    EXPECT_EQ(core->transport->getContactAddress(), first);
}

} // namespace
} // namespace vantorel
