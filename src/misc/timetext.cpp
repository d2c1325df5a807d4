#include "misc/timetext.h"

#include <date/date.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string_view>

namespace vantorel {

namespace {

using TimePoint = date::sys_time<std::chrono::milliseconds>;

constexpr const char* kIsoFormat = "%FT%TZ";
constexpr const char* kFileFormat = "%F_%H-%M-%S";

// The texts have four-digit years: the first and the last millisecond of the years 0 to 9999.
constexpr TimePoint kFirstTime = date::sys_days{date::year{0} / date::January / 1};
constexpr TimePoint kLastTime =
    date::sys_days{date::year{10000} / date::January / 1} - std::chrono::milliseconds{1};

// What formatIsoTime writes, and the same with whole seconds; "d" stands for a digit.
constexpr std::string_view kIsoShape = "dddd-dd-ddTdd:dd:dd.dddZ";
constexpr std::string_view kIsoShapeWholeSeconds = "dddd-dd-ddTdd:dd:ddZ";

bool hasShape(std::string_view text, std::string_view shape) {
    return std::equal(text.begin(), text.end(), shape.begin(), shape.end(),
                      [](char character, char expected) {
                          return expected == 'd' ? std::isdigit(static_cast<unsigned char>(character)) != 0
                                                 : character == expected;
                      });
}

// The decimal number of the digits at [offset, offset + count).
unsigned number(std::string_view text, std::size_t offset, std::size_t count) {
    unsigned value = 0;
    for (char digit : text.substr(offset, count)) {
        value = value * 10 + static_cast<unsigned>(digit - '0');
    }
    return value;
}

std::string format(const char* pattern, std::int64_t milliseconds) {
    // Outside these years the texts lose their shape, and the date library's arithmetic
    // overflows near the limits of the count.
    if (milliseconds < kFirstTime.time_since_epoch().count() ||
        milliseconds > kLastTime.time_since_epoch().count()) {
        return "";
    }
    return date::format(pattern, TimePoint(std::chrono::milliseconds(milliseconds)));
}

} // namespace

std::string formatIsoTime(std::int64_t milliseconds) {
    return format(kIsoFormat, milliseconds);
}

std::int64_t parseIsoTime(const std::string& text) {
    const bool withFraction = hasShape(text, kIsoShape);
    if (!withFraction && !hasShape(text, kIsoShapeWholeSeconds)) {
        return 0;
    }
    const date::year_month_day day{date::year{static_cast<int>(number(text, 0, 4))},
                                   date::month{number(text, 5, 2)}, date::day{number(text, 8, 2)}};
    const unsigned hours = number(text, 11, 2);
    const unsigned minutes = number(text, 14, 2);
    const unsigned seconds = number(text, 17, 2);
    constexpr unsigned kHoursPerDay = 24;
    constexpr unsigned kMinutesPerHour = 60;
    constexpr unsigned kSecondsPerMinute = 60;
    if (!day.ok() || hours >= kHoursPerDay || minutes >= kMinutesPerHour || seconds >= kSecondsPerMinute) {
        return 0;
    }
    const TimePoint time = date::sys_days{day} + std::chrono::hours{hours} + std::chrono::minutes{minutes} +
                           std::chrono::seconds{seconds} +
                           std::chrono::milliseconds{withFraction ? number(text, 20, 3) : 0};
    return time.time_since_epoch().count();
}

std::string formatFileTime(std::int64_t milliseconds) {
    return format(kFileFormat, milliseconds);
}

std::uint64_t currentTimeMs() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

} // namespace vantorel
