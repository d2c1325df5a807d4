/*
 * Logs why the process is dying and then passes control on. installTerminateHandler swaps in
 * onTerminate and remembers the handler it replaced; onTerminate logs the thread, the exception
 * text and the stack before calling that one.
 */
#include "threads/TerminateHandler.h"

#include "misc/log.h"

#include <array>
#include <cstdlib>
#include <exception>
#include <execinfo.h>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace vantorel {
namespace {

std::terminate_handler previousHandler = nullptr;

// The SDK's own threads are named "Core", "Sdk" or "Output" followed by the suffix that the
// application chose; the error line names them by their class, so that it reads the same
// whatever the suffix.
constexpr std::array<std::pair<std::string_view, const char*>, 3> threadClasses{{
    {"Core", "CoreThread"},
    {"Sdk", "SdkThread"},
    {"Output", "OutputThread"},
}};

std::string dyingThreadName() {
    std::string name = getThreadName();
    // Matches by prefix, so "CoreApp" gives "CoreThread"; a name without a listed prefix is
    // returned unchanged.
    for (const auto& [prefix, className] : threadClasses) {
        if (name.starts_with(prefix)) {
            return className;
        }
    }
    return name;
}

std::string currentExceptionText() {
    // Null when std::terminate was called with no exception being handled; rethrowing is how the
    // text of an exception of unknown type is reached.
    const std::exception_ptr exception = std::current_exception();
    if (!exception) {
        return "no active exception";
    }
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

std::string stackTrace() {
    void* frames[64];
    // Records at most 64 frames; a deeper stack loses its outermost callers.
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr) {
        return "(unavailable)";
    }
    std::string trace;
    for (int i = 0; i < count; ++i) {
        trace.append(symbols[i]).append("\n");
    }
    // The strings live in the same block as the array, so one free releases everything.
    std::free(symbols);
    return trace;
}

[[noreturn]] void onTerminate() {
    const std::string thread = dyingThreadName();
    VLOG_ERROR("Unhandled exception in %s: %s", thread.c_str(), currentExceptionText().c_str());
    VLOG_ERROR("This is the stacktrace:\n%s", stackTrace().c_str());
    if (previousHandler != nullptr) {
        previousHandler();
    }
    // Reached when there was no earlier handler or it returned, since a terminate handler must not
    // return.
    std::abort();
}

} // namespace

void installTerminateHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = std::set_terminate(onTerminate); });
}

} // namespace vantorel
