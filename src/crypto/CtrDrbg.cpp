/*
 * Wraps the mbedTLS CTR_DRBG generator: both constructors seed it from the entropy source through
 * init, and getRandomBytes draws from it. A failed seeding is logged and recorded, not thrown, so
 * check isInitialized before drawing.
 */
#include "crypto/CtrDrbg.h"

#include "misc/log.h"

namespace vantorel {

CtrDrbg::CtrDrbg() {
    init(nullptr, 0);
}

CtrDrbg::CtrDrbg(const std::string& personalisation) {
    init(reinterpret_cast<const unsigned char*>(personalisation.data()), personalisation.size());
}

void CtrDrbg::init(const unsigned char* personalisation, std::size_t length) {
    const int result =
        mbedtls_ctr_drbg_seed(drbg_.get(), mbedtls_entropy_func, entropy_.get(), personalisation, length);
    if (result != 0) {
        initialized_ = false;
        VLOG_ERROR("%s ret=%d", "init", result);
    }
}

SecureBytes CtrDrbg::getRandomBytes(std::size_t count) {
    SecureBytes bytes(count);
    // mbedTLS limits a single request, by default to 1024 bytes; a larger count fails and gives an
    // empty result.
    const int result = mbedtls_ctr_drbg_random(drbg_.get(), bytes.data(), bytes.size());
    if (result != 0) {
        VLOG_ERROR("mbedtls_ctr_drbg_random:%d, (bad return)", result);
        bytes.clear();
    }
    return bytes;
}

} // namespace vantorel
