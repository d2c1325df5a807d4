#pragma once

#include <openssl/ssl.h>
#include <string>

namespace sipregistrar {

// One TLS session with a TLS port of the registrar, with the context's client certificate;
// closed when the object goes.
class TlsSession {
public:
    // Connects to the address and port first; waits at most ten seconds for each step.
    TlsSession(SSL_CTX* context, const std::string& address, int port);
    // Over a socket already connected (-1: none), which the session owns from then on.
    TlsSession(SSL_CTX* context, int connectedDescriptor);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    bool established() const { return established_; }
    // For reading and writing over the session; null when the socket was not connected.
    SSL* ssl() const { return ssl_; }

private:
    int descriptor_ = -1;
    SSL* ssl_ = nullptr;
    bool established_ = false;
};

} // namespace sipregistrar
