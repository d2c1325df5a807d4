/*
 * Splits an absolute URL into the parts a connection needs, and prepares a URL for the log.
 * Parsing takes off the scheme and the fragment, then separates the authority, strips user
 * information and port from it, and divides what is left into path and query. A port of 0 marks a
 * URL that names none, which getUrlPort replaces by the scheme's default. The log form works on
 * the raw text, so it does not need a URL that parses.
 */
#include "http/HttpUrl.h"

#include "misc/Helper.h"

#include <algorithm>
#include <charconv>

namespace vantorel {

namespace {
constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;
constexpr int kHighestPort = 65535;
constexpr const char* kSchemeEnd = "://";

std::optional<int> parsePort(const std::string& text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The end check refuses trailing text such as "80x", and the lower bound refuses 0, which
    // HttpUrl keeps for "no port".
    if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > kHighestPort) {
        return std::nullopt;
    }
    return port;
}
} // namespace

std::optional<HttpUrl> HttpUrl::parse(const std::string& url) {
    const std::size_t schemeEnd = url.find(kSchemeEnd);
    if (schemeEnd == std::string::npos || schemeEnd == 0) {
        return std::nullopt;
    }
    HttpUrl parsed;
    parsed.scheme = url.substr(0, schemeEnd);
    const std::string rest = url.substr(schemeEnd + std::char_traits<char>::length(kSchemeEnd));
    const std::string withoutFragment = rest.substr(0, rest.find('#'));

    const std::size_t authorityEnd = withoutFragment.find_first_of("/?");
    std::string authority = withoutFragment.substr(0, authorityEnd);
    // The last "@" counts, so user information that itself holds an "@" is removed whole.
    const std::size_t userEnd = authority.rfind('@');
    if (userEnd != std::string::npos) {
        authority.erase(0, userEnd + 1);
    }
    const std::size_t colon = authority.rfind(':');
    const std::size_t bracket = authority.find(']'); // an IPv6 literal holds colons itself
    // In "[::1]" the last colon, at 2, lies before the bracket at 4 and starts no port; in
    // "[::1]:8443" it is at 5 and does.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        const std::string portText = authority.substr(colon + 1);
        authority.erase(colon);
        if (!portText.empty()) {
            const std::optional<int> port = parsePort(portText);
            if (!port) {
                return std::nullopt;
            }
            parsed.port = *port;
        }
    }
    if (authority.empty()) {
        return std::nullopt;
    }
    parsed.host = authority;

    if (authorityEnd != std::string::npos) {
        const std::string target = withoutFragment.substr(authorityEnd);
        const std::size_t queryStart = target.find('?');
        const std::string path = target.substr(0, queryStart);
        // For "/a?x=1" the path becomes "a" and the query "x=1"; for "?x=1" the path is empty, and
        // substr(1) on it would throw.
        parsed.path = path.empty() ? path : path.substr(1);
        if (queryStart != std::string::npos) {
            parsed.query = target.substr(queryStart + 1);
        }
    }
    return parsed;
}

bool HttpUrl::usesTls() const {
    // Schemes are case-insensitive: "HTTPS" must not send the credentials in the clear.
    return Helper::equalsIgnoreCase(scheme, "https") || Helper::equalsIgnoreCase(scheme, "wss");
}

std::string HttpUrl::getPathWithQuery() const {
    return query.empty() ? path : path + "?" + query;
}

int getUrlPort(const HttpUrl& url) {
    if (url.port != 0) {
        return url.port;
    }
    return url.usesTls() ? kHttpsPort : kHttpPort;
}

std::string getUrlForLog(const std::string& url) {
    const size_t fragment = url.find('#');
    const size_t queryStart = url.find('?');
    // A "?" after the "#" belongs to the fragment. Without a fragment npos is the largest value,
    // so the second comparison is false.
    if (queryStart == std::string::npos || queryStart > fragment) {
        return url.substr(0, fragment);
    }
    std::string shown = url.substr(0, queryStart);
    const std::string query = url.substr(queryStart + 1, fragment == std::string::npos ? fragment : fragment - queryStart - 1);
    char separator = '?';
    // The query "x=1&y" is shown as "?x=***&y". The bound includes the size so that an empty
    // parameter after a final "&" still shows its separator.
    for (size_t start = 0; start <= query.size();) {
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string parameter = query.substr(start, end - start);
        const size_t equals = parameter.find('=');
        shown += separator;
        shown += parameter.substr(0, equals);
        if (equals != std::string::npos) {
            shown += "=***";
        }
        separator = '&';
        start = end + 1;
    }
    return shown;
}

} // namespace vantorel
