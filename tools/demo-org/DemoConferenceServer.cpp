/*
 * Runs a SIP core on one worker thread: run() has it created and configured, adds the account that
 * registers, iterates it until a stop is requested and takes it down on that same thread.
 * Registration changes, calls and tones come back as callbacks out of the core's own work there,
 * so the core is not shared between threads. The destructor requests the stop and joins, so the
 * settings outlast the worker's use of them.
 */
#include "DemoConferenceServer.h"

#include "SipRegistrar.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <utility>

namespace {
using namespace std::chrono_literals;

// How often the core does its work: often enough for media set-up and timers.
constexpr auto kIterationStep = 20ms;
// In seconds; the core renews the registration itself as long as it is iterated.
constexpr int kRegistrationExpiry = 600;

void report(const std::string& line) {
    std::fprintf(stderr, "demo conference server: %s\n", line.c_str());
}

// Building a std::string from a null pointer is undefined, so a missing text becomes an empty one
// before it is joined to a report.
std::string textOf(const char* text) {
    return text != nullptr ? text : "";
}

void onRegistration(LinphoneCore*, LinphoneAccount*, LinphoneRegistrationState state, const char* message) {
    if (state == LinphoneRegistrationFailed) {
        report("the registration failed: " + textOf(message));
    }
}

// Answers every call, with audio only whatever the caller offers.
void onCallState(LinphoneCore* core, LinphoneCall* call, LinphoneCallState state, const char* message) {
    if (state == LinphoneCallStateIncomingReceived) {
        LinphoneCallParams* params = linphone_core_create_call_params(core, call);
        linphone_call_params_enable_video(params, FALSE);
        // A result other than 0 means that the call was not accepted; that is only reported, and
        // the parameters are released either way.
        if (linphone_call_accept_with_params(call, params) != 0) {
            report("a call could not be answered");
        }
        linphone_call_params_unref(params);
    } else if (state == LinphoneCallStateError) {
        report("a call failed: " + textOf(message));
    }
}

// A caller's key tone is told, with the conference called, so that what a caller's keypad
// sent can be seen at this end.
void onTone(LinphoneCore*, LinphoneCall* call, int tone) {
    const LinphoneAddress* called = linphone_call_get_to_address(call);
    // The tone is a character code: 35 is written as "#". A call without a called address, or an
    // address without a user name, gives an empty name.
    report("received the tone " + std::string(1, static_cast<char>(tone)) + " on a call to " +
           textOf(called != nullptr ? linphone_address_get_username(called) : nullptr));
}
} // namespace

// The thread starts in the body, when the mutex and the condition variable that run() waits on are
// already built.
DemoConferenceServer::DemoConferenceServer(Settings settings) : settings_(std::move(settings)) {
    worker_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
}

