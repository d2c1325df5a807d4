/*
 * Checks how the tracker folds the sleep states of two threads into one and calls back only when
 * the result changes. The states rank DeepSleep, Awake, Busy from lowest to highest, and the
 * highest state held by either thread wins. The tests report through setState and compare the
 * calls that come back, first in a fixed sequence and then from two threads at once.
 */
#include "threads/DeepSleepTracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

struct Report {
    int32_t thread;
    SleepState state;
    std::optional<SleepState> expectedCallback;
};

TEST(DeepSleepTracker, CombinesReportsByTheirMaximum) {
    // In the third step the SDK thread drops to DeepSleep while the core thread is still Busy, so
    // the maximum stays Busy and no call is expected. The fourth step lowers the last Busy thread,
    // and only then does the result fall.
    const std::vector<Report> steps = {
        {DeepSleepTracker::sdkThread, SleepState::Busy, SleepState::Busy},
        {DeepSleepTracker::coreThread, SleepState::Busy, std::nullopt},
        {DeepSleepTracker::sdkThread, SleepState::DeepSleep, std::nullopt},
        {DeepSleepTracker::coreThread, SleepState::DeepSleep, SleepState::DeepSleep},
        {DeepSleepTracker::coreThread, SleepState::Awake, SleepState::Awake},
        {DeepSleepTracker::coreThread, SleepState::Awake, std::nullopt},
        {DeepSleepTracker::sdkThread, SleepState::Busy, SleepState::Busy},
    };
    DeepSleepTracker tracker;
    std::vector<SleepState> calls;
    tracker.setCallback([&calls](SleepState state) { calls.push_back(state); });
    for (size_t i = 0; i < steps.size(); ++i) {
        calls.clear();
        tracker.setState(steps[i].thread, steps[i].state);
        const std::vector<SleepState> expected =
            steps[i].expectedCallback ? std::vector{*steps[i].expectedCallback} : std::vector<SleepState>{};
        EXPECT_EQ(calls, expected) << "step " << i;
    }
}

TEST(DeepSleepTracker, FirstReportOfDeepSleepChangesNothing) {
    DeepSleepTracker tracker;
    // No callback set: a change would throw, an unchanged maximum does not call it.
    EXPECT_NO_THROW(tracker.setState(DeepSleepTracker::coreThread, SleepState::DeepSleep));
}

TEST(DeepSleepTracker, AChangeWithoutCallbackThrows) {
    DeepSleepTracker tracker;
    EXPECT_THROW(tracker.setState(DeepSleepTracker::coreThread, SleepState::Busy), std::bad_function_call);
}

TEST(DeepSleepTracker, ConcurrentReportsEndInTheMaximumOfTheLastStates) {
    DeepSleepTracker tracker;
    std::vector<SleepState> calls;
    // The vector has no lock of its own, so this test depends on the tracker running its callback
    // for one report at a time.
    tracker.setCallback([&calls](SleepState state) { calls.push_back(state); });

    const auto reporter = [&tracker](int32_t thread, SleepState last) {
        for (int i = 0; i < 2000; ++i) {
            tracker.setState(thread, static_cast<SleepState>(i % 3));
        }
        tracker.setState(thread, last);
    };
    std::thread sdk(reporter, DeepSleepTracker::sdkThread, SleepState::DeepSleep);
    std::thread core(reporter, DeepSleepTracker::coreThread, SleepState::Awake);
    sdk.join();
    core.join();

    ASSERT_FALSE(calls.empty());
    // The last states are DeepSleep and Awake, so the result is Awake whichever thread finishes
    // last.
    EXPECT_EQ(calls.back(), SleepState::Awake);
    for (size_t i = 1; i < calls.size(); ++i) {
        EXPECT_NE(calls[i], calls[i - 1]) << "the callback only reports changes";
    }
}

} // namespace
} // namespace vantorel
