// The call settings: the tunnel configuration read from the domain's tunnel row and the
// user's overrides, the ICE switch, and what the transport is handed.

#include "CallHandlerFixture.h"
#include "db/Database.h"
#include "misc/Settings.h"

#include <optional>

namespace vantorel::test {
namespace {

using ::testing::Return;

// The columns of a tunnel row, as the server's settings hold them.
struct TunnelRow {
    // The defaults describe a complete, enabled tunnel, so a test names only the columns it cares
    // about. Designated initialisers must follow the order of these members.
    std::string mode = "enable";
    std::string dns = "tunnel.example.org";
    // Ports are kept as text, which lets a test store something that is not a number.
    std::string port = "443";
    int dualMode = 1;
    std::string dualModeDns = "tunnel2.example.org";
    std::string dualModePort = "444";
    int sip = 1;
    int verifyCert = 1;
    std::string mirrorPort = "12345";
    int delay = 1000;
};

class CallHandlerSettings : public CallHandlerFixture {
protected:
    void SetUp() override {
        CallHandlerFixture::SetUp();
        // The account's domain has to match the default domain of tunnelRow, or the handler would
        // not find the row.
        ownUser("me@example.org");
    }
    void tunnelRow(const TunnelRow& row, const std::string& domain = "example.org") {
        sql("INSERT INTO voip_tunnels (domain, mode, dns, port, dual_mode, dual_mode_dns, dual_mode_port, "
            "sip, verify_cert, mirror_port, delay) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
            {domain, row.mode, row.dns, row.port, row.dualMode, row.dualModeDns, row.dualModePort, row.sip,
             row.verifyCert, row.mirrorPort, row.delay});
    }
    TunnelSettings answered() {
        dispatch(std::make_shared<GetTunnelSettingsReq>());
        // The dispatch is finished by now, so the last response is the answer to this request,
        // even when a test asks several times.
        return events->of<GetTunnelSettingsResp>().back()->getSettings();
    }
};

// The text must match exactly: other capitals, a leading space or a longer word such as "enabled"
// all leave the tunnel off.
TEST_F(CallHandlerSettings, OnlyAutoAndEnableTurnTheTunnelOn) {
    const std::vector<std::pair<std::string, TunnelMode>> cases = {
        {"auto", TunnelAuto},     {"enable", TunnelEnabled},   {"Auto", TunnelDisabled},
        {"AUTO", TunnelDisabled}, {"enabled", TunnelDisabled}, {"disable", TunnelDisabled},
        {"", TunnelDisabled},     {" auto", TunnelDisabled},
    };
    for (const auto& [text, mode] : cases) {
        EXPECT_EQ(CallHandler::tunnelModeFromString(text), mode) << '"' << text << '"';
    }
}

TEST_F(CallHandlerSettings, ARowIsReadWholeWithTheStoredOverridesAndItsCertificateFlagAsStored) {
    tunnelRow({.mode = "auto", .verifyCert = 1});
    // A second row for a foreign domain, so that taking just any row would show up in the host
    // checked below.
    tunnelRow({.dns = "other.example.com"}, "example.com");
    // Overrides live in the user's settings and not in the tunnel row. A stored mode of 1 reads as
    // the enabled override, a stored sip of 0 as the disabled one.
    Settings::setValue(db, UserSettingTunnelModeOverride, 1);
    Settings::setValue(db, UserSettingTunnelSipOverride, 0);
    const TunnelSettings settings = answered();
    EXPECT_EQ(settings.host, "tunnel.example.org") << "the row of the account's own domain";
    EXPECT_EQ(settings.port, 443);
    EXPECT_TRUE(settings.dualMode);
    EXPECT_EQ(settings.host2, "tunnel2.example.org");
    EXPECT_EQ(settings.port2, 444);
    EXPECT_TRUE(settings.sip);
    EXPECT_EQ(settings.mirrorPort, 12345);
    EXPECT_EQ(settings.delay, 1000);
    EXPECT_EQ(settings.mode, TunnelAuto);
    EXPECT_TRUE(settings.verifyCertificate);
    EXPECT_EQ(settings.modeOverride, TunnelModeEnabledOverride);
    EXPECT_EQ(settings.sipOverride, TunnelSipDisabledOverride);

    sql("UPDATE voip_tunnels SET verify_cert = 0;");
    // The row is read again for each request, so a changed column shows in the next answer without
    // any notice to the handler.
    EXPECT_FALSE(answered().verifyCertificate);
}

TEST_F(CallHandlerSettings, EachPortIsReadOnItsOwnAndOneThatIsNotAPortIsLoggedAsZero) {
    struct Case {
        const char* text;
        uint16_t port;
        bool logged;
    };
    // Leading spaces and trailing letters are accepted, so "8443abc" is 8443. An empty text means
    // no port and is not logged. Text without digits, a negative number and values above 65535,
    // such as 70000, become 0 and are logged.
    const Case cases[] = {
        {"8443", 8443, false}, {"  8443", 8443, false}, {"8443abc", 8443, false}, {"", 0, false},
        {"abc", 0, true},      {"70000", 0, true},      {"-1", 0, true},          {"99999999999", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // One row at a time and an empty log, so that neither the settings nor the messages of the
        // case before are taken for this one's.
        sql("DELETE FROM voip_tunnels;");
        log.clear();
        tunnelRow({.port = c.text, .dualModePort = c.text, .mirrorPort = "9000"});
        const TunnelSettings settings = answered();
        EXPECT_EQ(settings.port, c.port);
        EXPECT_EQ(settings.port2, c.port);
        // Whatever a port holds, the other columns and the overrides are read.
        EXPECT_EQ(settings.mirrorPort, 9000);
        EXPECT_EQ(settings.host, "tunnel.example.org");
        EXPECT_EQ(settings.mode, TunnelEnabled);
        EXPECT_TRUE(settings.verifyCertificate);
        EXPECT_EQ(settings.modeOverride, TunnelModeNoOverride);
        // The message names the column, so the two bad ports are told apart, and the valid mirror
        // port must not be mentioned.
        EXPECT_EQ(log.mentions("Tunnel settings error: port is not a port"), c.logged);
        EXPECT_EQ(log.mentions("Tunnel settings error: dual_mode_port is not a port"), c.logged);
        EXPECT_FALSE(log.mentions("Tunnel settings error: mirror_port"));
    }
}

// The overrides are looked at only together with a row. With none for the domain the answer keeps
// its defaults, although both overrides are stored.
TEST_F(CallHandlerSettings, WithoutATunnelRowTheStoredOverridesHaveNoEffect) {
    Settings::setValue(db, UserSettingTunnelModeOverride, 1);
    Settings::setValue(db, UserSettingTunnelSipOverride, 1);
    const TunnelSettings settings = answered();
    EXPECT_TRUE(settings.host.empty());
    EXPECT_EQ(settings.mode, TunnelDisabled);
    EXPECT_EQ(settings.modeOverride, TunnelModeNoOverride);
    EXPECT_EQ(settings.sipOverride, TunnelSipNoOverride);
}

TEST_F(CallHandlerSettings, NewOverridesAreStoredAndHandedToTheTransportWithTheIceSwitch) {
    tunnelRow({.mode = "auto"});
    ON_CALL(*engine, isFeatureEnabled(FeatureEnableIce)).WillByDefault(Return(true));
    // One request does two things: it stores the overrides, and it passes the combined settings
    // and the ICE switch on to the transport.
    dispatch(std::make_shared<SetTunnelSettingsReq>(TunnelModeEnabledOverride, TunnelSipNoOverride));
    ASSERT_EQ(events->of<SetTunnelSettingsResp>().size(), 1u);
    EXPECT_EQ(Settings::getValue(db, UserSettingTunnelModeOverride, uint64_t{3}), 1u);
    EXPECT_EQ(Settings::getValue(db, UserSettingTunnelSipOverride, uint64_t{2}), 2u);
    // A count of one also shows that handing over the transport in SetUp did not apply any
    // settings by itself.
    EXPECT_EQ(transport->callsOf("applySettings").size(), 1u);
    const TunnelSettings handed = transport->getTunnelSettings();
    EXPECT_EQ(handed.mode, TunnelAuto);
    EXPECT_EQ(handed.modeOverride, TunnelModeEnabledOverride);
    EXPECT_EQ(handed.sipOverride, TunnelSipNoOverride);
    EXPECT_TRUE(transport->isIceEnabled());

    // Asking afterwards gives the same combination: the mode from the row, the override from the
    // stored setting.
    const TunnelSettings settings = answered();
    EXPECT_EQ(settings.mode, TunnelAuto);
    EXPECT_EQ(settings.modeOverride, TunnelModeEnabledOverride);
    dispatch(std::make_shared<GetIceSettingReq>());
    EXPECT_TRUE(events->of<GetIceSettingResp>().back()->getEnabled());

    // A settings download hands them over again.
    ON_CALL(*engine, isFeatureEnabled(FeatureEnableIce)).WillByDefault(Return(false));
    // No override changes here, yet the transport is updated again and picks up the new state of
    // the ICE switch.
    dispatch(std::make_shared<SettingsUpdatedReq>());
    EXPECT_EQ(transport->callsOf("applySettings").size(), 2u);
    EXPECT_FALSE(transport->isIceEnabled());
}

TEST_F(CallHandlerSettings, AnotherKindOfTransportIsOnlyAskedToApplyItsSettings) {
    tunnelRow({});
    // Changed after the transport was handed over, so the kind has to be looked at when the
    // settings are updated.
    transport->transportType = 2;
    handler->updateSettingsForTransport();
    EXPECT_EQ(transport->callsOf("applySettings").size(), 1u);
    // The row exists and has a host, so an empty host means that the tunnel settings were not
    // passed to this kind of transport.
    EXPECT_TRUE(transport->getTunnelSettings().host.empty());
}

TEST_F(CallHandlerSettings, TheAudioSettingStaysZeroWhateverIsAskedFor) {
    // The request is answered like any other, but the value asked for is not kept, and reading it
    // back gives 0.
    dispatch(std::make_shared<SetAudioSettingsReq>(static_cast<AudioSettings>(2)));
    EXPECT_EQ(events->of<SetAudioSettingsResp>().size(), 1u);
    dispatch(std::make_shared<GetAudioSettingsReq>());
    EXPECT_EQ(events->of<GetAudioSettingsResp>().back()->getSettings(), 0);
}

} // namespace
} // namespace vantorel::test
