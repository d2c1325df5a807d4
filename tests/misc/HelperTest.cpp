/*
 * Pins the results of the string, URL, regex, HTML and camera name helpers, and of the two device
 * list loggers, mostly through tables of inputs and expected outputs that one loop walks. The
 * tests on HelperTest compare return values or thrown exceptions and share no state. Those on the
 * two aliases of test::LoggedTest also read the lines captured in log, because there the logged
 * text is part of the result. The loops add the row's input to a failure, so a row can be added
 * without a test of its own.
 */
#include "misc/Helper.h"

#include "LogLines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace vantorel {
namespace {

using ::testing::ElementsAre;
using Parts = std::vector<std::string>;

TEST(HelperTest, SplitKeepsOrDropsTheTrailingEmptyPart) {
    struct Case {
        std::string text;
        char delimiter;
        bool ignoreTrailing;
        Parts parts;
    };
    // A text with n delimiters gives n + 1 parts, so "/" gives two empty ones, but the empty text
    // gives none rather than one. The flag drops just the last part, and only if it is empty:
    // "a/b/" loses its third part and "/" keeps one of its two, while empty parts at the start or
    // in the middle stay.
    const Case cases[] = {
        {"a/b/", '/', false, {"a", "b", ""}},
        {"a/b/", '/', true, {"a", "b"}},
        {"", '/', false, {}},
        {"", '/', true, {}},
        {"a//b", '/', true, {"a", "", "b"}},
        {"/a", '/', true, {"", "a"}},
        {"abc", '/', false, {"abc"}},
        {"/", '/', false, {"", ""}},
        {"/", '/', true, {""}},
        {"user@example.org", '@', true, {"user", "example.org"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Helper::split(c.text, c.delimiter, c.ignoreTrailing), c.parts)
            << "'" << c.text << "' " << c.ignoreTrailing;
    }
}

TEST(HelperTest, JoinAndReplaceAll) {
    EXPECT_EQ(Helper::join({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(Helper::join({"a"}, "/"), "a");
    EXPECT_EQ(Helper::join({}, "/"), "");
    // Two empty parts still get their delimiter: the number of delimiters follows from the number
    // of parts, not from their content.
    EXPECT_EQ(Helper::join({"", ""}, "-"), "-");

    EXPECT_EQ(Helper::replaceAll("a.b.c", ".", "::"), "a::b::c");
    EXPECT_EQ(Helper::replaceAll("aaa", "a", "aa"), "aaaaaa"); // continues after the replacement
    // An empty search text leaves the input as it is. The empty string is found at every position,
    // so a find loop that advances by the length of the match would not end on it.
    EXPECT_EQ(Helper::replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(Helper::replaceAll("abab", "ab", ""), "");
}

TEST(HelperTest, SplitFirstWordAndLastToken) {
    using Pair = std::pair<std::string, std::string>;
    // A lone word counts as the rest and not as the first word, so the first half is empty
    // whenever there is no space.
    EXPECT_EQ(Helper::splitFirstWord("Anna"), Pair("", "Anna"));
    EXPECT_EQ(Helper::splitFirstWord("Anna Maria Berg"), Pair("Anna", "Maria Berg"));
    EXPECT_EQ(Helper::splitFirstWord(""), Pair("", ""));
    // The split consumes one space only; the second stays at the front of the rest.
    EXPECT_EQ(Helper::splitFirstWord("Anna  Berg"), Pair("Anna", " Berg"));

    EXPECT_EQ(Helper::getLastToken("photo.final.jpg", '.'), "jpg");
    // A delimiter at the end is passed over, so a folder path yields its last name and not an
    // empty token.
    EXPECT_EQ(Helper::getLastToken("dir/file/", '/'), "file");
    EXPECT_EQ(Helper::getLastToken("", '.'), "");
    EXPECT_EQ(Helper::getLastToken("noext", '.'), "noext");
}

TEST(HelperTest, CharacterAndCaseChecks) {
    int base64 = 0;
    // Runs over all 256 byte values, so that those above 127, which are negative where char is
    // signed, are covered too.
    for (int c = 0; c < 256; ++c) {
        base64 += Helper::isBase64Char(static_cast<char>(c)) ? 1 : 0;
    }
    // 26 upper-case letters, 26 lower-case letters, 10 digits, '+', '/' and the padding '=' make
    // 65. The '-' of the URL-safe alphabet is not among them.
    EXPECT_EQ(base64, 65);
    EXPECT_TRUE(Helper::isBase64Char('='));
    EXPECT_FALSE(Helper::isBase64Char('-'));
    EXPECT_FALSE(Helper::isBase64Char('\xC3'));

    EXPECT_TRUE(Helper::equalsIgnoreCase("Content-Type", "content-TYPE"));
    EXPECT_FALSE(Helper::equalsIgnoreCase("abc", "abcd"));
    EXPECT_TRUE(Helper::equalsIgnoreCase("", ""));
}

TEST(HelperTest, RegexAndHtmlElementText) {
    // The search is not anchored and the first match wins, so the later load/ff is passed over.
    EXPECT_EQ(Helper::regexFirstGroup("load/([a-f0-9]+)", "https://x/load/0a1b/next/load/ff"), "0a1b");
    EXPECT_EQ(Helper::regexFirstGroup("load/([a-f0-9]+)", "nothing here"), "");
    // The pattern matches here, but it has no group to return, so the answer is the same as for no
    // match.
    EXPECT_EQ(Helper::regexFirstGroup("load/[a-f0-9]+", "load/abc"), "");

    EXPECT_EQ(Helper::getHtmlElementText("file-name", "<r><file-name class=\"x\">a b.pdf</file-name></r>"), "a b.pdf");
    EXPECT_EQ(Helper::getHtmlElementText("b", "<b>one</b> and <b>two</b>"), "one</b> and <b>two");
    EXPECT_EQ(Helper::getHtmlElementText("b", "<i>none</i>"), "");
}

// An empty result stands for an empty element and for no match alike, so a caller cannot tell
// "<b></b>" from "<b>".
TEST(HelperTest, HtmlElementTextFollowsTheElementPattern) {
    struct Case {
        const char* tag;
        std::string text;
        std::string content;
    };
    // An opening tag that leads nowhere does not end the search: in "<b>a\n<b>c</b>" the first one
    // meets the line break before any closing tag, and the second supplies "c". Likewise
    // "<b>x</b>y</b" falls back to the first closing tag, because the last one lacks its ">".
    const Case cases[] = {
        {"b", "<b>one</b>", "one"},
        {"b", "<b x='1'>v</b y>", "v"},
        // The opening tag may run on after the name, so <br> opens a b element.
        {"b", "<br>x</b>", "x"},
        {"b", "<b\n>x</b>", "x"},
        // The content stays on one line; the closing tag's attributes need not.
        {"b", "<b>a\nb</b>", ""},
        {"b", "<b>a\n<b>c</b>", "c"},
        {"b", "<b>x</b>\r\n<b>y</b>", "x"},
        {"b", "<b>a</b\n>", "a"},
        // Greedy up to the last closing tag that is closed by a ">".
        {"b", "<b>x</b>y</bz>", "x</b>y"},
        {"b", "<b>x</b>y</b", "x"},
        {"b", "<b>a</b", ""},
        {"b", "<b></b>", ""},
        {"b", "<b>", ""},
        {"b", "", ""},
        // The tag is plain text, not a pattern.
        {"a.b", "<a.b>x</a.b><axb>y</axb>", "x"},
        {"(", "<(>x</(>", "x"},
        {"b+", "<bbb>x</bbb>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " in " + c.text);
        EXPECT_EQ(Helper::getHtmlElementText(c.tag, c.text), c.content);
    }
}

// Server answers reach these: a megabyte must neither exhaust the stack nor take quadratic time.
TEST(HelperTest, MegabyteTextsAreSearchedInLinearTime) {
    constexpr std::size_t kMegabyte = 1 << 20;
    const std::string body(kMegabyte, 'x');
    std::string openings;
    // Three characters at a time end at 1048578 bytes: 349526 opening tags and no closing one. A
    // search that scanned to the end from each of them would take quadratic time.
    while (openings.size() < kMegabyte) {
        openings += "<b>";
    }

    EXPECT_EQ(Helper::getHtmlElementText("file-name", "<file-name>" + body + "</file-name>"), body);
    EXPECT_EQ(Helper::getHtmlElementText("b", openings), "");
    // The first opening tag pairs with the only closing one, so the content is all that follows
    // its three characters, the other openings included.
    EXPECT_EQ(Helper::getHtmlElementText("b", openings + "</b>"), openings.substr(3));

    EXPECT_EQ(getCameraDisplayName("Directshow capture: " + body), body);
    EXPECT_EQ(getCameraDisplayName("AV Capture: " + body + "--"), body);
    std::string captures;
    // Each repeat is a possible start of a name, but holds a single '-', so the "--" that would
    // end one never appears and the id comes back unchanged.
    while (captures.size() < kMegabyte) {
        captures += "AV Capture: -";
    }
    EXPECT_EQ(getCameraDisplayName(captures), captures);
}

TEST(HelperTest, CameraPatternsAreSearchedAnywhereAndStayOnOneLine) {
    struct Case {
        std::string id;
        std::string name;
    };
    const std::string apple = "AV Capture: com.apple.avfoundation.avcapturedevice.built-in_video:";
    // An id that no pattern fits comes back unchanged, as apple + "2" does: it has no fixed name
    // and no "--" to end a general one. In "AV Capture: x\nAV Capture: y--z" the first prefix
    // meets the line break before a "--", so the second gives "y". An empty name is a valid result
    // when nothing follows the prefix.
    const Case cases[] = {
        {"id MSMFoundationCamera: Cam\nnext", "Cam"},
        {"MSMFoundationCamera: ", ""},
        {"AV Capture: a--b\nc--", "a"},
        {"AV Capture: x\nAV Capture: y--z", "y"},
        {apple + "x " + apple + "1", "iPhone Front Facing Camera"},
        {apple + "2", apple + "2"},
        // The dots of the device name are dots.
        {"AV Capture: comXapple.avfoundation.avcapturedevice.built-in_video:0",
         "AV Capture: comXapple.avfoundation.avcapturedevice.built-in_video:0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getCameraDisplayName(c.id), c.name) << c.id;
    }
}

using HelperRegexTest = test::LoggedTest;

TEST_F(HelperRegexTest, RegexSearchesOnlyBoundedTexts) {
    // "load/" takes the other 5 characters, so the text is exactly as long as the limit: the
    // longest that is still searched, and without a log line.
    const std::string id(Helper::kMaxRegexTextLength - 5, 'a');
    EXPECT_EQ(Helper::regexFirstGroup("load/([a-f0-9]+)", "load/" + id), id);
    EXPECT_THAT(log.captured(), ::testing::IsEmpty());

    const std::string megabyte = "load/" + std::string(1 << 20, 'a');
    EXPECT_EQ(Helper::regexFirstGroup("load/([a-f0-9]+)", megabyte), "");
    // The reported size is that of the whole text: 5 bytes for "load/" plus 1 << 20, or 1048576,
    // makes 1048581. The caller just gets the empty string, as for no match, so this line is the
    // only sign of the refusal.
    EXPECT_THAT(log.all(),
                ElementsAre("| regexFirstGroup: text of 1048581 bytes is longer than 4096, not searched"));
    // One step more severe than a warning, which arrives as level 1.
    EXPECT_EQ(log.captured()[0].level, 0);
}

TEST(HelperTest, InvitationUrls) {
    // The fragment is cut at the first '#' before the parameter is appended; behind the fragment
    // it would be part of it and not of the query.
    EXPECT_EQ(Helper::addInviteStringFormat("https://h/invite#secret#more"), "https://h/invite?format=invitestring");
    EXPECT_EQ(Helper::addInviteStringFormat("https://h/invite"), "https://h/invite?format=invitestring");
    // The first '#' starts the fragment and later ones belong to it. A missing fragment and an
    // empty one both give the empty string.
    EXPECT_EQ(Helper::getUrlFragment("https://h/invite#secret#more"), "secret#more");
    EXPECT_EQ(Helper::getUrlFragment("https://h/invite"), "");
    EXPECT_EQ(Helper::getUrlFragment("https://h/invite#"), "");
}

TEST(HelperTest, ParseUrl) {
    using Result = std::tuple<std::string, int, std::string>;
    struct Case {
        const char* url;
        Result result;
    };
    const Case cases[] = {
        {"example.org", {"example.org", 443, ""}},
        {"http://example.org:8080/api/items", {"example.org", 8080, "api/items"}},
        {"http://example.org/a/", {"example.org", 80, "a/"}},
        {"HTTP://example.org/a", {"example.org", 80, "a"}}, // schemes ignore case
        {"hTtP://example.org", {"example.org", 80, ""}},
        {"https://example.org", {"example.org", 443, ""}},
        {"example.org:8443/x/y", {"example.org", 8443, "x/y"}},
        {"ftp://files.example.org/pub", {"files.example.org", 443, "pub"}},
        {"https:///path", {"", 443, "path"}},
        {"http://h//x", {"h", 80, "/x"}},
        // "://" later in the text is no scheme.
        {"example.org/login?next=https://x", {"example.org", 443, "login?next=https://x"}},
        // The host ends where the query or the fragment begins.
        {"http://h?x=1", {"h", 80, "?x=1"}},
        {"http://h:81#top", {"h", 81, "#top"}},
        {"https://h/a?b=c", {"h", 443, "a?b=c"}},
        {"h:65535", {"h", 65535, ""}},
        {"h:0080", {"h", 80, ""}},
        // IPv6 literals keep their brackets; user information is not part of the host.
        {"[::1]:8443", {"[::1]", 8443, ""}},
        {"https://[2001:db8::7]/x", {"[2001:db8::7]", 443, "x"}},
        {"user:pw@host", {"host", 443, ""}},
        {"https://us@r:pw@host:8443/p", {"host", 8443, "p"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Helper::parseUrl(c.url), c.result) << c.url;
    }
}

TEST(HelperTest, ParseUrlRejectsBadPorts) {
    struct Case {
        const char* url;
        bool outOfRange;
    };
    // Malformed text and numbers outside 1 to 65535 are told apart by the exception type. A port
    // must be digits throughout: the space, the sign and the trailing letters that std::stoi would
    // accept are refused here. Port 0 is a number and therefore out of range, while brackets left
    // open or followed by other text are malformed.
    const Case cases[] = {
        {"https://h:abc/x", false},
        {"https://h:/x", false},
        {"https://h:99999999999/x", true},
        {"h:8080abc", false},
        {"h:-1", false},
        {"h:+1", false},
        {"h: 80", false},
        {"h:1:2", false},
        {"h:70000", true},
        {"h:0", true},
        {"[::1", false},
        {"[::1]x", false},
        {"[::1]:", false},
        {"::1", false},
    };
    for (const Case& c : cases) {
        // The two exception types are siblings below std::logic_error, so neither handler can take
        // the other's. Any other type leaves the test body, which gtest reports as a failure.
        try {
            Helper::parseUrl(c.url);
            // Reached only if parseUrl returned; the failure is recorded and the loop goes on with
            // the next row.
            ADD_FAILURE() << "no exception for " << c.url;
        } catch (const std::out_of_range& error) {
            EXPECT_TRUE(c.outOfRange) << c.url;
            EXPECT_STREQ(error.what(), "stoi argument out of range");
        } catch (const std::invalid_argument& error) {
            EXPECT_FALSE(c.outOfRange) << c.url;
            EXPECT_STREQ(error.what(), "invalid stoi argument");
        }
    }
}

TEST(HelperTest, CameraDisplayNames) {
    struct Case {
        const char* id;
        const char* name;
    };
    // A general AV name ends at the last "--", so "FaceTime HD--abc--def" keeps its first one. The
    // built-in devices 0 and 1 have fixed names, but 2 goes through the general pattern and yields
    // its own device text. An id without a known prefix is returned whole.
    const Case cases[] = {
        {"MSMFoundationCamera: Integrated Webcam", "Integrated Webcam"},
        {"Directshow capture: Logi C920", "Logi C920"},
        {"StaticImage: Static picture", "Static picture"},
        {"AV Capture: com.apple.avfoundation.avcapturedevice.built-in_video:0", "iPhone Back Facing Camera"},
        {"AV Capture: com.apple.avfoundation.avcapturedevice.built-in_video:1", "iPhone Front Facing Camera"},
        {"AV Capture: com.apple.avfoundation.avcapturedevice.built-in_video:2--x", "com.apple.avfoundation.avcapturedevice.built-in_video:2"},
        {"AV Capture: FaceTime HD--abc--def", "FaceTime HD--abc"},
        {"V4L2: /dev/video0", "V4L2: /dev/video0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getCameraDisplayName(c.id), c.name) << c.id;
    }
}

// The loggers are called with pointers to this local struct, so they have to be templates that
// need no more than id and name.
struct Device {
    std::string id;
    std::string name;
};

using HelperLogTest = test::LoggedTest;

TEST_F(HelperLogTest, DeviceListsAreLoggedOneLinePerDevice) {
    std::vector<std::shared_ptr<Device>> devices = {
        std::make_shared<Device>(Device{"ALSA: hw0", "Speakers"}),
        std::make_shared<Device>(Device{"Directshow capture: Cam", "ignored"}),
    };
    Helper::logDeviceList(devices, "Audio devices");
    // The readable list leaves out the device's own name and shows what getCameraDisplayName gives
    // for the id. An id without a known prefix therefore stands on both sides of the arrow.
    Helper::logDeviceListReadable(devices, "Video devices");
    EXPECT_THAT(log.all(), ElementsAre("| Audio devices", "|     ALSA: hw0 => Speakers",
                                     "|     Directshow capture: Cam => ignored", "| Video devices",
                                     "|     ALSA: hw0 => ALSA: hw0", "|     Directshow capture: Cam => Cam"));
    for (const auto& line : log.captured()) {
        EXPECT_EQ(line.level, 3);
    }
}

} // namespace
} // namespace vantorel
