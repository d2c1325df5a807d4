/*
 * Turns a PEM certificate request into a client certificate signed with the CA key given to the
 * constructor. The sign method checks the request, parses the CA's PEM texts anew at each call,
 * fills in a fresh certificate, signs it last and returns it as PEM; a step that fails yields an
 * empty string. The OpenSSL objects it owns sit in unique pointers, so early returns release them
 * too.
 */
#include "CertificateSigner.h"

#include "TestPki.h"

#include <memory>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <utility>

namespace orgserver {

namespace {

constexpr long kSecondsPerDay = 24 * 60 * 60;

// The free function is part of the type, so a pointer needs no deleter passed at construction and
// cannot be paired with a different one there.
template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* object) const { Free(object); }
};
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Request = std::unique_ptr<X509_REQ, Deleter<X509_REQ, X509_REQ_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Name = std::unique_ptr<X509_NAME, Deleter<X509_NAME, X509_NAME_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

// The BIO reads the string's own bytes without copying them, so the string must outlive it.
Bio readBio(const std::string& text) {
    return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

bool addExtension(X509* certificate, X509V3_CTX& context, int id, const char* value) {
    // X509_add_ext stores a copy, so this object is still freed here; the -1 appends it after the
    // existing extensions.
    const Extension extension(X509V3_EXT_conf_nid(nullptr, &context, id, value));
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

bool setRandomSerial(X509* certificate) {
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return false;
    }
    // Keeps the serial within eight bytes when encoded: a first byte of 0xff becomes 0x7f, whereas
    // 0xff would need an extra zero byte in front to stay positive.
    bytes[0] &= 0x7f;
    std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> number(BN_bin2bn(bytes, sizeof bytes, nullptr));
    return number && BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate)) != nullptr;
}

std::string toPem(X509* certificate) {
    const Bio out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_X509(out.get(), certificate) != 1) {
        return "";
    }
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, which has no terminating zero, so the text is
    // copied by length before the BIO is freed.
    const long length = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

} // namespace

CertificateSigner::CertificateSigner(std::string caCertificatePem, std::string caKeyPem)
    : caCertificatePem_(std::move(caCertificatePem)), caKeyPem_(std::move(caKeyPem)) {}

CertificateSigner CertificateSigner::testCa() {
    const TestPki& pki = TestPki::instance();
    return CertificateSigner(pki.read("ca.pem"), pki.read("ca.key"));
}

std::string CertificateSigner::sign(const std::string& requestPem, int days, const std::string& commonName,
                                    int daysBack) const {
    const Request request(PEM_read_bio_X509_REQ(readBio(requestPem).get(), nullptr, nullptr, nullptr));
    EVP_PKEY* requestKey = request ? X509_REQ_get0_pubkey(request.get()) : nullptr;
    // The signature is checked with the key inside the request, which shows that the sender holds
    // the matching private key. That key belongs to the request and must not be freed separately.
    if (requestKey == nullptr || X509_REQ_verify(request.get(), requestKey) != 1) {
        return "";
    }
    const Certificate ca(PEM_read_bio_X509(readBio(caCertificatePem_).get(), nullptr, nullptr, nullptr));
    const Key caKey(PEM_read_bio_PrivateKey(readBio(caKeyPem_).get(), nullptr, nullptr, nullptr));
    const Certificate certificate(X509_new());
    if (!ca || !caKey || !certificate) {
        return "";
    }
    X509* issued = certificate.get();
    const Name named(X509_NAME_new());
    if (!named || (!commonName.empty() &&
                   X509_NAME_add_entry_by_txt(named.get(), "CN", MBSTRING_UTF8,
                                              reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                                              0) != 1)) {
        return "";
    }
    // Points into either the request or the local name, and both live until the method returns.
    // X509_set_subject_name copies it.
    X509_NAME* subject = commonName.empty() ? X509_REQ_get_subject_name(request.get()) : named.get();
    X509V3_CTX context;
    X509V3_set_ctx(&context, ca.get(), issued, nullptr, nullptr, 0);
    // The chain stops at the first failure, and signing comes last because the signature covers
    // the fields set before it. Version value 2 means X.509 v3, which extensions require. Both
    // ends of the validity count from now: with daysBack 1 and days 30 it runs from 86400 seconds
    // ago to 2592000 seconds ahead.
    const bool made = X509_set_version(issued, 2) == 1 && setRandomSerial(issued) &&
                      X509_set_issuer_name(issued, X509_get_subject_name(ca.get())) == 1 &&
                      X509_set_subject_name(issued, subject) == 1 &&
                      X509_set_pubkey(issued, requestKey) == 1 &&
                      X509_gmtime_adj(X509_getm_notBefore(issued), -daysBack * kSecondsPerDay) != nullptr &&
                      X509_gmtime_adj(X509_getm_notAfter(issued), days * kSecondsPerDay) != nullptr &&
                      addExtension(issued, context, NID_basic_constraints, "CA:FALSE") &&
                      addExtension(issued, context, NID_ext_key_usage, "clientAuth") &&
                      X509_sign(issued, caKey.get(), EVP_sha256()) > 0;
    return made ? toPem(issued) : "";
}

} // namespace orgserver
