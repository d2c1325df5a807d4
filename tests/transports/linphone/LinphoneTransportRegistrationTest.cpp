// A core set up by the transport registers at the test registrar over TLS with its client
// certificate and digest password, and the connection handler follows it.

#include "LogLines.h"
#include "SipCore.h"
#include "SipRegistrar.h"
#include "communication-sdk/ConnectionEvents.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using test::SipCore;

class LinphoneTransportRegistrationTest : public test::LoggedTest {
protected:
    sipregistrar::SipRegistrar registrar{{{"alice", test::kAlicePassword}, {"bob", test::kBobPassword}}};
};

TEST_F(LinphoneTransportRegistrationTest, RegistersOverTlsAndGoesOfflineWhenStopped) {
    SipCore alice(registrar, "alice");
    ASSERT_TRUE(alice.setUp());
    ASSERT_TRUE(alice.iterateUntil([&] { return alice.isLinphoneRunning(); }));
    alice.connect();
    ASSERT_TRUE(alice.iterateUntil([&] { return alice.isOnline(); })) << registrar.output();
    EXPECT_TRUE(alice.isConnected());
    EXPECT_NE(alice.transport->getContactAddress(), nullptr);

    alice.transport->stopCore();
    EXPECT_FALSE(alice.isOnline());
    EXPECT_FALSE(alice.isConnected());
    EXPECT_FALSE(alice.isLinphoneRunning());
}

} // namespace
} // namespace vantorel
