#include "StandInTest.h"
#include "http/CurlTlsContext.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <openssl/opensslv.h>

namespace vantorel::test {
namespace {

using orgserver::Answer;
using orgserver::OrgServer;
using orgserver::TestPki;
using orgserver::TlsFiles;

const TestPki& pki() {
    return TestPki::instance();
}

HttpTlsConfig withClient(const std::string& certificate, const std::string& key) {
    HttpTlsConfig tls = clientTls();
    tls.clientCertificate = pki().read(certificate);
    tls.clientKey = SecureString(pki().read(key));
    return tls;
}

class TlsTest : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        primary.scripted().script("/ok", Answer(200, "ok"));
    }

    // One GET of /ok on a server of its own with these files, on 127.0.0.1.
    std::shared_ptr<HttpResponse> getFrom(const TlsFiles& files, const HttpTlsConfig& tls = clientTls()) {
        OrgServer server("127.0.0.1", files);
        server.start();
        server.scripted().script("/ok", Answer(200, "ok"));
        auto response = run(std::make_shared<HttpRequest>(server.url("/ok")), tls);
        requestsSeen_ = server.requests().size();
        return response;
    }

    std::size_t requestsSeen_ = 0;
};

TEST_F(TlsTest, MutualTlsWithTheTestPkiSucceeds) {
    const auto response = run(std::make_shared<HttpRequest>(primary.url("/ok")));
    ASSERT_FALSE(response->isFailed());
    EXPECT_EQ(response->getBodyAsString(), "ok");
}

