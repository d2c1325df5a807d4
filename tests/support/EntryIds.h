#pragma once

// The ids of people and teams in their order, for comparing lists with ElementsAre.

#include "communication-sdk/BaseParticipantList.h"

#include <memory>
#include <string>
#include <vector>

namespace vantorel::test {

inline std::vector<std::string> ids(const BaseParticipantList& list) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < list.size(); ++i) {
        found.push_back(list[static_cast<int>(i)]->getId());
    }
    return found;
}

template <typename Entry> std::vector<std::string> ids(const std::vector<std::shared_ptr<Entry>>& entries) {
    std::vector<std::string> found;
    for (const auto& entry : entries) {
        found.push_back(entry->getId());
    }
    return found;
}

} // namespace vantorel::test
