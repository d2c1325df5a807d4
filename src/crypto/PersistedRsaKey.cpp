#include "crypto/PersistedRsaKey.h"

#include "crypto/MbedtlsCppFunctions.h"
#include "misc/log.h"

#include <mbedtls/bignum.h>

namespace vantorel {
namespace {

// An RSA private key parsed into a context with a freshly seeded generator; null when either
// fails.
PkContextPtr parsedKey(const SecureString& pem, const char* personalisation) {
    PkContextPtr context = createPkContext(personalisation);
    if (!context) {
        VLOG_ERROR("mbedtls_ctr_drbg_seed failed");
        return nullptr;
    }
    if (pem.empty() || mbedtls_pk_parse_key_wrapper(*context, pem) != 0 ||
        mbedtls_pk_get_type(&context->pk) != MBEDTLS_PK_RSA) {
        return nullptr;
    }
    return context;
}

} // namespace

SecureString PersistedRsaKey::generate() {
    return generateRsaPrivateKey();
}

bool PersistedRsaKey::isUsable() const {
    return parsedKey(pem_, "Secure storage key check") != nullptr;
}

SecureBytes PersistedRsaKey::encrypt(const SecureBytes& data) const {
    return apply(mbedtls_pk_encrypt, "mbedtls_pk_encrypt", "Secure storage key wrap", data);
}

SecureBytes PersistedRsaKey::decrypt(const SecureBytes& data) const {
    return apply(mbedtls_pk_decrypt, "mbedtls_pk_decrypt", "Secure storage key unwrap", data);
}

SecureBytes PersistedRsaKey::apply(Operation operation, const char* name, const char* personalisation,
                                   const SecureBytes& data) const {
    PkContextPtr context = parsedKey(pem_, personalisation);
    if (!context) {
        return {};
    }
    SecureBytes output(MBEDTLS_MPI_MAX_SIZE);
    std::size_t length = 0;
    const int result = operation(&context->pk, data.data(), data.size(), output.data(), &length,
                                 output.size(), mbedtls_ctr_drbg_random, &context->ctrDrbg);
    if (result != 0) {
        VLOG_ERROR("%s: %s", name, mbedtlsErrorText(result).c_str());
        return {};
    }
    output.resize(length);
    return output;
}

} // namespace vantorel
