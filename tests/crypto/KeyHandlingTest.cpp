#include "crypto/KeyHandling.h"

#include "Command.h"
#include "LogLines.h"
#include "SecureText.h"
#include "TempDir.h"
#include "TestPki.h"
#include "crypto/Base64.h"
#include "misc/FileUtils.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <memory>

namespace vantorel {
namespace {

using test::plain;

const orgserver::TestPki& pki() {
    return orgserver::TestPki::instance();
}

bool isUpperHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
    });
}

class KeyHandlingTest : public test::LoggedTest {
protected:
    // A 3072-bit key and a certificate for it, made by OpenSSL once for the test program.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<test::TempDir>();
        const test::CommandResult made = test::runCommand(
            "openssl req -x509 -newkey rsa:3072 -nodes -sha256 -days 30 -subj /CN=peer -keyout " +
            folder_->file("peer.key") + " -out " + folder_->file("peer.pem"));
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    static void TearDownTestSuite() { folder_.reset(); }

    static std::string peerCertificate() { return FileUtils::readFile(folder_->file("peer.pem")); }
    static SecureString peerKey() { return SecureString(FileUtils::readFile(folder_->file("peer.key"))); }
    static SecureString pkiKey(const std::string& name) { return SecureString(pki().read(name)); }

    static std::unique_ptr<test::TempDir> folder_;
};

std::unique_ptr<test::TempDir> KeyHandlingTest::folder_;

