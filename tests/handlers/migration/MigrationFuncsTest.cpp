// The database-key package of a device migration: packed for the new device's certificate on
// the old device, checked and opened with the new device's own key.

#include "handlers/migration/MigrationFuncs.h"

#include "CertificateSigner.h"
#include "LogLines.h"
#include "TempDir.h"
#include "TestPki.h"
#include "crypto/KeyHandling.h"
#include "misc/FileUtils.h"

#include <gtest/gtest.h>
#include <mbedtls/pk.h>
#include <regex>

namespace vantorel {
namespace {

using nlohmann::json;
using orgserver::TestPki;

const std::string kSession = "session-42";

// The PEM text is copied from c_str(), so it ends at the first zero byte, which is enough for PEM.
SecureString privateKey(const std::string& name) {
    return SecureString(TestPki::instance().read(name).c_str());
}

// The public key of a private key, as a bare PEM public key block.
std::string publicKeyOf(const std::string& keyName) {
    const std::string pem = TestPki::instance().read(keyName);
    mbedtls_pk_context key;
    mbedtls_pk_init(&key);
    // mbedTLS recognises PEM input only when the given length includes the terminating zero, hence
    // size() + 1. The checks are EXPECT and not ASSERT because a fatal assertion cannot be used in
    // a function that returns a value.
    EXPECT_EQ(mbedtls_pk_parse_key(&key, reinterpret_cast<const unsigned char*>(pem.c_str()), pem.size() + 1,
                                   nullptr, 0),
              0);
    unsigned char buffer[4096] = {};
    // The writer leaves a zero-terminated string in the buffer, so the return below can build the
    // result from the plain pointer. The copy is made there, before the local buffer goes away.
    EXPECT_EQ(mbedtls_pk_write_pubkey_pem(&key, buffer, sizeof buffer), 0);
    mbedtls_pk_free(&key);
    return reinterpret_cast<const char*>(buffer);
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own key,
// fingerprint and log. Members are initialised in the order of their declaration: fingerprint is
// computed from key and must stay below it.
class MigrationFuncsTest : public testing::Test {
protected:
    // A prefixed database key with a zero byte inside and at the end.
    SecureBytes key = [] {
        // The explicit length 16 keeps both zero bytes; without it the string would end after
        // \x01. The count is 3 bytes, then the 11 characters of " key bytes ", then 2 bytes. With
        // the 7 characters of "vox640:" the key is 23 bytes long.
        const std::string text = std::string("vox640:") + std::string("\x01\x00\xfe key bytes \x7f\x00", 16);
        return SecureBytes(text.begin(), text.end());
    }();
    std::string fingerprint = migrationDbKeyFingerprint(key);
    std::string aliceCertificate = TestPki::instance().read("sip-alice.pem");
    std::string roots = TestPki::instance().read("ca.pem");

    // Each call packs the key anew, so two results may differ, for example in their creation time.
    // A test that compares members with one particular package has to keep that text.
    std::string package() const { return packageDbKey(aliceCertificate, key, fingerprint, kSession, "alice"); }

    // Builds the JSON answer that createEncDbKeyPack takes as input. The session id is a json
    // value and not a string, so that a test can also send a number: answer(42, ...) writes 42
    // without quotes.
    std::string answer(const json& sessionId, const std::string& certificate) const {
        return json{{"session_id", sessionId}, {"migration_certificate", certificate}}.dump();
    }

    test::LogLines log;
};

TEST_F(MigrationFuncsTest, APackageMadeForTheCertificateOpensWithItsKeyOnly) {
    ASSERT_EQ(fingerprint.size(), 40U);
    EXPECT_EQ(std::string(kMigrationFingerprintLabel).size(), 18U);
    const std::string text = package();
    // This has to be fatal, because json::parse throws on an empty text and would hide the real
    // failure.
    ASSERT_FALSE(text.empty());
    const json parsed = json::parse(text);
    EXPECT_EQ(parsed.at("user_id"), "alice");
    EXPECT_EQ(parsed.at("session_id"), kSession);
    EXPECT_EQ(parsed.at("dbkey_fingerprint"), fingerprint);
    // The cipher id is the prefix of the key up to and including the colon, not a separately
    // configured value.
    EXPECT_EQ(parsed.at("sqlite_cipherid"), "vox640:");
    EXPECT_EQ(parsed.at("pubkey_modulus"), getModulusFromCertificate(aliceCertificate));
    // regex_match has to cover the whole text, so the time has exactly three decimals and ends in
    // Z, as in 2024-01-02T03:04:05.678Z.
    EXPECT_TRUE(std::regex_match(parsed.at("created").get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
    // The seven members are the six checked above and encrypted_dbkey. A member added to the
    // package makes this count fail and should get its own check here.
    EXPECT_EQ(parsed.size(), 7U);
    // "key bytes" is the readable run inside the fixture's key, so finding it would mean that the
    // key was written unencrypted.
    EXPECT_EQ(text.find("key bytes"), std::string::npos) << "the key travels encrypted";

    // The modulus now comes from the private key, while packing took it from the certificate. Both
    // functions must therefore produce the same text form, or no package would open.
    const json valid = validateDbKeyPackage(text, kSession, getModulusFromPrivateKey(privateKey("sip-alice.key")));
    EXPECT_FALSE(valid.contains("error"));
    EXPECT_EQ(extractDbKey(text, privateKey("sip-alice.key"), kSession), key);

    // Another device's key pair, another session.
    EXPECT_TRUE(extractDbKey(text, privateKey("sip-bob.key"), kSession).empty());
    EXPECT_TRUE(log.has("Modulus of package (public key) and private key differ!"));
    // The key pair is right here, so only the session id can cause the refusal. Two lines are
    // logged: the specific reason, and the general one that validation failed.
    EXPECT_TRUE(extractDbKey(text, privateKey("sip-alice.key"), "session-43").empty());
    EXPECT_TRUE(log.has("Package was created with wrong session id: session-42"));
    EXPECT_TRUE(log.has("JSON validation failed!"));

    EXPECT_TRUE(packageDbKey("not a certificate", key, fingerprint, kSession, "alice").empty());
    EXPECT_TRUE(log.has("packageDbKey fails"));
}

// The order is made visible by breaking two members at once: the error that comes back belongs to
// the check that runs first. An empty session id with a foreign cipher gives "Missing data", so
// the test for empty members precedes the one for the cipher.
TEST_F(MigrationFuncsTest, ValidationTestsEmptyMembersCipherSessionAndModulusInThatOrder) {
    const std::string modulus = getModulusFromCertificate(aliceCertificate);
    const json good = json::parse(package());
    // change edits a copy of a good package, and error is the exact text expected; an empty error
    // means that the package must still pass.
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        std::string error;
    };
    std::string lowerModulus = modulus;
    for (char& digit : lowerModulus) {
        // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
        // char. The case that uses this text expects "Bad modulus", which shows that the
        // comparison respects case; it relies on the modulus containing at least one upper-case
        // letter.
        digit = static_cast<char>(std::tolower(static_cast<unsigned char>(digit)));
    }
    const Case cases[] = {
        {"empty session id and another cipher",
         [](json& p) {
             p["session_id"] = "";
             p["sqlite_cipherid"] = "other:";
         },
         "Missing data"},
        {"empty fingerprint", [](json& p) { p["dbkey_fingerprint"] = ""; }, "Missing data"},
        {"another cipher and session", [](json& p) {
             p["sqlite_cipherid"] = "vox641:";
             p["session_id"] = "other";
         },
         "Unsupported cipher Id"},
        {"another session and modulus",
         [](json& p) {
             p["session_id"] = "other";
             p["pubkey_modulus"] = "ABCD";
         },
         "Wrong session id"},
        {"the same modulus in lower case", [&](json& p) { p["pubkey_modulus"] = lowerModulus; }, "Bad modulus"},
        {"no user id and no creation time (not tested)",
         [](json& p) {
             p.erase("user_id");
             p.erase("created");
         },
         ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case starts from a fresh copy, so that changes do not pile up from one case to the
        // next.
        json changed = good;
        test.change(changed);
        const json result = validateDbKeyPackage(changed.dump(), kSession, modulus);
        if (test.error.empty()) {
            EXPECT_FALSE(result.contains("error"));
        } else {
            // value() with a default turns a missing error into a failed comparison instead of an
            // exception that would end the whole loop.
            EXPECT_EQ(result.value("error", ""), test.error);
            EXPECT_EQ(result.at("encrypted_dbkey"), good.at("encrypted_dbkey")) << "the package stays beside it";
        }
    }

    json noModulus = good;
    // A removed member is not the same as an empty one: it gives the JSON library's type error
    // instead of "Missing data". The exception is caught inside and its text returned as the
    // error.
    noModulus.erase("pubkey_modulus");
    const std::string typeError = validateDbKeyPackage(noModulus.dump(), kSession, modulus).value("error", "");
    EXPECT_NE(typeError.find("type must be string"), std::string::npos) << typeError;
    json numericSession = good;
    numericSession["session_id"] = 42;
    // The expected session is "42", so the number would match if it were converted to text. It is
    // rejected for its type alone.
    EXPECT_NE(validateDbKeyPackage(numericSession.dump(), "42", modulus).value("error", "").find("type must be string"),
              std::string::npos);
    const json notJson = validateDbKeyPackage("{broken", kSession, modulus);
    EXPECT_NE(notJson.value("error", "").find("parse error"), std::string::npos);
    EXPECT_TRUE(log.mentions("Exception thrown: "));
}

TEST_F(MigrationFuncsTest, AFingerprintOfAnotherKeyGivesAnEmptyKey) {
    json tampered = json::parse(package());
    SecureBytes other = key;
    // The last byte of the key is zero, so this changes the key only after its inner zero byte.
    // The fingerprint must cover all bytes: one that stopped at the first zero would be the same
    // for both keys, and the package would open.
    other.back() = 'x';
    tampered["dbkey_fingerprint"] = migrationDbKeyFingerprint(other);
    // The encrypted key is untouched and the other members stay valid, so validation passes and
    // decryption works. Only the comparison made afterwards with the decrypted key can refuse the
    // package.
    EXPECT_TRUE(extractDbKey(tampered.dump(), privateKey("sip-alice.key"), kSession).empty());
    EXPECT_TRUE(log.has("Migration: Fingerprint of extracted DB key is different from extracted fingerprint!"));
}

TEST_F(MigrationFuncsTest, TheEnvelopeCarriesThePackageOnlyForThisSessionsCertificateOfTheUser) {
    const std::string envelope = createEncDbKeyPack(answer(kSession, aliceCertificate), key, fingerprint, kSession,
                                                    "alice", roots);
    ASSERT_FALSE(envelope.empty());
    const json parsed = json::parse(envelope);
    ASSERT_EQ(parsed.size(), 1U);
    ASSERT_TRUE(parsed.at("encDbKeyPack").is_object()) << "the package object itself, not its text";
    // The inner object is serialised again before it is opened, so the package must not depend on
    // its original text layout.
    EXPECT_EQ(extractDbKey(parsed.at("encDbKeyPack").dump(), privateKey("sip-alice.key"), kSession), key);
    // The certificate may come with text and further blocks around it.
    EXPECT_FALSE(createEncDbKeyPack(answer(kSession, "junk\n" + aliceCertificate + roots), key, fingerprint, kSession,
                                    "alice", roots)
                     .empty());

    // The number 42 is no match for the string "42". The log line prints both in the same way,
    // which is why it reads '42' != '42'.
    EXPECT_TRUE(createEncDbKeyPack(answer(42, aliceCertificate), key, fingerprint, "42", "alice", roots).empty());
    EXPECT_TRUE(log.has("Migration: SessionId of fetched migration_certificate does not match! '42' != '42'"));
    for (const std::string& noPem : {std::string(), std::string("no block at all")}) {
        // The log is emptied for each input, so that a line from the previous round cannot satisfy
        // the check.
        log.clear();
        EXPECT_TRUE(createEncDbKeyPack(answer(kSession, noPem), key, fingerprint, kSession, "alice", roots).empty());
        EXPECT_TRUE(log.has("Migration: No PEM formatted certificate can be extracted from JSON node "
                            "migration_certificate!"));
    }
    // Three ways to reach the exception path: text that is no JSON, a missing certificate and a
    // certificate of the wrong type. Each must end in an empty envelope, with the exception caught
    // and logged.
    for (const std::string& broken : {std::string("not json"), json{{"session_id", kSession}}.dump(),
                                      json{{"session_id", kSession}, {"migration_certificate", 5}}.dump()}) {
        log.clear();
        EXPECT_TRUE(createEncDbKeyPack(broken, key, fingerprint, kSession, "alice", roots).empty());
        EXPECT_TRUE(log.mentions("Migration: Catch: Exception thrown: "));
    }
}

TEST_F(MigrationFuncsTest, TheKeyGoesOnlyToACertificateOfTheUserFromTheOrganisationsRootWithinItsDates) {
    const TestPki& pki = TestPki::instance();
    // The test CA signs this certificate, with the same user name but another domain. Its key is
    // not kept, since the certificate is only checked here and nothing packed for it is opened.
    const std::string elsewhere = orgserver::CertificateSigner::testCa().sign(
        createCertificateSigningRequest(generateRsaPrivateKey()), 30, "alice@elsewhere.example");
    struct Case {
        const char* what;
        std::string certificate;
        std::string roots;
        std::string user;
        std::string refusal;
    };
    const Case cases[] = {
        {"the user's certificate", pki.read("sip-alice.pem"), roots, "alice", ""},
        {"the roots behind a version line", pki.read("sip-alice.pem"), pki.read("rootca-versioned.pem"), "alice", ""},
        {"a bare public key", publicKeyOf("sip-alice.key"), roots, "alice", "the certificate cannot be read"},
        {"another user's certificate", pki.read("sip-bob.pem"), roots, "alice", "the certificate names another user"},
        {"a user whose name begins alike", pki.read("sip-alice.pem"), roots, "ali",
         "the certificate names another user"},
        {"the user's certificate for the whole user id", pki.read("sip-alice.pem"), roots, "alice@example.org", ""},
        {"the user's name in another domain", elsewhere, roots, "alice@example.org",
         "the certificate names another user"},
        {"the user's name in another domain, for the local part", elsewhere, roots, "alice",
         "the certificate names another user"},
        {"a certificate of another CA", pki.read("other-server.pem"), roots, "alice",
         "the certificate does not chain to the organisation's root"},
        {"a self-signed certificate", pki.read("self-signed.pem"), roots, "alice",
         "the certificate does not chain to the organisation's root"},
        {"an expired certificate", pki.read("expired.pem"), roots, "alice", "the certificate is outside its dates"},
        {"a certificate not yet valid", pki.read("not-yet-valid.pem"), roots, "alice",
         "the certificate is outside its dates"},
        {"no roots", pki.read("sip-alice.pem"), "", "alice", "no root certificates"},
        {"no user", pki.read("sip-alice.pem"), roots, "", "the certificate names another user"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(checkMigrationCertificate(test.certificate, test.roots, test.user), test.refusal);
        const std::string envelope =
            createEncDbKeyPack(answer(kSession, test.certificate), key, fingerprint, kSession, test.user, test.roots);
        // The same inputs go through the whole envelope path, which shows that createEncDbKeyPack
        // applies the check: the envelope is empty exactly when a refusal is expected.
        EXPECT_EQ(envelope.empty(), !test.refusal.empty());
    }
}

// The new device takes the key and the chat database only from a device of the user: the old
// device signs the package, with the hash of the chat database it uploaded, by its device key.
TEST_F(MigrationFuncsTest, OnlyAPackageThatTheUsersDeviceSignedOverItsChatDatabaseIsTaken) {
    const TestPki& pki = TestPki::instance();
    test::TempDir dir;
    ASSERT_TRUE(FileUtils::writeFile(dir.file("uploaded.sqlite"), std::string("the uploaded chat database")));
    ASSERT_TRUE(FileUtils::writeFile(dir.file("other.sqlite"), std::string("a chat database of the server's")));
    const std::string hash = migrationFileSha256(dir.file("uploaded.sqlite"));
    ASSERT_EQ(hash.size(), 64u);
    // A file that cannot be read gives an empty hash and no exception. The check further down that
    // isSignedChatDb refuses an empty hash belongs to this: a failed read must not count as a
    // match.
    EXPECT_EQ(migrationFileSha256(dir.file("missing.sqlite")), "");

    // This key is kept in a variable because it is needed twice, for the certificate request and
    // for signing the package.
    const SecureString otherDomainKey = generateRsaPrivateKey();
    const std::string otherDomain = orgserver::CertificateSigner::testCa().sign(
        createCertificateSigningRequest(otherDomainKey), 30, "alice@other.org");
    // Certificate and key are separate parameters, so that a case can pair one user's certificate
    // with another's key. Such a package is still produced and is refused only when its signature
    // is checked.
    const auto signedBy = [&](const std::string& certificate, const SecureString& signingKey) {
        return signDbKeyPackage(package(), hash, certificate, signingKey);
    };
    const std::string sound = signedBy(pki.read("sip-alice.pem"), privateKey("sip-alice.key"));
    ASSERT_FALSE(sound.empty());
    json changed = json::parse(sound);
    // The signature made for session-42 stays in the package while the content changes, so it no
    // longer fits.
    changed["session_id"] = "session-43";

    struct Case {
        const char* what;
        std::string package;
        std::string refusal;
    };
    const Case cases[] = {
        {"the user's device", sound, ""},
        {"the server alone", package(), "the package is not signed"},
        {"another user's device", signedBy(pki.read("sip-bob.pem"), privateKey("sip-bob.key")),
         "the signer certificate names another user"},
        {"the same name in another domain", signedBy(otherDomain, otherDomainKey),
         "the signer certificate names another user"},
        {"a device outside the organisation", signedBy(pki.read("self-signed.pem"), privateKey("self-signed.key")),
         "the signer certificate does not chain to the organisation's root"},
        {"the user's certificate with another key", signedBy(pki.read("sip-alice.pem"), privateKey("sip-bob.key")),
         "the signature does not match the package"},
        {"a signed package changed afterwards", changed.dump(), "the signature does not match the package"},
        {"no JSON", "{", "the package cannot be read: "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string refusal = checkDbKeyPackageSigner(test.package, roots, "alice@example.org");
        // Only the beginning is compared, because the refusal for unreadable JSON continues with
        // further text. For an accepted package this compares two empty strings and proves
        // nothing; the next check covers that case.
        EXPECT_EQ(refusal.substr(0, test.refusal.size()), test.refusal);
        EXPECT_EQ(refusal.empty(), test.refusal.empty()) << refusal;
    }
    EXPECT_EQ(checkDbKeyPackageSigner(sound, roots, "alice"), "") << "a user id without a domain";
    EXPECT_NE(checkDbKeyPackageSigner(sound, roots, "ali@example.org"), "");

    // The package names the uploaded chat database, and still opens for the new device.
    EXPECT_TRUE(isSignedChatDb(sound, hash));
    EXPECT_FALSE(isSignedChatDb(sound, migrationFileSha256(dir.file("other.sqlite"))));
    EXPECT_FALSE(isSignedChatDb(sound, ""));
    // An unsigned package vouches for no chat database, even when the hash is the right one.
    EXPECT_FALSE(isSignedChatDb(package(), hash));
    // Signing adds to the package without disturbing what extractDbKey needs, so the new device
    // can open the signed form directly.
    EXPECT_EQ(extractDbKey(sound, privateKey("sip-alice.key"), kSession), key);
}

} // namespace
} // namespace vantorel
