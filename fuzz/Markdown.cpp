// Arbitrary bytes as a message text: markdown to HTML and to plain text, the mentions in
// it, and the UTF-8 decoders that message and search texts go through. Besides crashes
// and sanitizer reports it stops on HTML that could run or load something, on a mention
// that does not cover its markup in the text, and on a rendering that takes too long or
// comes out far larger than the text.

#include "communication-sdk/Participant.h"
#include "handlers/directory/FuzzyAdapter.h"
#include "handlers/directory/FuzzyScorer.h"
#include "handlers/markdown/MarkdownParser.h"
#include "misc/unicode.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using vantorel::FuzzyAdapter;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_Markdown: %s\n", what);
        std::abort();
    }
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool isAllowedAddress(std::string_view address) {
    return address.empty() || startsWithIgnoringCase(address, "http:") ||
           startsWithIgnoringCase(address, "https:") || startsWithIgnoringCase(address, "mailto:") ||
           startsWithIgnoringCase(address, "participant:");
}

// One tag of the HTML from its "<" on: a known element with known attributes whose
// values are quoted and, for addresses, allowed. Returns the offset after the tag.
std::size_t checkTag(std::string_view html, std::size_t at) {
    constexpr std::string_view kOmitted = "<!-- raw HTML omitted -->";
    if (html.substr(at).starts_with(kOmitted)) {
        return at + kOmitted.size();
    }
    std::size_t next = at + 1 + (at + 1 < html.size() && html[at + 1] == '/' ? 1 : 0);
    const std::size_t nameEnd = html.find_first_of(" />", next);
    require(nameEnd != std::string_view::npos, "unterminated tag");
    require(isOneOf(html.substr(next, nameEnd - next),
                    {"p",          "br", "a",     "img",   "em",    "strong", "del", "code", "pre",
                     "blockquote", "ul", "ol",    "li",    "h1",    "h2",     "h3",  "h4",   "h5",
                     "h6",         "hr", "table", "thead", "tbody", "tr",     "th",  "td",   "input"}),
            "element that markdown does not make");
    next = nameEnd;
    while (true) {
        next = html.find_first_not_of(' ', next);
        require(next != std::string_view::npos, "unterminated tag");
        if (html[next] == '>' || html.substr(next).starts_with("/>")) {
            return next + (html[next] == '>' ? 1 : 2);
        }
        const std::size_t equals = html.find("=\"", next);
        require(equals != std::string_view::npos, "attribute without a quoted value");
        const std::string_view name = html.substr(next, equals - next);
        require(isOneOf(name, {"href", "src", "alt", "title", "type", "checked", "disabled", "align", "start",
                               "class"}),
                "attribute that markdown does not make");
        const std::size_t valueEnd = html.find('"', equals + 2);
        require(valueEnd != std::string_view::npos, "unterminated attribute value");
        const std::string_view value = html.substr(equals + 2, valueEnd - equals - 2);
        require(value.find('<') == std::string_view::npos && value.find('>') == std::string_view::npos,
                "angle bracket in an attribute value");
        require((name != "href" && name != "src") || isAllowedAddress(value), "address that is not allowed");
        next = valueEnd + 1;
    }
}

// Only markup that markdown makes: no raw markup of the message, no script or event
// attribute, no address other than web, mail and participant ones.
void checkHtml(std::string_view html) {
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at)) {
        at = checkTag(html, at);
    }
}

void checkMentions(const vantorel::TextWithMentions& result) {
    const auto& text = result.text;
    for (const auto& mention : result.mentions) {
        const auto position = static_cast<std::size_t>(mention->getPosition());
        const auto length = static_cast<std::size_t>(mention->getLength());
        require(mention->getPosition() >= 0 && mention->getLength() >= 4 && position + length <= text.size(),
                "mention outside the text");
        require(text.compare(position, 2, "@<") == 0 && text.compare(position + length - 2, 2, ")>") == 0,
                "mention does not cover its markup");
    }
}

void checkUtf8(const std::string& text) {
    const auto utf32 = vantorel::utf8ToUtf32(text);
    require(utf32.has_value() == vantorel::isValidUtf8(text), "decoders disagree on validity");
    require(vantorel::validUtf8PrefixLength(text) <= text.size(), "valid prefix longer than the text");
    if (utf32) {
        require(vantorel::utf32ToUtf8(*utf32) == text, "UTF-32 round trip changed the text");
    }
    try {
        vantorel::utf8ToWide(text);
        require(utf32.has_value(), "invalid text converted to UTF-16");
    } catch (const std::range_error&) {
        require(!utf32, "valid text refused by the UTF-16 conversion");
    }
    require(FuzzyAdapter<std::string>::toCodePoints(text).size() <= text.size(),
            "more code points than bytes");
    std::string joined;
    for (const std::string& token : FuzzyAdapter<std::string>::split(text)) {
        joined += token;
    }
    require(joined == text, "search tokens do not add up to the search text");
}

// The search text is the first line of the input and the fields the next seven lines,
// all short, as typed searches and phone book names are.
void searchPhonebook(std::string_view input) {
    constexpr std::size_t kLongestText = 32;
    std::array<std::string, vantorel::kPhonebookFieldCount + 1> lines;
    for (std::string& line : lines) {
        const std::size_t lineFeed = input.find('\n');
        line = input.substr(0, std::min({lineFeed, kLongestText, input.size()}));
        input.remove_prefix(lineFeed == std::string_view::npos ? input.size() : lineFeed + 1);
    }
    const vantorel::PhonebookFuzzyData user(
        {lines[1], lines[2], lines[3], lines[4], lines[5], lines[6], lines[7]});
    for (const bool caseSensitive : {false, true}) {
        const auto query = vantorel::makePhonebookFuzzyQuery(lines[0], caseSensitive, 127);
        const auto match = vantorel::fuzzySearch(user, query);
        require(!match || match->score >= 0, "negative score");
        vantorel::PhonebookFuzzyScorer scorer(query);
        require(scorer.score(user) == (match ? std::optional(match->score) : std::nullopt),
                "the scorer and the whole search disagree");
    }
}

// Bounds on rendering any text: a table may add up to its cell budget, any other markup a
// few dozen bytes per byte of the text. The time bound leaves room for a loaded machine and
// the sanitizers; the shapes that once took seconds per kilobyte exceed it by far.
constexpr auto kLongestRendering = std::chrono::seconds(2);
std::size_t largestRendering(std::size_t textSize) {
    constexpr std::size_t kPerByte = 64;
    constexpr std::size_t kTableCells = 10'000 * 16;
    return kPerByte * textSize + kTableCells;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto someone = std::make_shared<vantorel::Participant>(
        "sip:someone@example.org", "Some", "One", vantorel::TavimoUser,
        std::weak_ptr<vantorel::MessengerImpl>());
    const std::string text(reinterpret_cast<const char*>(data), size);

    vantorel::MarkdownParser parser;
    const auto start = std::chrono::steady_clock::now();
    const std::string html = parser.toHtml(text);
    const std::string plain = parser.toPlainText(text);
    checkMentions(parser.getMentions(text, [](const std::string&) { return someone; }));
    require(std::chrono::steady_clock::now() - start < kLongestRendering, "rendering took too long");
    require(html.size() <= largestRendering(size) && plain.size() <= largestRendering(size),
            "rendering far larger than the text");
    checkHtml(html);
    checkUtf8(text);
    searchPhonebook(text);
    return 0;
}
