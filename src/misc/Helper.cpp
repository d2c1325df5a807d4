#include "misc/Helper.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <limits>
#include <optional>
#include <string_view>
// GCC 12 reports false "may be used uninitialized" warnings inside <regex> when
// optimising with sanitizers; the library is not ours to change. (Clang has no such group.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <sstream>
#include <stdexcept>

namespace vantorel {

namespace {

constexpr std::int64_t kMillisecondsPerSecond = 1000;
constexpr const char* kInviteStringFormat = "?format=invitestring";
constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;
constexpr int kLargestPort = 65535;
constexpr std::size_t npos = std::string_view::npos;

// The characters at which a pattern's "." stops.
constexpr std::string_view kLineBreaks = "\r\n";

std::size_t lineEnd(std::string_view text, std::size_t from) {
    return std::min(text.find_first_of(kLineBreaks, from), text.size());
}

// Start of the last occurrence of needle that begins between first and last (both
// included), or npos. Looks at that stretch of the text only.
std::size_t rfindBetween(std::string_view text, std::string_view needle, std::size_t first,
                         std::size_t last) {
    if (last < first || first > text.size()) {
        return npos;
    }
    const std::size_t found = text.substr(first, last - first + needle.size()).rfind(needle);
    return found == npos ? npos : first + found;
}

// The group of "prefix(.*)": the rest of the line after the first prefix.
std::optional<std::string> restOfLineAfter(std::string_view text, std::string_view prefix) {
    const std::size_t start = text.find(prefix);
    if (start == npos) {
        return std::nullopt;
    }
    const std::size_t from = start + prefix.size();
    return std::string(text.substr(from, lineEnd(text, from) - from));
}

// The group of "prefix(.*)suffix": from the first prefix that has a suffix after it on its
// line, up to the last such suffix (the group is greedy).
std::optional<std::string> groupBeforeLastSuffix(std::string_view text, std::string_view prefix,
                                                 std::string_view suffix) {
    std::size_t start = text.find(prefix);
    while (start != npos) {
        const std::size_t from = start + prefix.size();
        const std::size_t end = lineEnd(text, from);
        const std::size_t last = rfindBetween(text, suffix, from, end);
        if (last != npos) {
            return std::string(text.substr(from, last - from));
        }
        // Later prefixes on this line see only part of the same line.
        start = text.find(prefix, end);
    }
    return std::nullopt;
}

constexpr std::string_view kAppleCameraPrefix =
    "AV Capture: com.apple.avfoundation.avcapturedevice.built-in_video:";
constexpr const char* kAppleCameraNames[] = {"iPhone Back Facing Camera", "iPhone Front Facing Camera"};

// The name of the first built-in Apple camera id followed by a digit; nothing for a digit
// without a name.
std::optional<std::string> appleCameraName(std::string_view id) {
    for (std::size_t start = id.find(kAppleCameraPrefix); start != npos;
         start = id.find(kAppleCameraPrefix, start + 1)) {
        const std::size_t digit = start + kAppleCameraPrefix.size();
        if (digit < id.size() && std::isdigit(static_cast<unsigned char>(id[digit]))) {
            const std::size_t index = static_cast<std::size_t>(id[digit] - '0');
            return index < std::size(kAppleCameraNames) ? std::optional<std::string>(kAppleCameraNames[index])
                                                        : std::nullopt;
        }
    }
    return std::nullopt;
}

// The URL as it stands when it begins with a scheme and "://", else with "https://" in front.
std::string withScheme(const std::string& url) {
    const std::size_t end = url.find("://");
    const auto schemeCharacter = [](char character) {
        return std::isalnum(static_cast<unsigned char>(character)) || character == '+' || character == '-' ||
               character == '.';
    };
    const bool hasScheme =
        end != std::string::npos && end > 0 && std::isalpha(static_cast<unsigned char>(url[0])) &&
        std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(end), schemeCharacter);
    return hasScheme ? url : "https://" + url;
}

// A port: decimal digits only, 1 to 65535; the failures are named as callers expect them.
int parsePort(const std::string& text) {
    const auto isDigit = [](char character) { return character >= '0' && character <= '9'; };
    if (text.empty() || !std::all_of(text.begin(), text.end(), isDigit)) {
        throw std::invalid_argument("invalid stoi argument");
    }
    int port = 0;
    for (char digit : text) {
        port = port * 10 + (digit - '0');
        if (port > kLargestPort) {
            throw std::out_of_range("stoi argument out of range");
        }
    }
    if (port == 0) {
        throw std::out_of_range("stoi argument out of range");
    }
    return port;
}

// Host and port text of an authority without user information; an IPv6 host keeps its
// brackets.
std::pair<std::string, std::optional<std::string>> splitHostAndPort(const std::string& authority) {
    std::size_t hostEnd = authority.find(':');
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos || (close + 1 < authority.size() && authority[close + 1] != ':')) {
            throw std::invalid_argument("invalid stoi argument");
        }
        hostEnd = close + 1 < authority.size() ? close + 1 : std::string::npos;
    }
    if (hostEnd == std::string::npos) {
        return {authority, std::nullopt};
    }
    return {authority.substr(0, hostEnd), authority.substr(hostEnd + 1)};
}

} // namespace

std::string getCameraDisplayName(const std::string& id) {
    // In this order, the first that matches decides.
    for (std::string_view prefix : {"MSMFoundationCamera: ", "Directshow capture: ", "StaticImage: "}) {
        if (auto name = restOfLineAfter(id, prefix)) {
            return *name;
        }
    }
    if (auto name = appleCameraName(id)) {
        return *name;
    }
    if (auto name = groupBeforeLastSuffix(id, "AV Capture: ", "--")) {
        return *name;
    }
    return id;
}

