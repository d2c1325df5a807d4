#include "objects/MessageMetadata.h"

#include "misc/log.h"
#include "misc/timetext.h"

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

MessageMetadata::MessageMetadata(const std::string& json) {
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
