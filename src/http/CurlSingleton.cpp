#include "http/CurlSingleton.h"

#include "misc/LogBackend.h"
#include "misc/log.h"

#include <curl/curl.h>
#include <stdexcept>

namespace vantorel {

CurlSingleton& CurlSingleton::instance() {
    static CurlSingleton singleton;
    return singleton;
}

CurlSingleton::CurlSingleton() {
    // The destructor logs at process exit: the log back end must be made first so that it
    // is destroyed after this object.
    LogBackend::instance();
    VLOG(1, "curl_global_init");
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        throw std::runtime_error("curl_global_init() failed");
    }
}

CurlSingleton::~CurlSingleton() {
    VLOG(1, "curl_global_cleanup");
    curl_global_cleanup();
}

} // namespace vantorel
