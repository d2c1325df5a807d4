#pragma once

// Shared by the fuzz targets of this folder.

#include "misc/LogBackend.h"
#include "misc/log.h"

#include <cstdio>
#include <cstdlib>

namespace vantorel::fuzz {

inline void discardLine(int /*level*/, const char* /*line*/) {}

// Log lines are formatted and delivered as in the program, at every verbosity, to a log
// function that drops them, instead of flooding the fuzzer's output.
inline void quietLog() {
    LogBackend::instance().setStderrVerbosity(logbackend::kVerbosityOff);
    setLogCallback(discardLine);
    setLogLevel(6);
}

// A broken property is a crash for the fuzzer, which keeps the input that caused it.
inline void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property does not hold: %s\n", property);
        std::abort();
    }
}

} // namespace vantorel::fuzz
