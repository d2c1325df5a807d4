// Real engines with the real SIP transport: enrolled at the stand-in, registered at the
// local registrar.

#include "EngineFixture.h"
#include "communication-sdk/AccountInfo.h"
#include "handlers/provisioning/ProvisioningHandler.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

using SipEngines = SipEngineFixture;

TEST_F(SipEngines, TwoEnrolledEnginesRegisterAndReportConnected) {
    const std::vector<SipDevice*> devices = connectedDevices({"alice", "bob"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    EXPECT_TRUE(alice.isConnected());
    EXPECT_TRUE(bob.isConnected());
    // The account the provisioning stored is the one the registrar knows.
    EXPECT_EQ(alice.engine().getServiceLocator()->get<ProvisioningHandler>()->getAccountInfo()->getSipId(),
              registrar.sipId("alice"));
}

} // namespace
} // namespace vantorel::test
