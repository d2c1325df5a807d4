#include "objects/MessageMetadata.h"

#include "db/Database.h"
#include "misc/log.h"
#include "misc/timetext.h"
#include "objects/MessageNormal.h"
#include "objects/Time.h"

#include <nlohmann/json.hpp>

namespace vantorel {

namespace {

constexpr const char* kTimeVisible = "time_visible";
constexpr const char* kVisibleAfter = "visible_after";
constexpr const char* kVisibleBefore = "visible_before";

int64_t timeAt(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() ? parseIsoTime(found->get<std::string>()) : 0;
}

} // namespace

MessageMetadata::MessageMetadata(int64_t timeVisible, int64_t visibleNotAfter, int64_t visibleNotBefore)
    : timeVisible_(timeVisible), visibleNotAfter_(visibleNotAfter), visibleNotBefore_(visibleNotBefore) {}

MessageMetadata::MessageMetadata(const std::string& json) : jsonString_(json) {
    try {
        const nlohmann::json object = nlohmann::json::parse(json);
        const auto duration = object.find(kTimeVisible);
        const int64_t timeVisible = duration != object.end() ? duration->get<int64_t>() : 0;
        const int64_t notAfter = timeAt(object, kVisibleAfter);
        const int64_t notBefore = timeAt(object, kVisibleBefore);
        timeVisible_ = timeVisible;
        visibleNotAfter_ = notAfter;
        visibleNotBefore_ = notBefore;
    } catch (const nlohmann::json::exception& error) {
        VLOG_WARNING("This is not valid json! %s", error.what());
    }
}

MessageMetadata::MessageMetadata(const std::shared_ptr<MessageNormal>& message) {
    if (!message) {
        return;
    }
    timeVisible_ = message->getVisibleDuration();
    visibleNotAfter_ = message->getVisibleNotAfter() ? message->getVisibleNotAfter()->getMilliseconds() : 0;
    visibleNotBefore_ =
        message->getVisibleNotBefore() ? message->getVisibleNotBefore()->getMilliseconds() : 0;
}

void MessageMetadata::storeForMessage(const std::string& messageId,
                                      const std::shared_ptr<Database>& database) const {
    if (jsonString_.empty()) {
        return;
    }
    VLOG(1, "jsonString = %s", jsonString_.c_str());
    nlohmann::json object;
    try {
        object = nlohmann::json::parse(jsonString_);
    } catch (const nlohmann::json::exception& error) {
        VLOG_WARNING("This is not valid json! %s", error.what());
        return;
    }
    // Each member on its own, so that one of the wrong kind does not cost the others.
    const auto store = [&object](const char* key, const auto& write) {
        const auto found = object.find(key);
        if (found == object.end()) {
            return;
        }
        try {
            write(*found);
        } catch (const nlohmann::json::exception& error) {
            VLOG_WARNING("This is not valid json! %s", error.what());
        }
    };
    store(kTimeVisible, [&](const nlohmann::json& value) {
        database->setMessageVisibleDuration(value.get<int>(), messageId);
    });
    store(kVisibleAfter, [&](const nlohmann::json& value) {
        database->setMessageVisibleNotAfter(parseIsoTime(value.get<std::string>()), messageId);
    });
    store(kVisibleBefore, [&](const nlohmann::json& value) {
        database->setMessageVisibleNotBefore(parseIsoTime(value.get<std::string>()), messageId);
    });
}

std::string MessageMetadata::getJsonString() const {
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
