#include "handlers/state/BackgroundPolicyHandler.h"

#include "FakeClock.h"
#include "LogLines.h"
#include "ThreadTestDoubles.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using test::Journal;

constexpr BackgroundPolicyVariant neverBusy{2};
constexpr BackgroundPolicyVariant askBusyTest{1};
const std::string task = "BackgroundPolicyHandler";

// A handler wired as the core thread wires it: the SIP stack, the switches and the busy
// test report to a journal; the platform's task service is a recording one.
class BackgroundPolicyHandlerTest : public test::LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        handler = make();
    }

    std::unique_ptr<BackgroundPolicyHandler> make(std::chrono::seconds window = 20s) {
        auto made = std::make_unique<BackgroundPolicyHandler>(provider, clock.source(), window);
        made->setStartLinphone([this] { journal.add("start linphone"); });
        made->setStopLinphone([this] { journal.add("stop linphone"); });
        made->setOnEnterBackground([this] { journal.add("background"); });
        made->setOnEnterForeground([this] { journal.add("foreground"); });
        made->setIsBusyCallback([this] { return busy.load(); });
        made->setVariantCallback([this] { return variant; });
        return made;
    }

    size_t idleChecks() const { return log.count("BackgroundPolicyHandler::doIdleCheck"); }

    Journal journal;
    Journal tasks;
    std::shared_ptr<test::TestTaskProvider> provider = std::make_shared<test::TestTaskProvider>(tasks);
    test::FakeClock clock;
    std::atomic<bool> busy = false;
    BackgroundPolicyVariant variant = neverBusy;
    std::unique_ptr<BackgroundPolicyHandler> handler;
};

TEST_F(BackgroundPolicyHandlerTest, ItsTaskIsOpenWhileItLivesAndIsNotIdle) {
    EXPECT_EQ(tasks.entries(), std::vector<std::string>{"start " + task + " 100"});
    handler.reset();
    EXPECT_EQ(tasks.entries(), (std::vector<std::string>{"start " + task + " 100", "stop " + task + " 100"}));
    EXPECT_TRUE(log.has("~BackgroundPolicyHandler 2"));
}

TEST_F(BackgroundPolicyHandlerTest, EachSwitchCountsOnce) {
    handler->enterForeground();
    EXPECT_TRUE(journal.entries().empty());

    busy = true;
    variant = askBusyTest;
    handler->enterBackground();
    handler->enterBackground();
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"background"});
    EXPECT_EQ(idleChecks(), 1u);
    EXPECT_TRUE(log.has("We are in background and busy"));

    handler->enterForeground();
    handler->enterForeground();
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"background", "foreground"}));
}

TEST_F(BackgroundPolicyHandlerTest, NeverActivatedItGoesIdleAsSoonAsItIsInTheBackground) {
    handler->enterBackground();

    EXPECT_TRUE(handler->isIdleMode());
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"background", "stop linphone"}));
    EXPECT_EQ(tasks.entries(), (std::vector<std::string>{"start " + task + " 100", "stop " + task + " 100"}));
    EXPECT_TRUE(log.has("We are in background and idle"));
    EXPECT_TRUE(log.has("BackgroundPolicyHandler will now stop Linphone"));
}

// Time in the background after an activation, and whether isIdleMode then answers idle.
TEST_F(BackgroundPolicyHandlerTest, AnActivationKeepsItAwakeForTheWindowInWholeSeconds) {
    for (const std::chrono::seconds window : {20s, 5s}) {
        SCOPED_TRACE(window.count());
        handler = make(window);
        journal.clear();
        handler->activate(ActivateReason::IncomingMessage);
        handler->enterBackground();
        EXPECT_FALSE(handler->isIdleMode());
        EXPECT_TRUE(log.has("We were recently activated, so stay active even if currently idle"));

        // Just short of the window: the truncated seconds are still inside it.
        clock.advance(window - 1ms);
        EXPECT_FALSE(handler->isIdleMode());
        // The window is over, but the last check was less than a second ago.
        clock.advance(1ms);
        EXPECT_FALSE(handler->isIdleMode());
        clock.advance(1001ms);
        EXPECT_TRUE(handler->isIdleMode());
        EXPECT_EQ(journal.entries(), (std::vector<std::string>{"background", "stop linphone"}));
    }
}

TEST_F(BackgroundPolicyHandlerTest, ChecksAtMostOnceASecondUnlessACheckIsRequested) {
    variant = askBusyTest;
    busy = true;
    handler->enterBackground();
    busy = false;
    for (int i = 0; i < 100; ++i) {
        clock.advance(10ms);
        ASSERT_FALSE(handler->isIdleMode());
    }
    EXPECT_EQ(idleChecks(), 1u);

    handler->requestIdleCheck();
    EXPECT_TRUE(handler->isIdleMode());
    EXPECT_EQ(idleChecks(), 2u);
}

