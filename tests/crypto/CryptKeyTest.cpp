#include "crypto/CryptKey.h"

#include "Bytes.h"
#include "LogLines.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace vantorel {
namespace {

using test::fromHex;

class CryptKeyTest : public test::LoggedTest {};

TEST_F(CryptKeyTest, SymmetricKeysHaveTheSizeAskedForAndNeverRepeat) {
    std::set<SecureBytes> seen;
    for (const std::size_t size : {12u, 32u, 80u, 80u, 80u}) {
        const SecureBytes key = generateSymmetricKey(size);
        EXPECT_EQ(key.size(), size);
        EXPECT_TRUE(seen.insert(key).second);
    }
}

TEST_F(CryptKeyTest, SharesCombineByXor) {
    const SecureBytes first = generateSymmetricKey(80);
    const SecureBytes second = generateSymmetricKey(80);
    const SecureBytes key = xorKeyShares(first, second, 0);
    ASSERT_EQ(key.size(), 80u);
    EXPECT_EQ(xorKeyShares(first, second, 1), key);
    EXPECT_EQ(xorKeyShares(key, second, 1), first);
    const SecureBytes zeros = xorKeyShares(first, first, 0);
    EXPECT_EQ(zeros.size(), 80u);
    EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](unsigned char byte) { return byte == 0; }));
}

TEST_F(CryptKeyTest, SharesThatDoNotFitOrAnUnknownMethodGiveNoKey) {
    const SecureBytes share = test::sequence(80);
    EXPECT_TRUE(xorKeyShares(share, test::sequence(81), 0).empty());
    EXPECT_TRUE(xorKeyShares(share, share, 2).empty());
    EXPECT_TRUE(xorKeyShares(share, share, -1).empty());
    EXPECT_TRUE(log.all().empty());
}

TEST_F(CryptKeyTest, TheSchemePrefixIsSevenCharacters) {
    EXPECT_EQ(dbKeySchemePrefix(), "vox640:");
}

TEST_F(CryptKeyTest, FingerprintIsTheStartOfTheSha512OfLabelAndKey) {
    // SHA-512("abc") begins DDAF35A1...
    EXPECT_EQ(getDbKeyFingerprint(test::bytesOf("c"), "ab"), "DDAF35A193617ABACC417349AE20413112E6FA4E");
    const SecureBytes key = test::sequence(87);
    const std::string fingerprint = getDbKeyFingerprint(key, "label");
    EXPECT_EQ(fingerprint.size(), 40u);
    EXPECT_EQ(fingerprint.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(getDbKeyFingerprint(key, "label"), fingerprint);
    SecureBytes changed = key;
    changed[86] ^= 0x01;
    EXPECT_NE(getDbKeyFingerprint(changed, "label"), fingerprint);
    EXPECT_NE(getDbKeyFingerprint(key, "label2"), fingerprint);
}

TEST_F(CryptKeyTest, HkdfSha512MatchesAnIndependentComputation) {
    // The inputs of RFC 5869's first case, with SHA-512; output from OpenSSL's HKDF.
    const SecureBytes okm = hkdf_sha512(fromHex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b"),
                                        fromHex("000102030405060708090a0b0c"),
                                        std::string("\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9"), 42);
    EXPECT_EQ(
        okm, fromHex("832390086cda71fb47625bb5ceb168e4c8e26a1a16ed34d9fc7fe92c1481579338da362cb8d9f925d7cb"));
    EXPECT_TRUE(log.has(
        "hkdf_sha512 sanity check: symmetricKeySizeInBytes is 42 and not 32! hkdf_sha512 continues!"));
}

TEST_F(CryptKeyTest, HkdfLengthsOutsideTheRangeAreRefused) {
    const SecureBytes input = test::sequence(80);
    for (const std::size_t length : {0u, 15u, 513u}) {
        SCOPED_TRACE(length);
        log.clear();
        EXPECT_TRUE(hkdf_sha512(input, SecureBytes(), "info", length).empty());
        EXPECT_TRUE(log.has("hkdf_sha512 sanity check: symmetricKeySizeInBytes <16 and >512"));
    }
}

TEST_F(CryptKeyTest, HkdfWarnsOnlyForLengthsOtherThan32) {
    const SecureBytes input = test::sequence(80);
    EXPECT_EQ(hkdf_sha512(input, SecureBytes(), "info", 16).size(), 16u);
    EXPECT_EQ(log.all().size(), 1u);
    EXPECT_EQ(hkdf_sha512(input, SecureBytes(), "info", 512).size(), 512u);
    EXPECT_EQ(log.all().size(), 2u);
    log.clear();
    const SecureBytes key = hkdf_sha512(input, SecureBytes(), "info", 32);
    EXPECT_EQ(key.size(), 32u);
    EXPECT_TRUE(log.all().empty());
    EXPECT_NE(hkdf_sha512(input, SecureBytes(), "other info", 32), key);
    EXPECT_NE(hkdf_sha512(input, test::bytesOf("salt"), "info", 32), key);
}

} // namespace
} // namespace vantorel
