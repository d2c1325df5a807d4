// Encrypted group rooms made by the transports with the stand-in's key server: the key
// check, messages and attachments that travel encrypted, and an encrypted room that does
// not send while end-to-end encryption is off or the key server cannot be reached.

#include "AttachmentEndpoints.h"
#include "ChatHandlerAnswers.h"
#include "GroupRoomTest.h"
#include "LimeEndpoints.h"
#include "OrgServer.h"
#include "TestPki.h"

#include <atomic>
#include <gtest/gtest.h>

namespace vantorel {
namespace {

using orgserver::AttachmentEndpoints;
using orgserver::LimeEndpoints;
using testing::_;
using testing::Return;

class LinphoneTransportLimeTest : public test::GroupRoomTest {
protected:
    void SetUp() override {
        GroupRoomTest::SetUp();
        server.start();
        files = AttachmentEndpoints::install(server);
        keys = LimeEndpoints::install(server, keyFolder.file("lime-server.sqlite"));
        ASSERT_TRUE(startCores({"alice", "bob"}, [this](test::SipCore& core) {
            ON_CALL(*core.chat, getLimeServerUrl()).WillByDefault(Return(limeServerUrl()));
            ON_CALL(*core.chat, getAttachmentUploadUrl())
                .WillByDefault(Return(server.url(AttachmentEndpoints::kUploadPath)));
            ON_CALL(*core.chat, getParticipantFromSip(_, _, _))
                .WillByDefault([](std::string sipId, std::string first, std::string last) {
                    return test::participantOf(sipId, first, last);
                });
            ON_CALL(*core.chat, getRoomIdByServerRoomId(_)).WillByDefault(Return("room"));
        })) << serverOutput();
        std::atomic<int> created{0};
        EXPECT_CALL(*core("alice").chat, onRoomCreated("room", _, "Secret", _, _)).WillOnce([&] {
            ++created;
            return "room";
        });
        EXPECT_CALL(*core("bob").chat, onRoomCreated("", _, "Secret", _, _)).WillOnce([&] {
            ++created;
            return "room";
        });
        alice().createChatRoom("room", "Secret", {core("bob").sipId()});
        ASSERT_TRUE(iterate(
            [&] { return created == 2 && alice().isRoomJoined("room") && bob().isRoomJoined("room"); },
            std::chrono::seconds(30)))
            << serverOutput();
    }
    void TearDown() override {
        // liblime leaks the core when a request of it is still open as the core stops.
        iterate([this] { return keys == nullptr || keys->taken() == keys->answered(); });
        GroupRoomTest::TearDown();
        server.stop();
    }

    virtual std::string limeServerUrl() const { return server.url(LimeEndpoints::kPath); }
    LinphoneTransport& alice() { return *core("alice").transport; }
    LinphoneTransport& bob() { return *core("bob").transport; }

    orgserver::OrgServer server{"127.0.0.1", orgserver::TestPki::instance().sipStackTls()};
    test::TempDir keyFolder;
    std::shared_ptr<AttachmentEndpoints> files;
    std::shared_ptr<LimeEndpoints> keys;
};

TEST_F(LinphoneTransportLimeTest, KeysReadyMessagesAndAttachmentsTravelEncrypted) {
    // The peer's device is ready once its keys are known. (liblinphone 5.1 gives the devices
    // of a chat room no joining time, so the minimum time in the room never holds one back.)
    ASSERT_TRUE(iterate([&] { return alice().checkLimeKeys("room", 9); }, std::chrono::seconds(30)))
        << serverOutput();

    const std::string secret(40000, 's');
    ON_CALL(*core("alice").chat, readAttachmentChunk("att-1", _, _))
        .WillByDefault([&](std::string, uint64_t offset, uint64_t size) {
            const auto end = std::min<uint64_t>(offset + size, secret.size());
            return SecureBytes(secret.begin() + static_cast<long>(offset),
                               secret.begin() + static_cast<long>(end));
        });
    std::atomic<int> received{0};
    EXPECT_CALL(*core("bob").chat,
                onMessageReceived("room", _, "whisper", _, testing::SizeIs(1), _, _, _, true, 1))
        .WillOnce([&] { ++received; });
    alice().sendMessageInRoom("room", {.messageId = "m-1",
                                       .text = "whisper",
                                       .attachments = {{"att-1", "plan.txt", "text", "plain", secret.size()}},
                                       .hasAnyAttachment = true});
    ASSERT_TRUE(iterate([&] { return received == 1; }, std::chrono::seconds(30))) << serverOutput();
    const auto stored = files->files();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.begin()->second.data.size(), secret.size());
    EXPECT_EQ(stored.begin()->second.data.find("ssssssssssssssss"), std::string::npos);
}

TEST_F(LinphoneTransportLimeTest, AnEncryptedRoomDoesNotSendWhileEncryptionIsOff) {
    linphone_core_enable_lime_x3dh(alice().getCore(), FALSE);
    EXPECT_FALSE(alice().checkLimeKeys("room", 0));
    EXPECT_CALL(*core("alice").chat, onMessageSendFailed("m-1", "", false));
    EXPECT_CALL(*core("bob").chat, onMessageReceived).Times(0);
    alice().sendMessageInRoom("room", {.messageId = "m-1", .text = "in the clear?"});
    EXPECT_TRUE(log.has("Encrypted room room cannot send message m-1: end-to-end encryption is off"));
    iterate([] { return false; }, std::chrono::seconds(2));
    EXPECT_TRUE(chat("bob").received().empty());
}

// The same room while nothing answers at the key server's address.
class LinphoneTransportNoKeyServerTest : public LinphoneTransportLimeTest {
protected:
    std::string limeServerUrl() const override { return test::kLimeServerUrl; }
};

// liblinphone still rates the peer's device Encrypted then, so the key check passes; the
// message cannot be encrypted, never leaves, and is reported failed.
TEST_F(LinphoneTransportNoKeyServerTest, NothingLeavesAndTheSendIsReportedFailed) {
    std::atomic<int> failed{0};
    EXPECT_CALL(*core("alice").chat, onMessageSendFailed("m-1", _, _)).WillOnce([&] { ++failed; });
    EXPECT_CALL(*core("alice").chat, onMessageDelivered).Times(0);
    EXPECT_CALL(*core("bob").chat, onMessageReceived).Times(0);
    alice().sendMessageInRoom("room", {.messageId = "m-1", .text = "in the clear?"});
    ASSERT_TRUE(iterate([&] { return failed == 1; }, std::chrono::seconds(30))) << serverOutput();
    iterate([] { return false; }, std::chrono::seconds(2));
    EXPECT_TRUE(chat("bob").received().empty());
}

TEST(LinphoneTransportDeviceReadiness, VerifiedDevicesCountAsReady) {
    const std::pair<LinphoneChatRoomSecurityLevel, bool> cases[] = {
        {LinphoneChatRoomSecurityLevelUnsafe, false},
        {LinphoneChatRoomSecurityLevelClearText, false},
        {LinphoneChatRoomSecurityLevelEncrypted, true},
        {LinphoneChatRoomSecurityLevelSafe, true},
    };
    for (const auto& [level, ready] : cases) {
        SCOPED_TRACE(level);
        EXPECT_EQ(LinphoneTransport::isDeviceReady(level), ready);
    }
}

} // namespace
} // namespace vantorel
