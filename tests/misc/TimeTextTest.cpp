/*
 * Checks the conversion between millisecond counts since 1970 and UTC texts, the current time, and
 * the start of a local day. Formatting and parsing are tested against each other as well as
 * against fixed texts, because parseIsoTime must accept what formatIsoTime writes. Failure has no
 * separate signal: an unreadable text gives 0 and a count outside the years 0 to 9999 gives an
 * empty text. The local day depends on the process's time zone, so those tests set TZ through
 * LocalZone and put it back afterwards.
 */
#include "misc/Helper.h"
#include "misc/timetext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace vantorel {
namespace {

TEST(TimeTextTest, FormatsUtcWithMilliseconds) {
    struct Case {
        std::int64_t milliseconds;
        const char* iso;
        const char* file;
    };
    // Milliseconds are padded to three digits, and 2000 is a leap year although it is divisible by
    // 100. For -1 the split into seconds and milliseconds has to round down: second -1 plus 999
    // milliseconds, not second 0 minus 1.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00.000Z", "1970-01-01_00-00-00.000"},
        {1714979289123, "2024-05-06T07:08:09.123Z", "2024-05-06_07-08-09.123"},
        {951782400001, "2000-02-29T00:00:00.001Z", "2000-02-29_00-00-00.001"},
        {-1, "1969-12-31T23:59:59.999Z", "1969-12-31_23-59-59.999"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatIsoTime(c.milliseconds), c.iso);
        EXPECT_EQ(formatFileTime(c.milliseconds), c.file);
        EXPECT_EQ(parseIsoTime(c.iso), c.milliseconds) << c.iso;
    }
}

TEST(TimeTextTest, UnreadableTextsGiveZero) {
    // The result 0 is also the valid reading of 1970-01-01T00:00:00.000Z, so a caller cannot tell
    // the two apart.
    for (const char* text : {"", "not a time", "2024-13-01T00:00:00.000Z", "2024-05-06 07:08:09.123Z", "12:00"}) {
        EXPECT_EQ(parseIsoTime(text), 0) << text;
    }
}

TEST(TimeTextTest, ParsesWholeSeconds) {
    EXPECT_EQ(parseIsoTime("2024-05-06T07:08:09Z"), 1714979289000);
}

// The first and the last millisecond of the years 0 to 9999.
constexpr std::int64_t kFirstMs = -62167219200000;
// One millisecond later the year would need five digits.
constexpr std::int64_t kLastMs = 253402300799999;

