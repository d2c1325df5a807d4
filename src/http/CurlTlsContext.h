#pragma once

#include "http/HttpTlsConfig.h"

#include <curl/curl.h>
#include <memory>
#include <openssl/ssl.h>
#include <string>
#include <vector>

namespace vantorel {

// The TLS side of one attempt: the client's key, certificate and trusted roots, read
// from memory before any connection is made, installed into the TLS context that curl
// makes for the connection, and what the TLS library reported on that connection.
// Only the given roots are trusted, only the key-exchange groups that the TLS library
// knows are offered, TLS 1.2 is the oldest version, renegotiation is refused and no
// connection secret is written to a key log file.
class CurlTlsContext {
public:
    // Throws std::runtime_error when the roots are empty or unreadable, the key or the
    // certificate cannot be read, or they do not belong together.
    explicit CurlTlsContext(const HttpTlsConfig& config);

    CurlTlsContext(const CurlTlsContext&) = delete;
    CurlTlsContext& operator=(const CurlTlsContext&) = delete;

    // CURLOPT_SSL_CTX_FUNCTION; the data is the CurlTlsContext.
    static CURLcode configure(CURL* curl, void* sslContext, void* self);
    // Installs the key, the certificate, the roots and the settings above into the context.
    bool install(SSL_CTX* context) const;

    // The server sent the "certificate revoked" alert.
    bool certificateRevoked() const { return certificateRevoked_; }
    // The TLS library's error category of a failed handshake (1 protocol or
    // certificate, 5 socket, ...), 0 while none failed.
    int handshakeFailure() const { return handshakeFailure_; }

    // The offered groups, colon-separated, in order of preference.
    static const std::string& groups();

private:
    struct Free {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
        void operator()(X509* certificate) const { X509_free(certificate); }
    };
    using Key = std::unique_ptr<EVP_PKEY, Free>;
    using Certificate = std::unique_ptr<X509, Free>;

    static void onInfo(const SSL* ssl, int where, int value);
    static int exDataIndex();

    Key key_;
    Certificate certificate_;
    std::vector<Certificate> roots_;
    bool certificateRevoked_ = false;
    int handshakeFailure_ = 0;
};

} // namespace vantorel
