#pragma once

// Owning wrappers for mbedTLS contexts, the key context that carries its own random
// generator, and checked parse helpers for keys and certificates.

#include "communication-sdk/SecureString.h"

#include <mbedtls/aes.h>
#include <mbedtls/bignum.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/gcm.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>
#include <mbedtls/x509_csr.h>
#include <memory>
#include <string>

namespace vantorel {

// An mbedTLS context that is initialised when made and freed when it goes; nothing else.
template <typename Context, void (*Init)(Context*), void (*Free)(Context*)> class MbedtlsContext {
public:
    MbedtlsContext() { Init(&context_); }
    ~MbedtlsContext() { Free(&context_); }
    MbedtlsContext(const MbedtlsContext&) = delete;
    MbedtlsContext& operator=(const MbedtlsContext&) = delete;

    Context* get() { return &context_; }
    const Context* get() const { return &context_; }

private:
    Context context_;
};

using AesContext = MbedtlsContext<mbedtls_aes_context, mbedtls_aes_init, mbedtls_aes_free>;
using CtrDrbgContext = MbedtlsContext<mbedtls_ctr_drbg_context, mbedtls_ctr_drbg_init, mbedtls_ctr_drbg_free>;
using EntropyContext = MbedtlsContext<mbedtls_entropy_context, mbedtls_entropy_init, mbedtls_entropy_free>;
using GcmContext = MbedtlsContext<mbedtls_gcm_context, mbedtls_gcm_init, mbedtls_gcm_free>;
using X509CrtContext = MbedtlsContext<mbedtls_x509_crt, mbedtls_x509_crt_init, mbedtls_x509_crt_free>;
using X509WriteCrtContext =
    MbedtlsContext<mbedtls_x509write_cert, mbedtls_x509write_crt_init, mbedtls_x509write_crt_free>;
using X509WriteCsrContext =
    MbedtlsContext<mbedtls_x509write_csr, mbedtls_x509write_csr_init, mbedtls_x509write_csr_free>;

// A key and the random generator that its operations need, travelling together.
struct PkContext {
    mbedtls_pk_context pk;
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context ctrDrbg;
};

struct PkContextDeleter {
    void operator()(PkContext* context) const;
};
using PkContextPtr = std::unique_ptr<PkContext, PkContextDeleter>;

// An empty key context whose generator is seeded with the personalisation text; null when
// the seeding fails.
PkContextPtr createPkContext(const std::string& personalisation);

struct MpiDeleter {
    void operator()(mbedtls_mpi* mpi) const;
};
using MpiPtr = std::unique_ptr<mbedtls_mpi, MpiDeleter>;

// A new multi-precision integer of value 0.
MpiPtr createMpi();

// Parses a private key (PEM or DER, no password) into the context's key; returns the mbedTLS
// code. An empty text returns 0 at once and leaves the key empty.
int mbedtls_pk_parse_key_wrapper(PkContext& context, const SecureString& pem);

// Parses one or more certificates into the context; returns the mbedTLS code.
int mbedtls_x509_crt_parse_wrapper(mbedtls_x509_crt* certificate, const std::string& pem);

// The text of an mbedTLS error code.
std::string mbedtlsErrorText(int code);

} // namespace vantorel
