/*
 * Carries the tunnel settings and the ICE choice into the liblinphone core. applySettings runs the
 * tunnel step, the NAT step and the file transfer setup in that order; the first two share mCore
 * and do nothing while it is null. The tunnel step works on one copy of the settings, so what it
 * logs and what it applies agree. Two helpers without side effects fold the override values into
 * the mode and the SIP flag that the tunnel receives.
 */
#include "misc/log.h"
#include "transports/linphone/LinphoneTransport.h"

#include <array>
#include <linphone/tunnel.h>

namespace vantorel {

namespace {

// The position of a text is the numeric value it is printed for, so the order matters. "No
// override" sits at 3 for the mode but at 2 for SIP, which is why the two override lists cannot be
// shared.
constexpr std::array kModeNames = {"Disabled", "Enabled", "Auto"};
constexpr std::array kModeOverrideNames = {"Disabled", "Enabled", "Auto", "No override"};
constexpr std::array kSipOverrideNames = {"Disabled", "Enabled", "No override"};

// The array length is deduced, so each list brings its own upper bound: 3 gives "No override" from
// kModeOverrideNames but "Unknown" from the three texts of kModeNames.
template <size_t size> const char* nameIn(const std::array<const char*, size>& names, int32_t value) {
    return value >= 0 && static_cast<size_t>(value) < size ? names[static_cast<size_t>(value)] : "Unknown";
}

const char* enabledText(bool enabled) {
    return enabled ? "Enabled" : "Disabled";
}

} // namespace

void LinphoneTransport::applySettings() {
    configureTunnel();
    configureNatPolicy();
    setupFileTransferServer();
}

// An override wins over the plain mode: TunnelEnabled together with TunnelModeDisabledOverride
// gives LinphoneTunnelModeDisable.
LinphoneTunnelMode LinphoneTransport::effectiveTunnelMode(const TunnelSettings& settings) {
    switch (settings.modeOverride) {
    case TunnelModeDisabledOverride:
        return LinphoneTunnelModeDisable;
    case TunnelModeEnabledOverride:
        return LinphoneTunnelModeEnable;
    case TunnelModeAutoOverride:
        return LinphoneTunnelModeAuto;
    case TunnelModeNoOverride:
        return settings.mode == TunnelEnabled ? LinphoneTunnelModeEnable
               : settings.mode == TunnelAuto  ? LinphoneTunnelModeAuto
                                              : LinphoneTunnelModeDisable;
    }
    // Reached only when the override holds a value outside the four cases; the tunnel then stays
    // off.
    return LinphoneTunnelModeDisable;
}

// The plain flag counts only without an override. With one, the result is true just for
// TunnelSipEnabledOverride, so sip = true under any other override value gives false.
bool LinphoneTransport::tunnelCarriesSip(const TunnelSettings& settings) {
    return settings.sipOverride == TunnelSipNoOverride ? settings.sip
                                                       : settings.sipOverride == TunnelSipEnabledOverride;
}

void LinphoneTransport::configureTunnel() {
    if (mCore == nullptr) {
        return;
    }
    VLOG(1, "LinphoneTransport::configureTunnel for %s + %s", mUsername.c_str(), mDomain.c_str());
    LinphoneTunnel* tunnel = linphone_core_get_tunnel(mCore);
    const TunnelSettings settings = getTunnelSettings();
    // Logged before the null check, so the settings show up even when the library has no tunnel to
    // apply them to.
    logTunnelSettings(settings);
    if (tunnel == nullptr) {
        // The distribution builds liblinphone without the tunnel.
        VLOG_WARNING("This liblinphone has no tunnel: tunnel settings not applied");
        return;
    }
    // Settings can be applied repeatedly: without this, each pass would add its server to those of
    // the pass before. With an empty host the list stays empty.
    linphone_tunnel_clean_servers(tunnel);
    if (!settings.host.empty()) {
        LinphoneTunnelConfig* config = linphone_tunnel_config_new();
        linphone_tunnel_config_set_host(config, settings.host.c_str());
        linphone_tunnel_config_set_port(config, settings.port);
        // Dual mode needs a second host: with the flag set and host2 empty, the tunnel is set up
        // with the single host.
        const bool dualMode = settings.dualMode && !settings.host2.empty();
        linphone_tunnel_enable_dual_mode(tunnel, dualMode);
        if (dualMode) {
            linphone_tunnel_config_set_host2(config, settings.host2.c_str());
            linphone_tunnel_config_set_port2(config, settings.port2);
        }
        linphone_tunnel_config_set_remote_udp_mirror_port(config, settings.mirrorPort);
        linphone_tunnel_config_set_delay(config, settings.delay);
        linphone_tunnel_add_server(tunnel, config);
        // Gives back the reference obtained from linphone_tunnel_config_new; config must not be
        // touched after this.
        linphone_tunnel_config_unref(config);
    }
    linphone_tunnel_enable_sip(tunnel, tunnelCarriesSip(settings));
    VLOG(1, "liblinphone %s cannot switch the tunnel server's certificate check; it keeps its own setting",
         linphone_core_get_version());
    linphone_tunnel_set_mode(tunnel, effectiveTunnelMode(settings));
    // An empty name is not passed on, so a name given to the tunnel earlier stays in force. The
    // domain below is treated the same way.
    if (!mUsername.empty()) {
        linphone_tunnel_set_username(tunnel, mUsername.c_str());
    }
    if (!mDomain.empty()) {
        linphone_tunnel_set_domain(tunnel, mDomain.c_str());
    }
}

void LinphoneTransport::logTunnelSettings(const TunnelSettings& settings) const {
    VLOG(1, "Tunnel settings:");
    VLOG(1, "  Mode: %s", nameIn(kModeNames, settings.mode));
    VLOG(1, "  Mode override: %s", nameIn(kModeOverrideNames, settings.modeOverride));
    VLOG(1, "  Sip: %s", enabledText(settings.sip));
    VLOG(1, "  Sip override: %s", nameIn(kSipOverrideNames, settings.sipOverride));
    VLOG(1, "  Host: %s:%d", settings.host.c_str(), settings.port);
    // Shows the raw flag, not the outcome: "Dualmode enabled" with an empty second host still
    // means that configureTunnel uses one host.
    if (settings.dualMode) {
        VLOG(1, "  Dualmode enabled");
        VLOG(1, "  Dualmode Host: %s:%d", settings.host2.c_str(), settings.port2);
    } else {
        VLOG(1, "  Dualmode disabled");
    }
    VLOG(1, "  Mirror port: %d", settings.mirrorPort);
    VLOG(1, "  Delay: %d", settings.delay);
    VLOG(1, "  Verify certificate: %s", enabledText(settings.verifyCertificate));
}

void LinphoneTransport::configureNatPolicy() {
    if (mCore == nullptr) {
        return;
    }
    const bool iceEnabled = isIceEnabled();
    for (const bctbx_list_t* entry = linphone_core_get_account_list(mCore); entry != nullptr;
         entry = bctbx_list_next(entry)) {
        auto* account = static_cast<LinphoneAccount*>(bctbx_list_get_data(entry));
        const LinphoneAccountParams* params = linphone_account_get_params(account);
        const char* domain = linphone_account_params_get_domain(params);
        // The domain may be null, which "%s" must not receive.
        VLOG(1, "Settings NAT policy for account: %s", domain != nullptr ? domain : "");
        LinphoneNatPolicy* policy = linphone_core_get_nat_policy(mCore);
        // The getter only lends the policy while the create call hands over a reference. Taking
        // one on the lent policy makes the single unref below right in both cases.
        policy = policy != nullptr ? linphone_nat_policy_ref(policy) : linphone_core_create_nat_policy(mCore);
        linphone_nat_policy_enable_ice(policy, iceEnabled);
        linphone_nat_policy_enable_turn(policy, FALSE);
        linphone_nat_policy_enable_stun(policy, TRUE);
        linphone_nat_policy_set_stun_server(policy, domain);
        linphone_core_set_nat_policy(mCore, policy);
        linphone_nat_policy_unref(policy);
        VLOG(1, "ICE is %s.", iceEnabled ? "enabled" : "disabled");
    }
}

} // namespace vantorel
