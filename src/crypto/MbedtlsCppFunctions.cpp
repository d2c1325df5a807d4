#include "crypto/MbedtlsCppFunctions.h"

#include "misc/log.h"

#include <mbedtls/error.h>

namespace vantorel {

void PkContextDeleter::operator()(PkContext* context) const {
    mbedtls_pk_free(&context->pk);
    mbedtls_ctr_drbg_free(&context->ctrDrbg);
    mbedtls_entropy_free(&context->entropy);
    delete context;
}

PkContextPtr createPkContext(const std::string& personalisation) {
    PkContextPtr context(new PkContext{});
    mbedtls_pk_init(&context->pk);
    mbedtls_entropy_init(&context->entropy);
    mbedtls_ctr_drbg_init(&context->ctrDrbg);
    const int result = mbedtls_ctr_drbg_seed(&context->ctrDrbg, mbedtls_entropy_func, &context->entropy,
                                             reinterpret_cast<const unsigned char*>(personalisation.data()),
                                             personalisation.size());
    if (result != 0) {
        return nullptr;
    }
    return context;
}

void MpiDeleter::operator()(mbedtls_mpi* mpi) const {
    mbedtls_mpi_free(mpi);
    delete mpi;
}

MpiPtr createMpi() {
    MpiPtr mpi(new mbedtls_mpi{});
    mbedtls_mpi_init(mpi.get());
    return mpi;
}

int mbedtls_pk_parse_key_wrapper(PkContext& context, const SecureString& pem) {
    if (pem.empty()) {
        return 0;
    }
    // The length counts the terminating NUL: mbedTLS reads PEM only with it.
    const int result = mbedtls_pk_parse_key(&context.pk, reinterpret_cast<const unsigned char*>(pem.c_str()),
                                            pem.size() + 1, nullptr, 0);
    if (result != 0) {
        VLOG_ERROR("mbedtls_pk_parse_key: %s", mbedtlsErrorText(result).c_str());
    }
    return result;
}

int mbedtls_x509_crt_parse_wrapper(mbedtls_x509_crt* certificate, const std::string& pem) {
    const int result = mbedtls_x509_crt_parse(
        certificate, reinterpret_cast<const unsigned char*>(pem.c_str()), pem.size() + 1);
    if (result != 0 && !pem.empty()) {
        VLOG_ERROR("mbedtls_x509_crt_parse: %s", mbedtlsErrorText(result).c_str());
    }
    return result;
}

std::string mbedtlsErrorText(int code) {
    char buffer[128] = {};
    mbedtls_strerror(code, buffer, sizeof(buffer));
    return buffer;
}

} // namespace vantorel
