#include "TlsSession.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace sipregistrar {

TlsSession::TlsSession(SSL_CTX* context, const std::string& address, int port) {
    descriptor_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{.tv_sec = 10, .tv_usec = 0};
    setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(descriptor_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    if (connect(descriptor_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        return;
    }
    ssl_ = SSL_new(context);
    SSL_set_fd(ssl_, descriptor_);
    established_ = SSL_connect(ssl_) == 1;
}

TlsSession::~TlsSession() {
    if (ssl_ != nullptr) {
        if (established_) {
            SSL_shutdown(ssl_);
        }
        SSL_free(ssl_);
    }
    close(descriptor_);
}

} // namespace sipregistrar
