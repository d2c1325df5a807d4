// Room membership between three engines enrolled at the stand-in: real SIP transports at the
// local registrar, the group room made by the group-chat focus, encrypted with keys of the
// stand-in's key server. One engine adds, promotes and removes members; the others follow the
// chat room, and a member list forged by a plain member changes nobody's room.

#include "SipChatFixture.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "db/Database.h"
#include "misc/Uuid.h"
#include "misc/timetext.h"
#include "threads/CoreThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace vantorel::test {
namespace {

class SipRoomMembership : public SipRoomAdminFixture {
protected:
    std::shared_ptr<Participant> person(SipDevice& device, const std::string& user) {
        std::shared_ptr<Participant> found;
        EXPECT_TRUE(eventually([&] { return (found = device.engine().getParticipantFromUserId(userId(user))) != nullptr; }))
            << user << " is not in the phone book";
        return found;
    }
    void post(SipDevice& device, const RequestPtr& request) {
        device.engine().getServiceLocator()->get<CoreThread>()->sendRequest(request);
    }
    // The device's room filed under the chat room; empty while it has none.
    std::string roomOf(SipDevice& device, const std::string& serverRoomId) {
        return getFirstRowText(device.engine().getMainDatabase()->getRoomIdByServerRoomId(serverRoomId), "id");
    }
    std::vector<std::string> memberIds(SipDevice& device, const std::string& roomId) {
        std::vector<std::string> ids;
        for (const auto& participant : load(device, roomId)->getParticipants()) {
            ids.push_back(participant->getId());
        }
        return ids;
    }
    template <class Change> bool changeReported(SipDevice& device, const std::string& user, int32_t change) {
        const auto changes = device.events().of<Change>();
        return std::any_of(changes.begin(), changes.end(), [&](const auto& event) {
            return event->getChange() == change && event->getParticipant() &&
                   event->getParticipant()->getId() == userId(user);
        });
    }
    struct SharedRoom {
        std::string atAlice;
        std::string serverRoomId;
        std::string atBob;
    };
    // Alice's room "Plans" with Bob (administrator or not, as the flag says), which reaches the
    // server, and so Bob, with its first message.
    SharedRoom roomWithBob(SipDevice& alice, SipDevice& bob, const std::shared_ptr<Participant>& bobAtAlice,
                           std::int64_t bobIsAdmin) {
        SharedRoom room;
        room.atAlice = alice.engine().createRoom(true, "Plans")->getRoomId();
        alice.engine().getMainDatabase()->addUserToRoom(bobAtAlice->getId(), room.atAlice, bobIsAdmin);
        alice.engine().sendMessage(load(alice, room.atAlice),
                                   std::make_shared<MessageNormal>("hello", alice.engine().shared_from_this()),
                                   [](EventPtr) {});
        EXPECT_TRUE(eventuallyOverSip([&] { return !bob.events().of<MessageReceived>().empty(); })) << output();
        room.serverRoomId = load(alice, room.atAlice)->getServerRoomId();
        room.atBob = roomOf(bob, room.serverRoomId);
        return room;
    }
};

TEST_F(SipRoomMembership, AnAdministratorAddsPromotesAndRemovesAndAPlainMembersListChangesNothing) {
    const std::vector<SipDevice*> devices = adminAwareDevices({"alice", "bob", "carol"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    SipDevice& carol = *devices[2];
    const auto bobAtAlice = person(alice, "bob");
    const auto carolAtAlice = person(alice, "carol");
    ASSERT_TRUE(bobAtAlice && carolAtAlice);

    const SharedRoom room = roomWithBob(alice, bob, bobAtAlice, 0);
    ASSERT_FALSE(room.atBob.empty());
    const std::string& roomId = room.atAlice;
    const std::string& serverRoomId = room.serverRoomId;
    const std::string& atBob = room.atBob;

    // A adds C: everybody's room follows the chat room.
    post(alice, std::make_shared<RoomAddParticipantsReq>(load(alice, roomId), BaseParticipantList{},
                                                         BaseParticipantList{carolAtAlice}));
    ASSERT_TRUE(eventually([&] { return !alice.events().of<RoomAddParticipantsResp>().empty(); }));
    EXPECT_TRUE(alice.events().of<RoomAddParticipantsResp>().front()->getSuccess());
    ASSERT_TRUE(eventuallyOverSip([&] { return changeReported<RoomParticipantChange>(bob, "carol", 0); }))
        << output();
    ASSERT_TRUE(eventuallyOverSip([&] { return !roomOf(carol, serverRoomId).empty(); }));
    const std::string atCarol = roomOf(carol, serverRoomId);

    // C, a plain member, sends a member list of its own making (without alice): nobody takes it.
    const auto carolDb = carol.engine().getMainDatabase();
    carolDb->removeUserFromRoom(atCarol, userId("alice"));
    const std::string forged = Uuid::generate().toString();
    carolDb->insertOrReplaceMessage(forged, atCarol, userId("carol"), "ParticipantInfoHasTeams", 4, 4,
                                    static_cast<std::int64_t>(currentTimeMs()) - 60000, 1);
    post(carol, std::make_shared<UserDataWasUpdated>(nullptr));
    ASSERT_TRUE(eventuallyOverSip([&] { return log.countMentions("is no administrator of the room") >= 2; }))
        << output();
    EXPECT_EQ(memberIds(alice, roomId), (std::vector<std::string>{userId("bob"), userId("carol")}));
    EXPECT_EQ(memberIds(bob, atBob), (std::vector<std::string>{userId("alice"), userId("carol")}));

    // A makes B an administrator: B learns it from the chat room, and so does A's database.
    post(alice, std::make_shared<RoomSetAdminReq>(load(alice, roomId), bobAtAlice, 0));
    ASSERT_TRUE(eventually([&] { return !alice.events().of<RoomSetAdminResp>().empty(); }));
    EXPECT_TRUE(alice.events().of<RoomSetAdminResp>().front()->getSuccess());
    ASSERT_TRUE(eventuallyOverSip([&] {
        const auto changes = bob.events().of<AdminChange>();
        return std::any_of(changes.begin(), changes.end(), [&](const auto& change) {
            return change->getAdmin() && change->getParticipant()->getId() == userId("bob");
        });
    })) << output();
    EXPECT_TRUE(load(bob, atBob)->isOwnUserAdmin());
    ASSERT_TRUE(eventuallyOverSip([&] { return load(alice, roomId)->isAdmin(bobAtAlice); }));

    // A removes C.
    post(alice, std::make_shared<RoomRemoveParticipantsReq>(load(alice, roomId), BaseParticipantList{carolAtAlice}));
    ASSERT_TRUE(eventually([&] { return !alice.events().of<RoomRemoveParticipantResp>().empty(); }));
    EXPECT_TRUE(alice.events().of<RoomRemoveParticipantResp>().front()->getSuccess());
    ASSERT_TRUE(eventuallyOverSip([&] { return changeReported<RoomParticipantChange>(bob, "carol", 1); }))
        << output();
    EXPECT_EQ(memberIds(bob, atBob), std::vector<std::string>{userId("alice")});
    EXPECT_EQ(memberIds(alice, roomId), std::vector<std::string>{userId("bob")});
}

// Engines that declare no room administration, as the desktop program does, with devices whose
// phone-book entries lack it too: every member administers the room, and an addition or removal
// still reaches the other members.
class SipRoomMembershipWithoutAdministration : public SipRoomMembership {
protected:
    void SetUp() override {
        SipRoomMembership::SetUp();
        deviceCapabilities = {"VOIP", "MESSAGE", "DELETEMESSAGES", "EDITMESSAGES"};
    }
    std::vector<SipDevice*> desktopDevices(const std::vector<std::string>& users) {
        const std::vector<SipDevice*> devices = connectedDevices(users);
        for (SipDevice* device : devices) {
            device->engine().setClientCapabilities(
                {VOIP, MESSAGE, VIDEO, NOT_DECRYPTABLE, DELETEMESSAGES, EDITMESSAGES, MARKDOWN, MIGRATION});
        }
        return devices;
    }
};

TEST_F(SipRoomMembershipWithoutAdministration, AnAdditionAndARemovalReachTheOtherMembers) {
    const std::vector<SipDevice*> devices = desktopDevices({"alice", "bob", "carol"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    SipDevice& carol = *devices[2];
    const auto bobAtAlice = person(alice, "bob");
    const auto carolAtAlice = person(alice, "carol");
    ASSERT_TRUE(bobAtAlice && carolAtAlice);

    const SharedRoom room = roomWithBob(alice, bob, bobAtAlice, 1);
    ASSERT_FALSE(room.atBob.empty());
    const std::string& roomId = room.atAlice;
    const std::string& serverRoomId = room.serverRoomId;

    const BaseParticipantList carolOnly{carolAtAlice};
    post(alice, std::make_shared<RoomAddParticipantsReq>(load(alice, roomId), carolOnly));
    ASSERT_TRUE(eventually([&] { return !alice.events().of<RoomAddParticipantsResp>().empty(); }));
    EXPECT_TRUE(alice.events().of<RoomAddParticipantsResp>().front()->getSuccess());
    ASSERT_TRUE(eventuallyOverSip([&] { return changeReported<RoomParticipantChange>(bob, "carol", 0); }))
        << output();
    ASSERT_TRUE(eventuallyOverSip([&] { return !roomOf(carol, serverRoomId).empty(); }));

    post(alice, std::make_shared<RoomRemoveParticipantsReq>(load(alice, roomId), carolOnly));
    ASSERT_TRUE(eventually([&] { return !alice.events().of<RoomRemoveParticipantResp>().empty(); }));
    EXPECT_TRUE(alice.events().of<RoomRemoveParticipantResp>().front()->getSuccess());
    ASSERT_TRUE(eventuallyOverSip([&] { return changeReported<RoomParticipantChange>(bob, "carol", 1); }))
        << output();
}

} // namespace
} // namespace vantorel::test
