#pragma once

#include <optional>
#include <string>

namespace vantorel {

// The parts of an absolute URL that one attempt needs: "scheme://[user@]host[:port]
// [/path][?query][#fragment]". User information and fragment are not kept.
struct HttpUrl {
    std::string scheme;
    std::string host;
    int port = 0;      // 0 when the URL names none
    std::string path;  // without its leading "/"
    std::string query; // without its "?"

    // Empty when the scheme or the host is missing or empty, or the port is no number
    // from 1 to 65535.
    static std::optional<HttpUrl> parse(const std::string& url);

    // "https" and "wss" (in any case): the only schemes the HTTP engine fetches.
    bool usesTls() const;
    // The path and, when the URL has one, "?" and the query, as they stand.
    std::string getPathWithQuery() const;
};

// The URL's port; without one 443 for TLS schemes, else 80.
int getUrlPort(const HttpUrl& url);

// The URL as the log shows it: a query's values may carry an invitation or a session id, so
// only the names of its parameters stay ("name=***"); a fragment is left out.
std::string getUrlForLog(const std::string& url);

} // namespace vantorel
