/*
 * Checks the PEM boundary constants against what OpenSSL writes. The tests generate throwaway keys
 * and a self-signed certificate, writePem lets an OpenSSL writer fill a memory buffer, and
 * expectBlock looks for the boundary lines in the text. A writer that fails yields an empty
 * string, which expectBlock reports.
 */
#include "misc/sdkConstants.h"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <functional>
#include <memory>
#include <string>

namespace vantorel {
namespace {

// The boundaries must match what real PEM writers produce, byte for byte.
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

std::string writePem(const std::function<int(BIO*)>& write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (write(bio.get()) != 1) {
        return {};
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // data points into memory that the BIO owns, so the characters are copied before bio is freed
    // on return.
    return std::string(data, static_cast<size_t>(length));
}

void expectBlock(const std::string& pem, const char* begin, const char* end) {
    ASSERT_FALSE(pem.empty());
    // Offset 0 and the added newline make the whole first line match; a constant that is merely a
    // prefix of it would fail.
    EXPECT_EQ(pem.find(std::string(begin) + "\n"), 0u) << pem;
    EXPECT_NE(pem.find("\n" + std::string(end) + "\n"), std::string::npos) << pem;
}

TEST(SdkConstantsTest, KeyBoundariesMatchTheBlocksOfAPemWriter) {
    // The RSA size is read from variable arguments as a size_t, so the cast is needed; a plain int
    // would have the wrong type there.
    KeyPtr rsa(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(1024)), EVP_PKEY_free);
    KeyPtr ec(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    ASSERT_TRUE(rsa && ec);

    // The traditional format names the key type in its boundary, hence separate RSA and EC
    // constants.
    expectBlock(writePem([&](BIO* bio) {
                    return PEM_write_bio_PrivateKey_traditional(bio, rsa.get(), nullptr, nullptr, 0, nullptr,
                                                                nullptr);
                }),
                kPemRsaPrivateKeyBegin.c_str(), kPemRsaPrivateKeyEnd.c_str());
    expectBlock(writePem([&](BIO* bio) {
                    return PEM_write_bio_PrivateKey_traditional(bio, ec.get(), nullptr, nullptr, 0, nullptr,
                                                                nullptr);
                }),
                kPemEcPrivateKeyBegin.c_str(), kPemEcPrivateKeyEnd.c_str());
    // This writer uses PKCS#8, whose boundary is the same for each key type. Passing a cipher
    // would change it to the one for encrypted keys.
    expectBlock(writePem([&](BIO* bio) {
                    return PEM_write_bio_PrivateKey(bio, rsa.get(), nullptr, nullptr, 0, nullptr, nullptr);
                }),
                kPemPrivateKeyBegin.c_str(), kPemPrivateKeyEnd.c_str());
    expectBlock(writePem([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, ec.get()); }),
                kPemPublicKeyBegin.c_str(), kPemPublicKeyEnd.c_str());
}

TEST(SdkConstantsTest, CertificateBoundariesMatchTheBlockOfAPemWriter) {
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    ASSERT_TRUE(key && certificate);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_set_pubkey(certificate.get(), key.get());
    // X509_sign returns the size of the signature, and 0 on failure.
    ASSERT_GT(X509_sign(certificate.get(), key.get(), EVP_sha256()), 0);

    expectBlock(writePem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); }),
                kPemCertificateBegin, kPemCertificateEnd);
}

} // namespace
} // namespace vantorel
