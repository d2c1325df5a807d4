// The client certificate's renewal check on reconnection, against a clock the test moves: at
// most one check in 600 s, and the next one on the first reconnection after them.

#include "EngineFixture.h"
#include "FakeClock.h"
#include "LogLines.h"
#include "communication-sdk/DirectoryMessages.h"
#include "handlers/state/SystemStateHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vantorel::test {
namespace {

using namespace std::chrono_literals;

// One of the two lines that end each renewal check.
constexpr const char* kRenewalNotNeededLine = "Renew client certificate check: No need to renew.";
constexpr const char* kRenewalStartedLine = "Renew Client certificate is about to expire! Renew certificate!";
// A check that renews makes a new key and asks the server: slow on a loaded machine.
constexpr auto kRenewalPatience = 120s;

class MessengerImplRenewalClockTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        offerAccount(false);
        makeMessenger();
        // Before the first connection: a check timed by the real clock would lie hours
        // ahead of this one.
        engine().setRenewalClock(clock.source());
        startMessenger();
        ASSERT_EQ(enrol().back(), 10);
    }

    std::size_t checks() const { return log.count(kRenewalNotNeededLine) + log.count(kRenewalStartedLine); }
    void reconnect() {
        const auto states = engine().getServiceLocator()->get<SystemStateHandler>();
        states->setState(SystemState::Connected, false);
        states->setState(SystemState::Connected, true);
    }
    // Everything the SDK thread was given before (a renewal check too) has been handled once
    // this returns.
    void drainSdkThread() {
        const std::size_t before = events().of<GetFavoritesResp>().size();
        engine().getServiceLocator()->get<SdkThread>()->sendRequest(
            std::make_shared<GetFavoritesReq>(PhonebookSortOrder{}));
        ASSERT_TRUE(patiently([&] { return events().of<GetFavoritesResp>().size() > before; }));
    }

    bool checkedTimes(std::size_t count) const {
        return patiently([&] { return checks() >= count; });
    }
    template <class Predicate> static bool patiently(Predicate predicate) {
        const auto deadline = std::chrono::steady_clock::now() + kRenewalPatience;
        while (!predicate()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    FakeClock clock;
};

TEST_F(MessengerImplRenewalClockTest, TheCheckRunsAgainOnlyOnceMoreThanTenMinutesHavePassed) {
    reconnect();
    ASSERT_TRUE(checkedTimes(1));
    drainSdkThread();
    ASSERT_EQ(checks(), 1u);

    clock.advance(600s);
    reconnect();
    drainSdkThread();
    EXPECT_EQ(checks(), 1u) << "600 s since the last check are not more than 600 s";

    clock.advance(1s);
    reconnect();
    ASSERT_TRUE(checkedTimes(2)) << "no check after 601 s";
    // The new check restarts the interval.
    clock.advance(300s);
    reconnect();
    drainSdkThread();
    EXPECT_EQ(checks(), 2u);
}

} // namespace
} // namespace vantorel::test
