/*
 * Checks a transport's shared base, its settings and its shutdown through a FakeTransport, which
 * is a TransportBase and a LinphoneTransportPublic at once. Settings written on the public side
 * must be readable on the transport, and values handed out must be copies. After shutdown() the
 * handlers are gone, while identity, directories, keys handler and service locator remain.
 */
#include "transports/TransportBase.h"

#include "FakeTransport.h"
#include "Handles.h"
#include "LogLines.h"
#include "handlers/state/ServiceLocator.h"
#include "transports/linphone/LinphoneTransportPublic.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vantorel {
namespace {

using TransportBaseTest = test::LoggedTest;

// The liblinphone transport is both a TransportBase and the public settings: the
// application holds it as its public base and reaches the settings from there.
TEST_F(TransportBaseTest, BothSidesShareOnePublicBase) {
    auto transport = std::make_shared<test::FakeTransport>();
    // This conversion compiles only while the public base is unambiguous, that is, inherited
    // virtually by both sides.
    const std::shared_ptr<TransportPublicBase> publicSide = transport;

    // Each constructor logs one line, so a count of 2 here would mean that the object holds two
    // separate public bases.
    EXPECT_EQ(log.count("TransportPublicBase constructor"), 1u);
    EXPECT_EQ(log.count("TransportBase constructor"), 1u);
    EXPECT_EQ(log.count("LinphoneTransportPublic constructor"), 1u);
    EXPECT_EQ(publicSide->getTransportType(), 1);
    // Reaches the base along both branches; the addresses are equal only if both end at the same
    // subobject.
    EXPECT_EQ(static_cast<TransportPublicBase*>(static_cast<TransportBase*>(transport.get())),
              static_cast<TransportPublicBase*>(static_cast<LinphoneTransportPublic*>(transport.get())));

    // The cast has to be dynamic, since C++ allows no static_cast down from a virtual base.
    auto* settings = dynamic_cast<LinphoneTransportPublic*>(publicSide.get());
    ASSERT_NE(settings, nullptr);
    settings->setLinphoneDbPath("/data/linphone.db");
    settings->setIceEnabled(true);
    EXPECT_EQ(transport->getLinphoneDbPath(), "/data/linphone.db");
    EXPECT_TRUE(transport->isIceEnabled());
}

TEST(LinphoneTransportPublic, StartsWithTheStacksDefaultsAndHandsOutCopies) {
    test::FakeTransport transport;
    EXPECT_EQ(transport.getLinphoneDbPath(), "");
    EXPECT_EQ(transport.getLimeDbPath(), "");
    EXPECT_FALSE(transport.isIceEnabled());
    EXPECT_EQ(transport.getTunnelSettings().host, "");
    EXPECT_EQ(transport.getTunnelSettings().modeOverride, TunnelModeNoOverride);
    EXPECT_EQ(transport.getTunnelSettings().sipOverride, TunnelSipNoOverride);

    TunnelSettings settings;
    settings.host = "tunnel.example.org";
    settings.port = 443;
    transport.setTunnelSettings(settings);
    TunnelSettings copy = transport.getTunnelSettings();
    // Changes only the returned value; the stored host must stay as it was set.
    copy.host = "changed";
    EXPECT_EQ(transport.getTunnelSettings().host, "tunnel.example.org");
    EXPECT_EQ(transport.getTunnelSettings().port, 443);
}

TEST(TransportBase, ShutdownReleasesTheHandlersButKeepsTheKeysHandlerAndTheLocator) {
    test::FakeTransport transport;
    const auto locator = std::make_shared<ServiceLocator>();
    const auto keys = test::handle<KeysAndCertificatesHandler>();
    const auto provisioning = test::handle<ProvisioningHandler>();
    transport.setTransportId("sip:alice@example.org");
    transport.setStorageDirectory("/data");
    transport.setTempDirectory("/tmp/sdk");
    transport.setCallCallbackHandler(test::handle<CallCallbackHandler>());
    transport.setChatCallbackHandler(test::handle<ChatCallbackHandler>());
    transport.setConnectionCallbackHandler(test::handle<ConnectionCallbackHandler>());
    transport.setProvisioningHandler(provisioning);
    transport.setPhonebookHandler(test::handle<PhonebookHandler>());
    transport.setKeysAndCertificatesHandler(keys);
    transport.setServiceLocator(locator);
    // One reference is the local variable and the other the transport's, which gives the later
    // count of 1 its meaning.
    ASSERT_EQ(provisioning.use_count(), 2);

    transport.shutdown();

    EXPECT_EQ(transport.callCallbackHandler(), nullptr);
    EXPECT_EQ(transport.chatCallbackHandler(), nullptr);
    EXPECT_EQ(transport.connectionCallbackHandler(), nullptr);
    EXPECT_EQ(transport.provisioningHandler(), nullptr);
    // Shows that the transport has really let go of the handler and does not merely return nullptr
    // from its getter.
    EXPECT_EQ(provisioning.use_count(), 1);
    EXPECT_EQ(transport.phonebookHandler(), nullptr);
    // Compared with the very objects set above, so a replacement would fail as well.
    EXPECT_EQ(transport.keysAndCertificatesHandler(), keys);
    EXPECT_EQ(transport.serviceLocator(), locator);
    EXPECT_EQ(transport.transportId(), "sip:alice@example.org");
    EXPECT_EQ(transport.storageDirectory(), "/data");
    EXPECT_EQ(transport.tempDirectory(), "/tmp/sdk");
}

} // namespace
} // namespace vantorel
