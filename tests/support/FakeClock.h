#pragma once

#include "misc/SteadyClock.h"

#include <atomic>
#include <chrono>

namespace vantorel::test {

// A steady clock that moves only when the test moves it, for components that take a
// SteadyClockSource. It starts an hour after the clock's zero, so that "long ago" exists.
// Safe to read from any thread.
class FakeClock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    TimePoint now() const { return TimePoint(Duration(ticks_.load())); }
    void advance(Duration by) { ticks_ += by.count(); }
    // The clock as a component reads it; valid while this object lives.
    SteadyClockSource source() {
        return [this] { return now(); };
    }

private:
    std::atomic<Duration::rep> ticks_{std::chrono::duration_cast<Duration>(std::chrono::hours(1)).count()};
};

} // namespace vantorel::test
