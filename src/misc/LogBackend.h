#pragma once

// The log back end: verbosity filtering, the per-line preamble, per-thread names,
// callbacks and the standard-error output. The SDK's front end (log.h) sits on top.

#include <cstdarg>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace vantorel {

namespace logbackend {
// Verbosities: fatal -3, error -2, warning -1, info 0, detail 1..9; -9 switches an
// output off.
constexpr int kVerbosityFatal = -3;
constexpr int kVerbosityError = -2;
constexpr int kVerbosityWarning = -1;
constexpr int kVerbosityInfo = 0;
constexpr int kVerbosityMax = 9;
constexpr int kVerbosityOff = -9;
} // namespace logbackend

class LogBackend {
public:
    // One line as a callback sees it; every pointer is valid during the call only.
    struct Message {
        int verbosity;
        const char* file;
        unsigned line;
        const char* preamble;
        const char* text;
    };
    using Handler = void (*)(void* userData, const Message& message);

    // Which columns the preamble shows.
    struct Preamble {
        bool date = true;
        bool time = true;
        bool uptime = true;
        bool thread = true;
        bool file = true;
        bool verbosity = true;
        bool pipe = true;
    };

    static LogBackend& instance();

    void log(int verbosity, const char* file, unsigned line, const char* format, va_list args)
        __attribute__((format(printf, 5, 0)));

    // A callback receives every message whose verbosity is at most its own. Adding under
    // an id that is taken replaces that callback. Handlers run under the back end's lock,
    // one at a time; they must not add or remove callbacks.
    void addCallback(const std::string& id, Handler handler, void* userData, int verbosity);
    bool removeCallback(const std::string& id);
    void removeAllCallbacks();
    // Removes every callback and adds this one in one step: no message falls between, and
    // the cutoff goes straight to its new value.
    void replaceAllCallbacks(const std::string& id, Handler handler, void* userData, int verbosity);

    void setStderrVerbosity(int verbosity);
    int stderrVerbosity() const;

    void setPreamble(const Preamble& preamble);
    Preamble preamble() const;

    // The calling thread's name is kept in full here; the operating system's copy is cut
    // to what the system allows (15 bytes on Linux). A null name is ignored.
    static void setThreadName(const char* name);
    // Copies the calling thread's name, cut to fit, NUL-terminated, into the buffer.
    static void getThreadName(char* buffer, std::size_t size);

private:
    struct Callback {
        std::string id;
        Handler handler;
        void* userData;
        int verbosity;
    };

    LogBackend() = default;
    void updateCutoff();
    void formatPreamble(char* buffer, std::size_t size, int verbosity, const char* file, unsigned line) const;

    mutable std::recursive_mutex mutex_;
    std::vector<Callback> callbacks_;
    int stderrVerbosity_ = logbackend::kVerbosityInfo;
    Preamble preamble_;
};

} // namespace vantorel
