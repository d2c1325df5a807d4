#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vantorel {

class CallHistoryEntry;

// The loaded calls of one local day, in the history's order.
class CallHistoryGroup {
public:
    // day: local midnight, milliseconds since the epoch
    explicit CallHistoryGroup(std::int64_t day) : day_(day) {}

    std::int64_t getDay() const { return day_; }
    const std::vector<std::shared_ptr<CallHistoryEntry>>& getEntries() const { return entries_; }
    void addEntry(std::shared_ptr<CallHistoryEntry> entry) { entries_.push_back(std::move(entry)); }

private:
    std::int64_t day_;
    std::vector<std::shared_ptr<CallHistoryEntry>> entries_;
};

} // namespace vantorel
