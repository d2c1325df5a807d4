#include "misc/log.h"

#include "communication-sdk/MessengerCommon.h"
#include "misc/LogBackend.h"
#include "misc/Uuid.h"
#include "misc/unicode.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string_view>

namespace vantorel {

namespace {

constexpr const char* kCallbackId = "vantorel";
constexpr std::size_t kLineBufferSize = 5000;
constexpr int kDefaultSdkVerbosity = 9;
constexpr int kMostDetailedSdkLevel = 6;
// Verbosities -2..3 map one to one onto SDK levels 0..5; everything else is level 6.
constexpr int kLastMappedVerbosity = 3;
constexpr int kVerbosityToLevelOffset = 2;

// Set by the application before its SDK threads run; atomics so that a late change
// is still well defined.
std::atomic<LogCallback> logFunction{nullptr};
std::atomic<MessengerCommon*> attachedMessenger{nullptr};
std::atomic<bool> deliverToMessenger{false};
std::atomic<bool> showTime{true};
std::atomic<bool> showFile{true};
std::atomic<bool> showThread{true};
std::atomic<int> sdkVerbosity{kDefaultSdkVerbosity};

// Used by one message at a time: the back end serialises its handler calls.
char lineBuffer[kLineBufferSize];

std::shared_mutex lineCallbacksMutex;
std::map<std::string, LogLineCallback> lineCallbacks;

int sdkLevelForVerbosity(int verbosity) {
    if (verbosity >= logbackend::kVerbosityError && verbosity <= kLastMappedVerbosity) {
        return verbosity + kVerbosityToLevelOffset;
    }
    return kMostDetailedSdkLevel;
}

// Cuts the text before its first invalid UTF-8 sequence and marks the line as truncated then.
void formatLine(const LogBackend::Message& message) {
    std::string_view text(message.text);
    std::size_t validLength = validUtf8PrefixLength(text);
    int kept = static_cast<int>(std::min<std::size_t>(validLength, INT_MAX));
    bool truncated = validLength != text.size();
    std::snprintf(lineBuffer, sizeof lineBuffer, truncated ? "%s (truncated) %.*s" : "%s %.*s", message.preamble,
                  kept, message.text);
}

void onLogMessage(void* userData, const LogBackend::Message& message) {
    // The line is formatted once, and only when some receiver takes it.
    bool formatted = false;
    auto line = [&]() -> const char* {
        if (!formatted) {
            formatLine(message);
            formatted = true;
        }
        return lineBuffer;
    };

    auto* messenger = static_cast<MessengerCommon*>(userData);
    LogCallback function = logFunction.load();
    if (deliverToMessenger.load() && messenger != nullptr) {
        messenger->log(sdkLevelForVerbosity(message.verbosity), line());
    } else if (function != nullptr) {
        function(sdkLevelForVerbosity(message.verbosity), line());
    }

    std::shared_lock lock(lineCallbacksMutex);
    for (const auto& entry : lineCallbacks) {
        entry.second(line());
    }
}

} // namespace

void applyLogPreamble() {
    LogBackend::Preamble preamble;
    preamble.date = showTime.load();
    preamble.time = showTime.load();
    preamble.uptime = showTime.load();
    preamble.thread = showThread.load();
    preamble.file = showFile.load();
    preamble.verbosity = false;
    preamble.pipe = true;
    LogBackend::instance().setPreamble(preamble);
}

void registerLogCallback() {
    // One step, so that lines of other threads keep arriving while it runs.
    LogBackend::instance().replaceAllCallbacks(kCallbackId, onLogMessage, attachedMessenger.load(),
                                               sdkVerbosity.load());
}

void setLogCallback(LogCallback callback) {
    logFunction.store(callback);
}

void setLogShowTime(bool show) {
    showTime.store(show);
    applyLogPreamble();
}

void setLogShowFile(bool show) {
    showFile.store(show);
    applyLogPreamble();
}

void setLogShowThread(bool show) {
    showThread.store(show);
    applyLogPreamble();
}

void setLogLevel(int sdkLevel) {
    if (sdkLevel >= 0 && sdkLevel <= kMostDetailedSdkLevel) {
        sdkVerbosity.store(sdkLevel - kVerbosityToLevelOffset);
    }
    registerLogCallback();
    VLOG_WARNING("Log level was modified to %d", sdkVerbosity.load());
}

void attachLogListener(MessengerCommon* messenger) {
    applyLogPreamble();
    LogBackend::instance().setStderrVerbosity(logbackend::kVerbosityOff);
    attachedMessenger.store(messenger);
    registerLogCallback();
}

void detachLogListener() {
    deliverToMessenger.store(false);
    attachedMessenger.store(nullptr);
    registerLogCallback();
}

void enableLogListener() {
    deliverToMessenger.store(true);
}

std::string addLogLineCallback(LogLineCallback callback) {
    std::string key = Uuid::generate().toString();
    std::unique_lock lock(lineCallbacksMutex);
    lineCallbacks.emplace(key, std::move(callback));
    return key;
}

void removeLogLineCallback(const std::string& key) {
    std::unique_lock lock(lineCallbacksMutex);
    lineCallbacks.erase(key);
}

void setThreadName(const char* name) {
    LogBackend::setThreadName(name);
}

std::string getThreadName() {
    char name[50];
    LogBackend::getThreadName(name, sizeof name);
    return name;
}

bool isRunningOnThread(const char* name) {
    if (name == nullptr) {
        return false;
    }
    char current[20];
    LogBackend::getThreadName(current, sizeof current);
    return std::strncmp(current, name, std::strlen(name)) == 0;
}

} // namespace vantorel
