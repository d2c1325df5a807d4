// liblinphone's chat rooms, messages and calls carry the SDK's identifiers as user data.

#include "LogLines.h"
#include "SipCore.h"
#include "SipRegistrar.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using test::SipCore;

class LinphoneTransportBindingsTest : public test::LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        ASSERT_TRUE(alice.setUp());
        room = alice.createPlainRoomWith(registrar.sipId("bob"));
        ASSERT_NE(room, nullptr);
    }

    void TearDown() override {
        alice.transport->unbindRoom(room);
        linphone_chat_room_unref(room);
    }

    sipregistrar::SipRegistrar registrar{{{"alice", test::kAlicePassword}}};
    // The transport's steady clock, moved by hand.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    SipCore alice{registrar, "alice", SipCore::Options{.clock = [this] { return now; }}};
    LinphoneChatRoom* room = nullptr;
};

TEST_F(LinphoneTransportBindingsTest, AnUnboundRoomReadsEmptyAndIgnoresItsFlags) {
    LinphoneTransport& transport = *alice.transport;
    EXPECT_EQ(transport.getRoomId(room), "");
    transport.setRoomJoinedFlag(room);
    transport.setRoomSyncOngoingFlag(room, LinphoneTransport::RoomSync::Adding);
    EXPECT_FALSE(transport.getRoomJoinedFlag(room));
    EXPECT_FALSE(transport.getRoomSyncOngoingFlag(room));
}

TEST_F(LinphoneTransportBindingsTest, ABoundRoomKeepsItsIdAndFlagsUntilUnbound) {
    LinphoneTransport& transport = *alice.transport;
    transport.bindRoom(room, "room-7");
    EXPECT_EQ(transport.getRoomId(room), "room-7");
    EXPECT_FALSE(transport.getRoomJoinedFlag(room));
    transport.setRoomJoinedFlag(room);
    transport.setRoomSyncOngoingFlag(room, LinphoneTransport::RoomSync::Adding);
    EXPECT_TRUE(transport.getRoomJoinedFlag(room));
    EXPECT_TRUE(transport.getRoomSyncOngoingFlag(room));
    transport.setRoomSyncOngoingFlag(room, LinphoneTransport::RoomSync::Idle);
    EXPECT_FALSE(transport.getRoomSyncOngoingFlag(room));
    // Bound again: the new id with fresh flags, the earlier binding freed (the leak check sees it).
    transport.bindRoom(room, "room-8");
    EXPECT_EQ(transport.getRoomId(room), "room-8");
    EXPECT_FALSE(transport.getRoomJoinedFlag(room));

    transport.unbindRoom(room);
    EXPECT_EQ(transport.getRoomId(room), "");
    EXPECT_FALSE(transport.getRoomJoinedFlag(room));
    transport.unbindRoom(room);
    EXPECT_EQ(linphone_chat_room_get_user_data(room), nullptr);
}

// The server may never announce a member it was asked to add (one with no registered device):
// the room waits for that a while, not for ever. A removal it waits for until it is announced.
TEST_F(LinphoneTransportBindingsTest, AnUnannouncedAdditionHoldsTheRoomForAWhileAndARemovalUntilAnnounced) {
    using std::chrono::seconds;
    using RoomSync = LinphoneTransport::RoomSync;
    LinphoneTransport& transport = *alice.transport;
    transport.bindRoom(room, "room-7");
    struct Case {
        const char* name;
        std::vector<RoomSync> changes;
        seconds later;
        bool ongoing;
    };
    const Case cases[] = {
        {"an addition just asked", {RoomSync::Adding}, seconds(9), true},
        {"an addition never announced", {RoomSync::Adding}, seconds(10), false},
        {"a removal never announced", {RoomSync::Removing}, seconds(3600), true},
        {"an addition after a removal", {RoomSync::Removing, RoomSync::Adding}, seconds(3600), true},
        {"an addition after an announced removal",
         {RoomSync::Removing, RoomSync::Idle, RoomSync::Adding},
         seconds(10),
         false},
        {"announced", {RoomSync::Removing, RoomSync::Idle}, seconds(0), false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        for (const RoomSync change : entry.changes) {
            transport.setRoomSyncOngoingFlag(room, change);
        }
        now += entry.later;
        EXPECT_EQ(transport.getRoomSyncOngoingFlag(room), entry.ongoing);
        transport.setRoomSyncOngoingFlag(room, RoomSync::Idle);
    }
}

TEST_F(LinphoneTransportBindingsTest, MessagesCarryTheirLocalIdAndRoomId) {
    LinphoneTransport& transport = *alice.transport;
    LinphoneChatMessage* message = linphone_chat_room_create_message_from_utf8(room, "text");
    EXPECT_EQ(transport.getMessageLocalId(message), "");
    EXPECT_EQ(transport.getMessageRoomId(message), "");
    transport.bindMessage(message, "local-3", "room-7");
    EXPECT_EQ(transport.getMessageLocalId(message), "local-3");
    EXPECT_EQ(transport.getMessageRoomId(message), "room-7");
    transport.unbindMessage(message);
    EXPECT_EQ(transport.getMessageLocalId(message), "");
    transport.unbindMessage(message);
    linphone_chat_message_unref(message);
}

TEST_F(LinphoneTransportBindingsTest, CallsCarryTheirTransportId) {
    LinphoneTransport& transport = *alice.transport;
    LinphoneCore* core = transport.getCore();
    alice.connect();
    ASSERT_TRUE(alice.iterateUntil([&] { return alice.isOnline(); }));
    LinphoneAddress* bob = LinphoneTransport::createAddress(registrar.sipId("bob"));
    LinphoneCallParams* params = linphone_core_create_call_params(core, nullptr);
    linphone_call_params_enable_video(params, FALSE);
    LinphoneCall* call = linphone_core_invite_address_with_params(core, bob, params);
    linphone_call_params_unref(params);
    linphone_address_unref(bob);
    ASSERT_NE(call, nullptr);
    linphone_call_ref(call);

    EXPECT_EQ(transport.getCallTransportId(call), "");
    transport.bindCall(call, "call-1");
    EXPECT_EQ(transport.getCallTransportId(call), "call-1");
    transport.unbindCall(call);
    EXPECT_EQ(transport.getCallTransportId(call), "");

    // The SIP stack keeps its own DTLS identity in the storage folder.
    EXPECT_TRUE(alice.iterateUntil([&] {
        for (const auto& entry : std::filesystem::directory_iterator(alice.folder())) {
            if (entry.path().extension() == ".pem") {
                return true;
            }
        }
        return false;
    }));
    alice.iterateUntil([&] { return linphone_call_get_state(call) == LinphoneCallReleased; });
    linphone_call_unref(call);
}

TEST(LinphoneTransportAttachmentId, IsTheContentNameUpToTheFirstAt) {
    struct Case {
        std::string name;
        std::string id;
    };
    for (const Case& entry : {Case{"a1b2@photo.jpg", "a1b2"}, Case{"photo.jpg", "photo.jpg"},
                              Case{"x@y@z", "x"}, Case{"@lead", ""}, Case{"", ""}}) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(LinphoneTransport::attachmentIdOf(entry.name), entry.id);
    }
}

} // namespace
} // namespace vantorel
