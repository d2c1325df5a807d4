/*
 * Holds AesCfb to a published AES-256 CFB128 vector, then to round trips over other key sizes and
 * lengths, and to its handling of odd IVs and keys. A failure shows as an empty result; the log
 * that the fixture captures tells a short IV, which is reported, from an unusable key, which is
 * not.
 */
#include "crypto/AesCfb.h"

#include "Bytes.h"
#include "LogLines.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using test::fromHex;

// CFB128-AES256 from NIST SP 800-38A, F.3.17, first two blocks.
const SecureBytes kKey = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const SecureBytes kIv = fromHex("000102030405060708090a0b0c0d0e0f");
const SecureBytes kPlaintext = fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
const SecureBytes kCiphertext = fromHex("dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b");

class AesCfbTest : public test::LoggedTest {
protected:
    AesCfb cfb;
};

TEST_F(AesCfbTest, MatchesTheStandardVectorBothWays) {
    EXPECT_EQ(cfb.encrypt(kPlaintext, kIv, kKey), kCiphertext);
    EXPECT_EQ(cfb.decrypt(kCiphertext, kIv, kKey), kPlaintext);
    EXPECT_EQ(cfb.encrypt(SecureString(kPlaintext.data(), kPlaintext.size()), kIv, kKey), kCiphertext);
}

TEST_F(AesCfbTest, AnyLengthRoundTripsAtTheSameLength) {
    for (const std::size_t keySize : {16u, 24u, 32u}) {
        // The lengths lie around the 16-byte block: CFB needs no padding, so 17 bytes give 17, not
        // 32.
        for (const std::size_t length : {1u, 15u, 16u, 17u, 100u}) {
            SCOPED_TRACE(testing::Message() << keySize << "-byte key, " << length << " bytes");
            const SecureBytes key = test::sequence(keySize, 7);
            const SecureBytes data = test::sequence(length, 3);
            const SecureBytes ciphertext = cfb.encrypt(data, kIv, key);
            EXPECT_EQ(ciphertext.size(), data.size());
            // Holds for these fixed inputs; under another key a single byte could encrypt to
            // itself, about once in 256.
            EXPECT_NE(ciphertext, data);
            EXPECT_EQ(cfb.decrypt(ciphertext, kIv, key), data);
        }
    }
}

TEST_F(AesCfbTest, OnlyTheFirstSixteenBytesOfTheIvCount) {
    SecureBytes longIv = kIv;
    longIv.insert(longIv.end(), {1, 2, 3, 4});
    // Twenty bytes of IV that begin with the vector's sixteen must still give the vector's
    // ciphertext.
    EXPECT_EQ(cfb.encrypt(kPlaintext, longIv, kKey), kCiphertext);
    EXPECT_EQ(longIv.size(), 20u); // the caller's IV is left alone
}

TEST_F(AesCfbTest, AShortIvFailsWithTwoLines) {
    const SecureBytes shortIv(kIv.begin(), kIv.end() - 1);
    EXPECT_TRUE(cfb.encrypt(kPlaintext, shortIv, kKey).empty());
    EXPECT_EQ(log.all().size(), 2u);
    EXPECT_TRUE(log.has("Iv must be at least 16 bytes in size"));
    EXPECT_TRUE(log.has("genericAesCfb ret:1"));
}

TEST_F(AesCfbTest, AKeyOfAnUnusableSizeFailsQuietly) {
    // AES takes keys of 16, 24 or 32 bytes, so 20 and 0 both fail.
    EXPECT_TRUE(cfb.encrypt(kPlaintext, kIv, test::sequence(20)).empty());
    EXPECT_TRUE(cfb.decrypt(kCiphertext, kIv, SecureBytes()).empty());
    EXPECT_TRUE(log.all().empty());
}

} // namespace
} // namespace vantorel
