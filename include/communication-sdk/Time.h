#pragma once

#include <cstdint>

namespace vantorel {

// A point in time in milliseconds since the Unix epoch. Objects hold optional times as
// std::shared_ptr<Time>; an empty pointer means that there is no such time.
class Time {
public:
    explicit Time(std::int64_t milliseconds) : milliseconds_(milliseconds) {}

    std::int64_t getMilliseconds() const { return milliseconds_; }

private:
    std::int64_t milliseconds_;
};

} // namespace vantorel
