// The call settings: the tunnel configuration, the ICE switch and the audio codec preference.

#include "communication-sdk/CallEvents.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MediaRequests.h"
#include "db/Database.h"
#include "handlers/calls/CallHandler.h"
#include "messenger/MessengerImpl.h"
#include "misc/Settings.h"
#include "misc/log.h"
#include "transports/TransportBase.h"
#include "transports/linphone/LinphoneTransportPublic.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace vantorel {

namespace {

// The public side's transport type of the liblinphone transport.
constexpr int32_t linphoneTransportType = 1;

// A port column of the tunnel row: decimal digits after optional blanks, anything after
// them ignored. An empty column is an unset port (0); any other text that is not a port
// is logged with its column and read as 0, and the other columns are read all the same.
uint16_t readPort(const DatabaseResultRow& row, const char* column) {
    const std::string text = row.getText(column);
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) {
        ++start;
    }
    if (start == text.size()) {
        return 0;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (error == std::errc() && value >= 0 && value <= std::numeric_limits<uint16_t>::max()) {
        return static_cast<uint16_t>(value);
    }
    VLOG_ERROR("Tunnel settings error: %s is not a port: \"%s\"", column, text.c_str());
    VLOG_ERROR("Probably a port has not been properly configured");
    return 0;
}

} // namespace

TunnelMode CallHandler::tunnelModeFromString(const std::string& text) {
    if (text == "auto") {
        return TunnelAuto;
    }
    if (text == "enable") {
        return TunnelEnabled;
    }
    return TunnelDisabled;
}

TunnelSettings CallHandler::getTunnelSettings() {
    TunnelSettings settings;
    if (!database_) {
        return settings;
    }
    const DatabaseResult rows = database_->getVoipTunnels(database_->getDomain());
    if (rows.empty()) {
        // Without a tunnel for the domain the user's overrides have nothing to override.
        return settings;
    }
    const DatabaseResultRow& row = rows.front();
    settings.delay = static_cast<int32_t>(row.getInt("tunnel_delay"));
    settings.host2 = row.getText("dual_mode_dns");
    settings.port2 = readPort(row, "dual_mode_port");
    settings.dualMode = row.getInt("dual_mode") != 0;
    settings.sip = row.getInt("is_sip") != 0;
    settings.host = row.getText("dns");
    settings.port = readPort(row, "port");
    settings.mirrorPort = readPort(row, "mirror_port");
    settings.mode = tunnelModeFromString(row.getText("mode"));
    settings.verifyCertificate = row.getInt("verify_cert") != 0;
    settings.modeOverride = static_cast<TunnelModeOverride>(Settings::getValue(
        database_, UserSettingTunnelModeOverride, static_cast<uint64_t>(TunnelModeNoOverride)));
    settings.sipOverride = static_cast<TunnelSipOverride>(Settings::getValue(
        database_, UserSettingTunnelSipOverride, static_cast<uint64_t>(TunnelSipNoOverride)));
    return settings;
}

bool CallHandler::isIceEnabled() {
    const auto engine = engine_.lock();
    return engine && engine->isFeatureEnabled(FeatureEnableIce);
}

void CallHandler::updateSettingsForTransport() {
    VLOG(1, "CallHandler::updateSettingsForTransport");
    if (!transport_) {
        return;
    }
    if (transport_->getTransportType() == linphoneTransportType) {
        if (auto* linphone = dynamic_cast<LinphoneTransportPublic*>(transport_.get())) {
            linphone->setTunnelSettings(getTunnelSettings());
            linphone->setIceEnabled(isIceEnabled());
        }
    }
    transport_->applySettings();
}

void CallHandler::handleSetTunnelSettingsReq(const std::shared_ptr<SetTunnelSettingsReq>& request) {
    Settings::setValue(database_, UserSettingTunnelModeOverride,
                       static_cast<uint64_t>(static_cast<int64_t>(request->getModeOverride())));
    Settings::setValue(database_, UserSettingTunnelSipOverride,
                       static_cast<uint64_t>(static_cast<int64_t>(request->getSipOverride())));
    updateSettingsForTransport();
    send(std::make_shared<SetTunnelSettingsResp>(request));
}

void CallHandler::handleGetTunnelSettingsReq(const std::shared_ptr<GetTunnelSettingsReq>& request) {
    send(std::make_shared<GetTunnelSettingsResp>(request, getTunnelSettings()));
}

void CallHandler::handleGetIceSettingReq(const std::shared_ptr<GetIceSettingReq>& request) {
    send(std::make_shared<GetIceSettingResp>(request, isIceEnabled()));
}

void CallHandler::handleSetAudioSettingsReq(const std::shared_ptr<SetAudioSettingsReq>& request) {
    // The codec order stays as it is: opus first.
    send(std::make_shared<SetAudioSettingsResp>(request));
}

void CallHandler::handleGetAudioSettingsReq(const std::shared_ptr<GetAudioSettingsReq>& request) {
    send(std::make_shared<GetAudioSettingsResp>(request, static_cast<int32_t>(getAudioSettings())));
}

void CallHandler::handleSettingsUpdatedReq(const std::shared_ptr<SettingsUpdatedReq>&) {
    updateSettingsForTransport();
}

} // namespace vantorel
