// Text, URL and camera-name helpers over server answers and device ids.
//
// Input: a first line (the tag, the pattern piece, the delimiter) and the rest (the text).
// Short texts are also checked against the regular expressions that the helpers stand for.

#include "FuzzSupport.h"
#include "communication-sdk/SecureString.h"
#include "misc/Helper.h"
#include "misc/util.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace vantorel;
using fuzz::require;

namespace {

// Longest text that is also searched with std::regex, whose recursion grows with the text.
constexpr std::size_t kReferenceLength = 512;

// Puts a backslash before each character with a meaning in a pattern, so that a fuzzed tag matches
// literally: "a.b" becomes "a\.b". Without it a tag such as "(" would make std::regex throw.
std::string escapedForRegex(const std::string& text) {
    std::string escaped;
    for (char character : text) {
        // The view ends before the literal's terminator, so a NUL in the text is copied unescaped.
        if (std::string_view("\\^$.|?*+()[]{}/").find(character) != std::string_view::npos) {
            escaped += '\\';
        }
        escaped += character;
    }
    return escaped;
}

// First group of the first match, or nothing when there is no match.
std::optional<std::string> referenceGroup(const std::regex& pattern, const std::string& text) {
    std::smatch match;
    // Searches anywhere in the text, not just at its start.
    if (!std::regex_search(text, match, pattern)) {
        return std::nullopt;
    }
    return match[1].str();
}

// The group is greedy and runs to the last closing tag it can reach: tag "b" on "<b>x</b>y</b>"
// gives "x</b>y". It does not cross a line end. Without a match the result is empty.
std::string referenceHtmlElementText(const std::string& tag, const std::string& text) {
    const std::string name = escapedForRegex(tag);
    return referenceGroup(std::regex("<" + name + "[^>]*>(.*)<\\/" + name + "[^>]*>"), text).value_or("");
}

// The order decides when several patterns fit: the three prefixes, then the built-in camera, then
// the text before the dashes, and at last the id unchanged.
std::string referenceCameraName(const std::string& id) {
    static const std::regex wholeRest[] = {std::regex("MSMFoundationCamera: (.*)"),
                                           std::regex("Directshow capture: (.*)"),
                                           std::regex("StaticImage: (.*)")};
    // The group takes a single digit, so an id ending in ":12" yields "1" and counts as the front
    // camera.
    static const std::regex apple(
        R"(AV Capture: com\.apple\.avfoundation\.avcapturedevice\.built-in_video:(\d))");
    // Greedy, so the cut is at the last pair of dashes: "AV Capture: a--b--c" gives "a--b".
    static const std::regex beforeDashes("AV Capture: (.*)--");
    for (const std::regex& pattern : wholeRest) {
        if (auto name = referenceGroup(pattern, id)) {
            return *name;
        }
    }
    // A digit other than 0 or 1 falls through to the dash pattern below.
    if (auto digit = referenceGroup(apple, id)) {
        if (*digit == "0") {
            return "iPhone Back Facing Camera";
        }
        if (*digit == "1") {
            return "iPhone Front Facing Camera";
        }
    }
    return referenceGroup(beforeDashes, id).value_or(id);
}

void checkText(const std::string& head, const std::string& text) {
    // Only the first byte of the head line separates; an empty head falls back to a slash.
    const char delimiter = head.empty() ? '/' : head[0];
    const auto parts = Helper::split(text, delimiter, false);
    // Joining must restore the text exactly, so empty parts have to be kept: "a//b" must come back
    // with both slashes. Empty text is exempt.
    require(text.empty() || Helper::join(parts, std::string(1, delimiter)) == text, "split then join");
    // The results from here to getLastToken() are dropped; these calls only have to return. An
    // empty head also hands replaceAll() an empty search piece.
    Helper::split(text, delimiter, true);
    Helper::replaceAll(text, head, "<>");
    Helper::splitFirstWord(text);
    Helper::getLastToken(text, delimiter);
    require(Helper::equalsIgnoreCase(text, text), "equal to itself");
}

void checkMarkup(const std::string& tag, const std::string& text) {
    const std::string content = Helper::getHtmlElementText(tag, text);
    // Holds for empty content too, since an empty string is found at position 0.
    require(text.find(content) != std::string::npos, "element text is part of the text");
    const std::string camera = getCameraDisplayName(text);
    // The tag is bounded as well, because it becomes part of the pattern.
    if (text.size() <= kReferenceLength && tag.size() <= kReferenceLength) {
        require(content == referenceHtmlElementText(tag, text), "element text as the pattern finds it");
        require(camera == referenceCameraName(text), "camera name as the patterns find it");
    }
    const std::string id = Helper::regexFirstGroup("load/([a-f0-9]+)", text);
    // No match gives an empty id, which passes. The cast is needed because isxdigit() is undefined
    // for negative values other than EOF.
    require(std::all_of(id.begin(), id.end(),
                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }),
            "file id is hexadecimal");
}

void checkUrl(const std::string& url) {
    Helper::addInviteStringFormat(url);
    Helper::getUrlFragment(url);
    // These two exceptions count as a proper refusal of the URL; another type would escape and end
    // the run as a crash.
    try {
        const auto [host, port, path] = Helper::parseUrl(url);
        require(port >= 1 && port <= 65535, "port in range");
        require(host.find_first_of("/?#@") == std::string::npos, "host without path, query or user");
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
}

void checkHex(const std::string& text) {
    const SecureString digits(text); // a NUL at the end is taken for the terminator
    const SecureBytes bytes = util::getOctets(digits);
    // An empty result skips the round trip. Otherwise "ab" must come back as "AB", so the input is
    // raised to upper case first.
    if (!bytes.empty()) {
        std::string upper(digits.begin(), digits.end());
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return std::toupper(c); });
        const SecureString hex = util::toHex(bytes);
        require(std::string(hex.begin(), hex.end()) == upper, "hex round trip");
    }
    util::getColorForId(text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::quietLog();
    return 0;
}

// Only the first newline divides the input: "b" and "<b>x</b>" on two lines give a tag and a text.
// Without a newline the head is empty and everything is text. checkUrl() gets the undivided input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string head = newline == std::string::npos ? std::string() : input.substr(0, newline);
    const std::string text = newline == std::string::npos ? input : input.substr(newline + 1);
    checkText(head, text);
    checkMarkup(head, text);
    checkUrl(input);
    checkHex(text);
    return 0;
}
