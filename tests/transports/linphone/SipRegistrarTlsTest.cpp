// The test registrar's Kamailio under many TLS handshakes at once, as when several cores
// register and send at the same moment: it must take them all and keep running, for a
// Kamailio that ends takes every registration of the test with it.

#include "SigpipeBlock.h"
#include "SipRegistrar.h"
#include "TlsSession.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using sipregistrar::SipRegistrar;

constexpr int kClients = 16;
constexpr int kSessionsPerClient = 10;

TEST(SipRegistrarTlsTest, ManyHandshakesAtOnceLeaveKamailioRunning) {
    SipRegistrar registrar{{{"alice", "alice-password"}}};
    const pid_t first = registrar.kamailioPid();
    ASSERT_GT(first, 0);
    const SipRegistrar::TlsClientContext context = SipRegistrar::clientTlsContext();

    std::atomic<int> established{0};
    {
        std::vector<std::jthread> clients;
        for (int client = 0; client < kClients; ++client) {
            clients.emplace_back([&] {
                const sipregistrar::SigpipeBlock quiet;
                for (int session = 0; session < kSessionsPerClient; ++session) {
                    const sipregistrar::TlsSession tls(context.get(), registrar.address(), SipRegistrar::kTlsPort);
                    established += tls.established() ? 1 : 0;
                }
            });
        }
    }

    EXPECT_EQ(established, kClients * kSessionsPerClient) << registrar.output();
    // A worker that went down ends Kamailio within moments, and its log says so.
    const sipregistrar::SigpipeBlock quiet;
    EXPECT_TRUE(sipregistrar::TlsSession(context.get(), registrar.address(), SipRegistrar::kTlsPort).established());
    const std::string log = registrar.output();
    EXPECT_EQ(log.find("freeing already freed pointer"), std::string::npos) << log;
    EXPECT_EQ(log.find("exited by a signal"), std::string::npos) << log;
    EXPECT_EQ(registrar.restarts(), 0);
    EXPECT_EQ(registrar.kamailioPid(), first);
}

} // namespace
