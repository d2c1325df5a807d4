#include "misc/timetext.h"

// GCC 12 reports a false "may be used uninitialized" inside the date library's parser
// when optimising; the library is not ours to change.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <date/date.h>
#pragma GCC diagnostic pop

#include <chrono>
#include <sstream>

namespace vantorel {

namespace {

using TimePoint = date::sys_time<std::chrono::milliseconds>;

constexpr const char* kIsoFormat = "%FT%TZ";
constexpr const char* kFileFormat = "%F_%H-%M-%S";

TimePoint toTimePoint(std::int64_t milliseconds) {
    return TimePoint(std::chrono::milliseconds(milliseconds));
}

} // namespace

std::string formatIsoTime(std::int64_t milliseconds) {
    return date::format(kIsoFormat, toTimePoint(milliseconds));
}

std::int64_t parseIsoTime(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    // A text that does not match leaves the time point at the epoch.
    TimePoint timePoint{};
    std::istringstream stream(text);
    stream >> date::parse(kIsoFormat, timePoint);
    return timePoint.time_since_epoch().count();
}

std::string formatFileTime(std::int64_t milliseconds) {
    return date::format(kFileFormat, toTimePoint(milliseconds));
}

std::uint64_t currentTimeMs() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

} // namespace vantorel
