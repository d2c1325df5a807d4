#pragma once

// The SDK's log front end. Every SDK source logs through the VLOG macros below;
// a call below the back end's cutoff costs one comparison.

#include <atomic>
#include <functional>
#include <string>

namespace vantorel {

class MessengerCommon;

// Receives every finished line (SDK level 0..6) when no messenger does.
using LogCallback = void (*)(int level, const char* line);
using LogLineCallback = std::function<void(const char* line)>;

void setLogCallback(LogCallback callback);
void setLogShowTime(bool show);
void setLogShowFile(bool show);
void setLogShowThread(bool show);
void setLogLevel(int sdkLevel);
void attachLogListener(MessengerCommon* messenger);
void detachLogListener();
void enableLogListener();
std::string addLogLineCallback(LogLineCallback callback);
void removeLogLineCallback(const std::string& key);

// Hands the preamble switches to the back end (date, time and uptime follow the time
// switch; the verbosity column is off, the pipe on).
void applyLogPreamble();
// Registers the SDK's handler with the back end again, with the attached messenger (or
// none) and the SDK verbosity; every other back-end callback is removed.
void registerLogCallback();

// A null name leaves the thread's name as it is.
void setThreadName(const char* name);
std::string getThreadName();
// Whether the calling thread's name begins with the name; false for a null name.
bool isRunningOnThread(const char* name);

namespace logbackend {
// Highest back-end verbosity that currently reaches any receiver (the greater of the
// standard-error output's and the callbacks' verbosities). Kept by the back end.
extern std::atomic<int> cutoff;
inline int currentCutoff() {
    return cutoff.load(std::memory_order_relaxed);
}
void log(int verbosity, const char* file, unsigned line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
} // namespace logbackend

} // namespace vantorel

// verbosity: -2 error, -1 warning, 0 information, 1..4 detail.
#define VLOG(verbosity, ...)                                                                  \
    do {                                                                                      \
        if (::vantorel::logbackend::currentCutoff() >= (verbosity)) {                         \
            ::vantorel::logbackend::log((verbosity), __FILE__, __LINE__, __VA_ARGS__);        \
        }                                                                                     \
    } while (0)
#define VLOG_ERROR(...) VLOG(-2, __VA_ARGS__)
#define VLOG_WARNING(...) VLOG(-1, __VA_ARGS__)
#define VLOG_INFO(...) VLOG(0, __VA_ARGS__)
