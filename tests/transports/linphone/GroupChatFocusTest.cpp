// Group rooms of plain cores through the test registrar and the group-chat focus: the focus
// gives the room its address and every participant its registered devices, and the room's
// messages and changes reach every member.

#include "ChatFocusProcess.h"
#include "ChatRecorder.h"
#include "LogLines.h"
#include "RegisteredDevices.h"
#include "SipCore.h"
#include "SipRegistrar.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace vantorel {
namespace {

using test::addressOf;
using test::ChatRecorder;
using test::SipCore;

class GroupChatFocusTest : public test::LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        focus.emplace(chatfocus::FocusSettings::of(registrar, focusFolder.path()));
        for (SipCore* core : {&alice, &bob, &carol}) {
            // Delivery notices are sent, so that the sender sees its message delivered.
            ON_CALL(*core->chat, isSendDeliveredImdn()).WillByDefault(testing::Return(true));
            ASSERT_TRUE(core->setUp());
            core->connect();
        }
        ASSERT_TRUE(iterate([&] { return alice.isOnline() && bob.isOnline() && carol.isOnline(); }))
            << registrar.output();
        aliceChat = std::make_unique<ChatRecorder>(alice.transport->getCore());
        bobChat = std::make_unique<ChatRecorder>(bob.transport->getCore());
        carolChat = std::make_unique<ChatRecorder>(carol.transport->getCore());
    }
    void TearDown() override {
        aliceChat.reset();
        bobChat.reset();
        carolChat.reset();
    }

    bool iterate(const std::function<bool()>& condition) {
        return test::iterateAllUntil({&alice, &bob, &carol}, condition);
    }
    static SipCore::Options options() {
        SipCore::Options options;
        // Delivery notices at once, not gathered for half a second.
        options.extraConfig = "[misc]\naggregate_imdn=0\n";
        return options;
    }
    std::string focusOutput() const { return focus ? focus->output() : ""; }

    sipregistrar::SipRegistrar registrar{
        {{"alice", test::kAlicePassword}, {"bob", test::kBobPassword}, {"carol", test::kCarolPassword}},
        sipregistrar::SipRegistrar::Options{.chatFocus = true}};
    test::TempDir focusFolder;
    std::optional<chatfocus::ChatFocusProcess> focus;
    SipCore alice{registrar, "alice", options()};
    SipCore bob{registrar, "bob", options()};
    SipCore carol{registrar, "carol", options()};
    std::unique_ptr<ChatRecorder> aliceChat, bobChat, carolChat;
};

LinphoneChatMessage* sendText(LinphoneChatRoom* room, const std::string& text) {
    LinphoneChatMessage* message = linphone_chat_room_create_empty_message(room);
    LinphoneContent* content = linphone_factory_create_content(linphone_factory_get());
    linphone_content_set_type(content, "tavimo");
    linphone_content_set_subtype(content, "markdown");
    linphone_content_set_utf8_text(content, text.c_str());
    linphone_chat_message_add_content(message, content);
    linphone_content_unref(content);
    linphone_chat_message_send(message);
    return message;
}

