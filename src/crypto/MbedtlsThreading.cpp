#include "crypto/MbedtlsThreading.h"

#include "misc/log.h"

#include <memory>
#include <psa/crypto.h>

namespace vantorel {

MbedtlsThreading& MbedtlsThreading::getInstance() {
    static const std::unique_ptr<MbedtlsThreading> instance(new MbedtlsThreading());
    return *instance;
}

MbedtlsThreading::MbedtlsThreading() {
    if (psa_crypto_init() != PSA_SUCCESS) {
        VLOG_ERROR("MbedTLS PSA init fail");
    }
}

MbedtlsThreading::~MbedtlsThreading() {
    mbedtls_psa_crypto_free();
}

} // namespace vantorel
