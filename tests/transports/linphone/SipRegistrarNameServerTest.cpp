// The name server of a registrar's named domain, asked through the SIP stack's own resolver as
// the test cores ask it. The cores take the domain as their STUN server: the domain's STUN
// service record must be there, for without one the resolver waits seconds before it takes the
// domain's address, and a call that comes meanwhile waits with it.

#include "SipRegistrar.h"

#include <belle-sip/belle-sip.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netdb.h>
#include <string>
#include <vector>

namespace {

using sipregistrar::DomainNameServer;
using sipregistrar::SipRegistrar;
using namespace std::chrono_literals;

// Far beyond the moments that a local name server takes; reached only when nothing answers.
constexpr auto kPatience = 10s;

struct Resolution {
    bool done = false;
    std::vector<std::string> serviceTargets;
    std::vector<int> servicePorts;
    std::vector<std::string> addresses; // "address:port"
};

void onResolved(void* data, belle_sip_resolver_results_t* results) {
    auto& resolution = *static_cast<Resolution*>(data);
    resolution.done = true;
    for (const bctbx_list_t* entry = belle_sip_resolver_results_get_srv_records(results); entry != nullptr;
         entry = bctbx_list_next(entry)) {
        const auto* record = static_cast<const belle_sip_dns_srv_t*>(bctbx_list_get_data(entry));
        resolution.serviceTargets.emplace_back(belle_sip_dns_srv_get_target(record));
        resolution.servicePorts.push_back(belle_sip_dns_srv_get_port(record));
    }
    for (const addrinfo* address = belle_sip_resolver_results_get_addrinfos(results); address != nullptr;
         address = address->ai_next) {
        char host[NI_MAXHOST];
        char port[NI_MAXSERV];
        if (getnameinfo(address->ai_addr, address->ai_addrlen, host, sizeof host, port, sizeof port,
                        NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            resolution.addresses.push_back(std::string(host) + ":" + port);
        }
    }
}

// What the SIP stack's resolver, asking only the given name server, finds for the STUN
// service of the name (UDP), as a core resolves its STUN server.
Resolution resolveStunService(const std::string& nameServer, const std::string& name) {
    belle_sip_object_pool_t* pool = belle_sip_object_pool_push();
    // The new stack comes with the test's reference.
    belle_sip_stack_t* stack = belle_sip_stack_new(nullptr);
    bctbx_list_t* servers = bctbx_list_append(nullptr, const_cast<char*>(nameServer.c_str()));
    belle_sip_stack_set_dns_servers(stack, servers);
    bctbx_list_free(servers);
    Resolution resolution;
    belle_sip_resolver_context_t* context = belle_sip_stack_resolve(
        stack, "stun", "udp", name.c_str(), DomainNameServer::kStunPort, AF_INET, onResolved, &resolution);
    if (context != nullptr) {
        belle_sip_object_ref(context);
    }
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!resolution.done && std::chrono::steady_clock::now() < deadline) {
        belle_sip_stack_sleep(stack, 10);
    }
    if (context != nullptr) {
        if (!resolution.done) {
            belle_sip_resolver_context_cancel(context);
        }
        belle_sip_object_unref(context);
    }
    belle_sip_object_unref(stack);
    belle_sip_object_unref(pool);
    return resolution;
}

TEST(SipRegistrarNameServerTest, TheNamedDomainPublishesItsStunServiceAtTheRegistrarsAddress) {
    const SipRegistrar registrar({{"alice", "alice-password"}}, SipRegistrar::Options{.namedDomain = true});
    ASSERT_FALSE(registrar.nameServer().empty());

    const Resolution resolution = resolveStunService(registrar.nameServer(), registrar.domain());

    ASSERT_TRUE(resolution.done);
    // Found through the service record, not through the address alone after the record's
    // time-out.
    EXPECT_EQ(resolution.serviceTargets, std::vector<std::string>{registrar.domain()});
    EXPECT_EQ(resolution.servicePorts, std::vector<int>{DomainNameServer::kStunPort});
    EXPECT_EQ(resolution.addresses, std::vector<std::string>{registrar.address() + ":" +
                                                             std::to_string(DomainNameServer::kStunPort)});
}

} // namespace
