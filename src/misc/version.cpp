#include "misc/version.h"

#include "misc/log.h"

namespace vantorel {

namespace {
constexpr const char* kSdkVersion = "4.6.1-10426";
constexpr const char* kPlatformName = "Linux";
} // namespace

std::string getSdkVersion() {
    return kSdkVersion;
}

std::string getPlatformName() {
    return kPlatformName;
}

void logSdkVersion() {
    VLOG_INFO("Communication SDK version %s", kSdkVersion);
}

} // namespace vantorel
