#pragma once

#include <stdexcept>

namespace vantorel {

// The outcome of one attempt of a request; the error callbacks receive it as an int.
enum HttpError : int {
    HttpErrorNone = 0,               // the exchange completed; the status is in the response
    HttpErrorHandshakeFailed = 1,    // the TLS handshake failed below the TLS protocol (socket)
    HttpErrorCertificateRevoked = 2, // the server revoked the client certificate, or the
                                     // handshake failed on a protocol or certificate error
    HttpErrorInvalidUrl = 3,         // the URL has no scheme or no host
    HttpErrorRequestFailed = 4,      // any other failure of the attempt
};

// The code of an exception that ended an attempt, logged as an error: a
// TlsHandshakeError gives 2 for its code 1 and 1 for any other code; every other
// runtime error gives 4.
HttpError classifyHttpException(const std::runtime_error& error);

} // namespace vantorel
