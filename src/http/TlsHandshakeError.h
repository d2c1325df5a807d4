#pragma once

#include <stdexcept>
#include <string>

namespace vantorel {

// A TLS failure of an attempt, with the TLS library's error category as its code: 1 for
// a protocol or certificate failure (also the revoked client certificate), 5 for a
// socket failure during the handshake.
class TlsHandshakeError : public std::runtime_error {
public:
    TlsHandshakeError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}

    int code() const { return code_; }

private:
    int code_;
};

} // namespace vantorel
