#pragma once

// A CTR-DRBG random generator seeded from the system's entropy, made for one operation.

#include "communication-sdk/SecureString.h"
#include "crypto/MbedtlsCppFunctions.h"

#include <cstddef>
#include <string>

namespace vantorel {

class CtrDrbg {
public:
    CtrDrbg();
    // The text's characters personalise the generator.
    explicit CtrDrbg(const std::string& personalisation);
    CtrDrbg(const CtrDrbg&) = delete;
    CtrDrbg& operator=(const CtrDrbg&) = delete;

    // False when seeding failed; callers check it before drawing bytes.
    bool isInitialized() const { return initialized_; }
    // count random bytes; empty when the generator refuses (as for more than its
    // per-request limit of 1024 bytes).
    SecureBytes getRandomBytes(std::size_t count);
    // The random source of mbedTLS operations, with mbedtls_ctr_drbg_random.
    mbedtls_ctr_drbg_context* getContext() { return drbg_.get(); }

private:
    void init(const unsigned char* personalisation, std::size_t length);

    // Declared before the entropy, so that the entropy is freed first.
    CtrDrbgContext drbg_;
    EntropyContext entropy_;
    bool initialized_ = true;
};

} // namespace vantorel
