/*
 * Passes the text lines among curl's debug messages to the log and drops the other types.
 */
#include "http/CurlLogger.h"

#include "misc/log.h"

namespace vantorel {

namespace {
constexpr int kVerbosity = 3;
} // namespace

bool CurlLogger::isWanted() {
    return logbackend::currentCutoff() >= kVerbosity;
}

int CurlLogger::log(CURL* /*curl*/, curl_infotype type, char* data, std::size_t size, void* /*userData*/) {
    if (type != CURLINFO_TEXT) {
        return 0;
    }
    // The data has no terminating NUL; size alone bounds the print.
    if (size > 0 && data[size - 1] == '\n') {
        --size;
    }
    VLOG(kVerbosity, "%.*s", static_cast<int>(size), data);
    return 0;
}

} // namespace vantorel
