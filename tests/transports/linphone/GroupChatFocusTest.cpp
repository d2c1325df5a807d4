// Group rooms of plain cores through the test registrar and the group-chat focus: the focus
// gives the room its address and every participant its registered devices, and the room's
// messages and changes reach every member.

#include "GroupRoomTest.h"
#include "RegisteredDevices.h"
#include "TlsSession.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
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

TEST_F(GroupChatFocusTest, AUserWithoutADeviceIsLeftOutOfARoomThatWorksForTheOthers) {
    // dave has no device at the registrar: the room is made with bob alone, and works.
    LinphoneChatRoom* room =
        core("alice").createGroupRoom("Room of alice", {core("bob").sipId(), registrar.sipId("dave")});
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(iterate([&] { return hasJoined("alice", room) && hasJoined("bob", roomOf("bob", room)); }))
        << serverOutput();
    EXPECT_EQ(linphone_chat_room_get_nb_participants(room), 1);
    LinphoneChatMessage* message = test::sendMarkdown(room, "Without dave");
    ASSERT_TRUE(iterate([&] { return !chat("bob").received().empty(); })) << serverOutput();
    EXPECT_EQ(chat("bob").received()[0].text, "Without dave");
    EXPECT_TRUE(iterate([&] {
        return linphone_chat_message_get_state(message) == LinphoneChatMessageStateDeliveredToUser;
    })) << linphone_chat_message_state_to_string(linphone_chat_message_get_state(message));
    linphone_chat_message_unref(message);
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

// A TCP socket bound to 127.0.0.1 and the given port (0: any), which other sockets of this
// process may share, connected to the registrar's port; -1 when it cannot be.
int connectionFromSharedPort(std::uint16_t localPort, const std::string& address, int port) {
    const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    const timeval bound{.tv_sec = 30, .tv_usec = 0};
    setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(localPort);
    inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(descriptor, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

std::uint16_t localPortOf(int descriptor) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &size);
    return ntohs(local.sin_port);
}

// The first line of what a connection's reads (of its socket or its TLS session) bring
// within the socket's read bound.
template <typename Read> std::string firstLineOf(Read read) {
    std::string received;
    char buffer[4096];
    for (auto got = read(buffer, sizeof buffer); got > 0; got = read(buffer, sizeof buffer)) {
        received.append(buffer, static_cast<size_t>(got));
        if (received.find("\r\n") != std::string::npos) {
            break;
        }
    }
    return received.substr(0, received.find("\r\n"));
}

std::string firstLineFrom(int descriptor) {
    return firstLineOf([descriptor](char* buffer, size_t size) { return read(descriptor, buffer, size); });
}

// The status line the registrar answers a request sent over a plain connection to its focus
// port with; empty when none came within the bound.
std::string answerOnFocusPort(const std::string& address, const std::string& request) {
    const int connection = connectionFromSharedPort(0, address, sipregistrar::SipRegistrar::kFocusPort);
    if (connection < 0) {
        return "";
    }
    std::string answer;
    if (write(connection, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        answer = firstLineFrom(connection);
    }
    close(connection);
    return answer;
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

// A registration in the focus's name: the contact, or "*" with expires 0.
std::string focusRegistration(const std::string& domain, std::uint16_t port, const std::string& contact,
                              int expires) {
    return "REGISTER sip:" + domain + " SIP/2.0\r\nVia: SIP/2.0/TCP 127.0.0.1:" + std::to_string(port) +
           ";alias;rport;branch=z9hG4bK-register" + std::to_string(expires) +
           "\r\nMax-Forwards: 70\r\nFrom: <sip:conference-factory@" + domain +
           ">;tag=t1\r\nTo: <sip:conference-factory@" + domain + ">\r\nCall-ID: focus-contact@" + domain +
           "\r\nCSeq: " + std::to_string(expires + 1) + " REGISTER\r\nContact: " + contact +
           "\r\nExpires: " + std::to_string(expires) + "\r\nContent-Length: 0\r\n\r\n";
}

// The focus's contact names the loopback port its connection leaves from. Once that
// connection is gone, a client's connection to the TLS port may leave from the same port: a
// request for the focus must then fail, not go down that client's connection.
TEST_F(GroupChatFocusTest, ARequestForTheFocusNeverGoesToAClientOnItsContactsPort) {
    const std::string domain = registrar.domain();
    const int focus =
        connectionFromSharedPort(0, registrar.address(), sipregistrar::SipRegistrar::kFocusPort);
    ASSERT_GE(focus, 0);
    const std::uint16_t port = localPortOf(focus);
    const std::string contact =
        "<sip:conference-factory@127.0.0.1:" + std::to_string(port) + ";transport=tcp>";
    for (const std::string& registration :
         {focusRegistration(domain, port, "*", 0), focusRegistration(domain, port, contact, 60)}) {
        ASSERT_EQ(write(focus, registration.data(), registration.size()),
                  static_cast<ssize_t>(registration.size()));
        ASSERT_EQ(firstLineFrom(focus), "SIP/2.0 200 OK")
            << serverOutput();
    }
    close(focus);

    const sipregistrar::SipRegistrar::TlsClientContext context = sipregistrar::SipRegistrar::clientTlsContext();
    const int client =
        connectionFromSharedPort(port, registrar.address(), sipregistrar::SipRegistrar::kTlsPort);
    ASSERT_GE(client, 0);
    const sipregistrar::TlsSession session(context.get(), client);
    ASSERT_TRUE(session.established());
    // From another domain: no password is asked, only the certificate's name.
    const std::string message =
        "MESSAGE sip:conference-factory@" + domain +
        " SIP/2.0\r\nVia: SIP/2.0/TLS 127.0.0.1:" + std::to_string(port) +
        ";branch=z9hG4bK-sharedport\r\nMax-Forwards: 70\r\n"
        "From: <sip:tavimo-test-client@elsewhere.test>;tag=t1\r\nTo: <sip:conference-factory@" +
        domain +
        ">\r\nCall-ID: shared-port@elsewhere.test\r\nCSeq: 1 MESSAGE\r\n"
        "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello";
    ASSERT_EQ(SSL_write(session.ssl(), message.data(), static_cast<int>(message.size())),
              static_cast<int>(message.size()));
    EXPECT_EQ(firstLineOf([&session](char* buffer, size_t size) {
                  return SSL_read(session.ssl(), buffer, static_cast<int>(size));
              }),
              "SIP/2.0 503 No chat focus")
        << serverOutput();
}

} // namespace
} // namespace vantorel
