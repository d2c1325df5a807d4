#pragma once

// A plain liblinphone core as the far end of the transport's calls: one user of a test
// registrar over TLS with that user's client certificate and digest password, media on the
// registrar's loopback address, sound from
// and to files, no camera unless asked for, DTLS media encryption offered unless another
// one is asked for. Header-only, so that the benchmarks can use it too. Every call runs on
// the thread that made the peer.

#include "SipRegistrar.h"
#include "TestPki.h"

#include <fstream>
#include <linphone/core.h>
#include <string>
#include <vector>

namespace vantorel::test {

// Spoken sound of Debian's linphone-common package, played into every call.
inline const std::string kCallSoundFile = "/usr/share/sounds/linphone/hello8000.wav";

// The core looks names up at the named registrar domain's own name server, as a device of an
// organisation finds the organisation's records, and never at the machine's name servers.
// SIP goes to the domain's address, without service records, which the domain does not
// publish.
// nameServer: SipRegistrar::nameServer().
inline void resolveAtRegistrar(LinphoneCore* core, const std::string& nameServer) {
    bctbx_list_t* servers = bctbx_list_append(nullptr, const_cast<char*>(nameServer.c_str()));
    linphone_core_set_dns_servers(core, servers);
    bctbx_list_free(servers);
    linphone_core_enable_dns_srv(core, FALSE);
    linphone_core_enable_dns_search(core, FALSE);
}

class SipPeer {
public:
    // folder: an existing folder that the peer's files go to; the user needs a client
    // certificate "sip-<user>.pem" in the test PKI.
    SipPeer(const sipregistrar::SipRegistrar& registrar, const std::string& user, const std::string& password,
            const std::string& folder, LinphoneMediaEncryption encryption = LinphoneMediaEncryptionDTLS)
        : sipId_(registrar.sipId(user)) {
        const orgserver::TestPki& pki = orgserver::TestPki::instance();
        const std::string rc = folder + "/" + user + "-peerrc";
        // Media on the registrar's own loopback address: tests running side by side then never
        // share a media port, which the media stack would otherwise reuse.
        std::ofstream(rc) << "[rtp]\nbind_address=" << registrar.address()
                          << "\n"
                             "[sip]\nsip_port=0\nsip_tcp_port=0\nsip_tls_port=-1\nauto_net_state_mon=0\n"
                          << sipregistrar::SipRegistrar::kClientRetryConfig << "[storage]\nuri="
                          << folder << "/" << user << "-peer.db\n";
        LinphoneFactory* factory = linphone_factory_get();
        core_ = linphone_factory_create_core_3(factory, rc.c_str(), nullptr, nullptr);
        linphone_core_set_user_data(core_, this);
        LinphoneCoreCbs* callbacks = linphone_factory_create_core_cbs(factory);
        linphone_core_cbs_set_account_registration_state_changed(callbacks, onRegistration);
        linphone_core_cbs_set_call_state_changed(callbacks, onCallState);
        linphone_core_cbs_set_dtmf_received(callbacks, onDtmf);
        linphone_core_add_callbacks(core_, callbacks);
        linphone_core_cbs_unref(callbacks);

        linphone_core_set_zrtp_secrets_file(core_, (folder + "/" + user + "-zrtp").c_str());
        linphone_core_set_call_logs_database_path(core_, (folder + "/" + user + "-calls.db").c_str());
        linphone_core_set_friends_database_path(core_, (folder + "/" + user + "-friends.db").c_str());
        linphone_core_set_user_certificates_path(core_, folder.c_str());
        linphone_core_set_root_ca(core_, pki.file("ca.pem").c_str());
        linphone_core_set_tls_cert_path(core_, pki.file("sip-" + user + ".pem").c_str());
        linphone_core_set_tls_key_path(core_, pki.file("sip-" + user + ".key").c_str());
        LinphoneTransports* transports = linphone_factory_create_transports(factory);
        linphone_transports_set_udp_port(transports, LC_SIP_TRANSPORT_DISABLED);
        linphone_transports_set_tcp_port(transports, LC_SIP_TRANSPORT_DISABLED);
        linphone_transports_set_tls_port(transports, LC_SIP_TRANSPORT_RANDOM);
        linphone_core_set_transports(core_, transports);
        linphone_transports_unref(transports);
        linphone_core_enable_lime_x3dh(core_, FALSE);
        linphone_core_set_use_files(core_, TRUE);
        linphone_core_set_play_file(core_, kCallSoundFile.c_str());
        linphone_core_set_record_file(core_, (folder + "/" + user + "-heard.wav").c_str());
        linphone_core_set_ring(core_, nullptr);
        linphone_core_set_ringback(core_, nullptr);
        linphone_core_enable_video_capture(core_, FALSE);
        linphone_core_enable_video_display(core_, FALSE);
        linphone_core_set_media_encryption(core_, encryption);
        linphone_core_set_media_encryption_mandatory(core_, FALSE);
        if (!registrar.nameServer().empty()) {
            resolveAtRegistrar(core_, registrar.nameServer());
        }
        linphone_core_start(core_);
        linphone_core_set_network_reachable(core_, TRUE);

        LinphoneAccountParams* params = linphone_core_create_account_params(core_);
        LinphoneAddress* identity = linphone_factory_create_address(factory, sipId_.c_str());
        linphone_account_params_set_identity_address(params, identity);
        linphone_address_unref(identity);
        const std::string server = "<sip:" + registrar.domain() + ":" +
                                   std::to_string(sipregistrar::SipRegistrar::kTlsPort) + ";transport=tls>";
        linphone_account_params_set_server_addr(params, server.c_str());
        linphone_account_params_enable_outbound_proxy(params, TRUE);
        linphone_account_params_enable_register(params, TRUE);
        linphone_account_params_set_expires(params, 600);
        LinphoneAccount* account = linphone_core_create_account(core_, params);
        linphone_account_params_unref(params);
        LinphoneAuthInfo* auth =
            linphone_factory_create_auth_info_2(factory, user.c_str(), nullptr, password.c_str(), nullptr,
                                                nullptr, registrar.domain().c_str(), nullptr);
        linphone_core_add_auth_info(core_, auth);
        linphone_auth_info_unref(auth);
        linphone_core_add_account(core_, account);
        linphone_core_set_default_account(core_, account);
        linphone_account_unref(account);
    }
    ~SipPeer() {
        releaseIncoming();
        linphone_core_stop(core_);
        linphone_core_unref(core_);
    }
    SipPeer(const SipPeer&) = delete;
    SipPeer& operator=(const SipPeer&) = delete;

