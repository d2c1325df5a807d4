#pragma once

#include "LogLines.h"
#include "OrgServer.h"
#include "TestPki.h"
#include "http/CurlHandler.h"
#include "http/CurlTransfer.h"
#include "http/HttpRequest.h"

#include <chrono>
#include <memory>
#include <string>

namespace vantorel::test {

// The client side of the test PKI: the test CA as root, the test client certificate.
inline HttpTlsConfig clientTls() {
    const orgserver::TestPki& pki = orgserver::TestPki::instance();
    return {pki.read("ca.pem"), pki.read("client.pem"), SecureString(pki.read("client.key"))};
}

// Tests against the stand-in organisation server: `primary` on 127.0.0.1 and `second`
// on 127.0.0.2, both with mutual TLS from the test PKI, and short time-outs so that a
// test that goes wrong ends soon. Every log line is recorded.
class StandInTest : public LoggedTest {
protected:
    StandInTest()
        : primary("127.0.0.1", orgserver::TestPki::instance().mutualTls()),
          second("127.0.0.2", orgserver::TestPki::instance().mutualTls()) {}

    void SetUp() override {
        LoggedTest::SetUp();
        saved_ = CurlTransfer::getTimeouts();
        CurlTransfer::setTimeouts({std::chrono::seconds(5), std::chrono::seconds(5)});
        HttpRequest::clearFailingHost();
        primary.start();
        second.start();
    }

    void TearDown() override {
        primary.stop();
        second.stop();
        HttpRequest::clearFailingHost();
        CurlTransfer::setTimeouts(saved_);
    }

    // Runs the request on a fresh engine with the client's TLS settings.
    std::shared_ptr<HttpResponse> run(const std::shared_ptr<HttpRequest>& request,
                                      const HttpTlsConfig& tls = clientTls()) {
        CurlHandler engine(tls);
        return engine.execute(request);
    }

    orgserver::OrgServer primary;
    orgserver::OrgServer second;

private:
    CurlTransfer::Timeouts saved_{};
};

} // namespace vantorel::test
