// Visibility settings of a message as the JSON that travels with it.

#include "objects/MessageMetadata.h"

#include "LogLines.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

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
    for (const char* json : {"", "{", R"({"time_visible":"x"})", R"({"visible_after":3})"}) {
        SCOPED_TRACE(json);
        log.clear();
        const MessageMetadata metadata{std::string(json)};
        EXPECT_EQ(metadata.getJsonString(), "");
        EXPECT_TRUE(log.mentions("This is not valid json! "));
    }
}

} // namespace
} // namespace vantorel
