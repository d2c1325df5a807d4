/*
 * Checks the chunked attachment cipher, whose key, IVs and tags live in a shared parameter record.
 * The fixture makes a fresh record for each test, and its helpers build a new cipher on that
 * record for every pass, feed the stream through in pieces and finish it. Finishing an encryption
 * stores the tag in the record, where a later decryption finds it, so tests write first, may then
 * alter the record, and read last. Plaintext is handed out before the tag is checked: the result
 * of the finishing call decides whether it counts.
 */
#include "crypto/AttachmentCryptoQX640.h"

#include "Bytes.h"
#include "LogLines.h"
#include "ReferenceGcm.h"
#include "crypto/AesGcm.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace vantorel {
namespace {

using Params = std::shared_ptr<_AttachmentCryptoParams>;

// Tests match this text both ways: logged once when a tag is adopted, and absent when nobody asked
// for that.
constexpr const char* kMissingTagWarning = "Attachment auth tag is missing. Will add it now.";

// One pass over a stream in pieces of the given size; the concatenated output.
SecureBytes run(AttachmentCrypto& cipher, const SecureBytes& input, std::size_t piece, bool encrypt) {
    // An empty input makes no chunk call at all, so the caller's finishing call is then the first
    // step the cipher sees.
    SecureBytes output;
    for (std::size_t offset = 0; offset < input.size(); offset += piece) {
        const auto end = input.begin() + static_cast<std::ptrdiff_t>(std::min(offset + piece, input.size()));
        const SecureBytes chunk(input.begin() + static_cast<std::ptrdiff_t>(offset), end);
        const SecureBytes result = encrypt ? cipher.encryptChunk(chunk) : cipher.decryptChunk(chunk);
        // A failed chunk comes back empty and is caught here. It is EXPECT because gtest's ASSERT
        // macros need a function that returns void.
        EXPECT_EQ(result.size(), chunk.size());
        output.insert(output.end(), result.begin(), result.end());
    }
    return output;
}

class AttachmentCryptoQX640Test : public test::LoggedTest {
protected:
    void SetUp() override {
        test::LoggedTest::SetUp();
        // The temporary cipher makes the record and is gone after this line; the shared pointer
        // keeps the record for the ciphers that the helpers build.
        params = AttachmentCryptoQX640().getParams();
    }

    SecureBytes encrypt(const SecureBytes& plaintext, AttachmentStream stream = AttachmentStream::Content,
                        std::size_t piece = AttachmentCryptoQX640::kChunkSize) {
        AttachmentCryptoQX640 cipher(params, stream);
        const SecureBytes ciphertext = run(cipher, plaintext, piece, true);
        // Stores the tag in the record: in auth for the content stream, in previewAuth for the
        // preview.
        EXPECT_TRUE(cipher.finishEncryption());
        return ciphertext;
    }

    // Whether the stream verifies; plaintext receives what the pass handed out.
    bool decrypt(const SecureBytes& ciphertext, SecureBytes& plaintext,
                 AttachmentStream stream = AttachmentStream::Content, bool adopt = false) {
        AttachmentCryptoQX640 cipher(params, stream);
        if (adopt) {
            cipher.adoptMissingTag();
        }
        // The piece size is independent of the one used for writing: the fixture's content of
        // 1025000 bytes is read as 250 pieces of 4096 and one of 1000. The plaintext is filled
        // even when the finish below then fails.
        plaintext = run(cipher, ciphertext, 4096, false);
        return cipher.finishDecryption();
    }

    bool decrypts(const SecureBytes& ciphertext, AttachmentStream stream = AttachmentStream::Content) {
        SecureBytes handedOut;
        return decrypt(ciphertext, handedOut, stream);
    }