// A certificate that does not verify fails inside the TLS protocol, which is reported as 2.
TEST_F(TlsTest, AServerCertificateTheRootsDoNotVouchForIsRefused) {
    const struct {
        const char* name;
        TlsFiles files;
    } cases[] = {
        {"issued by another CA", {pki().file("other-server.pem"), pki().file("other-server.key"), "", ""}},
        {"self-signed", pki().selfSignedTls()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = getFrom(c.files);
        ASSERT_TRUE(response->isFailed());
        EXPECT_EQ(response->getError(), HttpErrorCertificateRevoked);
        EXPECT_EQ(requestsSeen_, 0u);
    }
    EXPECT_TRUE(log.mentionsAtLevel(0, "SSL Handshake failed"));
}

TEST_F(TlsTest, TheOtherCaIsTrustedWhenItIsAmongTheRoots) {
    HttpTlsConfig tls;
    tls.rootCertificates = pki().read("rootca-plain.pem");
    const auto response =
        getFrom({pki().file("other-server.pem"), pki().file("other-server.key"), "", ""}, tls);
    EXPECT_EQ(response->getBodyAsString(), "ok");
}

// The certificate names 127.0.0.1 and 127.0.0.2 only.
TEST_F(TlsTest, AServerCertificateForAnotherNameIsRefused) {
    OrgServer elsewhere("127.0.0.3", pki().serverOnlyTls());
    elsewhere.start();
    const auto response = run(std::make_shared<HttpRequest>(elsewhere.url("/ok")));
    ASSERT_TRUE(response->isFailed());
    EXPECT_EQ(response->getError(), HttpErrorCertificateRevoked);
    EXPECT_EQ(elsewhere.requests().size(), 0u);
}

// TLS 1.3 judges the client certificate after the handshake, so the alert comes with the
// first read; TLS 1.2 judges it inside the handshake.
TEST_F(TlsTest, ARevokedClientCertificateGivesCodeTwo) {
    for (const bool tls12 : {false, true}) {
        SCOPED_TRACE(tls12 ? "TLS 1.2" : "TLS 1.3");
        log.clear();
        TlsFiles files = pki().mutualTls();
        files.tls12Only = tls12;
        const auto response = getFrom(files, withClient("revoked.pem", "revoked.key"));
        ASSERT_TRUE(response->isFailed());
        EXPECT_EQ(response->getError(), HttpErrorCertificateRevoked);
        EXPECT_EQ(requestsSeen_, 0u);
        EXPECT_TRUE(log.mentionsAtLevel(0, "Client certificate revoked, error code=1"));
    }
}

TEST_F(TlsTest, NoClientCertificateForAServerThatWantsOneFailsTheRequest) {
    HttpTlsConfig tls;
    tls.rootCertificates = pki().read("ca.pem");
    const auto response = run(std::make_shared<HttpRequest>(primary.url("/ok")), tls);
    ASSERT_TRUE(response->isFailed());
    EXPECT_NE(response->getError(), HttpErrorNone);
    EXPECT_EQ(primary.requests().size(), 0u);
}

TEST_F(TlsTest, AHandshakeEndedByAResetIsRepeatedAtOnce) {
    primary.resetHandshakes(1);
    const auto response = run(std::make_shared<HttpRequest>(primary.url("/ok")));
    ASSERT_FALSE(response->isFailed());
    EXPECT_EQ(response->getBodyAsString(), "ok");
    EXPECT_EQ(primary.pendingHandshakeResets(), 0);
    EXPECT_TRUE(log.mentionsAtLevel(0, "error code=5"));
    EXPECT_FALSE(log.mentions("We try again"));
}

TEST_F(TlsTest, TwoResetHandshakesInARowGiveCodeOne) {
    primary.resetHandshakes(2);
    const auto response = run(std::make_shared<HttpRequest>(primary.url("/ok")));
    ASSERT_TRUE(response->isFailed());
    EXPECT_EQ(response->getError(), HttpErrorHandshakeFailed);
    EXPECT_EQ(primary.pendingHandshakeResets(), 0);
    EXPECT_EQ(primary.requests().size(), 0u);
}

// Settings that cannot be used end the request at once with code 4: no attempt, no
// retry, and no server is taken for a failing one.
TEST_F(TlsTest, UnusableSettingsEndTheRequestWithCodeFour) {
    const std::string garbage = "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n";
    HttpTlsConfig garbageCertificate = clientTls();
    garbageCertificate.clientCertificate = garbage;
    HttpTlsConfig garbageKey = clientTls();
    garbageKey.clientKey = SecureString("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    HttpTlsConfig encryptedKey = clientTls();
    encryptedKey.clientKey =
        SecureString("-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n");
    HttpTlsConfig noRoots = clientTls();
    noRoots.rootCertificates.clear();
    HttpTlsConfig emptyRootFile = clientTls();
    emptyRootFile.rootCertificates = pki().read("rootca-empty.pem");
    HttpTlsConfig garbageRoots = clientTls();
    garbageRoots.rootCertificates = "no certificate in here\n";
    HttpTlsConfig brokenRoot = clientTls();
    brokenRoot.rootCertificates = pki().read("ca.pem") + garbage;
    // The engine repairs such a file when it starts; until then it cannot be read.
    HttpTlsConfig unpatchedRoots = clientTls();
    unpatchedRoots.rootCertificates = pki().read("rootca-back-to-back.pem");

    const struct {
        const char* name;
        HttpTlsConfig tls;
        const char* logged;
    } cases[] = {
        {"garbage client certificate", garbageCertificate, "Client certificate: PEM_read_bio_X509()"},
        {"garbage client key", garbageKey, "Client key: PEM_read_bio_PrivateKey()"},
        {"encrypted client key", encryptedKey, "Client key: PEM_read_bio_PrivateKey()"},
        {"key of another certificate", withClient("client.pem", "mismatch.key"), "do not belong together"},
        {"no roots", noRoots, "No root certificates"},
        {"empty root file", emptyRootFile, "No root certificates"},
        {"roots without a certificate", garbageRoots, "Root certificates: PEM_read_bio_X509()"},
        {"a broken root after a good one", brokenRoot, "Root certificates: PEM_read_bio_X509()"},
        {"markers back to back", unpatchedRoots, "Root certificates: PEM_read_bio_X509()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto request =
            std::make_shared<HttpRequest>(std::vector<std::string>{primary.url("/ok"), second.url("/ok")});
        request->setRetries(3);
        const auto response = run(request, c.tls);
        ASSERT_TRUE(response->isFailed());
        EXPECT_EQ(response->getError(), HttpErrorRequestFailed);
        EXPECT_EQ(log.countMentions("Request could not be set up"), 1u);
        EXPECT_TRUE(log.mentionsAtLevel(0, c.logged));
        EXPECT_EQ(log.countMentions("CurlHandler::executeMethod"), 1u);
        EXPECT_FALSE(log.mentions("We try again"));
        EXPECT_EQ(HttpRequest::getFailingHost(), "");
    }
    EXPECT_EQ(primary.requests().size() + second.requests().size(), 0u);
}

// The root CA file as the provisioning handler reads it: a version line before the
// certificates and CR LF line ends do not matter.
TEST_F(TlsTest, RootCaFileVariantsAllTrustTheTestCa) {
    for (const char* file : {"rootca-plain.pem", "rootca-versioned.pem", "rootca-crlf.pem"}) {
        SCOPED_TRACE(file);
        HttpTlsConfig tls = clientTls();
        tls.rootCertificates = pki().read(file);
        EXPECT_EQ(run(std::make_shared<HttpRequest>(primary.url("/ok")), tls)->getBodyAsString(), "ok");
    }
}

// The TLS library's default trust store (which SSL_CERT_FILE would name) is never loaded.
TEST_F(TlsTest, OnlyTheGivenRootsAreTrusted) {
    const char* previous = std::getenv("SSL_CERT_FILE");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("SSL_CERT_FILE", pki().file("ca.pem").c_str(), 1);
    HttpTlsConfig tls = clientTls();
    tls.rootCertificates = pki().read("other-ca.pem");
    const auto response = run(std::make_shared<HttpRequest>(primary.url("/ok")), tls);
    if (previous != nullptr) {
        setenv("SSL_CERT_FILE", saved.c_str(), 1);
    } else {
        unsetenv("SSL_CERT_FILE");
    }
    ASSERT_TRUE(response->isFailed());
    EXPECT_EQ(response->getError(), HttpErrorCertificateRevoked);
}

TEST(TlsGroups, OnlyGroupsTheTlsLibraryKnowsAreOffered) {
    const bool hasHybridGroups = OPENSSL_VERSION_NUMBER >= 0x30500000L;
    EXPECT_EQ(CurlTlsContext::groups(), hasHybridGroups ? "SecP384r1MLKEM1024:secp384r1" : "secp384r1");
}

} // namespace
} // namespace vantorel::test
