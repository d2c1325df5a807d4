#pragma once

#include <cstddef>
#include <curl/curl.h>

namespace vantorel {

// Brings curl's own informational lines into the SDK log at verbose 3. Header and data
// traffic is never logged: it carries the credentials.
class CurlLogger {
public:
    // Whether the lines would reach the log at all.
    static bool isWanted();
    // CURLOPT_DEBUGFUNCTION.
    static int log(CURL* curl, curl_infotype type, char* data, std::size_t size, void* userData);
};

} // namespace vantorel
