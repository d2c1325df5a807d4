/*
 * Maps the exception that ended an attempt to an error code, using a dynamic_cast to tell TLS
 * handshake failures from other runtime errors.
 */
#include "http/HttpError.h"

#include "http/TlsHandshakeError.h"
#include "misc/log.h"

namespace vantorel {

HttpError classifyHttpException(const std::runtime_error& error) {
    if (const auto* tls = dynamic_cast<const TlsHandshakeError*>(&error)) {
        VLOG_ERROR("%s, error code=%d", tls->what(), tls->code());
        return tls->revoked() ? HttpErrorCertificateRevoked : HttpErrorHandshakeFailed;
    }
    VLOG_ERROR("%s", error.what());
    return HttpErrorRequestFailed;
}

} // namespace vantorel
