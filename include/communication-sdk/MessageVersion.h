#pragma once

#include <cstdint>
#include <string>

namespace vantorel {

// One text that a message had, from its edit history or its current row.
struct MessageVersion {
    std::string text;
    std::int64_t timestamp = 0; // ms since the epoch: when this text was written
};

} // namespace vantorel
