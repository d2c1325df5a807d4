// Group rooms of plain cores through the test registrar and the group-chat focus: the focus
// gives the room its address and every participant its registered devices, and the room's
// messages and changes reach every member.

#include "GroupRoomTest.h"
#include "RegisteredDevices.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace vantorel {
namespace {

using test::addressOf;

class GroupChatFocusTest : public test::GroupRoomTest {
protected:
    void SetUp() override {
        GroupRoomTest::SetUp();
        // The members send delivery notices; without them a sent message never gets past
        // Delivered (the focus took it).
        ASSERT_TRUE(startCores({"alice", "bob", "carol"}, [](test::SipCore& core) {
            ON_CALL(*core.chat, isSendDeliveredImdn()).WillByDefault(testing::Return(true));
        })) << serverOutput();
    }
};

TEST_F(GroupChatFocusTest, RoomIsCreatedJoinedChangedAndLeft) {
    LinphoneChatRoom* room = createRoom("alice", {"bob"});
    ASSERT_NE(room, nullptr) << serverOutput();
    // The room has the focus's address, not the factory's.
    const std::string address = addressOf(room);
    EXPECT_EQ(address.rfind("sip:chatroom-", 0), 0U) << address;
    EXPECT_TRUE(address.ends_with("@" + registrar.domain())) << address;
    LinphoneChatRoom* bobRoom = roomOf("bob", room);
    EXPECT_STREQ(linphone_chat_room_get_subject(bobRoom), "Room of alice");

    LinphoneChatMessage* message = test::sendMarkdown(room, "**Agenda** for Monday");
    ASSERT_TRUE(iterate([&] { return !chat("bob").received().empty(); })) << serverOutput();
    EXPECT_EQ(chat("bob").received()[0].contentType, "tavimo/markdown");
    EXPECT_EQ(chat("bob").received()[0].text, "**Agenda** for Monday");
    EXPECT_TRUE(iterate([&] {
        return linphone_chat_message_get_state(message) == LinphoneChatMessageStateDeliveredToUser;
    })) << linphone_chat_message_state_to_string(linphone_chat_message_get_state(message));
    linphone_chat_message_unref(message);

    linphone_chat_room_set_subject(room, "Planning, week 12");
    EXPECT_TRUE(
        iterate([&] { return std::string(linphone_chat_room_get_subject(bobRoom)) == "Planning, week 12"; }));

    LinphoneAddress* carol = LinphoneTransport::createAddress(core("carol").sipId());
    linphone_chat_room_add_participant(room, carol);
    ASSERT_TRUE(iterate([&] {
        return chat("carol").roomIn(LinphoneChatRoomStateCreated) != nullptr &&
               linphone_chat_room_get_nb_participants(bobRoom) == 2 &&
               linphone_chat_room_get_nb_participants(room) == 2;
    })) << serverOutput();
    LinphoneChatRoom* carolRoom = chat("carol").roomIn(LinphoneChatRoomStateCreated);
    EXPECT_EQ(addressOf(carolRoom), address);
    EXPECT_STREQ(linphone_chat_room_get_subject(carolRoom), "Planning, week 12");

    linphone_chat_room_remove_participant(room, linphone_chat_room_find_participant(room, carol));
    linphone_address_unref(carol);
    EXPECT_TRUE(iterate([&] {
        return linphone_chat_room_get_state(carolRoom) == LinphoneChatRoomStateTerminated &&
               linphone_chat_room_get_nb_participants(bobRoom) == 1;
    }));

    linphone_chat_room_leave(bobRoom);
    EXPECT_TRUE(iterate([&] {
        return linphone_chat_room_get_state(bobRoom) == LinphoneChatRoomStateTerminated &&
               linphone_chat_room_get_nb_participants(room) == 0;
    }));
}

TEST_F(GroupChatFocusTest, RoomWithAnUnregisteredUserFailsForItsCreator) {
    // dave has no device at the registrar, so the focus has none to give.
    LinphoneChatRoom* room = core("alice").createGroupRoom("Nobody there", {registrar.sipId("dave")});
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

// The status line the registrar answers a request sent over a plain connection to its focus
// port with; empty when none came within the bound.
std::string answerOnFocusPort(const std::string& address, const std::string& request) {
    const int connection = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(sipregistrar::SipRegistrar::kFocusPort);
    inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    const timeval bound{.tv_sec = 30, .tv_usec = 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    std::string answer;
    if (connect(connection, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0 &&
        write(connection, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t got = 0;
        while (answer.find("\r\n") == std::string::npos &&
               (got = read(connection, buffer, sizeof buffer)) > 0) {
            answer.append(buffer, static_cast<size_t>(got));
        }
    }
    close(connection);
    return answer.substr(0, answer.find("\r\n"));
}

// The focus port needs no TLS, certificate or password: anyone who reaches it may speak there
// only as the focus, never as a user, in a dialog or out of one.
TEST_F(GroupChatFocusTest, TheFocusPortSpeaksOnlyForTheFocus) {
    const std::string domain = registrar.domain();
    const std::string route = "Route: <sip:" + domain + ":" + std::to_string(sipregistrar::SipRegistrar::kFocusPort) +
                              ";transport=tcp;lr>\r\n";
    struct Case {
        std::string name;
        std::string method;
        std::string from;
        std::string toTag; // a To tag makes the request one of a dialog
        std::string extra;
    };
    const Case cases[] = {
        {"message in a dialog", "MESSAGE", "alice", ";tag=t2", route},
        {"message out of a dialog", "MESSAGE", "alice", "", ""},
        {"bye in a dialog", "BYE", "carol", ";tag=t2", route},
        {"registration of a user", "REGISTER", "bob", "", ""},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const std::string target = entry.method == "REGISTER" ? entry.from : "bob";
        const std::string body = entry.method == "MESSAGE" ? "forged" : "";
        const std::string request =
            entry.method + " sip:" + target + "@" + domain + " SIP/2.0\r\n" +
            "Via: SIP/2.0/TCP " + domain + ":9;branch=z9hG4bK-" + entry.method + std::to_string(entry.toTag.size()) + "\r\n" +
            entry.extra + "Max-Forwards: 70\r\n" + "From: <sip:" + entry.from + "@" + domain + ">;tag=t1\r\n" +
            "To: <sip:" + target + "@" + domain + ">" + entry.toTag + "\r\n" + "Call-ID: forged-" +
            entry.method + "@" + domain + "\r\n" + "CSeq: 7 " + entry.method + "\r\n" +
            "Contact: <sip:" + entry.from + "@" + domain + ":9;transport=tcp>\r\n" +
            "Content-Type: text/plain\r\n" + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        EXPECT_EQ(answerOnFocusPort(domain, request).substr(0, 11), "SIP/2.0 403") << serverOutput();
    }
    EXPECT_TRUE(chat("bob").received().empty());
}

} // namespace
} // namespace vantorel
