// The bridge from liblinphone's log to the SDK log: levels, iteration markers, and no
// message body, password or key of the SIP stack in the SDK log.

#include "transports/linphone/LinphoneLogging.h"

#include "LogLines.h"
#include "SipCore.h"
#include "SipRegistrar.h"

#include <gtest/gtest.h>
#include <string>

namespace vantorel {
namespace {

using test::SipCore;

class LinphoneLoggingTest : public test::LoggedTest {
protected:
    LinphoneLoggingSingleton& bridge = LinphoneLoggingSingleton::instance();
};

TEST_F(LinphoneLoggingTest, LevelsMapToSdkLevelsAndUndefinedLevelsAreDropped) {
    struct Case {
        LinphoneLogLevel level;
        int sdkLevel; // LogLines' level: 0 error, 1 warning, 2 information, 3.. detail
    };
    const Case cases[] = {{LinphoneLogLevelDebug, 6},   {LinphoneLogLevelTrace, 5},
                          {LinphoneLogLevelMessage, 4}, {LinphoneLogLevelWarning, 1},
                          {LinphoneLogLevelError, 0},   {LinphoneLogLevelFatal, 0}};
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.level);
        log.clear();
        bridge.forward(entry.level, "bridged line");
        ASSERT_EQ(log.captured().size(), 1u);
        EXPECT_EQ(log.captured()[0].level, entry.sdkLevel);
        EXPECT_TRUE(log.has("bridged line"));
    }
    log.clear();
    bridge.forward(64, "undefined level");
    EXPECT_TRUE(log.all().empty());
}

TEST_F(LinphoneLoggingTest, MarksTheIterationsInWhichLiblinphoneLogged) {
    bridge.startIterate();
    EXPECT_FALSE(bridge.endIterate(3));
    EXPECT_TRUE(log.all().empty());

    bridge.startIterate();
    bridge.forward(LinphoneLogLevelMessage, "first");
    bridge.forward(LinphoneLogLevelMessage, "second");
    EXPECT_TRUE(bridge.endIterate(7));
    const std::vector<std::string> lines = log.all();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].ends_with("/ linphone_core_iterate start \\"));
    EXPECT_TRUE(lines[3].ends_with("\\ linphone_core_iterate end (7) /"));

    log.clear();
    bridge.startIterate();
    bridge.forward(LinphoneLogLevelMessage, "quick");
    EXPECT_TRUE(bridge.endIterate(0));
    EXPECT_TRUE(log.has("\\ linphone_core_iterate end   /"));
}

TEST_F(LinphoneLoggingTest, SipMessagesKeepTheirHeadersButNotTheirBodies) {
    const std::string message = "channel [0x1]: message sent to [tls://127.0.0.1:5061], size: [60] bytes\n"
                                "MESSAGE sip:bob@127.0.0.1 SIP/2.0\r\nContent-Length: 11\r\n\r\nhello there";
    bridge.forward(LinphoneLogLevelMessage, message.c_str());
    EXPECT_TRUE(log.mentions("MESSAGE sip:bob@127.0.0.1 SIP/2.0"));
    EXPECT_TRUE(log.mentions("[body of 11 bytes not logged]"));
    EXPECT_FALSE(log.mentions("hello there"));
}

TEST_F(LinphoneLoggingTest, ChannelDumpsKeepOnlyStartLinesAndHeaders) {
    const std::string channel = "channel [0x1]: received [N] new bytes from [tls://127.0.0.1:5061]:\n";
    struct Case {
        std::string payload;
        std::string logged;
    };
    const Case cases[] = {
        // A piece of a long message's body, read on its own.
        {"the rest of a long chat text", "[28 bytes not logged]"},
        {"<?xml version=\"1.0\"?><file-info/>", "[33 bytes not logged]"},
        // Start line and headers, with or without the body.
        {"MESSAGE sip:bob@x SIP/2.0\r\nContent-Length: 4\r\n\r\ntext",
         "MESSAGE sip:bob@x SIP/2.0\r\nContent-Length: 4\r\n\r\n[body of 4 bytes not logged]"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n<file-in", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n[body of 8 bytes not logged]"},
        {"SIP/2.0 200 Ok\r\nVia: x\r\n\r\n", "SIP/2.0 200 Ok\r\nVia: x\r\n\r\n"},
        // Headers cut by the read: the unfinished line may be body.
        {"POST /upload HTTP/1.1\r\nHost: h\r\nContent-Ty", "POST [target not logged] HTTP/1.1\r\nHost: h\r\n[10 bytes not logged]"},
        // An HTTP request's target (a file's download link) is left out; a SIP request keeps its URI.
        {"GET /download/f-17 HTTP/1.1\r\nHost: h\r\n\r\n", "GET [target not logged] HTTP/1.1\r\nHost: h\r\n\r\n"},
        // A text that looks like a start line but has no line end is no message.
        {"MESSAGE sip:bob@x SIP/2.0", "[25 bytes not logged]"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.payload);
        EXPECT_EQ(LinphoneLoggingSingleton::withoutPayload(channel + entry.payload), channel + entry.logged);
    }
    // A body the SIP stack inflated (a group room's subject and members) keeps only its sizes.
    EXPECT_EQ(LinphoneLoggingSingleton::withoutPayload("Body has been uncompressed: 9->40:\n<conference-info>"
                                                       "<subject>Merger</subject></conference-info>"),
              "Body has been uncompressed: 9->40:\n[60 bytes not logged]");
    // Lines of other kinds keep what they say, without a message body.
    EXPECT_EQ(LinphoneLoggingSingleton::withoutPayload("Registration ok"), "Registration ok");
    EXPECT_EQ(LinphoneLoggingSingleton::withoutPayload("channel [0x1]: connected"), "channel [0x1]: connected");
}

