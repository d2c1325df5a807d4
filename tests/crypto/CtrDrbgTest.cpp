#include "crypto/CtrDrbg.h"

#include "LogLines.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

class CtrDrbgTest : public test::LoggedTest {};

TEST_F(CtrDrbgTest, GivesFreshBytesUpToItsRequestLimit) {
    CtrDrbg plainGenerator;
    CtrDrbg personalised("a personalisation text");
    ASSERT_TRUE(plainGenerator.isInitialized());
    ASSERT_TRUE(personalised.isInitialized());
    const SecureBytes first = plainGenerator.getRandomBytes(1024);
    EXPECT_EQ(first.size(), 1024u);
    EXPECT_NE(plainGenerator.getRandomBytes(1024), first);
    EXPECT_NE(personalised.getRandomBytes(1024), first);
    EXPECT_TRUE(plainGenerator.getRandomBytes(0).empty());
    EXPECT_TRUE(log.all().empty());
}

TEST_F(CtrDrbgTest, MoreThanTheRequestLimitGivesNothing) {
    CtrDrbg generator;
    EXPECT_TRUE(generator.getRandomBytes(1025).empty());
    EXPECT_TRUE(log.has("mbedtls_ctr_drbg_random:-54, (bad return)"));
}

TEST_F(CtrDrbgTest, ItsContextServesMbedtlsOperations) {
    CtrDrbg generator;
    unsigned char bytes[16] = {};
    EXPECT_EQ(mbedtls_ctr_drbg_random(generator.getContext(), bytes, sizeof(bytes)), 0);
}

} // namespace
} // namespace vantorel
