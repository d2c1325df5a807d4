/*
 * Checks which HttpError classifyHttpException makes of an exception, and that it logs the
 * message, with the error code added for TLS failures.
 */
#include "http/HttpError.h"

#include "LogLines.h"
#include "http/TlsHandshakeError.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

class HttpErrorTest : public LoggedTest {};

TEST_F(HttpErrorTest, OnlyTheRevocationIsRevokedEveryOtherTlsFailureIsAHandshakeFailure) {
    // The first two errors share code 1 but give different results, so the code alone does not
    // tell a revoked certificate from other handshake failures.
    EXPECT_EQ(classifyHttpException(TlsHandshakeError(1, "revoked", true)), HttpErrorCertificateRevoked);
    EXPECT_EQ(classifyHttpException(TlsHandshakeError(1, "unverified", false)), HttpErrorHandshakeFailed);
    EXPECT_EQ(classifyHttpException(TlsHandshakeError(5, "reset", false)), HttpErrorHandshakeFailed);
    EXPECT_EQ(classifyHttpException(TlsHandshakeError(6, "closed", false)), HttpErrorHandshakeFailed);
    EXPECT_EQ(classifyHttpException(std::runtime_error("connect failed")), HttpErrorRequestFailed);
    EXPECT_TRUE(log.mentionsAtLevel(0, "revoked, error code=1"));
    EXPECT_TRUE(log.mentionsAtLevel(0, "reset, error code=5"));
    EXPECT_TRUE(log.has("connect failed"));
    EXPECT_TRUE(log.mentionsAtLevel(0, "connect failed"));
}

} // namespace
} // namespace vantorel::test
