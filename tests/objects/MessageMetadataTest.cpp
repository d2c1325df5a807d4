// Visibility settings of a message as the JSON that travels with it.

#include "objects/MessageMetadata.h"

#include "LogLines.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace vantorel {
namespace {

// Builds visibility settings from numbers or from JSON text and checks both directions: the text
// getJsonString writes and the values the getters return after parsing. Zero means that a limit is
// unset, so an object without limits gives an empty string. The log supplied by the fixture base
// shows whether parsing complained, and the loops clear it before the next text.
class MessageMetadataTest : public test::LoggedTest {};

TEST_F(MessageMetadataTest, WritesOnlyTheSetKeysCompactlyAndReadsThemBack) {
    EXPECT_EQ(MessageMetadata().getJsonString(), "");
    EXPECT_EQ(MessageMetadata(30, 0, 0).getJsonString(), R"({"time_visible":30})");
    // 2024-05-01T10:00:00.250Z and one hour earlier
    const MessageMetadata all(5, 1714557600250, 1714554000000);
    const std::string json = all.getJsonString();
    EXPECT_EQ(json, R"({"time_visible":5,"visible_after":"2024-05-01T10:00:00.250Z",)"
                    R"("visible_before":"2024-05-01T09:00:00.000Z"})");
    const MessageMetadata back(json);
    EXPECT_EQ(back.getTimeVisible(), 5);
    EXPECT_EQ(back.getVisibleNotAfter(), 1714557600250);
    EXPECT_EQ(back.getVisibleNotBefore(), 1714554000000);
}

TEST_F(MessageMetadataTest, InvalidJsonLeavesEverythingUnset) {
    // Valid JSON that is not an object, such as [1] or 12, is refused like broken text.
    for (const char* json : {"{", "[1]", "\"text\"", "12", R"({"time_visible":5)"}) {
        SCOPED_TRACE(json);
        log.clear();
        const MessageMetadata metadata{std::string(json)};
        EXPECT_EQ(metadata.getJsonString(), "");
        EXPECT_TRUE(log.mentions("This is not valid json! "));
    }
}

// What a peer sends is read member by member, and a member that cannot be read never becomes
// "no limit": the strictest value stands in for it.
TEST_F(MessageMetadataTest, HostileMembersNeverLiftARestriction) {
    // The strictest value depends on the member: 1 for the duration and for the end, but the
    // largest time for the start, which keeps the message hidden.
    constexpr int64_t never = std::numeric_limits<int64_t>::max();
    // Too large a duration is cut to this limit without a warning. 4294967296 is 2 to the power
    // 32, so plain narrowing to a 32-bit int would give 0, which lifts the limit.
    constexpr int64_t intMax = std::numeric_limits<int>::max();
    struct Case {
        const char* json;
        int64_t timeVisible;
        int64_t notAfter;
        int64_t notBefore;
        bool warned;
    };
    // 0.2 becomes 1 and the epoch becomes 1, since 0 would read as unset; a plain 0 sent for the
    // duration stays 0.
    const Case cases[] = {
        {R"({"time_visible":30,"unknown":[1,2]})", 30, 0, 0, false},
        {R"({"time_visible":"30","visible_after":"2024-05-01T10:00:00.250Z"})", 1, 1714557600250, 0, true},
        {R"({"time_visible":4294967296})", intMax, 0, 0, false},
        {R"({"time_visible":18446744073709551615})", intMax, 0, 0, false},
        {R"({"time_visible":1e300})", intMax, 0, 0, false},
        {R"({"time_visible":0.2})", 1, 0, 0, false},
        {R"({"time_visible":-5})", 1, 0, 0, true},
        {R"({"time_visible":null})", 1, 0, 0, true},
        {R"({"time_visible":0})", 0, 0, 0, false},
        {R"({"visible_after":3})", 0, 1, 0, true},
        {R"({"visible_after":"soon"})", 0, 1, 0, true},
        {R"({"visible_after":"1970-01-01T00:00:00.000Z"})", 0, 1, 0, true},
        {R"({"visible_after":"2024-02-30T10:00:00Z"})", 0, 1, 0, true},
        {R"({"visible_before":""})", 0, 0, never, true},
        {R"({"visible_before":{"at":1}})", 0, 0, never, true},
        {R"({"visible_before":"2024-05-01T09:00:00Z","time_visible":true})", 1, 0, 1714554000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        log.clear();
        const MessageMetadata metadata{std::string(c.json)};
        EXPECT_EQ(metadata.getTimeVisible(), c.timeVisible);
        EXPECT_EQ(metadata.getVisibleNotAfter(), c.notAfter);
        EXPECT_EQ(metadata.getVisibleNotBefore(), c.notBefore);
        EXPECT_EQ(log.mentions("This is not valid json! "), c.warned);
    }
}

} // namespace
} // namespace vantorel
