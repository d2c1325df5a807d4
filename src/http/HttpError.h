#pragma once

#include <stdexcept>

namespace vantorel {

// The outcome of one attempt of a request; the error callbacks receive it as an int.
enum HttpError : int {
    HttpErrorNone = 0,               // the exchange completed; the status is in the response
    HttpErrorHandshakeFailed = 1,    // the TLS handshake failed: the server could not be
                                     // verified, or the connection broke during it
    HttpErrorCertificateRevoked = 2, // the server revoked the client certificate
    HttpErrorInvalidUrl = 3,         // the URL has no host, or a scheme other than https/wss
    HttpErrorRequestFailed = 4,      // any other failure of the attempt
};

// The code of an exception that ended an attempt, logged as an error: a
// TlsHandshakeError gives 2 when it reports the revoked client certificate, else 1;
// every other runtime error gives 4.
HttpError classifyHttpException(const std::runtime_error& error);

} // namespace vantorel
