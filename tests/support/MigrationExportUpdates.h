/*
 * Records the state and code of each MigrationExportResp passed to its callback. A mutex guards
 * the list, so events may arrive on one thread while the test reads or waits on another.
 */
#pragma once

#include "ThreadTestDoubles.h"
#include "communication-sdk/CommonHeader.h"
#include "messenger/requests/MigrationRequests.h"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vantorel::test {

// The export's updates to the caller, in the order they came.
class MigrationExportUpdates {
public:
    // The callback captures this, so the object must outlive every holder of the callback. Events
    // of other types are ignored.
    ResultCallback callback() {
        return [this](EventPtr event) {
            if (const auto update = std::dynamic_pointer_cast<MigrationExportResp>(event)) {
                std::lock_guard lock(mutex_);
                updates_.emplace_back(update->getState(), update->getCode());
            }
        };
    }
    std::vector<std::pair<int, int>> all() const {
        std::lock_guard lock(mutex_);
        return updates_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        updates_.clear();
    }
    // Waits for an update of the state; its code.
    std::optional<int> waitFor(MigrationExportState state) const {
        // Stays empty if no update matches. Updates from before the call count and the earliest
        // match wins, so clear() before waiting for a repeated state.
        std::optional<int> code;
        eventually([&] {
            for (const auto& [updateState, updateCode] : all()) {
                if (updateState == state) {
                    code = updateCode;
                    return true;
                }
            }
            return false;
        });
        return code;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, int>> updates_;
};

} // namespace vantorel::test
