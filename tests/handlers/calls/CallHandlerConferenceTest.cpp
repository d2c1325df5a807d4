// Pausing and resuming a conference that the local user hosts: a pause takes the local user
// out of the conference; a resume while the conference runs does nothing.

#include "CallHandlerFixture.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallRequests.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

class CallHandlerConference : public CallHandlerFixture {
protected:
    // A conference with bob and carol that the local user hosts, both of them talking.
    std::shared_ptr<Call> hostedConference() {
        const auto call = placeCall({bob, carol});
        for (const auto& participant : {bob, carol}) {
            reportAll(call, participant,
                      {CallStatePreDialling, CallStateDialling, CallStateCallConnected, CallStateCallRunning});
        }
        return call;
    }
};

TEST_F(CallHandlerConference, APauseLeavesTheHostedConferenceAndAResumeWhileItRunsDoesNothing) {
    const auto call = hostedConference();
    ASSERT_TRUE(call->isHostedByMe());
    ASSERT_TRUE(call->isConference());
    ASSERT_EQ(call->getActiveParticipants().size(), 2u);
    log.clear();

    dispatch(action(CallActionResume, call));
    EXPECT_TRUE(log.mentionsAtLevel(1, "doResume will do nothing"));
    EXPECT_TRUE(transport->callsOf("enterConference").empty());
    EXPECT_TRUE(transport->callsOf("leaveConference").empty());

    dispatch(action(CallActionPause, call));
    EXPECT_EQ(transport->callsOf("leaveConference").size(), 1u);
    EXPECT_FALSE(log.mentions("doPause will do nothing"));
    // Leaving takes only the local user out: the peers' own SIP calls are not paused.
    EXPECT_TRUE(transport->callsOf("pauseCall").empty());
    EXPECT_TRUE(call->isConference());
}

TEST_F(CallHandlerConference, APauseOrResumeNamingAnotherParticipantStillActsOnTheWholeConference) {
    const auto call = hostedConference();
    dispatch(action(CallActionPause, call, {carol}));
    EXPECT_EQ(transport->callsOf("leaveConference").size(), 1u);
    EXPECT_TRUE(errorCodes().empty()) << "no error six for a participant who is not the first";
}

TEST_F(CallHandlerConference, AConferenceThatIsNotHostedHereIsPausedLikeACall) {
    const auto call = hostedConference();
    call->setHostedByMe(false);
    dispatch(action(CallActionPause, call));
    EXPECT_TRUE(transport->callsOf("leaveConference").empty());
    EXPECT_EQ(transport->callsOf("pauseCall").size(), 1u) << "the first active participant's SIP call";
    EXPECT_FALSE(log.mentions("will do nothing"));
}

} // namespace
} // namespace vantorel::test