std::vector<std::string> Helper::split(const std::string& text, char delimiter, bool ignoreTrailingDelimiter) {
    std::vector<std::string> parts;
    if (text.empty()) {
        return parts;
    }
    std::istringstream stream(ignoreTrailingDelimiter ? text : text + delimiter);
    std::string part;
    while (std::getline(stream, part, delimiter)) {
        parts.push_back(part);
    }
    return parts;
}

std::string Helper::join(const std::vector<std::string>& texts, const std::string& separator) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += text;
        joined += separator;
    }
    if (!texts.empty()) {
        joined.resize(joined.size() - separator.size());
    }
    return joined;
}

std::string Helper::replaceAll(std::string text, const std::string& pattern, const std::string& replacement) {
    if (pattern.empty()) {
        return text;
    }
    std::size_t position = 0;
    while ((position = text.find(pattern, position)) != std::string::npos) {
        text.replace(position, pattern.size(), replacement);
        position += replacement.size();
    }
    return text;
}

std::pair<std::string, std::string> Helper::splitFirstWord(const std::string& text) {
    std::vector<std::string> words = split(text, ' ', true);
    if (words.empty()) {
        return {"", ""};
    }
    if (words.size() == 1) {
        return {"", words[0]};
    }
    std::vector<std::string> rest(words.begin() + 1, words.end());
    return {words[0], join(rest, " ")};
}

std::string Helper::getLastToken(const std::string& text, char delimiter) {
    std::vector<std::string> parts = split(text, delimiter, true);
    return parts.empty() ? std::string() : parts.back();
}

bool Helper::isBase64Char(char character) {
    return std::isalnum(static_cast<unsigned char>(character)) || character == '+' || character == '/' ||
           character == '=';
}

bool Helper::equalsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string Helper::regexFirstGroup(const std::string& pattern, const std::string& text) {
    // The regex engine recurses once per character it matches: a long text would exhaust
    // the stack.
    if (text.size() > kMaxRegexTextLength) {
        VLOG_ERROR("regexFirstGroup: text of %zu bytes is longer than %zu, not searched", text.size(),
                   kMaxRegexTextLength);
        return "";
    }
    std::smatch match;
    if (std::regex_search(text, match, std::regex(pattern, std::regex::ECMAScript)) && match.size() > 1) {
        return match[1].str();
    }
    return "";
}

std::string Helper::getHtmlElementText(const std::string& tag, const std::string& text) {
    // What "<tag[^>]*>(.*)<\/tag[^>]*>" finds, with the tag taken literally, in linear time:
    // the opening tag ends at the first ">" after its name; the content stays on one line and
    // runs to the last closing tag there that a ">" follows somewhere.
    const std::string open = "<" + tag;
    const std::string close = "</" + tag;
    const std::string_view view(text);
    const std::size_t lastGt = view.rfind('>');
    std::size_t searchFrom = 0;
    for (;;) {
        const std::size_t start = view.find(open, searchFrom);
        const std::size_t openEnd = start == npos ? npos : view.find('>', start + open.size());
        if (openEnd == npos) {
            return "";
        }
        const std::size_t from = openEnd + 1;
        const std::size_t end = lineEnd(view, from);
        if (lastGt >= from + close.size()) {
            const std::size_t closing = rfindBetween(view, close, from, std::min(end, lastGt - close.size()));
            if (closing != npos) {
                return text.substr(from, closing - from);
            }
        }
        // Openings whose ">" is on this line as well find no closing tag either.
        searchFrom = view.rfind('>', end) + 1 - open.size();
    }
}

std::string Helper::addInviteStringFormat(const std::string& url) {
    return url.substr(0, url.find('#')) + kInviteStringFormat;
}

std::string Helper::getUrlFragment(const std::string& url) {
    std::size_t hash = url.find('#');
    return hash == std::string::npos ? std::string() : url.substr(hash + 1);
}

std::tuple<std::string, int, std::string> Helper::parseUrl(const std::string& url) {
    const std::string full = withScheme(url);
    const std::size_t schemeEnd = full.find("://");
    // Schemes compare without regard to case.
    const int defaultPort = equalsIgnoreCase(full.substr(0, schemeEnd), "http") ? kHttpPort : kHttpsPort;
    const std::size_t authorityStart = schemeEnd + 3;
    const std::size_t authorityEnd = std::min(full.find_first_of("/?#", authorityStart), full.size());
    std::string authority = full.substr(authorityStart, authorityEnd - authorityStart);
    const std::size_t userInfoEnd = authority.rfind('@');
    if (userInfoEnd != std::string::npos) {
        authority.erase(0, userInfoEnd + 1);
    }
    std::string path = full.substr(authorityEnd);
    if (path.starts_with('/')) {
        path.erase(0, 1);
    }
    auto [host, portText] = splitHostAndPort(authority);
    return {host, portText ? parsePort(*portText) : defaultPort, path};
}

std::int64_t Helper::startOfDay(std::int64_t milliseconds) {
    std::time_t seconds = static_cast<std::time_t>(milliseconds / kMillisecondsPerSecond);
    std::tm local{};
    localtime_r(&seconds, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Midnight may lie on the other side of a daylight-saving change than the time
    // itself (the day of the change), so let the conversion find the flag for midnight.
    local.tm_isdst = -1;
    const auto midnight = static_cast<std::int64_t>(std::mktime(&local));
    // The first day that the count reaches began before the earliest count: start there.
    constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();
    return midnight < kEarliest / kMillisecondsPerSecond ? kEarliest : midnight * kMillisecondsPerSecond;
}

} // namespace vantorel
