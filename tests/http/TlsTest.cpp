#include "StandInTest.h"
#include "TempDir.h"
#include "http/CurlTlsContext.h"
#include "misc/FileUtils.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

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

TlsFiles serverFiles(const std::string& name) {
    return {pki().file(name + ".pem"), pki().file(name + ".key"), "", ""};
}

// A server that cannot be verified is a failed handshake (code 1, tried once more at once):
// it says nothing about the device's own certificate, so it never reads as revoked.
TEST_F(TlsTest, AServerThatCannotBeVerifiedGivesCodeOneNeverRevoked) {
    TlsFiles legacy = pki().serverOnlyTls();
    legacy.legacyOnly = true;
    const struct {
        const char* name;
        TlsFiles files;
    } cases[] = {
        {"issued by another CA", serverFiles("other-server")},
        {"self-signed", pki().selfSignedTls()},
        {"expired", serverFiles("expired")},
        {"not yet valid", serverFiles("not-yet-valid")},
        {"TLS 1.0 and 1.1 only", legacy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const auto response = getFrom(c.files);
        ASSERT_TRUE(response->isFailed());
        EXPECT_EQ(response->getError(), HttpErrorHandshakeFailed);
        EXPECT_EQ(requestsSeen_, 0u);
        EXPECT_TRUE(log.mentionsAtLevel(0, "SSL Handshake failed"));
    }
}

TEST_F(TlsTest, TheOtherCaIsTrustedWhenItIsAmongTheRoots) {
    HttpTlsConfig tls;
    tls.rootCertificates = pki().read("rootca-plain.pem");
    const auto response = getFrom(serverFiles("other-server"), tls);
    EXPECT_EQ(response->getBodyAsString(), "ok");
}

// The certificate names 127.0.0.1 and 127.0.0.2 only.
TEST_F(TlsTest, AServerCertificateForAnotherNameIsRefused) {
    OrgServer elsewhere("127.0.0.3", pki().serverOnlyTls());
    elsewhere.start();
    const auto response = run(std::make_shared<HttpRequest>(elsewhere.url("/ok")));
    ASSERT_TRUE(response->isFailed());
    EXPECT_EQ(response->getError(), HttpErrorHandshakeFailed);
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
    EXPECT_EQ(response->getError(), HttpErrorHandshakeFailed);
}

// The TLS library's variable for a key log file would hand every connection's secrets (the
// database key's share among them) to whoever reads the file.
TEST_F(TlsTest, NoConnectionSecretIsWrittenToAKeyLogFile) {
    TempDir dir;
    const std::string keyLog = dir.file("keys.log");
    setenv("SSLKEYLOGFILE", keyLog.c_str(), 1);
    const auto response = run(std::make_shared<HttpRequest>(primary.url("/ok")));
    unsetenv("SSLKEYLOGFILE");
    EXPECT_EQ(response->getBodyAsString(), "ok");
    EXPECT_EQ(FileUtils::readFile(keyLog), "");
}

// A hostile TLS 1.2 server on 127.0.0.1: once a request has come, it asks the client for a
// second handshake and answers only if the client goes through with it. It counts the
// handshakes completed on its connections, and the second handshakes among them.
class RenegotiatingServer {
public:
    RenegotiatingServer() : context_(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free) {
        const std::string certificate = pki().file("server.pem");
        const std::string key = pki().file("server.key");
        if (!context_ || SSL_CTX_set_max_proto_version(context_.get(), TLS1_2_VERSION) != 1 ||
            SSL_CTX_use_certificate_chain_file(context_.get(), certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context_.get(), key.c_str(), SSL_FILETYPE_PEM) != 1) {
            throw std::runtime_error("the renegotiating server's TLS context cannot be made");
        }
        // A read returns after a handshake record, so that the server sees the second handshake end.
        SSL_CTX_clear_mode(context_.get(), SSL_MODE_AUTO_RETRY);
        SSL_CTX_set_info_callback(context_.get(), &RenegotiatingServer::onInfo);
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("the renegotiating server cannot listen");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RenegotiatingServer() {
        shutdown(listener_, SHUT_RDWR); // ends the blocked accept
        thread_.join();
        close(listener_);
    }
    RenegotiatingServer(const RenegotiatingServer&) = delete;
    RenegotiatingServer& operator=(const RenegotiatingServer&) = delete;

    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/ok"; }
    int handshakes() const { return handshakes_; }
    int renegotiations() const { return renegotiations_; }

private:
    static void onInfo(const SSL* ssl, int where, int /*value*/) {
        if ((where & SSL_CB_HANDSHAKE_DONE) != 0) {
            ++static_cast<RenegotiatingServer*>(SSL_get_app_data(ssl))->handshakes_;
        }
    }

    void serve() {
        for (int connection; (connection = accept(listener_, nullptr, nullptr)) >= 0;) {
            // A bound for a client that neither renegotiates nor refuses.
            const timeval patience{30, 0};
            setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
            std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context_.get()), &SSL_free);
            SSL_set_app_data(ssl.get(), this);
            SSL_set_fd(ssl.get(), connection);
            if (SSL_accept(ssl.get()) == 1 && readRequest(ssl.get()) && renegotiate(ssl.get())) {
                const std::string answer =
                    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                SSL_write(ssl.get(), answer.data(), static_cast<int>(answer.size()));
                SSL_shutdown(ssl.get());
            }
            ssl.reset();
            close(connection);
        }
    }

    static bool readRequest(SSL* ssl) {
        std::string request;
        char buffer[512];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int read = SSL_read(ssl, buffer, sizeof buffer);
            if (read <= 0) {
                if (SSL_get_error(ssl, read) == SSL_ERROR_WANT_READ) {
                    continue;
                }
                return false;
            }
            request.append(buffer, static_cast<std::size_t>(read));
        }
        return true;
    }

    // Sends the request for a second handshake; true once the client completed it.
    bool renegotiate(SSL* ssl) {
        if (SSL_renegotiate(ssl) != 1 || SSL_do_handshake(ssl) != 1) {
            return false;
        }
        // Counted from here: the library may report the sent request as a finished handshake.
        const int before = handshakes_;
        char byte;
        while (handshakes_ == before) {
            const int read = SSL_read(ssl, &byte, 1);
            if (read <= 0 && SSL_get_error(ssl, read) != SSL_ERROR_WANT_READ) {
                return false;
            }
        }
        ++renegotiations_;
        return true;
    }

    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> handshakes_{0};
    std::atomic<int> renegotiations_{0};
    std::thread thread_;
};

