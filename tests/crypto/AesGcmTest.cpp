/*
 * Checks AesGcm, which takes an 80-byte key, derives the AES-256 key from it and returns the
 * ciphertext apart from the tag. The derivation is pinned first, then whole encryptions are
 * compared with a separate reference, and last come the inputs that must fail. An empty result can
 * mean failure or an empty plaintext, so the tests also look at the tag and the captured log.
 */
#include "crypto/AesGcm.h"

#include "Bytes.h"
#include "LogLines.h"
#include "ReferenceGcm.h"
#include "crypto/CryptKey.h"
#include "crypto/GcmCipherKey.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

class AesGcmTest : public test::LoggedTest {
protected:
    const SecureBytes key = test::sequence(80, 9);
    const SecureBytes iv = test::sequence(12, 200);
    const SecureBytes plaintext = test::bytesOf("An item for the secure storage, of no special length.");
    AesGcm gcm;
};

TEST_F(AesGcmTest, TheKeyStandsForAnAes256KeyDerivedWithHkdf) {
    EXPECT_EQ(deriveGcmCipherKey(key), hkdf_sha512(key, SecureBytes(), kGcmCipherKeyInfo, 32));
    // Computed apart from this code (HKDF-SHA-512 of the OpenSSL command line): any change to
    // the derivation would leave every stored item and attachment unreadable.
    EXPECT_EQ(deriveGcmCipherKey(test::sequence(80)),
              test::fromHex("1bb625d34379c0318f5132452deaf5b6dcfab93ad67f63a6c211ea02f1404b93"));
    // 79 and 81 are the nearest sizes to the 80 that is accepted; 32 shows that a ready AES-256
    // key is not taken as it is.
    for (const std::size_t size : {0u, 32u, 79u, 81u}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(deriveGcmCipherKey(test::sequence(size)).empty());
    }
}

TEST_F(AesGcmTest, EncryptsAsAes256GcmUnderTheDerivedKey) {
    SecureBytes tag;
    const SecureBytes ciphertext = gcm.encrypt(plaintext, iv, key, tag);
    const test::Sealed expected = test::referenceGcmOf80ByteKey(key, iv, plaintext);
    EXPECT_EQ(ciphertext, expected.ciphertext);
    EXPECT_EQ(tag, expected.tag);
    EXPECT_EQ(gcm.decrypt(ciphertext, iv, key, tag), plaintext);
    EXPECT_TRUE(log.all().empty());
}

TEST_F(AesGcmTest, TextsEncryptLikeTheirBytes) {
    SecureBytes tagOfText;
    SecureBytes tagOfBytes;
    EXPECT_EQ(gcm.encrypt(SecureString("secret"), iv, key, tagOfText),
              gcm.encrypt(test::bytesOf("secret"), iv, key, tagOfBytes));
    EXPECT_EQ(tagOfText, tagOfBytes);
}

TEST_F(AesGcmTest, AWrongOrShortTagOrAChangedByteGivesNothing) {
    SecureBytes tag;
    const SecureBytes ciphertext = gcm.encrypt(plaintext, iv, key, tag);
    SecureBytes changedTag = tag;
    // One flipped bit is enough: the whole tag has to match.
    changedTag[5] ^= 0x01;
    SecureBytes changedCiphertext = ciphertext;
    changedCiphertext[0] ^= 0x80;
    const struct {
        const char* name;
        SecureBytes data;
        SecureBytes tag;
    } cases[] = {{"changed tag byte", ciphertext, changedTag},
                 {"tag shortened to 12 bytes", ciphertext, SecureBytes(tag.begin(), tag.begin() + 12)},
                 {"changed ciphertext byte", changedCiphertext, tag},
                 {"no tag", ciphertext, SecureBytes()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_TRUE(gcm.decrypt(c.data, iv, key, c.tag).empty());
        EXPECT_TRUE(log.has("Authentication tag was not correct"));
    }
}

TEST_F(AesGcmTest, AKeyOfAnotherSizeIsRefusedAndTheTagLeftAlone) {
    SecureBytes tag = test::bytesOf("untouched");
    // The key is refused before the tag is touched, unlike a failure at the start of the cipher,
    // which empties it.
    EXPECT_TRUE(gcm.encrypt(plaintext, iv, test::sequence(32), tag).empty());
    EXPECT_EQ(tag, test::bytesOf("untouched"));
    EXPECT_TRUE(log.has("mbedtls_gcm_setkey failed"));
}

TEST_F(AesGcmTest, AnEmptyIvFailsAndEmptiesTheTag) {
    SecureBytes tag = test::bytesOf("old tag");
    EXPECT_TRUE(gcm.encrypt(plaintext, SecureBytes(), key, tag).empty());
    EXPECT_TRUE(tag.empty());
    EXPECT_TRUE(log.has("mbedtls_gcm_starts failed"));
    // -20 is mbed TLS's bad input error for GCM (-0x0014), and mode 1 is its encrypt mode.
    EXPECT_TRUE(log.has("Return value -20, mode: 1"));
}

TEST_F(AesGcmTest, AnEmptyPlaintextStillHasATag) {
    SecureBytes tag;
    // Empty is the right ciphertext here, not a failure; the tag and the silent log below tell the
    // two apart.
    EXPECT_TRUE(gcm.encrypt(SecureBytes(), iv, key, tag).empty());
    EXPECT_EQ(tag, test::referenceGcmOf80ByteKey(key, iv, SecureBytes()).tag);
    EXPECT_TRUE(log.all().empty());
}

} // namespace
} // namespace vantorel
