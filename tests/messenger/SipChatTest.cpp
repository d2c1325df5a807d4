// Chat between two engines enrolled at the stand-in: real SIP transports registered at the
// local registrar, group rooms made by the group-chat focus, messages encrypted with keys of
// the stand-in's key server.

#include "SipChatFixture.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"
#include "handlers/chat/ChatHandler.h"
#include "threads/CoreThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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

// Carol is in the phone book but has never signed in: no device of hers is registered, so the
// chat room cannot hold her yet. The room still works for those who can be reached, and she
// stays a member in the creator's database.
TEST_F(SipChat, AMemberWithoutADeviceLeavesTheRoomWorkingForTheOthers) {
    const std::vector<SipDevice*> devices = connectedDevices({"alice", "bob"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    const auto room = newRoom(alice, {"bob", "carol"});
    const auto message = std::make_shared<MessageNormal>("to all three", alice.engine().shared_from_this());
    alice.engine().sendMessage(room, message, [](EventPtr) {});

    ASSERT_TRUE(eventuallyOverSip([&] { return !bob.events().of<MessageReceived>().empty(); }))
        << chatLog() << output();
    EXPECT_EQ(bob.events().of<MessageReceived>().front()->getMessage()->getMessageText(), "to all three");
    ASSERT_TRUE(eventually([&] { return !alice.events().of<MessageDelivered>().empty(); }));
    EXPECT_EQ(alice.events().of<MessageDelivered>().front()->getMessage()->getMessageId(),
              message->getMessageId());
    std::vector<std::string> members;
    for (const auto& member :
         Room(room->getRoomId(), alice.engine().getMainDatabase(), alice.engine().shared_from_this())
             .getParticipants()) {
        members.push_back(member->getId());
    }
    EXPECT_EQ(members, (std::vector<std::string>{userId("bob"), userId("carol")}));

    // Carol signs in; once alice's rooms are brought in line again (as after a phone book
    // refresh), the chat room takes her in and the next message reaches her as well.
    SipDevice& carol = *connectedDevices({"carol"}).front();
    alice.engine().getServiceLocator()->get<CoreThread>()->sendRequest(std::make_shared<SyncRoomsReq>());
    alice.engine().sendMessage(
        room, std::make_shared<MessageNormal>("welcome carol", alice.engine().shared_from_this()),
        [](EventPtr) {});
    ASSERT_TRUE(eventuallyOverSip([&] { return !carol.events().of<MessageReceived>().empty(); }))
        << chatLog() << output();
    EXPECT_EQ(carol.events().of<MessageReceived>().front()->getMessage()->getMessageText(), "welcome carol");
    ASSERT_TRUE(eventuallyOverSip([&] { return bob.events().of<MessageReceived>().size() == 2; }))
        << chatLog();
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

// An idle engine's periodic work (the polls of the phone book's and the settings' timestamps every
// 10 s, which reach only the database and the organisation's server, and the answers to the SIP
// stack's keep-alives) leaves its core thread at its slow turns: one a second, and three for each
// keep-alive's answer, against four a second and more when each of them started a spell of quick
// turns. A message still wakes it at once.
TEST_F(SipChat, AnIdleEngineTurnsSlowlyThroughItsPollsAndKeepAlives) {
    const std::vector<SipDevice*> devices = connectedDevices({"alice", "bob"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    // As an organisation's server does: timestamps that ask for no download. Bob's first poll
    // that finds the phone book current syncs his rooms, once.
    log.clear();
    for (const auto item : {orgserver::DataEndpoints::Item::PhonebookTimestamp,
                            orgserver::DataEndpoints::Item::SettingsTimestamp}) {
        bob.account.data->serve(item, "0");
    }
    const auto room = newRoom(alice, {"bob"});
    ASSERT_TRUE(log.waitForMention("now sync all rooms", std::chrono::seconds(60)));
    log.clear();
    ASSERT_TRUE(log.waitForMention("Coreb: nothing under way, sleeping on", std::chrono::seconds(60)))
        << "bob's core thread never slept between slow turns";

    const std::string timestampPath =
        orgserver::DataEndpoints::path(orgserver::DataEndpoints::Item::PhonebookTimestamp);
    const std::size_t pollsBefore = bob.services.requests().forPath(timestampPath).size();
    log.clear();
    const std::uint64_t turnsBefore = bob.coreTurns();
    const auto start = std::chrono::steady_clock::now();
    // A span over two polls and two keep-alives at least, measured as it went.
    std::this_thread::sleep_for(std::chrono::seconds(25));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t turns = bob.coreTurns() - turnsBefore;
    ASSERT_GE(bob.services.requests().forPath(timestampPath).size() - pollsBefore, 2u)
        << "no polls in the span";
    EXPECT_LE(static_cast<double>(turns), seconds * 1.8)
        << turns << " turns in " << seconds << " s:\n" << logLinesAbout({"Coreb", "received request"});
    // A slow turn is no stall: an idle log stays quiet (a quick turn that a loaded machine holds
    // back may still be one).
    EXPECT_LE(log.countMentions("Time since last linphone_core_iterate start"), 5u)
        << logLinesAbout({"Time since last"});

    log.clear();
    const auto message = std::make_shared<MessageNormal>("awake", alice.engine().shared_from_this());
    alice.engine().sendMessage(room, message, [](EventPtr) {});
    ASSERT_TRUE(eventuallyOverSip([&] { return !bob.events().of<MessageReceived>().empty(); })) << chatLog();
    EXPECT_TRUE(log.mentions("Coreb: woken by data on a transport socket"));
}

} // namespace
} // namespace vantorel::test
