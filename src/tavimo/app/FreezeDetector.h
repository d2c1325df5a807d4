#pragma once

#include <cstdint>

// Measures how long the GUI thread spent delivering one event and logs the deliveries
// above 100 ms, with a warning for each new longest one. An idle event loop waits without
// a delivery: only the time spent working counts.
class FreezeDetector {
public:
    // One delivery, from its start to its end on the steady clock.
    void delivered(std::int64_t startNanoseconds, std::int64_t endNanoseconds);
    std::int64_t longestStall() const { return longestStall_; }

private:
    std::int64_t longestStall_ = 0;
};
