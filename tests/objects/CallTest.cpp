// A call's participant legs: fresh transport ids, a revived leg after its end, dialling at
// once only while the call is under way, and the road through the engine off the core thread.

#include "objects/Call.h"

#include "MockEngine.h"
#include "misc/log.h"
#include "objects/Participant.h"

#include <gmock/gmock.h>
#include <stdexcept>
#include <thread>

namespace vantorel::test {
namespace {

using ::testing::_;

std::shared_ptr<Participant> person(const std::string& name) {
    return std::make_shared<Participant>("sip:" + name + "@example.org", name, "", TavimoUser,
                                         std::weak_ptr<MessengerImpl>());
}

class CallTest : public ::testing::Test {
protected:
    void SetUp() override { setThreadName("CoreTest"); }

    std::shared_ptr<testing::StrictMock<MockEngine>> engine =
        std::make_shared<testing::StrictMock<MockEngine>>();
    std::shared_ptr<Call> call = std::make_shared<Call>(engine);
    std::shared_ptr<Participant> bob = person("bob");
    std::shared_ptr<Participant> carol = person("carol");
};

TEST_F(CallTest, EveryCallAndEveryLegGetsItsOwnId) {
    EXPECT_EQ(call->getId().size(), 36u);
    EXPECT_NE(call->getId(), Call(engine).getId());
    EXPECT_EQ(call->getTransportId(bob), "");

    call->addParticipant(bob, false);
    call->addParticipant(carol, true);
    const std::string bobId = call->getTransportId(bob);
    EXPECT_EQ(bobId.size(), 36u);
    EXPECT_NE(bobId, call->getTransportId(carol));
    EXPECT_EQ(call->getParticipantCallState(bob), CallStateNone);
    // The same person, another object: the same leg.
    call->addParticipant(person("bob"), false);
    EXPECT_EQ(call->getTransportId(bob), bobId);
}

TEST_F(CallTest, OnlyAnEndedLegIsRevivedWithANewIdAndDialledWhileTheCallIsUnderWay) {
    call->addParticipant(bob, false);
    call->addParticipant(carol, false);
    call->setParticipantCallState(carol, CallStateCallRunning);
    const std::string failedId = call->getTransportId(bob);
    call->setParticipantCallState(bob, CallStateCallFailed);
    call->addParticipant(bob, false);
    EXPECT_EQ(call->getTransportId(bob), failedId);

    call->setParticipantCallState(bob, CallStateCallEnded);
    EXPECT_CALL(*engine, doCall(call, bob, true));
    call->addParticipant(bob, true);
    EXPECT_NE(call->getTransportId(bob), failedId);
    EXPECT_EQ(call->getParticipantCallState(bob), CallStateNone);
}

TEST_F(CallTest, OffTheCoreThreadTheEngineAddsAndWithoutOneTheCallIsOld) {
    EXPECT_CALL(*engine, addParticipant(call, bob, true));
    std::thread([&] {
        setThreadName("App");
        call->addParticipant(bob, true);
        auto orphan = std::make_shared<Call>(std::weak_ptr<MessengerImpl>());
        EXPECT_THROW(orphan->addParticipant(bob, false), std::runtime_error);
    }).join();
    EXPECT_EQ(call->getTransportId(bob), "");
}

} // namespace
} // namespace vantorel::test
