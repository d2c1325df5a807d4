#pragma once

#include "communication-sdk/SecureString.h"

#include <string>

namespace vantorel {

// The TLS settings an HTTP client hands to every engine it makes. Each may be empty; a
// TLS connection without root certificates is refused, since nothing could be trusted.
struct HttpTlsConfig {
    std::string rootCertificates;  // PEM: every certificate in it is trusted
    std::string clientCertificate; // PEM: the first certificate is presented
    SecureString clientKey;        // PEM: the first private key, the certificate's key
};

} // namespace vantorel
