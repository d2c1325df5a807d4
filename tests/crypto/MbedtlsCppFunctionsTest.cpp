#include "crypto/MbedtlsCppFunctions.h"

#include "LogLines.h"

#include <array>
#include <gtest/gtest.h>
#include <mbedtls/ecp.h>
#include <mbedtls/error.h>

namespace vantorel {
namespace {

class MbedtlsCppFunctionsTest : public test::LoggedTest {
protected:
    // A fresh elliptic-curve key in the context, and its PEM text.
    SecureString makeKey(PkContext& context) {
        EXPECT_EQ(mbedtls_pk_setup(&context.pk, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)), 0);
        EXPECT_EQ(mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(context.pk),
                                      mbedtls_ctr_drbg_random, &context.ctrDrbg),
                  0);
        SecureString pem(4096, '\0');
        EXPECT_EQ(mbedtls_pk_write_key_pem(&context.pk, reinterpret_cast<unsigned char*>(pem.data()), 4096),
                  0);
        return SecureString(pem.c_str());
    }

    // A self-signed certificate of a fresh key in the context.
    std::string makeCertificate(PkContext& context) {
        makeKey(context);
        X509WriteCrtContext writer;
        MpiPtr serial = createMpi();
        EXPECT_EQ(mbedtls_mpi_lset(serial.get(), 1), 0);
        mbedtls_x509write_crt_set_subject_key(writer.get(), &context.pk);
        mbedtls_x509write_crt_set_issuer_key(writer.get(), &context.pk);
        mbedtls_x509write_crt_set_md_alg(writer.get(), MBEDTLS_MD_SHA256);
        EXPECT_EQ(mbedtls_x509write_crt_set_subject_name(writer.get(), "CN=test"), 0);
        EXPECT_EQ(mbedtls_x509write_crt_set_issuer_name(writer.get(), "CN=test"), 0);
        EXPECT_EQ(mbedtls_x509write_crt_set_serial(writer.get(), serial.get()), 0);
        EXPECT_EQ(mbedtls_x509write_crt_set_validity(writer.get(), "20240101000000", "20340101000000"), 0);
        std::array<unsigned char, 4096> pem{};
        EXPECT_EQ(mbedtls_x509write_crt_pem(writer.get(), pem.data(), pem.size(), mbedtls_ctr_drbg_random,
                                            &context.ctrDrbg),
                  0);
        return reinterpret_cast<const char*>(pem.data());
    }
};

TEST_F(MbedtlsCppFunctionsTest, AKeyContextComesWithASeededGenerator) {
    PkContextPtr context = createPkContext("test personalisation");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(mbedtls_pk_get_type(&context->pk), MBEDTLS_PK_NONE);
    unsigned char bytes[32] = {};
    EXPECT_EQ(mbedtls_ctr_drbg_random(&context->ctrDrbg, bytes, sizeof(bytes)), 0);
}

TEST_F(MbedtlsCppFunctionsTest, PrivateKeysParseFromPem) {
    PkContextPtr source = createPkContext("source");
    const SecureString pem = makeKey(*source);
    PkContextPtr context = createPkContext("parse");
    EXPECT_EQ(mbedtls_pk_parse_key_wrapper(*context, pem), 0);
    EXPECT_EQ(mbedtls_pk_get_type(&context->pk), MBEDTLS_PK_ECKEY);
    EXPECT_TRUE(log.all().empty());
}

TEST_F(MbedtlsCppFunctionsTest, AnEmptyKeyTextLeavesTheContextEmpty) {
    PkContextPtr context = createPkContext("parse");
    EXPECT_EQ(mbedtls_pk_parse_key_wrapper(*context, SecureString()), 0);
    EXPECT_EQ(mbedtls_pk_get_type(&context->pk), MBEDTLS_PK_NONE);
    unsigned char signature[MBEDTLS_PK_SIGNATURE_MAX_SIZE];
    std::size_t length = 0;
    const unsigned char hash[32] = {};
    EXPECT_NE(mbedtls_pk_sign(&context->pk, MBEDTLS_MD_SHA256, hash, sizeof(hash), signature, &length,
                              mbedtls_ctr_drbg_random, &context->ctrDrbg),
              0);
}

TEST_F(MbedtlsCppFunctionsTest, ABrokenKeyIsLoggedWithItsErrorText) {
    PkContextPtr context = createPkContext("parse");
    const int result = mbedtls_pk_parse_key_wrapper(*context, SecureString("not a key"));
    EXPECT_NE(result, 0);
    EXPECT_TRUE(log.has("mbedtls_pk_parse_key: " + mbedtlsErrorText(result)));
}

TEST_F(MbedtlsCppFunctionsTest, CertificatesParseAndOnlyNonEmptyFailuresAreLogged) {
    PkContextPtr context = createPkContext("certificate");
    const std::string certificate = makeCertificate(*context);
    X509CrtContext parsed;
    EXPECT_EQ(mbedtls_x509_crt_parse_wrapper(parsed.get(), certificate), 0);
    EXPECT_TRUE(log.all().empty());

    X509CrtContext empty;
    EXPECT_NE(mbedtls_x509_crt_parse_wrapper(empty.get(), ""), 0);
    EXPECT_TRUE(log.all().empty());

    X509CrtContext broken;
    const int result = mbedtls_x509_crt_parse_wrapper(
        broken.get(), "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    EXPECT_NE(result, 0);
    EXPECT_TRUE(log.has("mbedtls_x509_crt_parse: " + mbedtlsErrorText(result)));
}

TEST_F(MbedtlsCppFunctionsTest, ErrorCodesReadAsText) {
    EXPECT_EQ(mbedtlsErrorText(MBEDTLS_ERR_GCM_AUTH_FAILED), "GCM - Authenticated decryption failed");
}

TEST_F(MbedtlsCppFunctionsTest, IntegersStartAtZero) {
    MpiPtr value = createMpi();
    EXPECT_EQ(mbedtls_mpi_cmp_int(value.get(), 0), 0);
    EXPECT_EQ(mbedtls_mpi_lset(value.get(), 65537), 0);
    EXPECT_EQ(mbedtls_mpi_bitlen(value.get()), 17u);
}

} // namespace
} // namespace vantorel
