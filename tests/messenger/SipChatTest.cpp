// Chat between two engines enrolled at the stand-in: real SIP transports registered at the
// local registrar, group rooms made by the group-chat focus, messages encrypted with keys of
// the stand-in's key server.

#include "SipChatFixture.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace vantorel::test {
namespace {

class SipChat : public SipChatFixture {
protected:
    // The chat lines of both engines' log, for failure messages.
    std::string chatLog() const {
        std::string lines;
        for (const std::string& line : log.all()) {
            if (line.find("oom") != std::string::npos || line.find("ime") != std::string::npos ||
                line.find("essage") != std::string::npos) {
                lines += line + "\n";
            }
        }
        return lines;
    }
    std::string output() const { return registrar.output() + (focus ? focus->output() : std::string()); }

};

TEST_F(SipChat, AMessageSentRightAfterCreatingARoomReachesTheOtherEngineAndIsReportedDeliveredAndRead) {
    const std::vector<SipDevice*> devices = connectedDevices({"alice", "bob"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    const auto room = newRoom(alice, {"bob"});
    const auto message = std::make_shared<MessageNormal>("hello bob, 41b", alice.engine().shared_from_this());
    alice.engine().sendMessage(room, message, [](EventPtr) {});

    ASSERT_TRUE(eventuallyOverSip([&] { return !bob.events().of<MessageReceived>().empty(); }))
        << chatLog();
    const auto received = bob.events().of<MessageReceived>().front();
    EXPECT_EQ(received->getMessage()->getMessageText(), "hello bob, 41b");
    ASSERT_NE(received->getRoom(), nullptr);
    EXPECT_FALSE(received->getRoom()->getServerRoomId().empty());
    EXPECT_EQ(received->getRoom()->getServerRoomId(), std::make_shared<Room>(room->getRoomId(),
                                                                            alice.engine().getMainDatabase(),
                                                                            alice.engine().shared_from_this())
                                                          ->getServerRoomId());

    // Delivered to the chat room: the devices send no delivery reports of their own.
    ASSERT_TRUE(eventually([&] { return !alice.events().of<MessageDelivered>().empty(); }));
    EXPECT_EQ(alice.events().of<MessageDelivered>().front()->getMessage()->getMessageId(), message->getMessageId());

    bob.engine().markRoomAsRead(received->getRoom(), [](EventPtr) {});
    ASSERT_TRUE(eventually([&] { return !alice.events().of<MessageReadUpdate>().empty(); })) << output();
    const auto read = alice.events().of<MessageReadUpdate>().front();
    ASSERT_NE(read->getParticipant(), nullptr);
    EXPECT_EQ(read->getParticipant()->getId(), userId("bob"));
    EXPECT_EQ(read->getMessage()->getMessageId(), message->getMessageId());
}

// The key server is down when the room's first message is to be encrypted: the other device's
// keys cannot be fetched and the send fails, each time it is tried (the second failure is
// reported as well as the first). That failure is not final: the message goes out, once, when
// the key server answers again; nothing reaches bob meanwhile.
TEST_F(SipChat, AMessageThatCouldNotBeEncryptedGoesOutOnceTheKeyServerIsBack) {
    const std::vector<SipDevice*> devices = connectedDevices({"alice", "bob"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    ASSERT_TRUE(bothDevicesKeysPublished());
    keys->setAvailable(false);
    const auto room = newRoom(alice, {"bob"});
    const auto message = std::make_shared<MessageNormal>("sealed", alice.engine().shared_from_this());
    alice.engine().sendMessage(room, message, [](EventPtr) {});

    const std::string failed = sendingFailedLine(*message, *room);
    ASSERT_TRUE(eventuallyOverSip([&] { return keys->refused() > 0 && log.count(failed) >= 2; }))
        << chatLog();
    EXPECT_TRUE(bob.events().of<MessageReceived>().empty());
    EXPECT_TRUE(alice.events().of<MessageDeliveryFailed>().empty());

    keys->setAvailable(true);
    ASSERT_TRUE(eventuallyOverSip([&] { return !bob.events().of<MessageReceived>().empty(); })) << chatLog();
    EXPECT_EQ(bob.events().of<MessageReceived>().front()->getMessage()->getMessageText(), "sealed");
    ASSERT_TRUE(eventually([&] { return !alice.events().of<MessageDelivered>().empty(); }));
    EXPECT_EQ(alice.events().of<MessageDelivered>().front()->getMessage()->getMessageId(),
              message->getMessageId());
    EXPECT_EQ(bob.events().of<MessageReceived>().size(), 1u);
}

// With nothing under way an engine's core thread sleeps between slow turns; data on the SIP
// stack's sockets wakes it, so a message still arrives without waiting for the next turn.
TEST_F(SipChat, AMessageWakesAnEngineWhoseCoreThreadSleepsBetweenSlowTurns) {
    const std::vector<SipDevice*> devices = connectedDevices({"alice", "bob"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    const auto room = newRoom(alice, {"bob"});
    alice.engine().sendMessage(room, std::make_shared<MessageNormal>("first", alice.engine().shared_from_this()),
                               [](EventPtr) {});
    ASSERT_TRUE(eventuallyOverSip([&] { return !bob.events().of<MessageReceived>().empty(); })) << chatLog();

    log.clear();
    ASSERT_TRUE(log.waitForMention("Coreb: nothing under way, sleeping on", std::chrono::seconds(60)))
        << "bob's core thread never slept between slow turns";
    alice.engine().sendMessage(room, std::make_shared<MessageNormal>("second", alice.engine().shared_from_this()),
                               [](EventPtr) {});
    ASSERT_TRUE(eventuallyOverSip([&] { return bob.events().of<MessageReceived>().size() == 2; },
                                  std::chrono::seconds(30)))
        << chatLog();
    EXPECT_EQ(bob.events().of<MessageReceived>().back()->getMessage()->getMessageText(), "second");
    EXPECT_TRUE(log.mentions("Coreb: woken by data on a transport socket"));
}

} // namespace
} // namespace vantorel::test
