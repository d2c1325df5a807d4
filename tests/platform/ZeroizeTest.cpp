/*
 * Tests a wipe that also checks its own result and returns 0 on success. Buffers start with a
 * nonzero pattern, so a byte missed inside the range shows up, and so does one touched outside it.
 */
#include "platform/zeroize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(ZeroizeTest, WipesEveryByteAndReportsSuccess) {
    for (std::size_t size : {1u, 7u, 64u, 4099u}) {
        std::vector<unsigned char> buffer(size, 0xA5);
        EXPECT_EQ(vantorel_mbedtls_platform_zeroize_and_verify(buffer.data(), buffer.size(), __FILE__), 0);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](unsigned char byte) { return byte == 0; }))
            << size;
    }
}

TEST(ZeroizeTest, TouchesOnlyTheGivenRange) {
    std::vector<unsigned char> buffer(16, 0xFF);
    EXPECT_EQ(vantorel_mbedtls_platform_zeroize_and_verify(buffer.data() + 4, 8, __FILE__), 0);
    // Offset 4 and length 8 cover bytes 4 to 11, so 3 and 12 are the nearest neighbours that must
    // keep their value.
    EXPECT_EQ(buffer[3], 0xFF);
    EXPECT_EQ(buffer[4], 0);
    EXPECT_EQ(buffer[11], 0);
    EXPECT_EQ(buffer[12], 0xFF);
}

TEST(ZeroizeTest, EmptyRangesAreFine) {
    EXPECT_EQ(vantorel_mbedtls_platform_zeroize_and_verify(nullptr, 0, __FILE__), 0);
    unsigned char byte = 1;
    EXPECT_EQ(vantorel_mbedtls_platform_zeroize_and_verify(&byte, 0, __FILE__), 0);
    EXPECT_EQ(byte, 1);
}

// The check reads whole words in the aligned middle; the ends around it must still count.
TEST(ZeroizeTest, RangesAtAnyOffsetAndOfAnyLengthAreWipedExactly) {
    // Nine offsets go through every position within an 8-byte word. The furthest range ends at 8 +
    // 24 = 32, so at least 8 of the 40 bytes remain behind it as guards.
    for (std::size_t offset = 0; offset < 9; ++offset) {
        for (std::size_t length = 1; length < 25; ++length) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", length " << length);
            std::vector<unsigned char> buffer(40, 0x5A);
            EXPECT_EQ(vantorel_mbedtls_platform_zeroize_and_verify(buffer.data() + offset, length, __FILE__), 0);
            for (std::size_t i = 0; i < buffer.size(); ++i) {
                const bool inside = i >= offset && i < offset + length;
                ASSERT_EQ(buffer[i], inside ? 0 : 0x5A) << "byte " << i;
            }
        }
    }
}

} // namespace
