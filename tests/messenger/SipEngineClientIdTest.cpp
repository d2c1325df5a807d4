// The client id of an engine over the real SIP transport: the one the SIP stack's
// configuration holds, recorded when the core thread set the transport up.

#include "EngineFixture.h"
#include "transports/TransportBase.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

using SipEngineClientId = SipEngineFixture;

TEST_F(SipEngineClientId, TheClientIdIsTheSipStacksOwnOnceTheTransportIsSetUp) {
    SipDevice& alice = connectedDevice("alice");
    const std::string clientId = alice.engine().getClientId();
    EXPECT_FALSE(clientId.empty());
    EXPECT_EQ(clientId, alice.engine().getTransport()->getUuid());
}

} // namespace
} // namespace vantorel::test
