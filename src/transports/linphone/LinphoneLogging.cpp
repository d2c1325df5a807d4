#include "transports/linphone/LinphoneLogging.h"

#include "misc/LogBackend.h"
#include "misc/log.h"

#include <algorithm>
#include <belr/grammarbuilder.h>
#include <cctype>
#include <cstring>
#include <string_view>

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

bool LinphoneLoggingSingleton::sdkLevelOf(int level, int& sdkLevel) {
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

namespace {

constexpr std::string_view kChannelPrefix = "channel [";
// The SIP stack prints a compressed body once it has inflated it: a group room's
// information, with its subject and its members' addresses.
constexpr std::string_view kInflatedPrefix = "Body has been uncompressed:";
constexpr std::string_view kHeadersEnd = "\r\n\r\n";

// Whether the text begins with the start line of a SIP or HTTP request or response.
bool beginsWithStartLine(std::string_view text) {
    const size_t lineEnd = text.find("\r\n");
    if (lineEnd == std::string_view::npos) {
        return false;
    }
    const std::string_view line = text.substr(0, lineEnd);
    if (line.starts_with("SIP/2.0 ") || line.starts_with("HTTP/1.")) {
        return true;
    }
    const size_t lastSpace = line.rfind(' ');
    if (lastSpace == std::string_view::npos || line.find(' ') == lastSpace) {
        return false;
    }
    const std::string_view version = line.substr(lastSpace + 1);
    return version == "SIP/2.0" || version.starts_with("HTTP/1.");
}

// An HTTP request's target names a file on the file server, which is enough to fetch it:
// the start line keeps its method and version only.
std::string withoutHttpTarget(std::string_view text) {
    const size_t lineEnd = text.find("\r\n");
    const size_t firstSpace = text.find(' ');
    const size_t lastSpace = text.rfind(' ', lineEnd);
    if (lineEnd == std::string_view::npos || firstSpace >= lastSpace ||
        !text.substr(lastSpace + 1, lineEnd - lastSpace - 1).starts_with("HTTP/1.")) {
        return std::string(text);
    }
    return std::string(text.substr(0, firstSpace + 1)) + "[target not logged]" + std::string(text.substr(lastSpace));
}

std::string notLogged(size_t bytes) {
    std::string text = "[";
    text += std::to_string(bytes);
    text += " bytes not logged]";
    return text;
}

} // namespace

std::string LinphoneLoggingSingleton::withoutBody(const std::string& message) {
    // The SIP stack prints whole SIP and HTTP messages, whose bodies carry chat texts,
    // participant lists, file links and keys: only the part up to the empty line after the
    // headers is kept.
    const size_t end = message.find(kHeadersEnd);
    if (end == std::string::npos || end + kHeadersEnd.size() >= message.size()) {
        return message;
    }
    const size_t body = end + kHeadersEnd.size();
    return message.substr(0, body) + "[body of " + std::to_string(message.size() - body) + " bytes not logged]";
}

std::string LinphoneLoggingSingleton::withoutPayload(const std::string& message) {
    // A channel dump is one line about the channel and then what went over it. A long
    // message is read and logged in pieces, and a piece after the first holds body only:
    // only a start line and its headers are kept.
    const size_t lineEnd = message.find('\n');
    if (message.starts_with(kInflatedPrefix) && lineEnd != std::string::npos) {
        return message.substr(0, lineEnd + 1) + notLogged(message.size() - lineEnd - 1);
    }
    if (!message.starts_with(kChannelPrefix) || lineEnd == std::string::npos) {
        return withoutBody(message);
    }
    std::string_view payload = std::string_view(message).substr(lineEnd + 1);
    if (payload.empty()) {
        return message;
    }
    const std::string head = message.substr(0, lineEnd + 1);
    if (!beginsWithStartLine(payload)) {
        return head + notLogged(payload.size());
    }
    const std::string kept = withoutHttpTarget(payload);
    payload = kept;
    const size_t headersEnd = payload.find(kHeadersEnd);
    if (headersEnd == std::string_view::npos) {
        // Headers alone, or headers cut by the read: whatever follows the last header line
        // may be body.
        const size_t lastLine = payload.rfind("\r\n");
        if (lastLine == std::string_view::npos || lastLine + 2 == payload.size()) {
            return head + kept;
        }
        return head + std::string(payload.substr(0, lastLine + 2)) + notLogged(payload.size() - lastLine - 2);
    }
    return head + withoutBody(std::string(payload));
}

std::string LinphoneLoggingSingleton::withoutSubjects(const std::string& message) {
    std::string kept;
    size_t start = 0;
    for (size_t lineEnd = message.find('\n'); lineEnd != std::string::npos; lineEnd = message.find('\n', start)) {
        kept.append(message, start, lineEnd + 1 - start);
        start = lineEnd + 1;
        const size_t colon = message.find(':', start);
        const size_t next = message.find('\n', start);
        if (colon == std::string::npos || colon > next) {
            continue;
        }
        std::string name = message.substr(start, colon - start);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
            name.pop_back();
        }
        if (name != "subject" && name != "s") {
            continue;
        }
        size_t valueEnd = next == std::string::npos ? message.size() : next;
        if (valueEnd > colon && message[valueEnd - 1] == '\r') {
            --valueEnd;
        }
        kept.append(message, start, colon + 1 - start);
        // Appended apart: gcc 12 reports a false overlap (-Wrestrict) in " " + a temporary.
        kept += ' ';
        kept += notLogged(valueEnd - colon - 1);
        start = valueEnd;
    }
    kept.append(message, start, std::string::npos);
    return kept;
}

void LinphoneLoggingSingleton::forward(int level, const char* message) {
    if (inIterate && !loggedInIterate) {
        VLOG(1, "/ linphone_core_iterate start \\");
        loggedInIterate = true;
    }
    int sdkLevel = 0;
    if (!sdkLevelOf(level, sdkLevel)) {
        return;
    }
    logBridged(sdkLevel, withoutSubjects(withoutPayload(message != nullptr ? message : "")).c_str());
}

} // namespace vantorel
