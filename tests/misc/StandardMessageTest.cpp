/*
 * Checks that a StandardMessage built from a database row takes over its id and text and reads
 * server_defined as a flag.
 */
#include "communication-sdk/StandardMessage.h"

#include "db/DatabaseResult.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// Only the flag differs between the rows; it is added as an integer, the other columns as text.
DatabaseResultRow standardMessageRow(std::int64_t serverDefined) {
    DatabaseResultRow row;
    row.addText("standard_messageid", "id-1");
    row.addText("standard_message", "On my way");
    row.add("server_defined", DatabaseResultValue(serverDefined));
    return row;
}

TEST(StandardMessage, BuiltFromAStandardMessagesRow) {
    const StandardMessage own(standardMessageRow(0));
    EXPECT_FALSE(own.isServerDefined());
    EXPECT_EQ(own.getMessage(), "On my way");
    EXPECT_EQ(own.getId(), "id-1");

    EXPECT_TRUE(StandardMessage(standardMessageRow(1)).isServerDefined());
    // Shows that the flag is not merely compared with 1.
    EXPECT_TRUE(StandardMessage(standardMessageRow(2)).isServerDefined());
}

} // namespace
} // namespace vantorel
