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

} // namespace
