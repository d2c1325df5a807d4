#pragma once

#include "misc/log.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vantorel {

// A readable name for a camera id of the media library (the id itself when no known
// pattern matches). Any length of id.
std::string getCameraDisplayName(const std::string& id);

// Text, URL, time and device helpers shared by several SDK parts; no state.
class Helper {
public:
    // Parts between delimiters; an empty text gives none. A trailing delimiter yields a
    // final empty part unless ignoreTrailingDelimiter is set; empty parts between two
    // delimiters are kept either way.
    static std::vector<std::string> split(const std::string& text, char delimiter, bool ignoreTrailingDelimiter);
    static std::string join(const std::vector<std::string>& texts, const std::string& separator);
    // Replaces from left to right, searching on after each inserted replacement; an empty
    // pattern changes nothing.
    static std::string replaceAll(std::string text, const std::string& pattern, const std::string& replacement);
    // (first word, rest) of a text split at blanks; a single word is returned as the rest.
    static std::pair<std::string, std::string> splitFirstWord(const std::string& text);
    static std::string getLastToken(const std::string& text, char delimiter);
    static bool isBase64Char(char character);
    static bool equalsIgnoreCase(const std::string& a, const std::string& b);

    // Longest text that regexFirstGroup searches.
    static constexpr std::size_t kMaxRegexTextLength = 4096;
    // First capture group of the first match of the ECMAScript pattern, or "". A text longer
    // than kMaxRegexTextLength is not searched (an error line, and ""): the regex engine
    // needs stack in proportion to the length of what it matches.
    static std::string regexFirstGroup(const std::string& pattern, const std::string& text);
    // Content of the first element with the tag (taken literally) whose content ends on
    // its line, greedy up to the last closing tag there; or "". Any length of text.
    static std::string getHtmlElementText(const std::string& tag, const std::string& text);

    // The invitation URL asking for the invitation text; a fragment is dropped.
    static std::string addInviteStringFormat(const std::string& url);
    // Everything after the first "#", or "".
    static std::string getUrlFragment(const std::string& url);
    // (host, port, path): the URL is read as https unless it begins with a scheme and
    // "://"; the host ends at the first "/", "?" or "#" and leaves out user information
    // (an IPv6 host keeps its brackets); the port defaults to 80 for http and 443
    // otherwise; the path is the rest of the URL without its leading "/", query and
    // fragment included. A port that is not all decimal digits, or a malformed IPv6 host,
    // throws std::invalid_argument("invalid stoi argument"); a port outside 1 to 65535
    // std::out_of_range("stoi argument out of range").
    static std::tuple<std::string, int, std::string> parseUrl(const std::string& url);

    // Milliseconds of the local midnight that starts the day of the given time (the
    // earliest count for a day that began before it).
    static std::int64_t startOfDay(std::int64_t milliseconds);

    // Log the title and one line per device (shared records with the text fields id and
    // name), at verbosity 1.
    template <typename Devices>
    static void logDeviceList(const Devices& devices, const std::string& title) {
        VLOG(1, "%s", title.c_str());
        for (const auto& device : devices) {
            VLOG(1, "    %s => %s", device->id.c_str(), device->name.c_str());
        }
    }
    // The same for cameras, with the readable camera name in place of the name.
    template <typename Devices>
    static void logDeviceListReadable(const Devices& devices, const std::string& title) {
        VLOG(1, "%s", title.c_str());
        for (const auto& device : devices) {
            VLOG(1, "    %s => %s", device->id.c_str(), getCameraDisplayName(device->id).c_str());
        }
    }
};

} // namespace vantorel
