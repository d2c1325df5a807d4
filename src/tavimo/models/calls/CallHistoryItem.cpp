/*
 * Holds the values of one call row and formats call durations as clock text.
 */
#include "tavimo/models/calls/CallHistoryItem.h"

#include <utility>

CallHistoryItem::CallHistoryItem(Fields fields, QObject* parent)
    : CallHistoryListType(parent), fields_(std::move(fields)) {}

QString CallHistoryItem::type() const {
    return QStringLiteral("call");
}

QString formatCallDuration(std::int64_t milliseconds) {
    if (milliseconds < 0) {
        return {};
    }
    constexpr std::int64_t hour = 3'600'000;
    constexpr std::int64_t minute = 60'000;
    constexpr std::int64_t second = 1'000;
    const auto twoDigits = [](std::int64_t value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    // Parts of a second are cut off, not rounded. 3,725,000 ms leaves 125,000 ms after the full
    // hour, so 2 minutes, then 5 seconds, and with 1 hour gives "01:02:05"; 59,999 ms gives
    // "00:59".
    const QString minutesAndSeconds = twoDigits((milliseconds % hour) / minute) + QLatin1Char(':') +
                                      twoDigits((milliseconds % minute) / second);
    const std::int64_t hours = milliseconds / hour;
    return hours > 0 ? twoDigits(hours) + QLatin1Char(':') + minutesAndSeconds : minutesAndSeconds;
}
