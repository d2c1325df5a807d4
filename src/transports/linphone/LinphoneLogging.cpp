#include "transports/linphone/LinphoneLogging.h"

#include "misc/LogBackend.h"
#include "misc/log.h"

#include <belr/grammarbuilder.h>
#include <cstring>

namespace vantorel {

namespace {

// The source path that the SIP stack's lines carry in the SDK log.
constexpr const char* kSourcePath = "src/transports/linphone/LinphoneLogging";
constexpr unsigned kAllLevels = 63;

void logBridged(int verbosity, const char* text) {
    if (logbackend::currentCutoff() >= verbosity) {
        logbackend::log(verbosity, kSourcePath, 0, "%s", text);
    }
}

void onLogMessageWritten(LinphoneLoggingService* service, const char*, LinphoneLogLevel level,
                         const char* message) {
    auto* bridge = static_cast<LinphoneLoggingSingleton*>(
        linphone_logging_service_cbs_get_user_data(linphone_logging_service_get_current_callbacks(service)));
    if (bridge != nullptr) {
        bridge->forward(level, message);
    }
}

} // namespace

LinphoneLoggingSingleton& LinphoneLoggingSingleton::instance() {
    static LinphoneLoggingSingleton bridge;
    return bridge;
}

LinphoneLoggingSingleton::LinphoneLoggingSingleton() {
    callbacks = linphone_factory_create_logging_service_cbs(linphone_factory_get());
    service = linphone_logging_service_get();
    linphone_logging_service_cbs_set_user_data(callbacks, this);
    linphone_logging_service_cbs_set_log_message_written(callbacks, onLogMessageWritten);
    linphone_logging_service_add_callbacks(service, callbacks);
}

LinphoneLoggingSingleton::~LinphoneLoggingSingleton() {
    VLOG(1, "~LinphoneLoggingSingleton - clear belr grammar");
    belr::GrammarLoader::get().clear();
}

void LinphoneLoggingSingleton::enableAllLevels() {
    linphone_logging_service_set_log_level_mask(service, kAllLevels);
}

void LinphoneLoggingSingleton::startIterate() {
    loggedInIterate = false;
    inIterate = true;
}

bool LinphoneLoggingSingleton::endIterate(long long durationMs) {
    inIterate = false;
    const bool logged = loggedInIterate;
    if (logged) {
        if (durationMs != 0) {
            VLOG(1, "\\ linphone_core_iterate end (%lld) /", durationMs);
        } else {
            VLOG(1, "\\ linphone_core_iterate end   /");
        }
    }
    return logged;
}

bool LinphoneLoggingSingleton::sdkLevelOf(LinphoneLogLevel level, int& sdkLevel) {
    switch (level) {
    case LinphoneLogLevelDebug:
        sdkLevel = 4;
        return true;
    case LinphoneLogLevelTrace:
        sdkLevel = 3;
        return true;
    case LinphoneLogLevelMessage:
        sdkLevel = 2;
        return true;
    case LinphoneLogLevelWarning:
        sdkLevel = logbackend::kVerbosityWarning;
        return true;
    case LinphoneLogLevelError:
    case LinphoneLogLevelFatal:
        sdkLevel = logbackend::kVerbosityError;
        return true;
    }
    return false;
}

std::string LinphoneLoggingSingleton::withoutBody(const std::string& message) {
    // The SIP stack prints whole SIP messages, whose bodies carry chat texts, participant
    // lists and keys: only the part up to the empty line after the headers is kept.
    const size_t end = message.find("\r\n\r\n");
    if (end == std::string::npos || end + 4 >= message.size()) {
        return message;
    }
    return message.substr(0, end) + "\r\n\r\n[body of " + std::to_string(message.size() - end - 4) +
           " bytes not logged]";
}

void LinphoneLoggingSingleton::forward(LinphoneLogLevel level, const char* message) {
    if (inIterate && !loggedInIterate) {
        VLOG(1, "/ linphone_core_iterate start \\");
        loggedInIterate = true;
    }
    int sdkLevel = 0;
    if (!sdkLevelOf(level, sdkLevel)) {
        return;
    }
    logBridged(sdkLevel, withoutBody(message != nullptr ? message : "").c_str());
}

} // namespace vantorel
