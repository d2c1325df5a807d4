/*
 * Converts the visibility limits of a message between JSON text, plain numbers and database
 * columns. Text is parsed by readReceived, which keeps absent members apart from members that are
 * 0; the constructor flattens both to 0, while storeForMessage needs the difference and parses the
 * text again. Members that are present but unreadable become the strictest limit, so that a
 * damaged value never lifts a restriction. In the other direction getJsonString works from the
 * numbers alone.
 */
#include "objects/MessageMetadata.h"

#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Time.h"
#include "db/Database.h"
#include "misc/log.h"
#include "misc/timetext.h"

#include <climits>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace vantorel {

namespace {

constexpr const char* kTimeVisible = "time_visible";
constexpr const char* kVisibleAfter = "visible_after";
constexpr const char* kVisibleBefore = "visible_before";

// The strictest readings of members that cannot be read: 0 would mean "no limit" in each.
constexpr int64_t kShortestDuration = 1;
// As an upper limit this lies one millisecond after the epoch and so has long passed.
constexpr int64_t kGoneAtOnce = 1;
// As a lower limit this is a time that is never reached.
constexpr int64_t kNeverVisible = std::numeric_limits<int64_t>::max();

void logUnreadable(const char* key, const nlohmann::json& value) {
    // The replace handler keeps dump from throwing on invalid UTF-8, so logging cannot break the
    // reading.
    VLOG_WARNING("This is not valid json! Member '%s' cannot be read: %s", key,
                 value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

// Whole seconds, 0 for none; a part of a second counts as a whole one, so that no duration
// rounds down to none.
int64_t durationOf(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        // Capped at INT_MAX because storeForMessage narrows the duration to int.
        return std::min<uint64_t>(value.get<uint64_t>(), INT_MAX);
    }
    if (value.is_number_integer() || value.is_number_float()) {
        const double seconds = value.get<double>();
        if (seconds == 0) {
            return 0;
        }
        if (seconds > 0) {
            // Rounds up: 0.2 gives 1 and 2.1 gives 3. The comparison comes before the cast, since
            // converting a double that is out of range is undefined. Negative numbers fall through
            // to the strictest duration, 1.
            return seconds >= INT_MAX ? INT_MAX : static_cast<int64_t>(std::ceil(seconds));
        }
    }
    logUnreadable(kTimeVisible, value);
    return kShortestDuration;
}

// A time text; one that does not parse (or names the epoch itself, which reads as "none") is
// taken as strictest.
int64_t timeOf(const char* key, const nlohmann::json& value, int64_t strictest) {
    if (value.is_string()) {
        const int64_t time = parseIsoTime(value.get<std::string>());
        if (time != 0) {
            return time;
        }
    }
    logUnreadable(key, value);
    return strictest;
}

// An absent member gives nullopt and never reaches the reader, so the strictest value applies only
// to members that were sent.
std::optional<int64_t> member(const nlohmann::json& object, const char* key,
                              int64_t (*read)(const char*, const nlohmann::json&)) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return std::nullopt;
    }
    return read(key, *found);
}

} // namespace

// An empty optional means the member was absent, which is not the same as a value of 0.
struct MessageMetadata::Received {
    std::optional<int64_t> timeVisible;
    std::optional<int64_t> notAfter;
    std::optional<int64_t> notBefore;
};

MessageMetadata::MessageMetadata(int64_t timeVisible, int64_t visibleNotAfter, int64_t visibleNotBefore)
    : timeVisible_(timeVisible), visibleNotAfter_(visibleNotAfter), visibleNotBefore_(visibleNotBefore) {}

MessageMetadata::MessageMetadata(const std::string& json) : jsonString_(json) {
    const Received received = readReceived();
    timeVisible_ = received.timeVisible.value_or(0);
    visibleNotAfter_ = received.notAfter.value_or(0);
    visibleNotBefore_ = received.notBefore.value_or(0);
}

// Leaves jsonString_ empty, as the constructor from numbers does, so storeForMessage writes
// nothing for such an object. A limit the message does not have becomes 0.
MessageMetadata::MessageMetadata(const std::shared_ptr<MessageNormal>& message) {
    if (!message) {
        return;
    }
    timeVisible_ = message->getVisibleDuration();
    visibleNotAfter_ = message->getVisibleNotAfter() ? message->getVisibleNotAfter()->getMilliseconds() : 0;
    visibleNotBefore_ =
        message->getVisibleNotBefore() ? message->getVisibleNotBefore()->getMilliseconds() : 0;
}

MessageMetadata::Received MessageMetadata::readReceived() const {
    if (jsonString_.empty()) {
        return {};
    }
    // Parsing without exceptions yields a discarded value on bad text, which is not an object and
    // so ends in the same branch as a valid array or number.
    const nlohmann::json object = nlohmann::json::parse(jsonString_, nullptr, false);
    if (!object.is_object()) {
        VLOG_WARNING("This is not valid json! %s", jsonString_.c_str());
        return {};
    }
    // visible_after feeds notAfter and visible_before feeds notBefore. getJsonString uses the same
    // pairing, and the two must change together.
    return {member(object, kTimeVisible, [](const char*, const nlohmann::json& value) { return durationOf(value); }),
            member(object, kVisibleAfter,
                   [](const char* key, const nlohmann::json& value) { return timeOf(key, value, kGoneAtOnce); }),
            member(object, kVisibleBefore,
                   [](const char* key, const nlohmann::json& value) { return timeOf(key, value, kNeverVisible); })};
}

void MessageMetadata::storeForMessage(const std::string& messageId,
                                      const std::shared_ptr<Database>& database) const {
    if (jsonString_.empty()) {
        return;
    }
    VLOG(1, "jsonString = %s", jsonString_.c_str());
    const Received received = readReceived();
    // Only members that were sent are written: {"time_visible":0} stores 0, while {} leaves the
    // column untouched.
    if (received.timeVisible) {
        database->setMessageVisibleDuration(static_cast<int>(*received.timeVisible), messageId);
    }
    if (received.notAfter) {
        database->setMessageVisibleNotAfter(*received.notAfter, messageId);
    }
    if (received.notBefore) {
        database->setMessageVisibleNotBefore(*received.notBefore, messageId);
    }
}

std::string MessageMetadata::getJsonString() const {
    // Built anew from the numbers, so the text can differ from the one received: a time_visible of
    // 2.1 comes out as 3. Limits of 0 are left out, and with none left the result is an empty
    // string rather than "{}".
    nlohmann::json object = nlohmann::json::object();
    if (timeVisible_ != 0) {
        object[kTimeVisible] = timeVisible_;
    }
    if (visibleNotAfter_ != 0) {
        object[kVisibleAfter] = formatIsoTime(visibleNotAfter_);
    }
    if (visibleNotBefore_ != 0) {
        object[kVisibleBefore] = formatIsoTime(visibleNotBefore_);
    }
    return object.empty() ? std::string() : object.dump();
}

} // namespace vantorel
