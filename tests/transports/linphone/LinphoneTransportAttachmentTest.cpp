// Attachments sent and downloaded by the transports through the stand-in's file-transfer
// endpoints: the bytes come from and go to the chat handler, whole and in order; an
// attachment the chat handler cannot read stops the upload, and so does an upload the
// server refuses.

#include "AttachmentEndpoints.h"
#include "GroupRoomTest.h"
#include "OrgServer.h"
#include "TestPki.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <random>

namespace vantorel {
namespace {

using orgserver::AttachmentEndpoints;
using testing::_;
using testing::Return;

SecureBytes randomSecureBytes(std::size_t size) {
    std::mt19937 generator(99);
    SecureBytes bytes(size);
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<unsigned char>(generator()); });
    return bytes;
}

class LinphoneTransportAttachmentTest : public test::GroupRoomTest {
protected:
    void SetUp() override {
        GroupRoomTest::SetUp();
        server.start();
        files = AttachmentEndpoints::install(server);
        ASSERT_TRUE(startCores({"alice", "bob"}, [this](test::SipCore& core) {
            ON_CALL(*core.chat, getAttachmentUploadUrl())
                .WillByDefault(Return(server.url(AttachmentEndpoints::kUploadPath)));
            ON_CALL(*core.chat, getAttachmentDownloadUrl()).WillByDefault(Return(downloadProxyUrl()));
        })) << serverOutput();
        LinphoneChatRoom* room = createRoom("alice", {"bob"});
        ASSERT_NE(room, nullptr) << serverOutput();
        // Both have joined already: the bindings made now are told so.
        alice().bindRoom(room, "room-a");
        alice().setRoomJoinedFlag(room);
        alice().addChatRoomCallbacks(room);
        LinphoneChatRoom* peerRoom = roomOf("bob", room);
        bob().bindRoom(peerRoom, "room-b");
        bob().setRoomJoinedFlag(peerRoom);
        bob().addChatRoomCallbacks(peerRoom);
        bound = {room, peerRoom};
        ON_CALL(*core("bob").chat, getRoomIdByServerRoomId(_)).WillByDefault(Return("room-b"));
        ON_CALL(*core("alice").chat, readAttachmentChunk("att-1", _, _))
            .WillByDefault([this](std::string, uint64_t offset, uint64_t size) {
                const uint64_t end = std::min<uint64_t>(offset + size, content.size());
                return SecureBytes(content.begin() + static_cast<long>(offset),
                                   content.begin() + static_cast<long>(end));
            });
    }
    void TearDown() override {
        if (bound.size() == 2) {
            alice().unbindRoom(bound[0]);
            bob().unbindRoom(bound[1]);
        }
        GroupRoomTest::TearDown();
        server.stop();
    }

    // The download proxy that the chat handler names; none here.
    virtual std::string downloadProxyUrl() const { return {}; }
    LinphoneTransport& alice() { return *core("alice").transport; }
    LinphoneTransport& bob() { return *core("bob").transport; }
    // Sends the attachment from alice; bob's global id of it once his chat handler has it.
    std::string sendToBob(const std::string& messageId, const std::string& attachmentId) {
        std::string globalId;
        std::atomic<int> received{0};
        EXPECT_CALL(*core("bob").chat,
                    onMessageReceived("room-b", _, "the notes", _, testing::SizeIs(1), _, _, _, true, 1))
            .WillOnce([&](auto, auto, auto, auto, auto, auto, std::string id, auto, auto, auto) {
                globalId = id;
                ++received;
            });
        alice().sendMessageInRoom("room-a", withAttachment(messageId, attachmentId));
        EXPECT_TRUE(iterate([&] { return received == 1; }, std::chrono::seconds(30))) << serverOutput();
        return globalId;
    }
    // The bytes bob's chat handler receives of the attachment, once the end comes.
    SecureBytes downloadByBob(const std::string& globalId, const std::string& attachmentId) {
        SecureBytes downloaded;
        bool ended = false;
        EXPECT_CALL(*core("bob").chat, onAttachmentDownloaded(attachmentId, _, "application", "octet-stream"))
            .WillRepeatedly([&](std::string, SecureBytes chunk, std::string, std::string) {
                ended = chunk.empty();
                downloaded.insert(downloaded.end(), chunk.begin(), chunk.end());
            });
        EXPECT_TRUE(bob().downloadAttachment("m-b", "room-b", globalId, attachmentId));
        EXPECT_TRUE(iterate([&] { return ended; }, std::chrono::seconds(30)));
        return downloaded;
    }
    OutgoingChatMessage withAttachment(const std::string& messageId, const std::string& attachmentId) const {
        return {.messageId = messageId,
                .text = "the notes",
                .attachments = {{attachmentId, "notes.bin", "application", "octet-stream", content.size()}},
                .hasAnyAttachment = true};
    }