TEST_F(BackgroundPolicyHandlerTest, InTheForegroundItIsNeverIdle) {
    for (int i = 0; i < 3; ++i) {
        clock.advance(2s);
        EXPECT_FALSE(handler->isIdleMode());
    }
    handler->requestIdleCheck();
    EXPECT_FALSE(handler->isIdleMode());
    EXPECT_EQ(idleChecks(), 0u);
    EXPECT_TRUE(journal.entries().empty());
}

TEST_F(BackgroundPolicyHandlerTest, LeavingIdleModeStartsTheSipStackAndReopensTheTask) {
    handler->enterBackground();
    ASSERT_TRUE(handler->isIdleMode());
    journal.clear();

    handler->activate(ActivateReason::IncomingCall);

    EXPECT_FALSE(handler->isIdleMode());
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"start linphone"});
    EXPECT_EQ(tasks.entries().back(), "start " + task + " 101");

    clock.advance(30s);
    ASSERT_TRUE(handler->isIdleMode());
    journal.clear();
    handler->enterForeground();
    EXPECT_FALSE(handler->isIdleMode());
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"start linphone", "foreground"}));
    handler->exitIdleMode();
    EXPECT_EQ(journal.entries().size(), 2u);
}

TEST_F(BackgroundPolicyHandlerTest, WhetherTheSdkCountsAsBusy) {
    struct Case {
        const char* name;
        std::optional<BackgroundPolicyVariant> variant;
        std::optional<bool> busy;
        bool goesIdle;
    };
    const std::vector<Case> cases{
        {"no callbacks: always busy", std::nullopt, std::nullopt, false},
        {"other variant, no busy test", askBusyTest, std::nullopt, false},
        {"other variant, busy", askBusyTest, true, false},
        {"other variant, not busy", askBusyTest, false, true},
        {"variant 2 ignores the busy test", neverBusy, true, true},
        {"no variant, not busy", std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundPolicyHandler policy(nullptr, clock.source());
        if (c.variant) {
            policy.setVariantCallback([v = *c.variant] { return v; });
        }
        if (c.busy) {
            policy.setIsBusyCallback([b = *c.busy] { return b; });
        }
        policy.enterBackground();
        EXPECT_EQ(policy.isIdleMode(), c.goesIdle);
    }
}

TEST_F(BackgroundPolicyHandlerTest, AnExpiredTaskForcesIdleModeAtOnceUntilIdleModeEnds) {
    variant = askBusyTest;
    busy = true;
    handler->activate(ActivateReason::BackgroundTask);
    handler->enterBackground();
    ASSERT_FALSE(handler->isIdleMode());

    provider->expire();

    EXPECT_TRUE(log.has("BackgroundPolicyHandler::longRunningTaskExpired [" + task + "]"));
    EXPECT_TRUE(handler->isIdleMode());
    EXPECT_TRUE(log.has("A long running task expired - we need to shut down."));
    EXPECT_TRUE(log.has("We are forced to shut down"));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"background", "stop linphone"}));
    // The platform's task was stopped once, by the expiry.
    EXPECT_EQ(tasks.entries(), (std::vector<std::string>{"start " + task + " 100", "stop " + task + " 100"}));

    handler->exitIdleMode();
    EXPECT_EQ(tasks.entries().back(), "start " + task + " 101");
    clock.advance(2s);
    EXPECT_FALSE(handler->isIdleMode());
}

TEST_F(BackgroundPolicyHandlerTest, AnExpiryWhileIdleIsNotRemembered) {
    handler->enterBackground();
    ASSERT_TRUE(handler->isIdleMode());

    provider->expire();
    handler->exitIdleMode();

    EXPECT_EQ(tasks.entries().back(), "start " + task + " 101");
}

TEST(BackgroundPolicyHandlerThreads, AnExpiryFromThePlatformsThreadMeetsTheCoreThreadsChecks) {
    Journal tasks;
    auto provider = std::make_shared<test::TestTaskProvider>(tasks);
    BackgroundPolicyHandler policy(provider);
    policy.setVariantCallback([] { return askBusyTest; });
    policy.setIsBusyCallback([] { return true; });
    policy.enterBackground();

    std::atomic<bool> done = false;
    std::thread platform([&] {
        while (!done) {
            provider->expire();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        policy.requestIdleCheck();
        if (policy.isIdleMode()) {
            policy.exitIdleMode();
        }
    }
    done = true;
    platform.join();
}

} // namespace
} // namespace vantorel