// A server that asks for a second handshake in the middle of a connection (to swap the
// certificate it showed, or the one it was shown) is refused it: the request fails.
TEST_F(TlsTest, AServerThatAsksToRenegotiateIsRefused) {
    RenegotiatingServer server;
    auto request = std::make_shared<HttpRequest>(server.url());
    request->setRetries(0);
    const auto response = run(request);
    EXPECT_TRUE(response->isFailed());
    EXPECT_NE(response->getBodyAsString(), "ok");
    EXPECT_GE(server.handshakes(), 1) << "the connection was made";
    EXPECT_EQ(server.renegotiations(), 0);
}

// Whatever this machine's TLS defaults: nothing older than TLS 1.2, no renegotiation.
TEST(TlsContext, TheOldestVersionIsTls12AndRenegotiationIsRefused) {
    const CurlTlsContext tls(clientTls());
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
    ASSERT_TRUE(context);
    SSL_CTX_set_min_proto_version(context.get(), TLS1_VERSION);
    ASSERT_TRUE(tls.install(context.get()));
    EXPECT_EQ(SSL_CTX_get_min_proto_version(context.get()), TLS1_2_VERSION);
    EXPECT_NE(SSL_CTX_get_options(context.get()) & SSL_OP_NO_RENEGOTIATION, 0u);
    EXPECT_EQ(SSL_CTX_get_keylog_callback(context.get()), nullptr);
}

TEST(TlsGroups, OnlyGroupsTheTlsLibraryKnowsAreOffered) {
    const bool hasHybridGroups = OPENSSL_VERSION_NUMBER >= 0x30500000L;
    EXPECT_EQ(CurlTlsContext::groups(), hasHybridGroups ? "SecP384r1MLKEM1024:secp384r1" : "secp384r1");
}

} // namespace
} // namespace vantorel::test
