#include "misc/Helper.h"

#include <ctime>

namespace vantorel {

namespace {
constexpr std::int64_t kMillisecondsPerSecond = 1000;
} // namespace

std::int64_t Helper::startOfDay(std::int64_t milliseconds) {
    std::time_t seconds = static_cast<std::time_t>(milliseconds / kMillisecondsPerSecond);
    std::tm local{};
    localtime_r(&seconds, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Midnight may lie on the other side of a daylight-saving change than the time
    // itself (the day of the change), so let the conversion find the flag for midnight.
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local)) * kMillisecondsPerSecond;
}

} // namespace vantorel
