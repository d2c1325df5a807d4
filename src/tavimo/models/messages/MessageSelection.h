#pragma once

#include "tavimo/models/messages/TimeInterval.h"

#include <QDateTime>

#include <set>
#include <utility>

// The selected messages of a room as disjoint intervals of their send times, so that the
// selection outlives the loading and unloading of message pages. A plain value; GUI thread.
class MessageSelection {
    struct ByUpper {
        using is_transparent = void;
        bool operator()(const TimeInterval& a, const TimeInterval& b) const { return a.upper < b.upper; }
        bool operator()(const TimeInterval& a, const QDateTime& b) const { return a.upper < b; }
        bool operator()(const QDateTime& a, const TimeInterval& b) const { return a < b.upper; }
    };

public:
    using Intervals = std::set<TimeInterval, ByUpper>;

    // Applies one click on the message sent at the time: preserveExisting is the Control key,
    // selectRange the Shift key. Returns the times whose selected state may have changed.
    TimeInterval UpdateSelection(const QDateTime& time, bool preserveExisting, bool selectRange);
    bool contains(const QDateTime& time) const;

    const Intervals& intervals() const { return intervals_; }
    // Invalid until the first click that is not a range click.
    const QDateTime& anchor() const { return anchor_; }

private:
    // The stored intervals that overlap the key, as [first, last).
    std::pair<Intervals::iterator, Intervals::iterator> findOverlapping(const TimeInterval& key);

    QDateTime anchor_;
    Intervals intervals_;
};