TEST_F(KeyHandlingTest, GeneratedKeyGivesARequestThatOpensslVerifiesWithItsSubjectDigestAndExtensions) {
    const SecureString key = generateRsaPrivateKey();
    ASSERT_FALSE(key.empty());
    EXPECT_TRUE(isValidPrivateKeyPem(key));
    EXPECT_TRUE(plain(key).starts_with("-----BEGIN RSA PRIVATE KEY-----\n"));
    EXPECT_EQ(getModulusFromPrivateKey(key).size(), 768u);
    EXPECT_TRUE(log.has("Generating the private RSA key with length 3072"));
    EXPECT_TRUE(log.mentions("Generated key in "));

    const std::string request = createCertificateSigningRequest(key);
    ASSERT_TRUE(request.starts_with("-----BEGIN CERTIFICATE REQUEST-----\n")) << request;
    test::TempDir folder;
    ASSERT_TRUE(FileUtils::writeFile(folder.file("request.pem"), request));
    const test::CommandResult verified =
        test::runCommand("openssl req -verify -text -noout -in " + folder.file("request.pem"));
    ASSERT_EQ(verified.exitCode, 0) << verified.output;
    const std::string& text = verified.output;
    for (const char* expected :
         {"verify OK", "Subject: CN = message.v1.vantorel", "Public-Key: (3072 bit)", "Exponent: 65537",
          "Signature Algorithm: sha512WithRSAEncryption", "X509v3 Key Usage",
          "Digital Signature, Data Encipherment", "Netscape Cert Type", "SSL Client"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " missing in\n" << text;
    }
}

TEST_F(KeyHandlingTest, AnEmptyKeyCountsAsValidButGivesNoRequest) {
    EXPECT_TRUE(isValidPrivateKeyPem(SecureString()));
    EXPECT_EQ(createCertificateSigningRequest(SecureString()), "");
    EXPECT_TRUE(log.mentions("mbedtls_x509write_csr_pem: "));
}

TEST_F(KeyHandlingTest, TextsThatAreNoKeyAreRefusedWithTheParseLine) {
    EXPECT_FALSE(isValidPrivateKeyPem(SecureString("not a key")));
    EXPECT_TRUE(log.mentions("mbedtls_pk_parse_key: "));
    log.clear();
    EXPECT_EQ(createCertificateSigningRequest(SecureString(pki().read("client.pem"))), "");
    EXPECT_TRUE(log.mentions("mbedtls_pk_parse_key: "));
}

TEST_F(KeyHandlingTest, EncryptionForACertificateRoundTripsWithItsKeyOnly) {
    const SecureString secret(std::string(32, '\x5a'));
    const std::string ciphertext = encryptWithPubKeyFromCert(peerCertificate(), secret);
    ASSERT_EQ(ciphertext.size(), 516u);
    const SecureBytes decoded = base64Decode(ciphertext);
    ASSERT_EQ(decoded.size(), 385u);
    EXPECT_EQ(decoded.back(), 0);

    EXPECT_EQ(plain(decryptWithPrivateKey(ciphertext, peerKey())), plain(secret));
    EXPECT_EQ(plain(decryptWithPrivateKey(SecureString(ciphertext), peerKey())), plain(secret));
    EXPECT_TRUE(log.all().empty());

    EXPECT_TRUE(decryptWithPrivateKey(ciphertext, pkiKey("mismatch.key")).empty());
    EXPECT_TRUE(log.mentions("mbedtls_pk_decrypt: "));
}

TEST_F(KeyHandlingTest, EncryptionTakesAtMostTheKeyLengthLessElevenBytes) {
    const std::string certificate = peerCertificate();
    const std::string longest = encryptWithPubKeyFromCert(certificate, SecureString(std::string(373, 'a')));
    EXPECT_EQ(plain(decryptWithPrivateKey(longest, peerKey())), std::string(373, 'a'));
    EXPECT_TRUE(log.all().empty());

    EXPECT_EQ(encryptWithPubKeyFromCert(certificate, SecureString(std::string(374, 'a'))), "");
    EXPECT_TRUE(log.mentions("mbedtls_pk_encrypt: "));
}

TEST_F(KeyHandlingTest, EncryptionAndDecryptionRefuseUnreadableInput) {
    EXPECT_EQ(encryptWithPubKeyFromCert("not a certificate", SecureString("x")), "");
    EXPECT_TRUE(log.mentions("mbedtls_x509_crt_parse: "));
    EXPECT_EQ(encryptWithPubKeyFromCert("", SecureString("x")), "");

    log.clear();
    EXPECT_TRUE(decryptWithPrivateKey(std::string("not*base64"), peerKey()).empty());
    EXPECT_TRUE(log.has("base64Decode fails for ciphertext: not*base64"));

    log.clear();
    const std::string ciphertext = encryptWithPubKeyFromCert(peerCertificate(), SecureString("x"));
    EXPECT_TRUE(decryptWithPrivateKey(ciphertext, SecureString("not a key")).empty());
    EXPECT_TRUE(log.mentions("mbedtls_pk_parse_key_wrapper: "));
}

TEST_F(KeyHandlingTest, KeyPairsMatchOnlyTheirOwnCertificate) {
    EXPECT_TRUE(isMatchingKeyPair(pki().read("client.pem"), pkiKey("client.key")));
    EXPECT_TRUE(isMatchingKeyPair(peerCertificate(), peerKey()));
    EXPECT_FALSE(isMatchingKeyPair(pki().read("client.pem"), pkiKey("mismatch.key")));
    EXPECT_FALSE(isMatchingKeyPair(pki().read("client.pem"), SecureString()));
    EXPECT_TRUE(log.all().empty());

    EXPECT_FALSE(isMatchingKeyPair("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
                                   pkiKey("client.key")));
    EXPECT_TRUE(log.mentions("mbedtls_x509_crt_parse: "));
    EXPECT_TRUE(log.mentions("mbedtls_x509_crt_parse_wrapper: "));
}

TEST_F(KeyHandlingTest, ModulusTextsOfAKeyAndItsCertificateAgree) {
    const struct {
        const char* name;
        std::string certificate;
        SecureString key;
        std::size_t length;
    } cases[] = {
        {"2048-bit test client", pki().read("client.pem"), pkiKey("client.key"), 512},
        {"3072-bit peer", peerCertificate(), peerKey(), 768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string modulus = getModulusFromCertificate(c.certificate);
        EXPECT_EQ(modulus.size(), c.length);
        EXPECT_TRUE(isUpperHex(modulus)) << modulus;
        EXPECT_EQ(getModulusFromPrivateKey(c.key), modulus);
    }
    EXPECT_NE(getModulusFromPrivateKey(pkiKey("mismatch.key")),
              getModulusFromCertificate(pki().read("client.pem")));
    EXPECT_TRUE(log.all().empty());
}

TEST_F(KeyHandlingTest, ModulusOfAnUnreadableOrNonRsaKeyIsEmpty) {
    EXPECT_EQ(getModulusFromCertificate("garbage"), "");
    EXPECT_TRUE(log.mentions("Unable to get modulus of the certificate public key: "));

    const test::CommandResult ec =
        test::runCommand("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256");
    ASSERT_EQ(ec.exitCode, 0) << ec.output;
    for (const SecureString& key : {SecureString(ec.output), SecureString("garbage")}) {
        log.clear();
        EXPECT_EQ(getModulusFromPrivateKey(key), "");
        EXPECT_TRUE(log.mentions("Unable to get modulus of the rsa key: "));
    }
}

TEST_F(KeyHandlingTest, NumbersAreWrittenAsUpperCaseHexBytes) {
    const struct {
        mbedtls_mpi_sint value;
        const char* text;
    } cases[] = {{255, "FF"}, {256, "0100"}, {0xabcdef, "ABCDEF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        mbedtls_mpi number;
        mbedtls_mpi_init(&number);
        ASSERT_EQ(mbedtls_mpi_lset(&number, c.value), 0);
        EXPECT_EQ(mpiToHexString(number), c.text);
        mbedtls_mpi_free(&number);
    }
}

} // namespace
} // namespace vantorel
