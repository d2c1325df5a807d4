// A room's end between two engines enrolled at the stand-in: real SIP transports at the local
// registrar, the room made by the group-chat focus, its messages encrypted with keys of the
// stand-in's key server; each engine deletes its side of the room.

#include "SipChatFixture.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomStatus.h"
#include "db/Database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace vantorel::test {
namespace {

class SipRooms : public SipChatFixture {
protected:
    std::shared_ptr<Room> load(SipDevice& device, const std::string& roomId) {
        MessengerImpl& engine = device.engine();
        if (engine.getMainDatabase()->getRoomById(roomId).empty()) {
            return nullptr;
        }
        return std::make_shared<Room>(roomId, engine.getMainDatabase(), engine.shared_from_this());
    }
    bool deleted(SipDevice& device, const std::string& roomId) {
        for (const auto& event : device.events().of<RoomDeleted>()) {
            if (event->getRoomId() == roomId) {
                return true;
            }
        }
        return false;
    }
    void expectHidden(SipDevice& device, const std::string& roomId) {
        const auto hidden = load(device, roomId);
        ASSERT_NE(hidden, nullptr);
        EXPECT_TRUE(hidden->isHidden());
        EXPECT_EQ(hidden->getStatus(), RoomStatusCreated);
    }
    std::string chatLog() const {
        std::string lines;
        for (const std::string& line : log.all()) {
            if (line.find("oom") != std::string::npos) {
                lines += line + "\n";
            }
        }
        return lines;
    }

};

TEST_F(SipRooms, AGroupRoomDeletedOnEachSideLeavesItsChatRoomAndIsHiddenOnBothEngines) {
    const std::vector<SipDevice*> devices = connectedDevices({"alice", "bob"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    MessengerImpl& aliceEngine = alice.engine();
    const auto made = aliceEngine.createRoom(true, "Plans");
    ASSERT_TRUE(eventually([&] { return aliceEngine.getParticipantFromUserId(userId("bob")) != nullptr; }));
    aliceEngine.getMainDatabase()->addUserToRoom(userId("bob"), made->getRoomId(), 0);
    const auto room = load(alice, made->getRoomId());
    aliceEngine.sendMessage(room, std::make_shared<MessageNormal>("plans for bob", aliceEngine.shared_from_this()),
                            [](EventPtr) {});
    ASSERT_TRUE(eventuallyOverSip([&] { return !bob.events().of<MessageReceived>().empty(); })) << chatLog();
    const auto bobRoom = bob.events().of<MessageReceived>().front()->getRoom();
    ASSERT_NE(bobRoom, nullptr);
    EXPECT_EQ(bobRoom->getSubject(true), "Plans");
    EXPECT_TRUE(bobRoom->canBeDeleted()) << "a group room is left, not hidden";

    // Marked at once; the poll asks the transport, which leaves the chat room at the focus and
    // reports it deleted.
    // -1 until answered, then the success flag.
    auto answer = std::make_shared<std::atomic<int>>(-1);
    bob.engine().deleteRoom(bobRoom, static_cast<ForceDeleteRoom>(0), [answer](EventPtr event) {
        const auto response = std::dynamic_pointer_cast<RoomDeleteResp>(event);
        answer->store(response && response->getSuccess() ? 1 : 0);
    });
    ASSERT_TRUE(eventually([&] { return answer->load() != -1; }));
    EXPECT_EQ(answer->load(), 1);
    ASSERT_TRUE(eventuallyOverSip([&] { return deleted(bob, bobRoom->getRoomId()); })) << chatLog();
    // The engines keep deleted content for the archive unless the organisation says otherwise:
    // the room stays, hidden, while its chat room is gone.
    ASSERT_TRUE(bob.engine().isFeatureEnabled(FeatureKeepDeletedMessageContentForArchive));
    expectHidden(bob, bobRoom->getRoomId());

    // Forced on alice's side: her chat room goes the same way at once.
    aliceEngine.deleteRoom(room, static_cast<ForceDeleteRoom>(1), [](EventPtr) {});
    ASSERT_TRUE(eventuallyOverSip([&] { return deleted(alice, room->getRoomId()); })) << chatLog();
    expectHidden(alice, room->getRoomId());
}

} // namespace
} // namespace vantorel::test
