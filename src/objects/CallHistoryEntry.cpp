/*
 * Answers questions about a call history entry by going through its list of calls on each request;
 * nothing is cached. Times are taken from the extremes over the calls, flags hold as soon as one
 * call has them, and participant and status are passed through only for exactly one call. An empty
 * list is allowed, but the call pointers are dereferenced unchecked, so none may be null.
 */
#include "communication-sdk/CallHistoryEntry.h"

#include "communication-sdk/CallEndedReason.h"
#include "communication-sdk/CallHistoryCall.h"

#include <algorithm>
#include <utility>

namespace vantorel {

namespace {

constexpr std::int32_t mixedDirections = 2;

} // namespace

CallHistoryEntry::CallHistoryEntry(std::string callId, std::vector<std::shared_ptr<CallHistoryCall>> calls)
    : callId_(std::move(callId)), calls_(std::move(calls)) {}

bool CallHistoryEntry::isConferenceCall() const {
    return calls_.size() > 1;
}

std::shared_ptr<Participant> CallHistoryEntry::getParticipant() const {
    return calls_.size() == 1 ? calls_.front()->getParticipant() : nullptr;
}

std::int64_t CallHistoryEntry::getStartTime() const {
    // A start of 0 counts as not set and is skipped, otherwise it would win as the smallest:
    // starts 0, 500 and 300 give 300. The result is 0 only when no call has a start.
    std::int64_t earliest = 0;
    for (const auto& call : calls_) {
        const std::int64_t start = call->getStartTime();
        if (start != 0 && (earliest == 0 || start < earliest)) {
            earliest = start;
        }
    }
    return earliest;
}

std::int64_t CallHistoryEntry::getEndTime() const {
    std::int64_t latest = 0;
    for (const auto& call : calls_) {
        latest = std::max(latest, call->getEndTime());
    }
    return latest;
}

std::int64_t CallHistoryEntry::getDuration() const {
    // Spans from the first start to the last end, gaps included: calls of 100 to 200 and 300 to
    // 450 give 350, not 250.
    return getEndTime() - getStartTime();
}

std::int32_t CallHistoryEntry::getDirection() const {
    // Must come first, since front() may not be called on an empty vector.
    if (calls_.empty()) {
        return mixedDirections;
    }
    const std::int32_t first = calls_.front()->getDirection();
    const bool same = std::all_of(calls_.begin(), calls_.end(),
                                  [first](const auto& call) { return call->getDirection() == first; });
    return same ? first : mixedDirections;
}

std::int32_t CallHistoryEntry::getStatus() const {
    return calls_.size() == 1 ? calls_.front()->getStatus() : CallEndedReasonUnknown;
}

bool CallHistoryEntry::isOngoing() const {
    return std::any_of(calls_.begin(), calls_.end(), [](const auto& call) { return call->isOngoing(); });
}

bool CallHistoryEntry::hasVideo() const {
    return std::any_of(calls_.begin(), calls_.end(), [](const auto& call) { return call->getVideo() == 1; });
}

} // namespace vantorel
