// A group room made through the engine's own operations between two engines enrolled at the
// stand-in: real SIP transports at the local registrar, the room made by the group-chat focus.
// Alice makes the room with bob as a member, writes in it and makes bob an administrator;
// bob's engine follows.

#include "SipChatFixture.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace vantorel::test {
namespace {

class SipEngineRooms : public SipRoomAdminFixture {
protected:
    ResultCallback keep() {
        return [this](EventPtr event) {
            std::lock_guard lock(mutex_);
            answers_.push_back(std::move(event));
        };
    }
    template <class T> bool answered() {
        std::lock_guard lock(mutex_);
        return std::any_of(answers_.begin(), answers_.end(),
                           [](const EventPtr& event) { return std::dynamic_pointer_cast<T>(event) != nullptr; });
    }

private:
    std::mutex mutex_;
    std::vector<EventPtr> answers_;
};

TEST_F(SipEngineRooms, AGroupRoomMadeThroughTheEngineReachesTheMemberWhoThenBecomesAnAdministrator) {
    const std::vector<SipDevice*> devices = adminAwareDevices({"alice", "bob"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    MessengerImpl& engine = alice.engine();
    std::shared_ptr<Participant> bobAtAlice;
    ASSERT_TRUE(eventually([&] { return (bobAtAlice = engine.getParticipantFromUserId(userId("bob"))) != nullptr; }));

    const auto room = engine.getNewGroupChatRoom("Plans", {bobAtAlice}, keep());
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(eventually([&] { return answered<RoomSetParticipantsResp>(); }));
    // Everybody can be administered, so bob joins as a plain member.
    EXPECT_FALSE(load(alice, room->getRoomId())->isAdmin(bobAtAlice));

    engine.sendMessage(load(alice, room->getRoomId()), engine.createMessage("hello"), keep());
    ASSERT_TRUE(eventuallyOverSip([&] { return !bob.events().of<MessageReceived>().empty(); })) << output();
    const std::string serverRoomId = load(alice, room->getRoomId())->getServerRoomId();
    const auto atBob = bob.engine().getRoomFromServerId(serverRoomId);
    ASSERT_NE(atBob, nullptr);
    EXPECT_EQ(atBob->getSubject(true), "Plans");
    EXPECT_FALSE(atBob->isOwnUserAdmin());

    engine.setAdmin(load(alice, room->getRoomId()), bobAtAlice, 0, keep());
    ASSERT_TRUE(eventuallyOverSip([&] {
        const auto changes = bob.events().of<AdminChange>();
        return std::any_of(changes.begin(), changes.end(), [&](const auto& change) {
            return change->getAdmin() && change->getParticipant() && change->getParticipant()->getId() == userId("bob");
        });
    })) << output();
    EXPECT_TRUE(load(bob, atBob->getRoomId())->isOwnUserAdmin());
}

} // namespace
} // namespace vantorel::test
