// The test registrar's Kamailio may end during a test (its TLS module can bring a worker down,
// and Kamailio then ends all its processes). The registrar starts it again on the same
// address, and the cores that were registered there register again by themselves.

#include "ChatHandlerAnswers.h"
#include "LogLines.h"
#include "SipCore.h"
#include "SipRegistrar.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantorel {
namespace {

using test::HasSipId;
using test::participantOf;
using test::SipCore;
using testing::_;

class SipRegistrarRestartTest : public test::LoggedTest {
protected:
    bool iterate(const std::function<bool()>& condition) {
        return test::iterateAllUntil({&alice, &bob}, condition, std::chrono::seconds(60));
    }

    sipregistrar::SipRegistrar registrar{{{"alice", test::kAlicePassword}, {"bob", test::kBobPassword}}};
    SipCore alice{registrar, "alice"};
    SipCore bob{registrar, "bob"};
};

TEST_F(SipRegistrarRestartTest, AKamailioThatEndsComesBackAndTheCoresRegisterThereAgain) {
    for (SipCore* core : {&alice, &bob}) {
        ON_CALL(*core->chat, getParticipantFromSip(_, _, _)).WillByDefault(participantOf);
        ASSERT_TRUE(core->setUp());
        core->connect();
    }
    ASSERT_TRUE(iterate([&] { return alice.isOnline() && bob.isOnline(); })) << registrar.output();
    const pid_t first = registrar.kamailioPid();
    ASSERT_GT(first, 0);

    // As after the crash: Kamailio and every process of it end at once, the registrations
    // it held with them.
    ASSERT_EQ(kill(-first, SIGKILL), 0);
    ASSERT_TRUE(iterate([&] { return registrar.restarts() == 1; })) << registrar.output();
    EXPECT_NE(registrar.kamailioPid(), first);
    EXPECT_NE(registrar.output().find("Kamailio ended during the test"), std::string::npos);

    // The new Kamailio knows nobody until they register again: a message from alice reaches
    // bob only through bob's new registration, and is sent only through alice's new
    // connection.
    std::atomic<int> live{0};
    EXPECT_CALL(*bob.chat, onLiveChatMessageReceived(HasSipId(alice.sipId()))).WillRepeatedly([&] { ++live; });
    ASSERT_TRUE(iterate([&] { return alice.isOnline() && bob.isOnline(); })) << registrar.output();
    LinphoneChatRoom* room = alice.createPlainRoomWith(bob.sipId());
    ASSERT_NE(room, nullptr);
    alice.transport->bindRoom(room, "room-a");
    alice.transport->addChatRoomCallbacks(room);
    alice.transport->sendMessageInRoom("room-a", OutgoingChatMessage{.messageId = "m-1", .text = "still there?"});
    EXPECT_TRUE(iterate([&] { return live > 0; })) << registrar.output();
    alice.transport->unbindRoom(room);
}

} // namespace
} // namespace vantorel
