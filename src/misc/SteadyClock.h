#pragma once

#include <chrono>
#include <functional>

namespace vantorel {

// Where a component reads the steady clock. Components that time out or measure intervals
// take one, so that their tests can move time by hand instead of waiting.
using SteadyClockSource = std::function<std::chrono::steady_clock::time_point()>;

inline std::chrono::steady_clock::time_point steadyNow() {
    return std::chrono::steady_clock::now();
}

} // namespace vantorel
