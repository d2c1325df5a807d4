/*
 * Writes the SIP configuration while the base class's arguments are evaluated, so that the file is
 * there before the transport is built, and points the core's name lookups at the given server in
 * postSetup(), which needs getCore() to return a core.
 */
#include "DemoColleagueTransport.h"

#include "SipRegistrar.h"

#include <fstream>
#include <linphone/core.h>
#include <stdexcept>
#include <utility>

namespace {
// A fresh configuration each start: the registrar's own retry pace, nothing else kept.
std::string writeConfig(const std::string& folder) {
    const std::string path = folder + "/linphonerc";
    std::ofstream config(path, std::ios::trunc);
    config << "[rtp]\nbind_address=127.0.0.1\n[sip]\nsip_port=0\nsip_tcp_port=0\nsip_tls_port=-1\n"
           << sipregistrar::SipRegistrar::kClientRetryConfig;
    // A file that could not be opened leaves the stream false too, so a missing folder makes the
    // constructor throw.
    if (!config) {
        throw std::runtime_error("The colleague's SIP configuration cannot be written to " + path);
    }
    return path;
}
} // namespace

DemoColleagueTransport::DemoColleagueTransport(const std::string& folder, std::string nameServer)
    : vantorel::LinphoneTransport(vantorel::CoreTypeLegacy, writeConfig(folder), "", nullptr),
      nameServer_(std::move(nameServer)) {}

void DemoColleagueTransport::postSetup() {
    LinphoneCore* core = getCore();
    bctbx_list_t* servers = bctbx_list_append(nullptr, nameServer_.data());
    linphone_core_set_dns_servers(core, servers);
    // Frees the list's cells only; the text stays with nameServer_.
    bctbx_list_free(servers);
    linphone_core_enable_dns_srv(core, FALSE);
    linphone_core_enable_dns_search(core, FALSE);
}
