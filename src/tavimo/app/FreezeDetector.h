#pragma once

#include <cstdint>

// Measures how long the GUI thread went between two event deliveries and logs the gaps
// above 100 ms, with a warning for each new longest one.
class FreezeDetector {
public:
    explicit FreezeDetector(std::int64_t startNanoseconds) : lastDelivery_(startNanoseconds) {}

    // One delivery at the given steady-clock time.
    void delivered(std::int64_t nowNanoseconds);
    std::int64_t longestStall() const { return longestStall_; }

private:
    std::int64_t lastDelivery_;
    std::int64_t longestStall_ = 0;
};