    orgserver::OrgServer server{"127.0.0.1", orgserver::TestPki::instance().sipStackTls()};
    std::shared_ptr<AttachmentEndpoints> files;
    std::vector<LinphoneChatRoom*> bound;
    const SecureBytes content = randomSecureBytes(300 * 1024 + 7);
};

TEST_F(LinphoneTransportAttachmentTest, ThePeerDownloadsTheBytesTheChatHandlerGave) {
    std::vector<int32_t> progress;
    ON_CALL(*core("alice").chat, onAttachmentProgress("m-1", "att-1", _))
        .WillByDefault([&](std::string, std::string, int32_t percent) { progress.push_back(percent); });
    std::string globalId;
    std::atomic<int> received{0};
    EXPECT_CALL(*core("bob").chat, createAttachmentForDownload(_, "att-1", "notes.bin", content.size()));
    EXPECT_CALL(*core("bob").chat,
                onMessageReceived("room-b", _, "the notes", _, testing::SizeIs(1), _, _, _, true, 1))
        .WillOnce([&](auto, auto, auto, auto, auto, auto, std::string id, auto, auto, auto) {
            globalId = id;
            ++received;
        });
    alice().sendMessageInRoom("room-a", withAttachment("m-1", "att-1"));
    ASSERT_TRUE(iterate([&] { return received == 1; }, std::chrono::seconds(30))) << serverOutput();
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    const auto stored = files->files();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.begin()->second.name, "att-1@notes.bin");
    EXPECT_TRUE(stored.begin()->second.data == std::string(content.begin(), content.end()));

    SecureBytes downloaded;
    bool ended = false;
    EXPECT_CALL(*core("bob").chat, onAttachmentDownloaded("att-1", _, "application", "octet-stream"))
        .WillRepeatedly([&](std::string, SecureBytes chunk, std::string, std::string) {
            ended = chunk.empty();
            downloaded.insert(downloaded.end(), chunk.begin(), chunk.end());
        });
    EXPECT_FALSE(bob().downloadAttachment("m-b", "room-b", globalId, "other"));
    ASSERT_TRUE(bob().downloadAttachment("m-b", "room-b", globalId, "att-1"));
    ASSERT_TRUE(iterate([&] { return ended; }, std::chrono::seconds(30)));
    EXPECT_TRUE(downloaded == content);
    // The message looked up twice is held once, and let go once its download is over.
    EXPECT_TRUE(log.mentions("is held already"));
    EXPECT_TRUE(iterate([&] { return log.mentions("in final state LinphoneChatMessageStateFileTransferDone"); }));
    EXPECT_FALSE(bob().downloadAttachment("m-b", "room-b", "unknown-id", "att-1"));
    EXPECT_TRUE(log.has("transportMsgId unknown-id was not found"));
}

// Words that are each told apart in a log, of at least the size.
std::string longText(std::size_t size) {
    std::string text;
    for (int word = 0; text.size() < size; ++word) {
        text += "confidential-" + std::to_string(word) + " ";
    }
    return text;
}

