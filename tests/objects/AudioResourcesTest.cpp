// The table of call sounds: a path per kind, the last one set winning, empty for a kind never
// set, which reading does not add.

#include "communication-sdk/AudioResources.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

TEST(AudioResourcesTest, PathsAreKeptPerKindAndTheLastOneWins) {
    AudioResources table;
    EXPECT_EQ(table.getResource(0), "");
    table.setResource(1, "/sounds/ring.wav");
    table.setResource(-3, "/sounds/odd.wav");
    table.setResource(1, "/sounds/ring2.wav");
    table.setResource(2, "");
    EXPECT_EQ(table.getResource(1), "/sounds/ring2.wav");
    EXPECT_EQ(table.getResource(-3), "/sounds/odd.wav");
    EXPECT_EQ(table.getResource(2), "");
    EXPECT_EQ(table.getResource(7), "");
    // Reading a missing kind leaves it missing: setting it later stores the path.
    table.setResource(7, "/sounds/late.wav");
    EXPECT_EQ(table.getResource(7), "/sounds/late.wav");
    const AudioResources& readOnly = table;
    EXPECT_EQ(readOnly.getResource(-3), "/sounds/odd.wav");
}

} // namespace
} // namespace vantorel::test
