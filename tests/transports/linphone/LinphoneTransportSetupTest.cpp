// What setup writes into liblinphone's configuration and core, and what connect makes of
// the account.

#include "LogLines.h"
#include "SipCore.h"
#include "SipRegistrar.h"
#include "TempDir.h"
#include "misc/FileUtils.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <linphone/tunnel.h>
#include <string>

namespace vantorel {
namespace {

using test::SipCore;
using testing::Return;

// The configuration file as liblinphone wrote it to disk.
class WrittenConfig {
public:
    // Reads the file as it is at this moment, so the tests shut the transport down first and have
    // the core's last changes on disk.
    explicit WrittenConfig(const std::string& path) : config_(linphone_config_new(path.c_str())) {}
    ~WrittenConfig() { linphone_config_unref(config_); }
    // The object owns one reference to the configuration. A copy would release the same reference
    // a second time.
    WrittenConfig(const WrittenConfig&) = delete;
    WrittenConfig& operator=(const WrittenConfig&) = delete;

    // Tells a missing entry from one that is present with an empty value.
    bool has(const char* section, const char* key) const {
        return linphone_config_has_entry(config_, section, key);
    }
    std::string text(const char* section, const char* key) const {
        const char* value = linphone_config_get_string(config_, section, key, "<none>");
        return value != nullptr ? value : "";
    }

private:
    LinphoneConfig* config_;
};

// The tests build their own SipCore, because options, paths and mock answers have to be in place
// before setUp. Being local to the test, the core is gone before the registrar.
class LinphoneTransportSetupTest : public test::LoggedTest {
protected:
    sipregistrar::SipRegistrar registrar{{{"alice", test::kAlicePassword}}};
};

TEST_F(LinphoneTransportSetupTest, WritesTheConfigurationEntries) {
    SipCore alice(registrar, "alice");
    // Answered before setUp, which decides there whether the congestion_detection entry is
    // written.
    ON_CALL(*alice.calls, isCongestionDetectionEnabled()).WillByDefault(Return(true));
    ASSERT_TRUE(alice.setUp());
    alice.transport->shutdown();

    const WrittenConfig config(alice.configFile());
    // The value is a std::string because the two database paths are put together from the core's
    // folder at run time.
    struct Entry {
        const char* section;
        const char* key;
        std::string value;
    };
    const Entry entries[] = {
        {"storage", "uri", alice.folder() + "/linphone.db"},
        {"lime", "x3dh_db_path", alice.folder() + "/lime.db"},
        {"misc", "conference_event_package_force_full_state", "0"},
        {"sip", "auto_net_state_mon", "0"},
        {"sip", "keepalive_period", "10000"},
        {"storage", "call_logs_db_uri", "null"},
        {"sip", "update_call_when_ice_completed_with_dtls", "1"},
        {"rtp", "congestion_detection", "Vantorel"},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(std::string(entry.section) + "/" + entry.key);
        EXPECT_EQ(config.text(entry.section, entry.key), entry.value);
    }
    EXPECT_FALSE(config.text("misc", "uuid").empty());
    EXPECT_EQ(alice.transport->getUuid(), config.text("misc", "uuid"));
}

TEST_F(LinphoneTransportSetupTest, WithoutPathsLeavesTheEntriesOutAndKeysTheDefaultFiles) {
    // Declared outside the inner block, so the folder outlives the core and its files can be read
    // after the core is gone.
    const test::TempDir dataFolder;
    // liblinphone's own folder for files it is given no path for; it puts the file names
    // right behind it.
    linphone_factory_set_data_dir(linphone_factory_get(), (dataFolder.path() + "/").c_str());
    {
        SipCore::Options options;
        options.limeServerUrl = test::kLimeServerUrl;
        SipCore alice(registrar, "alice", options);
        alice.transport->setLinphoneDbPath("");
        alice.transport->setLimeDbPath("");
        // An entry left by an earlier run goes when congestion detection is off.
        std::ofstream(alice.configFile(), std::ios::app) << "[rtp]\ncongestion_detection=Vantorel\n";
        // The temporary stream above closes at the end of its statement, so the old entry is on
        // disk before setup runs.
        ASSERT_TRUE(alice.setUp());
        alice.connect();
        ASSERT_TRUE(alice.iterateUntil([&] { return alice.isOnline(); }));
        // Further turns after going online give the key database time to appear; it is read below.
        alice.iterateFor(std::chrono::seconds(2));
        alice.transport->shutdown();

        const WrittenConfig config(alice.configFile());
        // Asked with has, since the entries must be absent and not merely empty.
        EXPECT_FALSE(config.has("storage", "uri"));
        EXPECT_FALSE(config.has("lime", "x3dh_db_path"));
        EXPECT_FALSE(config.has("rtp", "congestion_detection"));
    }
    // The factory is one object for the whole process. Without this reset, later tests would still
    // put their default files into a folder that no longer exists.
    linphone_factory_set_data_dir(linphone_factory_get(), nullptr);
    for (const std::string name : {"linphone.db", "x3dh.c25519.sqlite3"}) {
        SCOPED_TRACE(name);
        const std::string content = FileUtils::readFile(dataFolder.file(name));
        // Without this check a missing or very short file would pass, because its beginning
        // differs from the header too.
        ASSERT_GE(content.size(), 16u);
        // A plain SQLite file starts with these 16 bytes, an encrypted one does not. The length is
        // given because the header ends in a zero byte: built from the literal alone, the string
        // would stop at 15 characters and could never equal the 16 read.
        EXPECT_NE(content.substr(0, 16), std::string("SQLite format 3\0", 16));
    }
}

TEST_F(LinphoneTransportSetupTest, SetsUpTheCoreAsTheProgramNeedsIt) {
    SipCore alice(registrar, "alice");
    ASSERT_TRUE(alice.setUp());
    LinphoneCore* core = alice.transport->getCore();

    // rfind with position 0 matches at the very start only, so this is a prefix test and whatever
    // follows in the user agent is left open.
    EXPECT_EQ(std::string(linphone_core_get_user_agent(core)).rfind("CommunicationSdk.Linux/4.6.1-10426", 0),
              0u)
        << linphone_core_get_user_agent(core);
    for (const char* type : {"tavimo/emojireaction", "tavimo/emojiremove", "tavimo/msgdelete",
                             "tavimo/msgedit", "tavimo/markdown"}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(linphone_core_is_content_type_supported(core, type));
    }
    EXPECT_EQ(std::string(linphone_core_get_user_certificates_path(core)), alice.folder());
    // The distribution's one media plug-in draws video with Qt 5, which cannot live beside the
    // desktop program's Qt 6: the core loads no plug-in, so no Qt 5 library is in the process.
    EXPECT_EQ(std::string(linphone_factory_get_msplugins_dir(linphone_factory_get())),
              alice.folder() + "/" + LinphoneTransport::kMediaPluginFolder);
    // The kernel lists here each file mapped into the process, so a library that something other
    // than this core loaded would show up as well.
    std::ifstream maps("/proc/self/maps");
    const std::string mapped{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    EXPECT_EQ(mapped.find("libmsqogl"), std::string::npos);
    EXPECT_EQ(mapped.find("libQt5"), std::string::npos);
    EXPECT_EQ(linphone_core_get_media_encryption(core), LinphoneMediaEncryptionDTLS);
    // This liblinphone crashes on RTP packets of another session while bundling.
    EXPECT_FALSE(linphone_core_rtp_bundle_enabled(core));
    // Setup alone leaves the core off the network; connect is what makes it reachable.
    EXPECT_FALSE(linphone_core_is_network_reachable(core));
    // The list comes with a reference of its own, released below. Port 0 means the transport is
    // not in use, while TLS shows the port it really got.
    LinphoneTransports* used = linphone_core_get_transports_used(core);
    EXPECT_EQ(linphone_transports_get_udp_port(used), 0);
    EXPECT_EQ(linphone_transports_get_tcp_port(used), 0);
    EXPECT_GT(linphone_transports_get_tls_port(used), 0);
    linphone_transports_unref(used);
    // Receipts are uneven: the core tells others when a message was displayed but not when it was
    // delivered, yet takes in delivery receipts from them.
    const LinphoneImNotifPolicy* policy = linphone_core_get_im_notif_policy(core);
    EXPECT_FALSE(linphone_im_notif_policy_get_send_imdn_delivered(policy));
    EXPECT_TRUE(linphone_im_notif_policy_get_send_imdn_displayed(policy));
    EXPECT_TRUE(linphone_im_notif_policy_get_recv_imdn_delivered(policy));
    EXPECT_TRUE(log.mentions("threshold 2 not applied"));
    // The distribution builds liblinphone without the tunnel; every tunnel path copes.
    if (!linphone_core_tunnel_available()) {
        EXPECT_EQ(linphone_core_get_tunnel(core), nullptr);
        EXPECT_TRUE(log.has("This liblinphone has no tunnel: tunnel settings not applied"));
    }
}

TEST_F(LinphoneTransportSetupTest, ConnectBuildsTheAccountFromTheSipIdAndUpdatesItOnTheNextConnect) {
    SipCore::Options options;
    options.limeServerUrl = test::kLimeServerUrl;
    SipCore alice(registrar, "alice", options);
    ASSERT_TRUE(alice.setUp());
    alice.connect();
    ASSERT_TRUE(alice.iterateUntil([&] { return alice.isOnline(); }));
    // The second connect meets an account that is already registered. The list size of 1 below
    // shows that it was updated and not joined by another.
    alice.connect();
    LinphoneCore* core = alice.transport->getCore();

    EXPECT_EQ(bctbx_list_size(linphone_core_get_account_list(core)), 1u);
    const LinphoneAccountParams* params =
        linphone_account_get_params(linphone_core_get_default_account(core));
    const std::string domain = registrar.domain();
    // liblinphone gives the address back in its name-address form.
    EXPECT_EQ(std::string(linphone_account_params_get_server_addr(params)),
              "<sip:" + domain + ";transport=tls>");
    EXPECT_EQ(std::string(linphone_account_params_get_conference_factory_uri(params)),
              "sip:conference-factory@" + domain);
    EXPECT_EQ(std::string(linphone_account_params_get_realm(params)), domain);
    EXPECT_TRUE(linphone_account_params_outbound_proxy_enabled(params));
    EXPECT_TRUE(linphone_account_params_register_enabled(params));
    EXPECT_FALSE(linphone_account_params_publish_enabled(params));
    EXPECT_TRUE(linphone_account_params_get_push_notification_allowed(params));
    EXPECT_EQ(std::string(linphone_core_get_lime_x3dh_server_url(core)), test::kLimeServerUrl);
    EXPECT_TRUE(linphone_core_is_network_reachable(core));

    // The key server's answer must come before the core goes (liblime leaks otherwise).
    alice.iterateFor(std::chrono::seconds(2));
}

TEST_F(LinphoneTransportSetupTest, NatPolicyUsesTheAccountDomainAsStunServer) {
    SipCore alice(registrar, "alice");
    alice.transport->setIceEnabled(true);
    ASSERT_TRUE(alice.setUp());
    LinphoneCore* core = alice.transport->getCore();
    const LinphoneNatPolicy* before = linphone_core_get_nat_policy(core);
    // Copied, because the text belongs to the policy. No policy and no STUN server both count as
    // "".
    const std::string stunBefore = before && linphone_nat_policy_get_stun_server(before)
                                       ? linphone_nat_policy_get_stun_server(before)
                                       : "";
    // Before connect there is no account to take a domain from, so this call must leave the STUN
    // server as it was.
    alice.transport->configureNatPolicy();
    EXPECT_EQ(stunBefore, before && linphone_nat_policy_get_stun_server(before)
                              ? linphone_nat_policy_get_stun_server(before)
                              : "");

    alice.connect();
    // Fetched again, as connect may have put another policy object in place. No turn of the core
    // is needed first: the policy is set when connect returns.
    const LinphoneNatPolicy* policy = linphone_core_get_nat_policy(core);
    ASSERT_NE(policy, nullptr);
    EXPECT_EQ(std::string(linphone_nat_policy_get_stun_server(policy)), registrar.domain());
    EXPECT_TRUE(linphone_nat_policy_stun_enabled(policy));
    EXPECT_TRUE(linphone_nat_policy_ice_enabled(policy));
    EXPECT_TRUE(log.has("ICE is enabled."));
    // The result is not checked; the turns let the registration finish before the core goes.
    alice.iterateUntil([&] { return alice.isOnline(); });
}

} // namespace
} // namespace vantorel

namespace vantorel {
namespace {

// Needs no core or registrar: the function under test is static and its effect is read from the
// log.
class LinphoneTransportGrammarTest : public test::LoggedTest {};

TEST_F(LinphoneTransportGrammarTest, AddsTheDistributionsGrammarFolder) {
    // An empty path is passed over without a log line. It has to come first, because the check
    // wants the whole log empty and the second call writes to it.
    LinphoneTransport::setupGrammarDirectory("");
    EXPECT_TRUE(log.all().empty());
    LinphoneTransport::setupGrammarDirectory("/usr/share/belr/grammars");
    EXPECT_TRUE(log.has("Setting up grammar directory: /usr/share/belr/grammars"));
}

} // namespace
} // namespace vantorel