// A group room's subject travels in the Subject header of the requests that make or change it.
TEST_F(LinphoneLoggingTest, ASubjectHeaderKeepsOnlyItsName) {
    const std::string message = "channel [0x1]: message sent to [tls://127.0.0.1:5061], size: [90] bytes\n"
                                "INVITE sip:focus@x SIP/2.0\r\nSubject: Merger talks\r\nVia: v\r\n"
                                "s:Compact form\r\nsUBJECT : Any case\r\nContent-Length: 0\r\n\r\n";
    bridge.forward(LinphoneLogLevelMessage, message.c_str());
    for (const char* subject : {"Merger talks", "Compact form", "Any case"}) {
        EXPECT_FALSE(log.mentions(subject)) << subject;
    }
    EXPECT_TRUE(log.mentions("INVITE sip:focus@x SIP/2.0\r\nSubject: [13 bytes not logged]\r\nVia: v\r\n"
                             "s: [12 bytes not logged]\r\nsUBJECT : [9 bytes not logged]\r\nContent-Length: 0"));
}

TEST_F(LinphoneLoggingTest, NeitherMessageTextNorPasswordReachTheSdkLog) {
    sipregistrar::SipRegistrar registrar{{{"alice", test::kAlicePassword}, {"bob", test::kBobPassword}}};
    SipCore alice(registrar, "alice");
    SipCore bob(registrar, "bob");
    ASSERT_TRUE(alice.setUp());
    ASSERT_TRUE(bob.setUp());
    alice.connect();
    bob.connect();
    ASSERT_TRUE(test::iterateAllUntil({&alice, &bob}, [&] { return alice.isOnline() && bob.isOnline(); }));

    const std::string text = "Quarterly figures: 7 4 1 9, keep this between us";
    LinphoneCore* core = alice.transport->getCore();
    LinphoneChatRoomParams* params = linphone_core_create_default_chat_room_params(core);
    linphone_chat_room_params_set_backend(params, LinphoneChatRoomBackendBasic);
    linphone_chat_room_params_enable_encryption(params, FALSE);
    linphone_chat_room_params_enable_group(params, FALSE);
    LinphoneAddress* peer = LinphoneTransport::createAddress(bob.sipId());
    bctbx_list_t* participants = bctbx_list_append(nullptr, peer);
    LinphoneChatRoom* room = linphone_core_create_chat_room_6(
        core, params,
        linphone_account_params_get_identity_address(
            linphone_account_get_params(linphone_core_get_default_account(core))),
        participants);
    bctbx_list_free(participants);
    linphone_address_unref(peer);
    linphone_chat_room_params_unref(params);
    LinphoneChatMessage* message = linphone_chat_room_create_message_from_utf8(room, text.c_str());
    linphone_chat_message_send(message);
    EXPECT_TRUE(test::iterateAllUntil({&alice, &bob}, [&] {
        // The registrar's answer; the receiver sends no delivery notice (its chat handler says so).
        return linphone_chat_message_get_state(message) == LinphoneChatMessageStateDelivered;
    }));
    linphone_chat_message_unref(message);
    linphone_chat_room_unref(room);

    EXPECT_TRUE(log.mentions("MESSAGE sip:bob@"));
    EXPECT_FALSE(log.mentions("Quarterly figures"));
    EXPECT_FALSE(log.mentions(test::kAlicePassword));
    EXPECT_FALSE(log.mentions(test::kBobPassword));
}

} // namespace
} // namespace vantorel