TEST_F(LinphoneTransportAttachmentTest, ALongPasteArrivesAndTheRegistrationStays) {
    // As markdown the text travels twice: as source and as its plain rendering.
    const std::string text = longText(60 * 1024);
    std::atomic<int> received{0};
    EXPECT_CALL(*core("bob").chat, onMessageReceived("room-b", _, text, _, testing::IsEmpty(), _, _, _, true, 2))
        .WillOnce([&] { ++received; });
    EXPECT_CALL(*core("alice").chat, onMessageSendFailed).Times(0);
    alice().sendMessageInRoom("room-a", {.messageId = "m-paste", .format = 2, .text = text});
    ASSERT_TRUE(iterate([&] { return received == 1; }, std::chrono::seconds(30))) << serverOutput();
    EXPECT_TRUE(core("alice").isOnline());
    EXPECT_FALSE(log.mentions("channel state changed to [ERROR]"));
}

TEST_F(LinphoneTransportAttachmentTest, NeitherALongTextNorTheFileInfoReachesTheLog) {
    // Longer than one TLS record, so that the body is read and logged in pieces of its own.
    const std::string text = longText(40 * 1024);
    std::atomic<int> received{0};
    EXPECT_CALL(*core("bob").chat, onMessageReceived("room-b", _, text, _, testing::IsEmpty(), _, _, _, true, 1))
        .WillOnce([&] { ++received; });
    alice().sendMessageInRoom("room-a", {.messageId = "m-long", .text = text});
    ASSERT_TRUE(iterate([&] { return received == 1; }, std::chrono::seconds(30))) << serverOutput();
    const std::string globalId = sendToBob("m-5", "att-1");
    ASSERT_FALSE(globalId.empty());
    EXPECT_TRUE(downloadByBob(globalId, "att-1") == content);

    EXPECT_TRUE(log.mentions("bytes not logged]"));
    EXPECT_FALSE(log.mentions("confidential-"));
    EXPECT_FALSE(log.mentions("file-info"));
    EXPECT_FALSE(log.mentions(AttachmentEndpoints::kDownloadPath));
}

TEST_F(LinphoneTransportAttachmentTest, AnAttachmentTheChatHandlerCannotReadStopsTheUpload) {
    std::atomic<int> failed{0};
    EXPECT_CALL(*core("alice").chat, readAttachmentChunk("gone", _, _)).WillRepeatedly(Return(SecureBytes()));
    EXPECT_CALL(*core("alice").chat, onMessageSendFailed("m-2", _, _)).WillOnce([&] { ++failed; });
    EXPECT_CALL(*core("bob").chat, onMessageReceived).Times(0);
    alice().sendMessageInRoom("room-a", withAttachment("m-2", "gone"));
    ASSERT_TRUE(iterate([&] { return failed == 1; }, std::chrono::seconds(30)));
    // Nothing more arrives, and no file with made-up bytes is stored.
    iterate([] { return false; }, std::chrono::seconds(2));
    EXPECT_TRUE(files->files().empty());
    EXPECT_TRUE(log.has("Attachment gone cannot be read: upload of message m-2 stopped"));
}

TEST_F(LinphoneTransportAttachmentTest, AChunkLongerThanAskedIsCutToTheAskedSize) {
    // The chat handler answers with the asked bytes and a tail that does not belong there.
    EXPECT_CALL(*core("alice").chat, readAttachmentChunk("att-1", _, _))
        .WillRepeatedly([this](std::string, uint64_t offset, uint64_t size) {
            const uint64_t end = std::min<uint64_t>(offset + size, content.size());
            SecureBytes bytes(content.begin() + static_cast<long>(offset), content.begin() + static_cast<long>(end));
            bytes.insert(bytes.end(), 64 * 1024, 0x43);
            return bytes;
        });
    const std::string globalId = sendToBob("m-4", "att-1");
    ASSERT_FALSE(globalId.empty());
    const auto stored = files->files();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored.begin()->second.data == std::string(content.begin(), content.end()));
    EXPECT_TRUE(log.mentions("cut to the chunk"));
}

