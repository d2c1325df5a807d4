/*
 * Turns a visibility window of start, end and duration in seconds into text. Both constructors end
 * in the one that converts the SDK times, and the texts are built anew on each call, leaving out
 * the parts that are not set. The long text compares the start with the moment given at
 * construction, so an object that is kept does not notice when the start passes.
 */
#include "tavimo/models/messages/ExpiryInfo.h"

#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Time.h"
#include "tavimo/text/DesktopHelpers.h"

namespace {

// 3 May, five past two in the afternoon, reads "3/05 14:05".
const QString kFormat = QStringLiteral("d/MM hh:mm");

struct HoursAndMinutes {
    int hours;
    int minutes;
};

// Seconds are dropped.
HoursAndMinutes split(int seconds) {
    // 5430 seconds give 1 hour, and the remaining 1830 seconds give 30 minutes.
    const int hours = seconds / 3600;
    return {hours, (seconds - hours * 3600) / 60};
}

} // namespace

// The message must not be null. The object gets no parent, so whoever makes it must see to its
// deletion.
ExpiryInfo::ExpiryInfo(const std::shared_ptr<vantorel::MessageNormal>& message, const QDateTime& now)
    : ExpiryInfo(message->getVisibleNotBefore(), message->getVisibleNotAfter(), message->getVisibleDuration(),
                 nullptr, now) {}

ExpiryInfo::ExpiryInfo(const std::shared_ptr<vantorel::Time>& from, const std::shared_ptr<vantorel::Time>& to,
                       int durationSeconds, QObject* parent, const QDateTime& now)
    : QObject(parent), from_(desktophelpers::toQDateTime(from)), to_(desktophelpers::toQDateTime(to)),
      duration_(durationSeconds), now_(now) {}

QString ExpiryInfo::formatted(const QDateTime& time) const {
    return time.toString(kFormat);
}

QString ExpiryInfo::getDurationText() const {
    const auto [hours, minutes] = split(duration_);
    QString text;
    if (hours >= 1) {
        text =
            QString::number(hours) + QStringLiteral(" hour") + (hours > 1 ? QStringLiteral("s") : QString());
    }
    if (minutes > 0) {
        if (!text.isEmpty()) {
            text += QStringLiteral(" and ");
        }
        text += QString::number(minutes) + QStringLiteral(" minute") +
                (minutes > 1 ? QStringLiteral("s") : QString());
    }
    return text;
}

QString ExpiryInfo::getInfoText() const {
    QString text;
    // A start that has already passed is left out here, whereas the short text names it
    // regardless.
    if (isSet(from_) && from_ > now_) {
        text += QStringLiteral("from ") + formatted(from_) + u' ';
    }
    if (isSet(to_)) {
        text += QStringLiteral("until ") + formatted(to_) + u' ';
    }
    if (duration_ > 0) {
        text += QStringLiteral("for ") + getDurationText() + u' ';
    }
    if (text.isEmpty()) {
        return QString();
    }
    // Each part above ends in a space, so exactly one is left over.
    text.chop(1);
    return QStringLiteral("Visible ") + text;
}

QString ExpiryInfo::getInfoShortText() const {
    QString text;
    if (duration_ >= 1) {
        const auto [hours, minutes] = split(duration_);
        if (hours >= 1) {
            text += QString::number(hours) + QStringLiteral(" h");
        }
        if (minutes >= 1) {
            text += QStringLiteral(" ") + QString::number(minutes) + QStringLiteral(" min");
        }
    }
    if (isSet(from_)) {
        text += QStringLiteral(" from ") + formatted(from_);
    }
    if (isSet(to_)) {
        text += QStringLiteral(" to ") + formatted(to_);
    }
    // Removes the leading space of a text without hours: 1800 seconds first give " 30 min".
    text = text.simplified();
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}
