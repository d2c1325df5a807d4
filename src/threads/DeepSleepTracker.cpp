/*
 * Stores each thread's latest report and passes on only changes of the maximum.
 */
#include "threads/DeepSleepTracker.h"

#include <algorithm>
#include <utility>

namespace vantorel {

void DeepSleepTracker::setCallback(ChangeCallback callback) {
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
}

void DeepSleepTracker::setState(int32_t thread, SleepState state) {
    std::lock_guard lock(mutex_);
    // Stored before the search, so the map is never empty and the maximum can be dereferenced.
    states_[thread] = state;
    const auto highest = std::max_element(states_.begin(), states_.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    if (highest->second != combined_) {
        combined_ = highest->second;
        callback_(combined_);
    }
}

} // namespace vantorel
