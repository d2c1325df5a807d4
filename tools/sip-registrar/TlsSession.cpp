/*
 * Connects a TCP socket and runs the client's TLS handshake over it; a failure of either leaves an
 * object that is not established instead of throwing.
 */
#include "TlsSession.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace sipregistrar {

namespace {

// A socket connected to the address and port with ten-second bounds on reads and writes;
// -1 when it cannot connect.
int connectedSocket(const std::string& address, int port) {
    const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{.tv_sec = 10, .tv_usec = 0};
    setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Set before connecting, because on Linux the send timeout bounds connect() as well.
    setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

TlsSession::TlsSession(SSL_CTX* context, const std::string& address, int port)
    : TlsSession(context, connectedSocket(address, port)) {}

TlsSession::TlsSession(SSL_CTX* context, int connectedDescriptor) : descriptor_(connectedDescriptor) {
    if (descriptor_ < 0) {
        return;
    }
    ssl_ = SSL_new(context);
    SSL_set_fd(ssl_, descriptor_);
    // Under TLS 1.3 this can succeed before the server has judged the client certificate, so a
    // refusal may show only at a later read.
    established_ = SSL_connect(ssl_) == 1;
}

TlsSession::~TlsSession() {
    if (ssl_ != nullptr) {
        // OpenSSL does not allow a shutdown after a failed handshake.
        if (established_) {
            SSL_shutdown(ssl_);
        }
        SSL_free(ssl_);
    }
    // SSL_set_fd does not hand over the descriptor, so SSL_free leaves it open.
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

} // namespace sipregistrar
