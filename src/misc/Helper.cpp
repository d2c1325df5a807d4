#include "misc/Helper.h"

#include <cctype>
#include <ctime>
// GCC 12 reports false "may be used uninitialized" warnings inside <regex> when
// optimising with sanitizers; the library is not ours to change.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <sstream>
#include <stdexcept>

namespace vantorel {

namespace {

constexpr std::int64_t kMillisecondsPerSecond = 1000;
constexpr const char* kInviteStringFormat = "?format=invitestring";
constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;

// The port text as a decimal int, with the failures named as callers expect them.
int parsePort(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stoi argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoi argument out of range");
    }
}

struct CameraPattern {
    std::regex pattern;
    // Group text to readable name; null means the group itself is the name.
    const char* const* namesByDigit;
};

constexpr const char* kAppleCameraNames[] = {"iPhone Back Facing Camera", "iPhone Front Facing Camera"};

} // namespace

std::string getCameraDisplayName(const std::string& id) {
    // Compiled once: every listed camera is looked up on each device-list log.
    static const CameraPattern patterns[] = {
        {std::regex("MSMFoundationCamera: (.*)"), nullptr},
        {std::regex("Directshow capture: (.*)"), nullptr},
        {std::regex("StaticImage: (.*)"), nullptr},
        {std::regex(R"(AV Capture: com.apple.avfoundation.avcapturedevice.built-in_video:(\d))"),
         kAppleCameraNames},
        {std::regex("AV Capture: (.*)--"), nullptr},
    };
    for (const CameraPattern& entry : patterns) {
        std::smatch match;
        if (!std::regex_search(id, match, entry.pattern)) {
            continue;
        }
        if (entry.namesByDigit == nullptr) {
            return match[1].str();
        }
        std::string digit = match[1].str();
        if (digit == "0" || digit == "1") {
            return entry.namesByDigit[digit[0] - '0'];
        }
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
    std::smatch match;
    if (std::regex_search(text, match, std::regex(pattern, std::regex::ECMAScript)) && match.size() > 1) {
        return match[1].str();
    }
    return "";
}

std::string Helper::getHtmlElementText(const std::string& tag, const std::string& text) {
    return regexFirstGroup("<" + tag + "[^>]*>(.*)<\\/" + tag + "[^>]*>", text);
}

std::string Helper::addInviteStringFormat(const std::string& url) {
    return url.substr(0, url.find('#')) + kInviteStringFormat;
}

std::string Helper::getUrlFragment(const std::string& url) {
    std::size_t hash = url.find('#');
    return hash == std::string::npos ? std::string() : url.substr(hash + 1);
}

std::tuple<std::string, int, std::string> Helper::parseUrl(const std::string& url) {
    std::string full = url.find("://") == std::string::npos ? "https://" + url : url;
    std::vector<std::string> parts = split(full, '/', false);
    std::string host;
    int port = parts[0] == "http:" ? kHttpPort : kHttpsPort;
    std::string path;
    if (parts.size() > 3) {
        path = join(std::vector<std::string>(parts.begin() + 3, parts.end()), "/");
    }
    if (parts.size() > 2) {
        std::vector<std::string> hostAndPort = split(parts[2], ':', false);
        if (!hostAndPort.empty()) {
            host = hostAndPort[0];
        }
        if (hostAndPort.size() > 1) {
            port = parsePort(hostAndPort[1]);
        }
    }
    return {host, port, path};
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
    return static_cast<std::int64_t>(std::mktime(&local)) * kMillisecondsPerSecond;
}

} // namespace vantorel
