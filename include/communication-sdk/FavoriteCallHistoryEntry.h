#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace vantorel {

class Participant;

// A person the own user has call streams with: how many, the start of the earliest and the
// latest end, in milliseconds since the epoch.
class FavoriteCallHistoryEntry {
public:
    FavoriteCallHistoryEntry(std::shared_ptr<Participant> participant, std::int64_t count, std::int64_t startTime,
                             std::int64_t endTime)
        : participant_(std::move(participant)), count_(count), startTime_(startTime), endTime_(endTime) {}

    const std::shared_ptr<Participant>& getParticipant() const { return participant_; }
    std::int64_t getCount() const { return count_; }
    std::int64_t getStartTime() const { return startTime_; }
    std::int64_t getEndTime() const { return endTime_; }

private:
    std::shared_ptr<Participant> participant_;
    std::int64_t count_;
    std::int64_t startTime_;
    std::int64_t endTime_;
};

} // namespace vantorel
