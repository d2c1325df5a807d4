#pragma once

#include <openssl/ssl.h>
#include <string>

namespace sipregistrar {

// One TLS session with a TLS port of the registrar, with the context's client certificate;
// closed when the object goes. Waits at most ten seconds for each step.
class TlsSession {
public:
    TlsSession(SSL_CTX* context, const std::string& address, int port);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    bool established() const { return established_; }

private:
    int descriptor_ = -1;
    SSL* ssl_ = nullptr;
    bool established_ = false;
};

} // namespace sipregistrar
