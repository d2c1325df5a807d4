// The tunnel and ICE settings as liblinphone gets them. The distribution's liblinphone
// has no tunnel: the transport notes that and goes on.

#include "LogLines.h"
#include "transports/linphone/LinphoneTransport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantorel {
namespace {

// A recognised override wins, no override lets the mode through, and anything unrecognised ends in
// Disable. The function needs no transport object, so each row is just a settings value with the
// two mode fields filled in.
TEST(LinphoneTransportTunnel, TheUsersOverrideDecidesTheModeBeforeTheServersMode) {
    struct Case {
        TunnelModeOverride modeOverride;
        TunnelMode mode;
        LinphoneTunnelMode expected;
    };
    // The cast rows feed in numbers outside the named values. Mode 7 without an override gives
    // Disable, and override 9 gives Disable although the mode is Enabled, so an unknown override
    // does not fall back to the mode.
    const Case cases[] = {
        {TunnelModeNoOverride, TunnelDisabled, LinphoneTunnelModeDisable},
        {TunnelModeNoOverride, TunnelEnabled, LinphoneTunnelModeEnable},
        {TunnelModeNoOverride, TunnelAuto, LinphoneTunnelModeAuto},
        {TunnelModeNoOverride, static_cast<TunnelMode>(7), LinphoneTunnelModeDisable},
        {TunnelModeDisabledOverride, TunnelEnabled, LinphoneTunnelModeDisable},
        {TunnelModeEnabledOverride, TunnelDisabled, LinphoneTunnelModeEnable},
        {TunnelModeAutoOverride, TunnelDisabled, LinphoneTunnelModeAuto},
        {TunnelModeAutoOverride, TunnelEnabled, LinphoneTunnelModeAuto},
        {static_cast<TunnelModeOverride>(9), TunnelEnabled, LinphoneTunnelModeDisable},
    };
    for (const Case& entry : cases) {
        // All rows fail at the same line, so the trace tells them apart; the enums print as their
        // numbers.
        SCOPED_TRACE(std::to_string(entry.modeOverride) + "/" + std::to_string(entry.mode));
        TunnelSettings settings;
        settings.modeOverride = entry.modeOverride;
        settings.mode = entry.mode;
        EXPECT_EQ(LinphoneTransport::effectiveTunnelMode(settings), entry.expected);
    }
}

TEST(LinphoneTransportTunnel, TheSipOverrideDecidesWhetherSipGoesThroughTheTunnel) {
    struct Case {
        TunnelSipOverride sipOverride;
        bool sip;
        bool expected;
    };
    // In the two override rows sip is the opposite of the expected result, so a function that
    // looked at sip alone would fail them.
    for (const Case& entry :
         {Case{TunnelSipNoOverride, true, true}, Case{TunnelSipNoOverride, false, false},
          Case{TunnelSipDisabledOverride, true, false}, Case{TunnelSipEnabledOverride, false, true}}) {
        SCOPED_TRACE(std::to_string(entry.sipOverride) + "/" + std::to_string(entry.sip));
        TunnelSettings settings;
        settings.sipOverride = entry.sipOverride;
        settings.sip = entry.sip;
        EXPECT_EQ(LinphoneTransport::tunnelCarriesSip(settings), entry.expected);
    }
}

class LinphoneTransportTunnelLog : public test::LoggedTest {};

TEST_F(LinphoneTransportTunnelLog, SettingsAreLoggedLineByLine) {
    LinphoneTransport transport(CoreTypeLegacy, "", "", nullptr);
    // Drops whatever the constructor logged, because the lines are counted and compared by
    // position below.
    log.clear();
    TunnelSettings settings;
    settings.host = "tunnel.example.org";
    settings.port = 443;
    settings.dualMode = true;
    settings.host2 = "tunnel2.example.org";
    settings.port2 = 8443;
    settings.mirrorPort = 12345;
    settings.delay = 1000;
    settings.mode = TunnelAuto;
    settings.sip = true;
    settings.modeOverride = TunnelModeNoOverride;
    // Sip is on while its override turns it off. The expected lines show both fields as they were
    // set, not the combined answer, which tunnelCarriesSip would give as false here.
    settings.sipOverride = TunnelSipDisabledOverride;
    transport.logTunnelSettings(settings);
    // The certificate line comes from a field this test never sets, so it also pins the default in
    // TunnelSettings.
    const std::vector<std::string> expected = {"Tunnel settings:",
                                               "  Mode: Auto",
                                               "  Mode override: No override",
                                               "  Sip: Enabled",
                                               "  Sip override: Disabled",
                                               "  Host: tunnel.example.org:443",
                                               "  Dualmode enabled",
                                               "  Dualmode Host: tunnel2.example.org:8443",
                                               "  Mirror port: 12345",
                                               "  Delay: 1000",
                                               "  Verify certificate: Disabled"};
    const std::vector<std::string> lines = log.all();
    // The sizes must agree before the loop, which indexes expected by positions in lines. Only the
    // ends are compared, so a prefix on a log line does no harm.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].ends_with(expected[i])) << lines[i];
    }

    // The first run did write a Dualmode Host line, so the log has to be emptied again. host2 and
    // port2 keep their values, which shows that dualMode alone hides the line.
    log.clear();
    settings.dualMode = false;
    transport.logTunnelSettings(settings);
    EXPECT_TRUE(log.has("  Dualmode disabled"));
    EXPECT_FALSE(log.mentions("Dualmode Host"));
}

TEST_F(LinphoneTransportTunnelLog, WithoutACoreNothingIsConfigured) {
    LinphoneTransport transport(CoreTypeLegacy, "", "", nullptr);
    log.clear();
    transport.configureTunnel();
    transport.configureNatPolicy();
    transport.applySettings();
    // Not even a warning is expected, unlike video calls such as getVideoSizes, which report that
    // Linphone is not started.
    EXPECT_TRUE(log.all().empty());
}

} // namespace
} // namespace vantorel
