// The visibility window of a normal message and the reading time that starts when the
// message is opened.

#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Time.h"
#include "db/Database.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"
#include "misc/timetext.h"

#include <algorithm>

namespace vantorel {

namespace {

void logTime(const char* what, const std::string& messageId, const std::shared_ptr<Time>& time) {
    if (time) {
        VLOG(1, "Setting msg %s %s %s", messageId.c_str(), what,
             formatIsoTime(time->getMilliseconds()).c_str());
    } else {
        VLOG(2, "Setting msg %s %s to NULL", messageId.c_str(), what);
    }
}

} // namespace

// Like the two setters below, this changes only the object; startExpireTimer writes its values to
// the database itself.
void MessageNormal::setVisibleDuration(int seconds) {
    VLOG(1, "Setting msg %s visible duration to %d secs", messageId_.c_str(), seconds);
    visibleDuration_ = seconds;
}

void MessageNormal::setVisibleNotAfter(const std::shared_ptr<Time>& time) {
    logTime("not visible after", messageId_, time);
    visibleNotAfter_ = time;
}

void MessageNormal::setVisibleNotBefore(const std::shared_ptr<Time>& time) {
    logTime("not visible before", messageId_, time);
    visibleNotBefore_ = time;
}

// Turns the duration into a fixed end time. A duration of 0 means no limit or a timer already
// started, so opening the message again does not prolong it.
void MessageNormal::startExpireTimer() {
    VLOG(1, "Message::StartExpireTimer for %s", messageId_.c_str());
    if (visibleDuration_ == 0) {
        return;
    }
    // The duration is widened before multiplying: 30 days are 2,592,000,000 ms, more than a 32-bit
    // int holds.
    std::int64_t deadline =
        static_cast<std::int64_t>(currentTimeMs()) + std::int64_t{visibleDuration_} * 1000;
    if (visibleNotAfter_) {
        // The earlier end wins: opened at 100,000 with 30 seconds gives 130,000, but an existing
        // limit of 120,000 stays.
        deadline = std::min(deadline, visibleNotAfter_->getMilliseconds());
    }
    setVisibleNotAfter(std::make_shared<Time>(deadline));
    setVisibleDuration(0);
    const auto database = getDatabase();
    if (!database) {
        return;
    }
    // Both columns are written before the engine is called, so an engine that reads the row finds
    // the new end time.
    database->setMessageVisibleDuration(0, messageId_);
    database->setMessageVisibleNotAfter(deadline, messageId_);
    const auto engine = getMessengerImpl();
    if (!engine) {
        VLOG_WARNING(
            "startExpireTimer called on MessageNormal with invalid MessengerImplPtr - probably an old "
            "object");
        return;
    }
    engine->setExpiryTimes();
    engine->notifyMessageTimerStarted(self());
}

} // namespace vantorel
