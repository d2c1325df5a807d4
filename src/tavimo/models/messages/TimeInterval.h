#pragma once

#include <QDateTime>

// A closed interval of message send times; a single instant has equal bounds.
struct TimeInterval {
    QDateTime upper;
    QDateTime lower;

    bool contains(const QDateTime& time) const { return lower <= time && time <= upper; }
    // Intervals that share a bound overlap.
    bool overlaps(const TimeInterval& other) const { return other.lower <= upper && lower <= other.upper; }
    // Grows to cover the other interval as well.
    void widen(const TimeInterval& other) {
        upper = std::max(upper, other.upper);
        lower = std::min(lower, other.lower);
    }

    bool operator==(const TimeInterval&) const = default;
};
