/*
 * Parses PEM texts into mbedTLS contexts, runs one RSA operation on them and gives the result back
 * as text or as a yes or no. Work on a private key takes its context from createPkContext, which
 * carries the key together with its random generator; encryption to a certificate uses a CtrDrbg
 * instead. Encryption and decryption agree on one format: Base64 of the ciphertext and one
 * trailing byte. Both modulus functions end in mpiToHexString, so the results for a certificate
 * and its key can be compared as strings.
 */
#include "crypto/KeyHandling.h"

#include "crypto/Base64.h"
#include "crypto/CtrDrbg.h"
#include "crypto/MbedtlsCppFunctions.h"
#include "misc/log.h"

#include <chrono>
#include <mbedtls/rsa.h>
#include <mbedtls/x509_csr.h>
#include <memory>
#include <new>

namespace vantorel {

namespace {

constexpr int kPublicExponent = 65537;
// Room for the PEM of a key or a request. A 3072-bit private key takes about 2,500 characters;
// mbedTLS reports an error when a text does not fit rather than cutting it.
constexpr std::size_t kPemBufferSize = 10000;
constexpr unsigned char kRequestKeyUsage =
    MBEDTLS_X509_KU_DIGITAL_SIGNATURE | MBEDTLS_X509_KU_DATA_ENCIPHERMENT;
constexpr unsigned char kRequestCertificateType = MBEDTLS_X509_NS_CERT_TYPE_SSL_CLIENT;

// Each operation personalises its own generator.
constexpr char kGeneratePersonalisation[] = "Tavimo device RSA key create";
constexpr char kRequestPersonalisation[] = "CSR write";
constexpr char kValidatePersonalisation[] = "Tavimo private key PEM";
constexpr char kDecryptPersonalisation[] = "Tavimo public-key decryption";
constexpr char kMatchPersonalisation[] = "Tavimo key pairs matching";
constexpr char kModulusPersonalisation[] = "Tavimo RSA modulus";
// sizeof counts the closing zero, so "CSR write" is 10 - 1 = 9. The build stops when an edit
// changes the length of one of these texts.
static_assert(sizeof kGeneratePersonalisation - 1 == 28 && sizeof kRequestPersonalisation - 1 == 9 &&
              sizeof kValidatePersonalisation - 1 == 22 && sizeof kDecryptPersonalisation - 1 == 28 &&
              sizeof kMatchPersonalisation - 1 == 25 && sizeof kModulusPersonalisation - 1 == 18);

// The modulus of an RSA key, or the code of the failing call (a key of another kind fails
// with mbedTLS's "type mismatch").
int exportModulus(const mbedtls_pk_context& key, mbedtls_mpi& modulus) {
    // mbedtls_pk_rsa hands out the context's inner pointer as an RSA key, so the kind must be
    // known before it is used.
    if (mbedtls_pk_get_type(&key) != MBEDTLS_PK_RSA) {
        return MBEDTLS_ERR_PK_TYPE_MISMATCH;
    }
    // Null stands for a part that is not wanted: the two primes and both exponents are skipped,
    // and only the modulus is copied.
    return mbedtls_rsa_export(mbedtls_pk_rsa(key), &modulus, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

SecureString generateRsaPrivateKey() {
    PkContextPtr context = createPkContext(kGeneratePersonalisation);
    SecureString pem(kPemBufferSize, '\0');
    VLOG(1, "Generating the private RSA key with length %d", kDeviceRsaKeyBits);
    if (!context) {
        return {};
    }
    const auto start = std::chrono::steady_clock::now();
    // Setting the type allocates the RSA part that mbedtls_pk_rsa reaches in the next step;
    // generation would have nothing to fill without it.
    int result = mbedtls_pk_setup(&context->pk, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA));
    if (result != 0) {
        VLOG_ERROR("mbedtls_pk_setup: %s", mbedtlsErrorText(result).c_str());
        return {};
    }
    result = mbedtls_rsa_gen_key(mbedtls_pk_rsa(context->pk), mbedtls_ctr_drbg_random, &context->ctrDrbg,
                                 kDeviceRsaKeyBits, kPublicExponent);
    if (result != 0) {
        VLOG_ERROR("mbedtls_rsa_gen_key: %s", mbedtlsErrorText(result).c_str());
        return {};
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Whole seconds, rounded down: 2,700 ms is logged as 2.
    VLOG(1, "Generated key in %ld seconds.", static_cast<long>(elapsed.count() / 1000));
    result = mbedtls_pk_write_key_pem(&context->pk, reinterpret_cast<unsigned char*>(pem.data()), pem.size());
    if (result != 0) {
        VLOG_ERROR("mbedtls_pk_write_key_pem: %s", mbedtlsErrorText(result).c_str());
        return {};
    }
    // The writer closes the PEM with a zero byte. Copying up to that byte trims the
    // 10,000-character buffer to the text itself.
    return SecureString(pem.c_str());
}

std::string createCertificateSigningRequest(const SecureString& privateKeyPem) {
    std::string pem(kPemBufferSize, '\0');
    X509WriteCsrContext request;
    PkContextPtr context = createPkContext(kRequestPersonalisation);
    if (!context) {
        return "";
    }
    mbedtls_x509write_csr_set_md_alg(request.get(), MBEDTLS_MD_SHA512);
    if (mbedtls_pk_parse_key_wrapper(*context, privateKeyPem) != 0) {
        return "";
    }
    // The request keeps a pointer to the key, not a copy, so the context has to live until the PEM
    // is written. The key is parsed before this for the same reason.
    mbedtls_x509write_csr_set_key(request.get(), &context->pk);
    int result = mbedtls_x509write_csr_set_key_usage(request.get(), kRequestKeyUsage);
    if (result != 0) {
        VLOG_ERROR("mbedtls_x509write_csr_set_key_usage: %s", mbedtlsErrorText(result).c_str());
        return "";
    }
    result = mbedtls_x509write_csr_set_ns_cert_type(request.get(), kRequestCertificateType);
    if (result != 0) {
        VLOG_ERROR("mbedtls_x509write_csr_set_ns_cert_type: %s", mbedtlsErrorText(result).c_str());
        return "";
    }
    result = mbedtls_x509write_csr_set_subject_name(request.get(), kCertificateRequestSubject);
    if (result != 0) {
        VLOG_ERROR("x509write_csr_set_subject_name: %s", mbedtlsErrorText(result).c_str());
        return "";
    }
    // Writing also signs the request with the private key, which is why this step needs the random
    // generator.
    result = mbedtls_x509write_csr_pem(request.get(), reinterpret_cast<unsigned char*>(pem.data()),
                                       pem.size(), mbedtls_ctr_drbg_random, &context->ctrDrbg);
    if (result != 0) {
        VLOG_ERROR("mbedtls_x509write_csr_pem: %s", mbedtlsErrorText(result).c_str());
        return "";
    }
    return pem.c_str();
}

// False also when the context could not be made, so it does not prove that the text is at fault.
// The parsed key is dropped with the context on return.
bool isValidPrivateKeyPem(const SecureString& privateKeyPem) {
    PkContextPtr context = createPkContext(kValidatePersonalisation);
    return context && mbedtls_pk_parse_key_wrapper(*context, privateKeyPem) == 0;
}

std::string encryptWithPubKeyFromCert(const std::string& certificatePem, const SecureString& plaintext) {
    X509CrtContext certificate;
    CtrDrbg generator;
    if (!generator.isInitialized()) {
        return "";
    }
    if (mbedtls_x509_crt_parse_wrapper(certificate.get(), certificatePem) != 0) {
        return "";
    }
    mbedtls_pk_context* key = &certificate.get()->pk;
    // Bits rounded up to whole bytes: 3072 bits give 384, and 2049 bits would give 257.
    const std::size_t keyLength = (mbedtls_pk_get_bitlen(key) + 7) / 8;
    // The ciphertext and the zero byte that the receiving side drops.
    SecureBytes ciphertext(keyLength + 1, 0);
    std::size_t length = 0;
    // The output limit is keyLength and not the size of the buffer, so the extra last byte keeps
    // its zero.
    const int result = mbedtls_pk_encrypt(key, reinterpret_cast<const unsigned char*>(plaintext.data()),
                                          plaintext.size(), ciphertext.data(), &length, keyLength,
                                          mbedtls_ctr_drbg_random, generator.getContext());
    if (result != 0) {
        VLOG_ERROR("mbedtls_pk_encrypt: %s", mbedtlsErrorText(result).c_str());
        return "";
    }
    // An RSA ciphertext is as long as the modulus. For a 3072-bit key, 384 + 1 must equal the
    // buffer's 385 bytes; otherwise the zero would not directly follow the ciphertext.
    if (length + 1 != ciphertext.size()) {
        VLOG_ERROR("encryptWithPubKeyFromCert: Unexpected length of ciphertext");
        return "";
    }
    const SecureString encoded = base64Encode(ciphertext);
    return std::string(encoded.data(), encoded.size());
}

// Decodes the Base64, parses the key and then decrypts. An empty plaintext gives the same empty
// result as a failure, so callers cannot tell the two apart by the result.
SecureString decryptWithPrivateKey(const SecureString& ciphertext, const SecureString& privateKeyPem) {
    PkContextPtr context = createPkContext(kDecryptPersonalisation);
    if (!context) {
        return {};
    }
    const SecureBytes decoded = base64Decode(ciphertext);
    // Besides catching undecodable text, this keeps the size - 1 below from wrapping around at
    // zero.
    if (decoded.empty()) {
        VLOG_ERROR("base64Decode fails for ciphertext: %s", ciphertext.c_str());
        return {};
    }
    int result = mbedtls_pk_parse_key_wrapper(*context, privateKeyPem);
    if (result != 0) {
        VLOG_ERROR("mbedtls_pk_parse_key_wrapper: %s", mbedtlsErrorText(result).c_str());
        return {};
    }
    // One byte more than the plaintext can take, so that a zero after it shows its end.
    SecureBytes plaintext(decoded.size() + 1, 0);
    std::size_t length = 0;
    // Leaves out the trailing byte that encryption added: 385 decoded bytes pass on 384 bytes of
    // ciphertext, the length that a 3072-bit key expects.
    result = mbedtls_pk_decrypt(&context->pk, decoded.data(), decoded.size() - 1, plaintext.data(), &length,
                                decoded.size(), mbedtls_ctr_drbg_random, &context->ctrDrbg);
    if (result != 0) {
        VLOG_ERROR("mbedtls_pk_decrypt: %s", mbedtlsErrorText(result).c_str());
        return {};
    }
    // The output limit keeps length at or below decoded.size(), which is the last index of the
    // buffer, so this read stays inside it.
    if (plaintext[length] != 0) {
        VLOG_ERROR("mbedtls_pk_decrypt returns cleartext of unexecpted length");
        return {};
    }
    return SecureString(plaintext.data(), length);
}

SecureString decryptWithPrivateKey(const std::string& ciphertext, const SecureString& privateKeyPem) {
    return decryptWithPrivateKey(SecureString(ciphertext), privateKeyPem);
}

// False covers a text that cannot be read as well as a real mismatch; only the former writes an
// error line here.
bool isMatchingKeyPair(const std::string& certificatePem, const SecureString& privateKeyPem) {
    X509CrtContext certificate;
    PkContextPtr context = createPkContext(kMatchPersonalisation);
    if (!context) {
        return false;
    }
    int result = mbedtls_x509_crt_parse_wrapper(certificate.get(), certificatePem);
    if (result != 0) {
        VLOG_ERROR("mbedtls_x509_crt_parse_wrapper: %s", mbedtlsErrorText(result).c_str());
        return false;
    }
    result = mbedtls_pk_parse_key_wrapper(*context, privateKeyPem);
    if (result != 0) {
        VLOG_ERROR("mbedtls_pk_parse_key_wrapper: %s", mbedtlsErrorText(result).c_str());
        return false;
    }
    // The public key comes first and the private key second; mbedTLS does not take them the other
    // way round.
    return mbedtls_pk_check_pair(&certificate.get()->pk, &context->pk) == 0;
}

std::string getModulusFromCertificate(const std::string& certificatePem) {
    X509CrtContext certificate;
    MpiPtr modulus = createMpi();
    int result = mbedtls_x509_crt_parse_wrapper(certificate.get(), certificatePem);
    // One result code carries a failure of either step, parsing or export, to the single error
    // line below.
    if (result == 0) {
        result = exportModulus(certificate.get()->pk, *modulus);
    }
    if (result != 0) {
        VLOG_ERROR("Unable to get modulus of the certificate public key: %s",
                   mbedtlsErrorText(result).c_str());
        return "";
    }
    return mpiToHexString(*modulus);
}

std::string getModulusFromPrivateKey(const SecureString& privateKeyPem) {
    // The private key needs a full context even though only its public modulus is read.
    PkContextPtr context = createPkContext(kModulusPersonalisation);
    if (!context) {
        return "";
    }
    MpiPtr modulus = createMpi();
    int result = mbedtls_pk_parse_key_wrapper(*context, privateKeyPem);
    if (result == 0) {
        result = exportModulus(context->pk, *modulus);
    }
    if (result != 0) {
        VLOG_ERROR("Unable to get modulus of the rsa key: %s", mbedtlsErrorText(result).c_str());
        return "";
    }
    return mpiToHexString(*modulus);
}

std::string mpiToHexString(const mbedtls_mpi& number) {
    std::size_t length = 0;
    // A query for the size: with no buffer the call must fail, and it sets length to the room
    // needed, closing zero included. "Buffer too small" is therefore the expected answer, and even
    // 0 counts as an error.
    int result = mbedtls_mpi_write_string(&number, 16, nullptr, 0, &length);
    if (result != MBEDTLS_ERR_MPI_BUFFER_TOO_SMALL) {
        VLOG_ERROR("mbedtls_mpi_write_string could not determine length of modulus string! mbedTLS error: %s",
                   mbedtlsErrorText(result).c_str());
        return "";
    }
    // The non-throwing form turns a failed allocation into an error line and an empty result.
    const std::unique_ptr<char[]> text(new (std::nothrow) char[length]());
    if (!text) {
        VLOG_ERROR("Memory allocation failed");
        return "";
    }
    // Radix 16 is written in whole bytes, leading zero digit included: 65537 becomes 010001.
    result = mbedtls_mpi_write_string(&number, 16, text.get(), length, &length);
    if (result != 0) {
        VLOG_ERROR("mbedtls_mpi_write_string fails with %s", mbedtlsErrorText(result).c_str());
        return "";
    }
    return text.get();
}

} // namespace vantorel
