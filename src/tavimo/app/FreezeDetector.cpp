/*
 * Judges a delivery by its whole milliseconds and keeps the longest one over the threshold.
 */
#include "tavimo/app/FreezeDetector.h"

#include <QDebug>

namespace {
constexpr std::int64_t kStallMilliseconds = 100;
} // namespace

void FreezeDetector::delivered(std::int64_t startNanoseconds, std::int64_t endNanoseconds) {
    // Integer division truncates: 100.9 ms gives 100 and stays unlogged.
    const std::int64_t gap = (endNanoseconds - startNanoseconds) / 1'000'000;
    if (gap > kStallMilliseconds) {
        qInfo() << "Application frozen for" << gap << "ms";
        if (gap > longestStall_) {
            longestStall_ = gap;
            qWarning() << "New longest frozen duration:" << longestStall_ << "ms";
        }
    }
}
