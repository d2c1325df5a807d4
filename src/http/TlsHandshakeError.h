#pragma once

#include <stdexcept>
#include <string>

namespace vantorel {

// A TLS failure of an attempt, with the TLS library's error category as its code: 1 for
// a protocol or certificate failure, 5 for a socket failure during the handshake. Only
// the server's "certificate revoked" alert marks it as revoked.
class TlsHandshakeError : public std::runtime_error {
public:
    TlsHandshakeError(int code, const std::string& message, bool revoked)
        : std::runtime_error(message), code_(code), revoked_(revoked) {}

    int code() const { return code_; }
    bool revoked() const { return revoked_; }

private:
    int code_;
    bool revoked_;
};

} // namespace vantorel
