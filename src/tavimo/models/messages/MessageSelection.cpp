#include "tavimo/models/messages/MessageSelection.h"

#include <QDebug>

#include <iterator>

bool MessageSelection::contains(const QDateTime& time) const {
    const auto found = intervals_.lower_bound(time);
    return found != intervals_.end() && found->lower <= time;
}

std::pair<MessageSelection::Intervals::iterator, MessageSelection::Intervals::iterator>
MessageSelection::findOverlapping(const TimeInterval& key) {
    const auto first = intervals_.lower_bound(key.lower);
    if (first == intervals_.end() || !first->overlaps(key)) {
        return {first, first};
    }
    auto last = intervals_.upper_bound(key.upper);
    if (last != intervals_.end() && last->contains(key.upper)) {
        ++last;
    }
    return {first, last};
}

TimeInterval MessageSelection::UpdateSelection(const QDateTime& time, bool preserveExisting, bool selectRange) {
    TimeInterval result{time, time};
    const bool effectiveRange = selectRange && !intervals_.empty();
    qDebug() << "MessageSelection::UpdateSelection(" << time << ", preserveExisting = " << preserveExisting
             << ", selectRange = " << effectiveRange << " )";
    if (!preserveExisting) {
        if (!intervals_.empty()) {
            // Disjoint intervals ordered by their upper bounds are ordered by their lower ones too.
            result.widen({std::prev(intervals_.end())->upper, intervals_.begin()->lower});
        }
        intervals_.clear();
    }
    TimeInterval key{time, time};
    if (effectiveRange) {
        key = {std::max(anchor_, time), std::min(anchor_, time)};
        result.widen(key);
    } else {
        anchor_ = time;
    }
    const auto [first, last] = findOverlapping(key);
    if (first == last) {
        intervals_.insert(key);
    } else if (std::next(first) == last && first->upper >= key.upper && key.lower >= first->lower) {
        // The key lies inside one selected interval: it is deselected, splitting that interval.
        const TimeInterval selected = *first;
        intervals_.erase(first);
        if (selected.upper > key.upper) {
            intervals_.insert({selected.upper, key.upper.addMSecs(1)});
        }
        if (key.lower > selected.lower) {
            intervals_.insert({key.lower.addMSecs(-1), selected.lower});
        }
    } else {
        qDebug() << "MERGE";
        TimeInterval merged = key;
        for (auto it = first; it != last; ++it) {
            merged.widen(*it);
        }
        intervals_.erase(first, last);
        intervals_.insert(merged);
    }
    return result;
}
