#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

class CallHistoryCall;
class Participant;

// One stored call with its streams; a call of several streams is a conference. Times are
// milliseconds since the epoch.
class CallHistoryEntry {
public:
    CallHistoryEntry(std::string callId, std::vector<std::shared_ptr<CallHistoryCall>> calls);

    const std::string& getCallId() const { return callId_; }
    const std::vector<std::shared_ptr<CallHistoryCall>>& getCalls() const { return calls_; }

    bool isConferenceCall() const;
    // The other party of a call with one stream; null otherwise.
    std::shared_ptr<Participant> getParticipant() const;
    // The earliest non-zero start; 0 when there is none.
    std::int64_t getStartTime() const;
    // The latest end; 0 when there is none.
    std::int64_t getEndTime() const;
    std::int64_t getDuration() const;
    // 0 outgoing, 1 incoming, 2 mixed (and for an entry without streams).
    std::int32_t getDirection() const;
    // The one stream's CallEndedReason value; CallEndedReasonUnknown for several or none.
    std::int32_t getStatus() const;
    bool isOngoing() const;
    bool hasVideo() const;

private:
    std::string callId_;
    std::vector<std::shared_ptr<CallHistoryCall>> calls_;
};

} // namespace vantorel
