#include "http/HttpError.h"

#include "http/TlsHandshakeError.h"
#include "misc/log.h"

namespace vantorel {

namespace {
// The TLS library's category for a failure inside the TLS protocol (SSL_ERROR_SSL).
constexpr int kTlsProtocolFailure = 1;
} // namespace

HttpError classifyHttpException(const std::runtime_error& error) {
    if (const auto* tls = dynamic_cast<const TlsHandshakeError*>(&error)) {
        VLOG_ERROR("%s, error code=%d", tls->what(), tls->code());
        return tls->code() == kTlsProtocolFailure ? HttpErrorCertificateRevoked : HttpErrorHandshakeFailed;
    }
    VLOG_ERROR("%s", error.what());
    return HttpErrorRequestFailed;
}

} // namespace vantorel