TEST_F(GroupChatFocusTest, RoomIsCreatedJoinedChangedAndLeft) {
    LinphoneChatRoom* room = alice.createGroupRoom("Planning", {bob.sipId()});
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(iterate([&] {
        return linphone_chat_room_get_state(room) == LinphoneChatRoomStateCreated &&
               bobChat->roomIn(LinphoneChatRoomStateCreated) != nullptr;
    })) << registrar.output()
        << focusOutput();
    // The room has the focus's address, not the factory's.
    const std::string address = addressOf(room);
    EXPECT_EQ(address.rfind("sip:chatroom-", 0), 0U) << address;
    EXPECT_TRUE(address.ends_with("@" + registrar.domain())) << address;
    LinphoneChatRoom* bobRoom = bobChat->roomIn(LinphoneChatRoomStateCreated);
    EXPECT_EQ(addressOf(bobRoom), address);
    EXPECT_STREQ(linphone_chat_room_get_subject(bobRoom), "Planning");

    LinphoneChatMessage* message = sendText(room, "**Agenda** for Monday");
    ASSERT_TRUE(iterate([&] { return !bobChat->received().empty(); })) << registrar.output();
    EXPECT_EQ(bobChat->received()[0].contentType, "tavimo/markdown");
    EXPECT_EQ(bobChat->received()[0].text, "**Agenda** for Monday");
    EXPECT_TRUE(iterate(
        [&] { return linphone_chat_message_get_state(message) != LinphoneChatMessageStateInProgress; }));
    EXPECT_NE(linphone_chat_message_get_state(message), LinphoneChatMessageStateNotDelivered);
    linphone_chat_message_unref(message);

    linphone_chat_room_set_subject(room, "Planning, week 12");
    EXPECT_TRUE(
        iterate([&] { return std::string(linphone_chat_room_get_subject(bobRoom)) == "Planning, week 12"; }));

    LinphoneAddress* carolAddress = LinphoneTransport::createAddress(carol.sipId());
    linphone_chat_room_add_participant(room, carolAddress);
    linphone_address_unref(carolAddress);
    ASSERT_TRUE(iterate([&] {
        return carolChat->roomIn(LinphoneChatRoomStateCreated) != nullptr &&
               linphone_chat_room_get_nb_participants(bobRoom) == 2 &&
               linphone_chat_room_get_nb_participants(room) == 2;
    })) << registrar.output();
    LinphoneChatRoom* carolRoom = carolChat->roomIn(LinphoneChatRoomStateCreated);
    EXPECT_EQ(addressOf(carolRoom), address);
    EXPECT_STREQ(linphone_chat_room_get_subject(carolRoom), "Planning, week 12");

    LinphoneAddress* carolId = LinphoneTransport::createAddress(carol.sipId());
    linphone_chat_room_remove_participant(room, linphone_chat_room_find_participant(room, carolId));
    linphone_address_unref(carolId);
    EXPECT_TRUE(iterate([&] {
        return linphone_chat_room_get_state(carolRoom) == LinphoneChatRoomStateTerminated &&
               linphone_chat_room_get_nb_participants(bobRoom) == 1;
    }));

    linphone_chat_room_leave(bobRoom);
    EXPECT_TRUE(iterate([&] {
        return linphone_chat_room_get_state(bobRoom) == LinphoneChatRoomStateTerminated &&
               linphone_chat_room_get_nb_participants(room) == 0;
    }));
    // The last one leaves too: a core stopped while its session with the room is up leaks it.
    linphone_chat_room_leave(room);
    EXPECT_TRUE(
        iterate([&] { return linphone_chat_room_get_state(room) == LinphoneChatRoomStateTerminated; }));
    linphone_chat_room_unref(room);
}

TEST_F(GroupChatFocusTest, RoomWithAnUnregisteredUserFailsForItsCreator) {
    // dave has no device at the registrar, so the focus has none to give.
    LinphoneChatRoom* room = alice.createGroupRoom("Nobody there", {registrar.sipId("dave")});
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(
        iterate([&] { return linphone_chat_room_get_state(room) == LinphoneChatRoomStateCreationFailed; }));
    linphone_chat_room_unref(room);
}

TEST(RegisteredDevicesTest, ReadsTheInstancesOfKamcmdsAnswer) {
    const std::string answer = "{\n\tAOR: bob@127.0.0.10\n\tContacts: {\n\t\tContact: {\n"
                               "\t\t\tAddress: sip:bob@127.0.0.1:40000;transport=tls\n"
                               "\t\t\tInstance: <urn:uuid:0f1e2d3c-0000-4000-8000-000000000001>\n"
                               "\t\t}\n\t\tContact: {\n\t\t\tInstance: <urn:uuid:second>\n"
                               "\t\t\tInstance: <>\n\t\t\tInstance: <unterminated\n\t\t}\n\t}\n}\n";
    EXPECT_EQ(chatfocus::RegisteredDevices::instancesIn(answer),
              (std::vector<std::string>{"urn:uuid:0f1e2d3c-0000-4000-8000-000000000001", "urn:uuid:second"}));
    EXPECT_TRUE(chatfocus::RegisteredDevices::instancesIn("").empty());
}

} // namespace
} // namespace vantorel
