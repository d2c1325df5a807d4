#pragma once

#include <atomic>
#include <cstdint>
#include <linphone/core.h>
#include <string>

namespace vantorel {

// The bridge from liblinphone's logging service to the SDK log, one per process. Each line
// goes to the SDK level that matches liblinphone's level; while the core thread iterates,
// the first line of an iteration is preceded by a start marker and the iteration's end is
// marked after it. The SIP stack's lines never carry a SIP message's body: message texts
// and the bodies of other requests stay out of the SDK log.
class LinphoneLoggingSingleton {
public:
    static LinphoneLoggingSingleton& instance();
    ~LinphoneLoggingSingleton();
    LinphoneLoggingSingleton(const LinphoneLoggingSingleton&) = delete;
    LinphoneLoggingSingleton& operator=(const LinphoneLoggingSingleton&) = delete;

    // Lets every level of liblinphone's output through.
    void enableAllLevels();
    void startIterate();
    // Returns whether liblinphone logged since startIterate.
    bool endIterate(long long durationMs);

    // The SDK level of a liblinphone level (-2 error, -1 warning, 2..4 detail); false for an
    // undefined level, whose lines are dropped. The level is taken as the number it is on the
    // wire from C: an undefined one is no value of the enumeration.
    static bool sdkLevelOf(int level, int& sdkLevel);
    // The line as the SDK logs it: a SIP or HTTP message keeps its start line and headers.
    static std::string withoutBody(const std::string& message);
    // Also for the SIP stack's channel dumps: a dump that is not a start line and headers
    // (a piece of a long message's body) is left out whole, as "[N bytes not logged]"; so is
    // a body the SIP stack prints after inflating it.
    static std::string withoutPayload(const std::string& message);
    // A SIP message's Subject header (a room's subject) keeps its name only:
    // "Subject: [N bytes not logged]", in full or compact form.
    static std::string withoutSubjects(const std::string& message);
    // What the logging service hands over; also called directly by tests.
    void forward(int level, const char* message);

private:
    LinphoneLoggingSingleton();

    std::atomic<bool> inIterate{false};
    std::atomic<bool> loggedInIterate{false};
    LinphoneLoggingServiceCbs* callbacks = nullptr;
    LinphoneLoggingService* service = nullptr;
};

} // namespace vantorel
