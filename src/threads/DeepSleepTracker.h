#pragma once

#include "threads/SleepState.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace vantorel {

// Combines the sleep states that the request threads report into one state, the
// most active of them, and tells the engine whenever that combined state changes;
// the engine closes its databases when it turns to DeepSleep.
class DeepSleepTracker {
public:
    using ChangeCallback = std::function<void(SleepState)>;

    // Thread numbers of the reporting threads.
    static constexpr int32_t sdkThread = 0;
    static constexpr int32_t coreThread = 1;

    // Set before any thread reports. The callback runs on the reporting thread with
    // the tracker's lock held, so it must not report a state itself.
    void setCallback(ChangeCallback callback);

    // Records the state of one thread; calls the callback when the maximum over all
    // threads that have reported differs from the previous combined state. Throws
    // std::bad_function_call when that happens without a callback set.
    void setState(int32_t thread, SleepState state);

private:
    std::map<int32_t, SleepState> states_;
    ChangeCallback callback_;
    std::mutex mutex_;
    SleepState combined_ = SleepState::DeepSleep;
};

} // namespace vantorel
