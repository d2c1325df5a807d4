#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace vantorel {

class Participant;

// One stream of a stored call: one other party's leg. Times are milliseconds since the
// epoch; an end time of 0 means the stream has not ended.
class CallHistoryCall {
public:
    // direction: 0 outgoing, 1 incoming; status: a CallEndedReason value; video: 1 or 0
    CallHistoryCall(std::shared_ptr<Participant> participant, std::int64_t startTime, std::int64_t endTime,
                    std::int32_t direction, std::int32_t status, std::int32_t video)
        : participant_(std::move(participant)), startTime_(startTime), endTime_(endTime), direction_(direction),
          status_(status), video_(video) {}

    const std::shared_ptr<Participant>& getParticipant() const { return participant_; }
    std::int64_t getStartTime() const { return startTime_; }
    std::int64_t getEndTime() const { return endTime_; }
    std::int32_t getDirection() const { return direction_; }
    std::int32_t getStatus() const { return status_; }
    std::int32_t getVideo() const { return video_; }

    // 0 while the stream runs.
    std::int64_t getDuration() const { return endTime_ == 0 ? 0 : endTime_ - startTime_; }
    bool isOngoing() const { return endTime_ == 0; }

private:
    std::shared_ptr<Participant> participant_;
    std::int64_t startTime_;
    std::int64_t endTime_;
    std::int32_t direction_;
    std::int32_t status_;
    std::int32_t video_;
};

} // namespace vantorel
