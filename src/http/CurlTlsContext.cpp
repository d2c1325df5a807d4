#include "http/CurlTlsContext.h"

#include "misc/log.h"

#include <array>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <stdexcept>

namespace vantorel {

namespace {

// Preferred first. The hybrid post-quantum group is newer than some TLS libraries.
constexpr std::array<const char*, 2> kGroups = {"SecP384r1MLKEM1024", "secp384r1"};
constexpr std::size_t kErrorTextSize = 256;

struct FreeBio {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, FreeBio>;

// A read-only view: the PEM text, a secret key among others, is not copied.
Bio memoryBio(const char* data, std::size_t size) {
    Bio bio(BIO_new_mem_buf(data, static_cast<int>(size)));
    if (!bio) {
        throw std::runtime_error("BIO_new_mem_buf() failed");
    }
    return bio;
}

std::string takeOpenSslError() {
    std::array<char, kErrorTextSize> text{};
    ERR_error_string_n(ERR_peek_last_error(), text.data(), text.size());
    ERR_clear_error();
    return text.data();
}

// An encrypted key is refused instead of asking for a password on the terminal.
int noPassword(char* /*buffer*/, int /*size*/, int /*writing*/, void* /*data*/) {
    return 0;
}

bool isEndOfPem(unsigned long error) {
    return ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
}

std::string knownGroups() {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> probe(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
    std::string known;
    for (const char* group : kGroups) {
        if (probe && SSL_CTX_set1_groups_list(probe.get(), group) == 1) {
            if (!known.empty()) {
                known += ':';
            }
            known += group;
        } else {
            VLOG(1, "TLS group %s is unknown to the TLS library and not offered", group);
        }
    }
    ERR_clear_error();
    return known;
}

} // namespace

CurlTlsContext::CurlTlsContext(const HttpTlsConfig& config) {
    ERR_clear_error();
    if (groups().empty()) {
        throw std::runtime_error("No TLS key-exchange group is known to the TLS library");
    }
    if (!config.clientKey.empty()) {
        Bio bio = memoryBio(config.clientKey.data(), config.clientKey.size());
        key_.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, &noPassword, nullptr));
        if (!key_) {
            throw std::runtime_error("Client key: PEM_read_bio_PrivateKey(): " + takeOpenSslError());
        }
    }
    if (!config.clientCertificate.empty()) {
        Bio bio = memoryBio(config.clientCertificate.data(), config.clientCertificate.size());
        certificate_.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (!certificate_) {
            throw std::runtime_error("Client certificate: PEM_read_bio_X509(): " + takeOpenSslError());
        }
    }
    if (key_ && certificate_ && X509_check_private_key(certificate_.get(), key_.get()) != 1) {
        throw std::runtime_error("Client certificate and key do not belong together: " + takeOpenSslError());
    }
    // Without roots nothing can be verified; the connection is refused rather than made
    // with anyone who answers.
    if (config.rootCertificates.empty()) {
        throw std::runtime_error("No root certificates: the server cannot be verified");
    }
    Bio bio = memoryBio(config.rootCertificates.data(), config.rootCertificates.size());
    while (X509* root = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        roots_.emplace_back(root);
    }
    const unsigned long error = ERR_peek_last_error();
    if (roots_.empty() || (error != 0 && !isEndOfPem(error))) {
        throw std::runtime_error("Root certificates: PEM_read_bio_X509(): " + takeOpenSslError());
    }
    ERR_clear_error();
}

CURLcode CurlTlsContext::configure(CURL* /*curl*/, void* sslContext, void* self) {
    auto* context = static_cast<SSL_CTX*>(sslContext);
    if (!static_cast<const CurlTlsContext*>(self)->install(context)) {
        VLOG_ERROR("TLS settings refused: %s", takeOpenSslError().c_str());
        return CURLE_SSL_CERTPROBLEM;
    }
    SSL_CTX_set_ex_data(context, exDataIndex(), self);
    SSL_CTX_set_info_callback(context, &CurlTlsContext::onInfo);
    return CURLE_OK;
}

bool CurlTlsContext::install(SSL_CTX* context) const {
    if (key_ && SSL_CTX_use_PrivateKey(context, key_.get()) != 1) {
        return false;
    }
    if (certificate_ && SSL_CTX_use_certificate(context, certificate_.get()) != 1) {
        return false;
    }
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) {
        return false;
    }
    // The context takes the store; it replaces anything loaded before.
    SSL_CTX_set_cert_store(context, store);
    for (const Certificate& root : roots_) {
        if (X509_STORE_add_cert(store, root.get()) != 1) {
            return false;
        }
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, SSL_CTX_get_verify_callback(context));
    // Secrets of the connections (key escrow among them) never go to SSLKEYLOGFILE, no
    // renegotiation is followed, and nothing older than TLS 1.2 is spoken, whatever the
    // TLS library's defaults on this machine.
    SSL_CTX_set_keylog_callback(context, nullptr);
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
    return SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1 &&
           SSL_CTX_set1_groups_list(context, groups().c_str()) == 1;
}

void CurlTlsContext::onInfo(const SSL* ssl, int where, int value) {
    auto* self = static_cast<CurlTlsContext*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), exDataIndex()));
    if (self == nullptr) {
        return;
    }
    // For alerts the value holds the level in its high byte and the description below.
    constexpr int kAlertDescriptionMask = 0xff;
    if ((where & SSL_CB_READ_ALERT) != 0 && (value & kAlertDescriptionMask) == SSL_AD_CERTIFICATE_REVOKED) {
        self->certificateRevoked_ = true;
    }
    if ((where & SSL_CB_CONNECT_EXIT) != 0 && value <= 0) {
        const int category = SSL_get_error(ssl, value);
        if (category != SSL_ERROR_NONE && category != SSL_ERROR_WANT_READ &&
            category != SSL_ERROR_WANT_WRITE) {
            self->handshakeFailure_ = category;
        }
    }
}

int CurlTlsContext::exDataIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

const std::string& CurlTlsContext::groups() {
    static const std::string known = knownGroups();
    return known;
}

} // namespace vantorel