    void iterate() { linphone_core_iterate(core_); }
    bool isRegistered() const { return registration_ == LinphoneRegistrationOk; }
    const std::string& sipId() const { return sipId_; }
    LinphoneCore* core() const { return core_; }

    // The call that reached this peer last; null before one did.
    LinphoneCall* incoming() const { return incoming_; }
    // The states of every call of this peer, in the order they were reported.
    const std::vector<LinphoneCallState>& states() const { return states_; }
    bool reached(LinphoneCallState state) const {
        for (LinphoneCallState seen : states_) {
            if (seen == state) {
                return true;
            }
        }
        return false;
    }
    void forgetStates() { states_.clear(); }
    // The DTMF tones received so far.
    const std::string& tones() const { return tones_; }

    // Calls the SIP id with audio only and the header, when given; the core keeps the call.
    LinphoneCall* call(const std::string& sipId, const std::string& header = "",
                       const std::string& value = "") {
        LinphoneCallParams* params = linphone_core_create_call_params(core_, nullptr);
        linphone_call_params_enable_video(params, FALSE);
        if (!header.empty()) {
            linphone_call_params_add_custom_header(params, header.c_str(), value.c_str());
        }
        LinphoneCall* placed = linphone_core_invite_with_params(core_, sipId.c_str(), params);
        linphone_call_params_unref(params);
        return placed;
    }
    void accept() const { linphone_call_accept(incoming_); }
    // Sends the static picture as its camera picture and answers with video.
    void acceptWithVideo() const {
        linphone_core_set_video_device(core_, "StaticImage: Static picture");
        linphone_core_enable_video_capture(core_, TRUE);
        LinphoneCallParams* params = linphone_core_create_call_params(core_, incoming_);
        linphone_call_params_enable_video(params, TRUE);
        linphone_call_accept_with_params(incoming_, params);
        linphone_call_params_unref(params);
    }
    void decline(LinphoneReason reason) const { linphone_call_decline(incoming_, reason); }
    void terminateAll() const { linphone_core_terminate_all_calls(core_); }

private:
    static SipPeer& of(LinphoneCore* core) {
        return *static_cast<SipPeer*>(linphone_core_get_user_data(core));
    }
    static void onRegistration(LinphoneCore* core, LinphoneAccount*, LinphoneRegistrationState state,
                               const char*) {
        of(core).registration_ = state;
    }
    static void onCallState(LinphoneCore* core, LinphoneCall* call, LinphoneCallState state, const char*) {
        SipPeer& peer = of(core);
        peer.states_.push_back(state);
        if (state == LinphoneCallStateIncomingReceived) {
            peer.releaseIncoming();
            peer.incoming_ = linphone_call_ref(call);
        }
    }
    static void onDtmf(LinphoneCore* core, LinphoneCall*, int dtmf) {
        of(core).tones_ += static_cast<char>(dtmf);
    }
    void releaseIncoming() {
        if (incoming_ != nullptr) {
            linphone_call_unref(incoming_);
            incoming_ = nullptr;
        }
    }

    std::string sipId_;
    LinphoneCore* core_ = nullptr;
    LinphoneRegistrationState registration_ = LinphoneRegistrationNone;
    LinphoneCall* incoming_ = nullptr;
    std::vector<LinphoneCallState> states_;
    std::string tones_;
};

} // namespace vantorel::test