DemoConferenceServer::~DemoConferenceServer() {
    worker_.request_stop();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void DemoConferenceServer::run(const std::stop_token& stop) {
    LinphoneCore* core = createCore();
    if (core == nullptr) {
        // Only the worker ends here; the object stays valid, and its destructor joins the finished
        // thread as usual.
        report("the SIP core did not start; calls to the conferences go unanswered");
        return;
    }
    addAccount(core);
    while (!stop.stop_requested()) {
        linphone_core_iterate(core);
        std::unique_lock lock(mutex_);
        // The predicate is never true, so a spurious wake-up goes back to waiting: the pause ends
        // after 20 ms or, through the stop token, as soon as the destructor requests the stop.
        stopped_.wait_for(lock, stop, kIterationStep, [] { return false; });
    }
    // Calls are ended while the core still runs and can signal it to the callers; the last
    // reference is dropped only after the stop.
    linphone_core_terminate_all_calls(core);
    linphone_core_stop(core);
    linphone_core_unref(core);
}

LinphoneCore* DemoConferenceServer::createCore() const {
    const std::string& folder = settings_.folder;
    const std::string config = folder + "/serverrc";
    // A fresh configuration: SIP over TLS on a port of the system's choice, media on the
    // registrar's loopback address, files in the server's folder. A host with loopback only
    // counts as offline to the network monitor.
    std::ofstream(config) << "[sip]\nauto_net_state_mon=0\nsip_port=0\nsip_tcp_port=-1\nsip_tls_port=-1\n"
                          << sipregistrar::SipRegistrar::kClientRetryConfig
                          << "[rtp]\nbind_address=" << settings_.address << "\n[storage]\nuri=" << folder
                          << "/server.db\n";
    LinphoneFactory* factory = linphone_factory_get();
    // The temporary stream above was destroyed at the end of its statement, so the file is flushed
    // and closed before the factory reads it.
    LinphoneCore* core = linphone_factory_create_core_3(factory, config.c_str(), nullptr, nullptr);
    if (core == nullptr) {
        return nullptr;
    }
    LinphoneCoreCbs* callbacks = linphone_factory_create_core_cbs(factory);
    linphone_core_cbs_set_account_registration_state_changed(callbacks, &onRegistration);
    linphone_core_cbs_set_call_state_changed(callbacks, &onCallState);
    linphone_core_cbs_set_dtmf_received(callbacks, &onTone);
    // Added before the core starts, so that no early state change is missed. The core keeps a
    // reference of its own, which is why the local one can go.
    linphone_core_add_callbacks(core, callbacks);
    linphone_core_cbs_unref(callbacks);
    linphone_core_set_zrtp_secrets_file(core, (folder + "/zrtp").c_str());
    linphone_core_set_call_logs_database_path(core, (folder + "/calls.db").c_str());
    linphone_core_set_friends_database_path(core, (folder + "/friends.db").c_str());
    // DTLS media keys are made and kept here; callers insist on encrypted media.
    linphone_core_set_user_certificates_path(core, folder.c_str());
    linphone_core_set_media_encryption(core, LinphoneMediaEncryptionDTLS);
    linphone_core_set_media_encryption_mandatory(core, FALSE);
    linphone_core_set_root_ca(core, settings_.caFile.c_str());
    // The root checks the registrar's certificate; this certificate and its key are what the core
    // presents for itself.
    linphone_core_set_tls_cert_path(core, settings_.certificateFile.c_str());
    linphone_core_set_tls_key_path(core, settings_.keyFile.c_str());
    // These ports take the place of those in the configuration file: with UDP and TCP off,
    // signalling goes over TLS alone.
    LinphoneTransports* transports = linphone_factory_create_transports(factory);
    linphone_transports_set_udp_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_tcp_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_tls_port(transports, LC_SIP_TRANSPORT_RANDOM);
    linphone_core_set_transports(core, transports);
    linphone_transports_unref(transports);
    linphone_core_enable_lime_x3dh(core, FALSE);
    // No sound device: the callers hear silence and what they say is dropped.
    linphone_core_set_use_files(core, TRUE);
    linphone_core_set_ring(core, nullptr);
    linphone_core_set_ringback(core, nullptr);
    linphone_core_enable_video_capture(core, FALSE);
    linphone_core_enable_video_display(core, FALSE);
    // Names are looked up at the organisation's own name server only.
    bctbx_list_t* servers = bctbx_list_append(nullptr, const_cast<char*>(settings_.nameServer.c_str()));
    linphone_core_set_dns_servers(core, servers);
    // Frees the cells but not the text, which belongs to settings_; the cast is needed only
    // because the list holds non-const pointers.
    bctbx_list_free(servers);
    // Without service records a lookup yields an address but no port, so addAccount() has to name
    // the port in the server address.
    linphone_core_enable_dns_srv(core, FALSE);
    linphone_core_enable_dns_search(core, FALSE);
    if (linphone_core_start(core) != 0) {
        // run() gets null and never reaches its own clean-up, so the reference is released here.
        linphone_core_unref(core);
        return nullptr;
    }
    // The configuration turns the automatic network monitoring off, so the core has to be told
    // that it is online before it will register.
    linphone_core_set_network_reachable(core, TRUE);
    return core;
}

void DemoConferenceServer::addAccount(LinphoneCore* core) const {
    LinphoneFactory* factory = linphone_factory_get();
    LinphoneAccountParams* params = linphone_core_create_account_params(core);
    LinphoneAddress* identity = linphone_factory_create_address(
        factory, ("sip:" + std::string(kUser) + "@" + settings_.domain).c_str());
    linphone_account_params_set_identity_address(params, identity);
    linphone_address_unref(identity);
    const std::string server = "<sip:" + settings_.domain + ":" +
                               std::to_string(sipregistrar::SipRegistrar::kTlsPort) + ";transport=tls>";
    linphone_account_params_set_server_addr(params, server.c_str());
    // Sends the account's requests through the registrar instead of straight to the host in their
    // address.
    linphone_account_params_enable_outbound_proxy(params, TRUE);
    linphone_account_params_enable_register(params, TRUE);
    linphone_account_params_set_expires(params, kRegistrationExpiry);
    LinphoneAccount* account = linphone_core_create_account(core, params);
    linphone_account_params_unref(params);
    // No realm is given, so the password is found by user name and domain. It is added before the
    // account, to be there when the registrar challenges the first registration.
    LinphoneAuthInfo* auth =
        linphone_factory_create_auth_info_2(factory, kUser, nullptr, settings_.password.c_str(), nullptr,
                                            nullptr, settings_.domain.c_str(), nullptr);
    linphone_core_add_auth_info(core, auth);
    linphone_auth_info_unref(auth);
    linphone_core_add_account(core, account);
    linphone_core_set_default_account(core, account);
    // The core holds its own reference to the account from here on, as it does to the credentials.
    linphone_account_unref(account);
}