TEST_F(LinphoneTransportAttachmentTest, AnUploadTheServerRefusesIsReportedFailed) {
    files->failUploadsWith(500);
    std::atomic<int> failed{0};
    EXPECT_CALL(*core("alice").chat, onMessageSendFailed("m-3", _, _)).WillOnce([&] { ++failed; });
    EXPECT_CALL(*core("alice").chat, onMessageDelivered).Times(0);
    EXPECT_CALL(*core("bob").chat, onMessageReceived).Times(0);
    alice().sendMessageInRoom("room-a", withAttachment("m-3", "att-1"));
    ASSERT_TRUE(iterate([&] { return failed == 1; }, std::chrono::seconds(30))) << serverOutput();
    iterate([] { return false; }, std::chrono::seconds(2));
    EXPECT_TRUE(files->files().empty());
}

// The chat handler's send pass runs after a turn, whose wait was chosen before it: a turn
// that found nothing on its way asked for an idle core's wait, which must not hold back the
// message or upload the pass then handed over, nor outlast them.
TEST_F(LinphoneTransportAttachmentTest, WorkHandedOverAfterATurnShortensItsWaitUntilItIsDone) {
    ASSERT_TRUE(iterate([this] { return alice().waitAfterHandlers(100) == 100; })) << "nothing on its way";
    EXPECT_EQ(alice().waitAfterHandlers(0), 0) << "nothing to drive stays so";
    struct Case {
        const char* what;
        OutgoingChatMessage message;
        int32_t wait;
    };
    for (const auto& [what, message, wait] :
         {Case{"an upload", withAttachment("m-6", "att-1"), 1},
          Case{"a text message", {.messageId = "m-7", .text = "plain words"}, 15}}) {
        std::atomic<bool> delivered{false};
        EXPECT_CALL(*core("alice").chat, onMessageDelivered(message.messageId, _, _, _))
            .WillOnce([&] { delivered = true; });
        alice().sendMessageInRoom("room-a", message);
        EXPECT_EQ(alice().waitAfterHandlers(100), wait) << what;
        EXPECT_EQ(alice().waitAfterHandlers(1), 1) << what;
        ASSERT_TRUE(iterate([&] { return delivered.load(); }, std::chrono::seconds(30))) << what;
        EXPECT_TRUE(iterate([this] { return alice().waitAfterHandlers(100) == 100; })) << what << " is done";
    }
}

// With a download proxy named, the receiving core asks the proxy for the file message's
// download link instead of fetching the link itself.
class LinphoneTransportDownloadProxyTest : public LinphoneTransportAttachmentTest {
protected:
    std::string downloadProxyUrl() const override { return server.url(AttachmentEndpoints::kProxyPath); }
};

TEST_F(LinphoneTransportDownloadProxyTest, TheAttachmentComesWholeThroughTheProxy) {
    const std::string globalId = sendToBob("m-1", "att-1");
    ASSERT_FALSE(globalId.empty());
    EXPECT_TRUE(downloadByBob(globalId, "att-1") == content);
    const auto stored = files->files();
    ASSERT_EQ(stored.size(), 1u);
    const auto proxied = server.requests().forPath(AttachmentEndpoints::kProxyPath);
    ASSERT_EQ(proxied.size(), 1u);
    EXPECT_EQ(proxied[0].method, "GET");
    EXPECT_EQ(proxied[0].header("From").rfind("sip:bob@", 0), 0u);
    EXPECT_EQ(proxied[0].query.rfind("target=", 0), 0u);
    EXPECT_NE(proxied[0].query.find(stored.begin()->first), std::string::npos) << proxied[0].query;
    EXPECT_TRUE(server.requests().forPath(AttachmentEndpoints::kDownloadPath).empty());
}

TEST(LinphoneTransportTransferPercent, IsZeroWithoutATotal) {
    EXPECT_EQ(LinphoneTransport::transferPercent(0, 0), 0);
    EXPECT_EQ(LinphoneTransport::transferPercent(512, 0), 0);
    EXPECT_EQ(LinphoneTransport::transferPercent(512, 2048), 25);
    EXPECT_EQ(LinphoneTransport::transferPercent(4096, 2048), 100);
}

} // namespace
} // namespace vantorel
