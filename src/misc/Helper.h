#pragma once

#include <cstdint>

namespace vantorel {

// Text, URL, time and device helpers shared by several SDK parts; no state.
class Helper {
public:
    // Milliseconds of the local midnight that starts the day of the given time.
    static std::int64_t startOfDay(std::int64_t milliseconds);
};

} // namespace vantorel