TEST(TimeTextTest, OnlyTheYears0To9999AreFormatted) {
    struct Case {
        std::int64_t milliseconds;
        const char* iso;
        const char* file;
    };
    // The two limits are included; one millisecond beyond either gives empty texts, and so do the
    // extremes of the 64-bit count.
    const Case cases[] = {
        {kFirstMs, "0000-01-01T00:00:00.000Z", "0000-01-01_00-00-00.000"},
        {kLastMs, "9999-12-31T23:59:59.999Z", "9999-12-31_23-59-59.999"},
        {kFirstMs - 1, "", ""},
        {kLastMs + 1, "", ""},
        {971890963200000, "", ""}, // the year 32768
        {std::numeric_limits<std::int64_t>::min(), "", ""},
        {std::numeric_limits<std::int64_t>::max(), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        EXPECT_EQ(formatIsoTime(c.milliseconds), c.iso);
        EXPECT_EQ(formatFileTime(c.milliseconds), c.file);
        // An empty text would read as 0, not as the count it came from, so only formatted times
        // are read back.
        if (*c.iso != '\0') {
            EXPECT_EQ(parseIsoTime(c.iso), c.milliseconds);
        }
    }
}

// Anything that is not a time in the form that formatIsoTime writes (whole seconds allowed)
// reads as 0.
TEST(TimeTextTest, OnlyTheFormattedShapeIsRead) {
    // None of these dates is near 1970, so a lenient reading would give a non-zero count and be
    // noticed. The list covers cut or extended texts, signs, missing padding, lower-case letters,
    // wrong numbers of fraction digits, fields out of range and days that the month does not have.
    const char* texts[] = {
        "2000-01-01T",
        "2000-01-01T00:00",
        "2000-01-01T00:00:00.000",
        "2000-01-01T00:00:00.000Zjunk",
        " 2000-01-01T00:00:00.000Z",
        "+2000-01-01T00:00:00.000Z",
        "-2000-01-01T00:00:00.000Z",
        "12000-01-01T00:00:00.000Z",
        "2000-1-1T0:0:0Z",
        "2000-01-01t00:00:00.000z",
        "2000-01-01T00:00:00.1Z",
        "2000-01-01T00:00:00.1234Z",
        "2000-01-01T00:00:00.Z",
        "2000-01-01T24:00:00.000Z",
        "2000-01-01T00:60:00.000Z",
        "2000-01-01T00:00:60.000Z",
        "2000-00-01T00:00:00.000Z",
        "2000-01-00T00:00:00.000Z",
        "2000-02-30T00:00:00.000Z",
        "1900-02-29T00:00:00.000Z",
        "2023-04-31T00:00:00.000Z",
    };
    for (const char* text : texts) {
        EXPECT_EQ(parseIsoTime(text), 0) << text;
    }
    // The counterpart to the refused dates: the last second of a real leap day, with and without
    // milliseconds.
    EXPECT_EQ(parseIsoTime("2000-02-29T23:59:59.999Z"), 951868799999);
    EXPECT_EQ(parseIsoTime("2000-02-29T23:59:59Z"), 951868799000);
}

// Milliseconds, not seconds or microseconds: the reading lies between two readings of the clock.
TEST(TimeTextTest, CurrentTimeIsTheSystemClockInMilliseconds) {
    const auto clockMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // Converted to unsigned to match currentTimeMs, so that the comparisons do not mix signedness.
    const auto before = static_cast<std::uint64_t>(clockMs());
    const std::uint64_t now = currentTimeMs();
    const auto after = static_cast<std::uint64_t>(clockMs());
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

// Pins the process's time zone for one test (a POSIX rule, so no zone files are needed).
class LocalZone {
public:
    // The environment belongs to the whole process, so no other thread may read or change it
    // meanwhile.
    explicit LocalZone(const char* zone) {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        old_ = hadOld_ ? old : "";
        setenv("TZ", zone, 1);
        // Makes the C library take up the new value of TZ.
        tzset();
    }
    ~LocalZone() {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    // Tells a TZ that was not set from one set to an empty text; old_ is empty in both cases.
    bool hadOld_;
    std::string old_;
};

TEST(TimeTextTest, StartOfDayIsLocalMidnight) {
    struct Case {
        const char* zone;
        const char* time;
        const char* midnight;
    };
    // POSIX rules count hours west of Greenwich, so CET-1 is one hour ahead of UTC. In May, with
    // daylight saving, 07:08:09Z is 09:08:09 local time, and that day began at 22:00Z the day
    // before. In the next row 22:30Z is already 00:30 of the following local day.
    const Case cases[] = {
        {"UTC0", "2024-05-06T07:08:09.123Z", "2024-05-06T00:00:00.000Z"},
        {"UTC0", "2024-05-06T00:00:00.000Z", "2024-05-06T00:00:00.000Z"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-05-06T07:08:09.123Z", "2024-05-05T22:00:00.000Z"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-05-05T22:30:00.000Z", "2024-05-05T22:00:00.000Z"},
        // Days on which daylight saving starts and ends: midnight keeps the day's earlier offset.
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-03-31T12:00:00.000Z", "2024-03-30T23:00:00.000Z"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-10-27T12:00:00.000Z", "2024-10-26T22:00:00.000Z"},
        {"EST5EDT,M3.2.0,M11.1.0", "2024-03-10T20:00:00.000Z", "2024-03-10T05:00:00.000Z"},
    };
    for (const Case& c : cases) {
        // Has to be in place before startOfDay runs; it is undone at the end of each round.
        LocalZone zone(c.zone);
        EXPECT_EQ(formatIsoTime(Helper::startOfDay(parseIsoTime(c.time))), c.midnight) << c.zone << " " << c.time;
    }
}

TEST(TimeTextTest, StartOfDayAtTheLimitsOfTheCount) {
    // Without an offset, days begin at exact multiples of kMsPerDay.
    LocalZone zone("UTC0");
    constexpr std::int64_t kMsPerDay = 86400000;
    constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
    // The earliest count lies in a day that began before it.
    EXPECT_EQ(Helper::startOfDay(kEarliest), kEarliest);
    // The remainder is 25975807 ms, that is 07:12:55.807 into the last day.
    EXPECT_EQ(Helper::startOfDay(kLatest), kLatest - kLatest % kMsPerDay);
}

} // namespace
} // namespace vantorel