    Params params;
    // A full chunk and 1000 bytes more, 1025000 in all, so that encrypt() with its default piece
    // size needs two calls.
    const SecureBytes content = test::sequence(AttachmentCryptoQX640::kChunkSize + 1000, 1);
};

TEST_F(AttachmentCryptoQX640Test, SchemeConstants) {
    AttachmentCryptoQX640 cipher(params);
    EXPECT_EQ(cipher.chunkSize(), 1024000u);
    EXPECT_EQ(cipher.tagSize(), 16u);
}

TEST_F(AttachmentCryptoQX640Test, ANewAttachmentGetsItsOwnRandomKeyAndIv) {
    EXPECT_EQ(params->algo, 2);
    EXPECT_EQ(params->thekey.size(), 80u);
    EXPECT_EQ(params->iv.size(), 12u);
    EXPECT_TRUE(params->auth.empty());
    EXPECT_TRUE(params->previewAuth.empty());
    // A cipher built without a record makes a new one, so two of them must differ in key and IV.
    // Under GCM, two attachments sharing both would share their key stream.
    const Params other = AttachmentCryptoQX640().getParams();
    EXPECT_NE(other->thekey, params->thekey);
    EXPECT_NE(other->iv, params->iv);
}

TEST_F(AttachmentCryptoQX640Test, TheCipherWorksOnTheCallersRecord) {
    AttachmentCryptoQX640 cipher(params);
    EXPECT_EQ(cipher.getParams(), params);
    cipher.setParams(2, SecureBytes(12), SecureBytes(), SecureBytes(80));
    // The pointers are compared, not the contents: setParams moves the cipher to another record,
    // and the fixture's stays as it was.
    EXPECT_NE(cipher.getParams(), params);
    EXPECT_EQ(cipher.getParams()->iv, SecureBytes(12));
}

TEST_F(AttachmentCryptoQX640Test, HowTheStreamIsCutChangesNothing) {
    const SecureBytes whole = encrypt(content, AttachmentStream::Content, content.size());
    const SecureBytes tag = params->auth;
    ASSERT_EQ(whole.size(), content.size());
    ASSERT_EQ(tag.size(), 16u);
    // Pieces of 1, 7 and 13 bytes end inside 16-byte blocks, so the cipher must carry its position
    // in a block from call to call; 1024000 leaves a last piece of 1000.
    for (const std::size_t piece : {1u, 7u, 13u, 1024000u}) {
        SCOPED_TRACE(piece);
        // Cleared so that the tag compared below can only come from this pass.
        params->auth.clear();
        EXPECT_EQ(encrypt(content, AttachmentStream::Content, piece), whole);
        EXPECT_EQ(params->auth, tag);
    }
}

// A buffer kept for a whole pass takes each piece's size, whatever it held before, and the
// pass gives the same stream as new buffers do.
TEST_F(AttachmentCryptoQX640Test, AKeptBufferGivesTheSameStream) {
    const SecureBytes whole = encrypt(content);
    const SecureBytes tag = params->auth;
    // The sizes add up to 1025000, the last being 319997. The buffer shrinks from 900000 to 5000
    // and to 3, then grows to 700000 and shrinks again.
    const std::size_t pieces[] = {5000, 3, 700000, content.size() - 705003};
    for (const bool encrypting : {true, false}) {
        SCOPED_TRACE(encrypting);
        const SecureBytes& input = encrypting ? content : whole;
        // Writing starts without a tag and must produce it; reading needs the stored one to verify
        // against.
        params->auth = encrypting ? SecureBytes() : tag;
        AttachmentCryptoQX640 cipher(params);
        // Filled with 0xAB beforehand, so that stale bytes left in a piece would show in the
        // output.
        SecureBytes kept(900000, 0xAB);
        SecureBytes output;
        std::size_t offset = 0;
        for (const std::size_t size : pieces) {
            const auto start = input.begin() + static_cast<std::ptrdiff_t>(offset);
            const SecureBytes piece(start, start + static_cast<std::ptrdiff_t>(size));
            ASSERT_TRUE(encrypting ? cipher.encryptChunk(piece, kept) : cipher.decryptChunk(piece, kept));
            ASSERT_EQ(kept.size(), size);
            output.insert(output.end(), kept.begin(), kept.end());
            offset += size;
        }
        EXPECT_TRUE(encrypting ? cipher.finishEncryption() : cipher.finishDecryption());
        EXPECT_EQ(output, encrypting ? whole : content);
        EXPECT_EQ(params->auth, tag);
    }
}

TEST_F(AttachmentCryptoQX640Test, ContentIsGcmUnderTheStoredKeyAndIv) {
    const SecureBytes ciphertext = encrypt(content);
    AesGcm gcm;
    SecureBytes tag;
    // AesGcm gets the 80-byte key as stored, so both classes must derive the same AES key from it,
    // and the pieces must add up to one single GCM message.
    EXPECT_EQ(gcm.encrypt(content, params->iv, params->thekey, tag), ciphertext);
    EXPECT_EQ(tag, params->auth);
}

// A content stream whose key, IV, ciphertext and tag were computed apart from this code.
TEST_F(AttachmentCryptoQX640Test, AKnownStreamIsSealedAndOpenedAsBefore) {
    params->thekey = test::sequence(80, 0xA0);
    params->iv = test::sequence(12, 0xC0);
    const SecureBytes plaintext = test::bytesOf("An attachment's content, fifty bytes long, ending.");
    const SecureBytes ciphertext = test::fromHex("f261d55f75458ef30817d665c960e96d5e688e4dfd4c18fcd61785dea2a69b7b9e27"
                                                 "d1bbe6c2b2eb91586e3e5323f7a417bc");
    const SecureBytes tag = test::fromHex("e8bcfed2e35122bf66be97234bbb68e5");
    // Fifty bytes in pieces of 16 make three whole blocks and a last piece of 2.
    EXPECT_EQ(encrypt(plaintext, AttachmentStream::Content, 16), ciphertext);
    EXPECT_EQ(params->auth, tag);
    SecureBytes opened;
    EXPECT_TRUE(decrypt(ciphertext, opened));
    EXPECT_EQ(opened, plaintext);
}

TEST_F(AttachmentCryptoQX640Test, AnEmptyStreamHasNoCiphertextButATag) {
    EXPECT_TRUE(encrypt(SecureBytes()).empty());
    EXPECT_EQ(params->auth.size(), 16u);
    // No chunk is passed in either direction, so finishing alone has to start the cipher, then
    // make or check the tag.
    EXPECT_TRUE(decrypts(SecureBytes()));
}

TEST_F(AttachmentCryptoQX640Test, AStreamDecryptsAndVerifies) {
    const SecureBytes ciphertext = encrypt(content);
    SecureBytes decrypted;
    EXPECT_TRUE(decrypt(ciphertext, decrypted));
    EXPECT_EQ(decrypted, content);
    EXPECT_TRUE(log.all().empty());
}

TEST_F(AttachmentCryptoQX640Test, AChangedByteOrAWrongTagFailsAndKeepsTheStoredTag) {
    const SecureBytes ciphertext = encrypt(content);
    const SecureBytes tag = params->auth;
    SecureBytes changedCiphertext = ciphertext;
    // Byte 700000 lies in the 171st piece of 4096. The chunk calls still succeed, and the change
    // shows only when the stream is finished.
    changedCiphertext[700000] ^= 0x04;
    SecureBytes wrongTag = tag;
    wrongTag[15] ^= 0x01;
    const struct {
        const char* name;
        SecureBytes data;
        SecureBytes tag;
    } cases[] = {{"changed byte", changedCiphertext, tag},
                 {"wrong tag", ciphertext, wrongTag},
                 {"right tag shortened to 12 bytes", ciphertext, SecureBytes(tag.begin(), tag.begin() + 12)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tag is set in the record because the cipher takes it from there; the check after the
        // pass shows that a failed read does not replace it with the computed one.
        params->auth = c.tag;
        EXPECT_FALSE(decrypts(c.data));
        EXPECT_EQ(params->auth, c.tag);
    }
}

TEST_F(AttachmentCryptoQX640Test, AStreamWithoutAStoredTagNeverVerifiesByItself) {
    const SecureBytes ciphertext = encrypt(content);
    params->auth.clear();
    EXPECT_FALSE(decrypts(ciphertext));
    // The computed tag must not slip into the record: a second read would then accept whatever
    // bytes the first one saw.
    EXPECT_TRUE(params->auth.empty());
    EXPECT_TRUE(log.has("Attachment auth tag is missing: the stream cannot be verified"));
    EXPECT_FALSE(log.has(kMissingTagWarning));
}

TEST_F(AttachmentCryptoQX640Test, AMissingTagIsAdoptedOnlyWhenAskedFor) {
    const SecureBytes ciphertext = encrypt(content);
    const SecureBytes tag = params->auth;
    params->auth.clear();

    SecureBytes decrypted;
    // With adoption asked for, the tag computed over this ciphertext is stored in the record.
    // Nothing has been verified at that point; it equals the original tag because the ciphertext
    // is unchanged.
    EXPECT_TRUE(decrypt(ciphertext, decrypted, AttachmentStream::Content, true));
    EXPECT_EQ(decrypted, content);
    EXPECT_EQ(params->auth, tag);
    EXPECT_EQ(log.count(kMissingTagWarning), 1u);

    log.clear();
    // The record has a tag again, so asking for adoption changes nothing and the pass verifies
    // without a warning.
    EXPECT_TRUE(decrypt(ciphertext, decrypted, AttachmentStream::Content, true));
    EXPECT_TRUE(log.all().empty());

    SecureBytes changed = ciphertext;
    changed[3] ^= 0x10;
    // From the adoption on, the stored tag guards the stream as usual, so a changed byte fails.
    EXPECT_FALSE(decrypts(changed));
}

TEST_F(AttachmentCryptoQX640Test, ContentAndPreviewNeverShareAnIvNorATag) {
    const SecureBytes contentCiphertext = encrypt(content);
    const SecureBytes contentTag = params->auth;
    // Both streams use the same key, so the preview needs an IV of its own: with the content's IV,
    // equal plaintext would give equal ciphertext.
    params->previewIv = SecureBytes{0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB};
    // The same bytes as the content, so the differences checked below come from the stream and not
    // from the data.
    const SecureBytes preview = encrypt(content, AttachmentStream::Preview);

    EXPECT_NE(preview, contentCiphertext);
    EXPECT_EQ(params->auth, contentTag);
    EXPECT_EQ(params->previewAuth.size(), 16u);
    EXPECT_NE(params->previewAuth, contentTag);
    EXPECT_TRUE(decrypts(contentCiphertext));
    EXPECT_TRUE(decrypts(preview, AttachmentStream::Preview));
    // Read as content, the preview meets the content's IV and tag and must fail.
    EXPECT_FALSE(decrypts(preview));

    const test::Sealed expected = test::referenceGcmOf80ByteKey(params->thekey, params->previewIv, content);
    EXPECT_EQ(preview, expected.ciphertext);
    EXPECT_EQ(params->previewAuth, expected.tag);
}

TEST_F(AttachmentCryptoQX640Test, TheFirstCallFixesTheDirection) {
    const SecureBytes first(content.begin(), content.begin() + 32);
    const SecureBytes second(content.begin() + 32, content.begin() + 64);
    AttachmentCryptoQX640 cipher(params);
    SecureBytes output = cipher.encryptChunk(first);
    // A decrypt call on a cipher that began by encrypting goes on with the same stream at byte 32,
    // instead of starting again or failing.
    const SecureBytes more = cipher.decryptChunk(second);
    output.insert(output.end(), more.begin(), more.end());

    // Works on a copy of the record, with the same key and IV but apart from the first cipher's.
    AttachmentCryptoQX640 reference(std::make_shared<_AttachmentCryptoParams>(*params));
    EXPECT_EQ(reference.encryptChunk(SecureBytes(content.begin(), content.begin() + 64)), output);
}

TEST_F(AttachmentCryptoQX640Test, AReadStreamCannotBeFinishedAsWritten) {
    const SecureBytes ciphertext = encrypt(content);
    const SecureBytes tag = params->auth;
    AttachmentCryptoQX640 cipher(params);
    cipher.decryptChunk(ciphertext);
    // A reading pass must not end by storing a tag, or a caller's mix-up would replace the one
    // that the stream has to be checked against.
    EXPECT_FALSE(cipher.finishEncryption());
    EXPECT_EQ(params->auth, tag);
    EXPECT_TRUE(log.mentions("mbedtls_gcm_finish: "));
}

// Passes that stream a file through one buffer run the cipher over the bytes where they lie:
// the same stream and tag, in either direction, a missing tag adopted on the way as well.
TEST_F(AttachmentCryptoQX640Test, StepsInPlaceGiveTheSameStream) {
    const SecureBytes ciphertext = encrypt(content);
    const SecureBytes tag = params->auth;
    SecureBytes bytes = content;
    params->auth.clear();
    AttachmentCryptoQX640 writer(params);
    for (std::size_t offset = 0; offset < bytes.size(); offset += 4096) {
        ASSERT_TRUE(
            writer.encryptInPlace(bytes.data() + offset, std::min<std::size_t>(4096, bytes.size() - offset)));
    }
    EXPECT_TRUE(writer.finishEncryption());
    EXPECT_EQ(bytes, ciphertext);
    EXPECT_EQ(params->auth, tag);

    params->auth.clear();
    AttachmentCryptoQX640 reader(params);
    // Asked for before the first bytes go through, as the tag was cleared above.
    reader.adoptMissingTag();
    ASSERT_TRUE(reader.decryptInPlace(bytes.data(), 100));
    // Byte 100 is the fifth of its 16-byte block, so the second step starts in the middle of a
    // block.
    ASSERT_TRUE(reader.decryptInPlace(bytes.data() + 100, bytes.size() - 100));
    EXPECT_TRUE(reader.finishDecryption());
    EXPECT_EQ(bytes, content);
    EXPECT_EQ(params->auth, tag);
    // The writer also began without a tag but logs nothing; the one warning comes from the reader.
    EXPECT_EQ(log.count(kMissingTagWarning), 1u);

    bytes = ciphertext;
    bytes[7] ^= 0x01;
    AttachmentCryptoQX640 checker(params);
    // The step itself succeeds on changed bytes; the adopted tag, still in the record, makes the
    // finish fail.
    ASSERT_TRUE(checker.decryptInPlace(bytes.data(), bytes.size()));
    EXPECT_FALSE(checker.finishDecryption());
}

TEST_F(AttachmentCryptoQX640Test, AKeyOfTheWrongSizeFailsEveryStep) {
    // Leaves 79 bytes, one short of the 80 that the derivation accepts.
    params->thekey.pop_back();
    AttachmentCryptoQX640 cipher(params);
    // The calls are made directly because the fixture's encrypt() expects full-sized pieces and a
    // successful finish. Without a usable key each form reports in its own way: an empty result
    // here, false from the two below.
    EXPECT_TRUE(cipher.encryptChunk(test::sequence(64)).empty());
    SecureBytes kept;
    EXPECT_FALSE(cipher.encryptChunk(test::sequence(64), kept));
    SecureBytes bytes = test::sequence(64);
    EXPECT_FALSE(cipher.encryptInPlace(bytes.data(), bytes.size()));
    EXPECT_FALSE(cipher.finishEncryption());
    // A failed finish must leave no tag behind, since a stored one would make the stream look as
    // if it had been sealed.
    EXPECT_TRUE(params->auth.empty());
    EXPECT_TRUE(log.has("mbedtls_gcm_setkey: GCM - Bad input parameters to function"));
    EXPECT_TRUE(log.mentions("mbedtls_gcm_update: "));
    EXPECT_TRUE(log.mentions("mbedtls_gcm_finish: "));
}

TEST_F(AttachmentCryptoQX640Test, AnEmptyIvFailsToStart) {
    params->iv.clear();
    AttachmentCryptoQX640 cipher(params);
    // The key is good here, so the failure comes at the next stage, when GCM is started with the
    // IV, and the log names that stage.
    EXPECT_TRUE(cipher.decryptChunk(test::sequence(64)).empty());
    EXPECT_FALSE(cipher.finishDecryption());
    EXPECT_TRUE(log.mentions("mbedtls_gcm_starts: "));
}

} // namespace
} // namespace vantorel
