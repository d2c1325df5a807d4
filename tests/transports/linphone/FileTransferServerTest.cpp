// Attachments of group rooms through the stand-in's file-transfer endpoints: the sender's
// core uploads the file, the peer's core downloads the same bytes; a failed upload leaves
// the message undelivered.

#include "AttachmentEndpoints.h"
#include "GroupRoomTest.h"
#include "OrgServer.h"
#include "TestPki.h"
#include "misc/FileUtils.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace vantorel {
namespace {

using orgserver::AttachmentEndpoints;
using testing::Return;

// Bytes that no compression shortens.
std::string randomBytes(std::size_t size) {
    // The fixed seed gives the same bytes in each run, so a failing transfer can be repeated with
    // identical content.
    std::mt19937 generator(27);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        // The cast keeps the low 8 bits of each 32-bit number, so zero bytes and line ends can
        // occur, and the files must be handled as binary.
        byte = static_cast<char>(generator());
    }
    return bytes;
}

class FileTransferServerTest : public test::GroupRoomTest {
protected:
    void SetUp() override {
        GroupRoomTest::SetUp();
        // The server runs and has its endpoints before the cores start, because the callback below
        // reads the upload address from it.
        server.start();
        files = AttachmentEndpoints::install(server);
        ASSERT_TRUE(startCores({"alice", "bob"}, [this](test::SipCore& core) {
            ON_CALL(*core.chat, getAttachmentUploadUrl())
                .WillByDefault(Return(server.url(AttachmentEndpoints::kUploadPath)));
        })) << serverOutput();
        room = createRoom("alice", {"bob"});
        ASSERT_NE(room, nullptr) << serverOutput();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test sends it.
        std::ofstream(original, std::ios::binary) << content;
    }
    void TearDown() override {
        GroupRoomTest::TearDown();
        server.stop();
    }

    // The SIP stack checks the server's name as a DNS name.
    orgserver::OrgServer server{"127.0.0.1", orgserver::TestPki::instance().sipStackTls()};
    std::shared_ptr<AttachmentEndpoints> files;
    LinphoneChatRoom* room = nullptr;
    test::TempDir folder;
    // Members are initialised in the order of declaration, so this path must stay below the folder
    // it is made from.
    const std::string original = folder.file("notes.bin");
    const std::string content = randomBytes(300 * 1024);
};

TEST_F(FileTransferServerTest, PeerDownloadsTheBytesThatWereSent) {
    LinphoneChatMessage* message = test::sendFile(room, original, "notes.bin");
    ASSERT_TRUE(iterate([&] { return !chat("bob").received().empty(); }))
        << linphone_chat_message_state_to_string(linphone_chat_message_get_state(message)) << " after "
        << server.requests().size() << " requests";
    // Only the failed state is ruled out; the test does not wait for a particular successful one.
    EXPECT_NE(linphone_chat_message_get_state(message), LinphoneChatMessageStateNotDelivered);
    linphone_chat_message_unref(message);

    // The upload: an empty POST, then the form with the file.
    const auto uploads = server.requests().forPath(AttachmentEndpoints::kUploadPath);
    // A fatal check, since the lines below index both requests.
    ASSERT_EQ(uploads.size(), 2U);
    EXPECT_TRUE(uploads[0].body.empty());
    // rfind with position 0 matches only at the start, so parameters after the media type, such as
    // the boundary, do not matter.
    EXPECT_EQ(uploads[1].header("Content-Type").rfind("multipart/form-data", 0), 0U);
    const auto stored = files->files();
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored.begin()->second.name, "notes.bin");
    // Compared inside EXPECT_TRUE so that a mismatch does not print 307200 bytes.
    EXPECT_TRUE(stored.begin()->second.data == content);

    const std::string target = core("bob").folder() + "/downloads-notes.bin";
    LinphoneChatMessage* received = chat("bob").received()[0].message;
    ASSERT_TRUE(test::downloadTo(received, target));
    // The call above only has to accept the download; the file is complete once the message
    // reaches this state, so it is read after the wait.
    ASSERT_TRUE(iterate([&] {
        return linphone_chat_message_get_state(received) == LinphoneChatMessageStateFileTransferDone;
    })) << linphone_chat_message_state_to_string(linphone_chat_message_get_state(received));
    const auto downloads = server.requests().forPath(AttachmentEndpoints::kDownloadPath);
    ASSERT_EQ(downloads.size(), 1U);
    // The id asked for is the key under which the upload was stored, which ties the peer's
    // download to that file.
    EXPECT_EQ(downloads[0].query, "id=" + stored.begin()->first);
    EXPECT_TRUE(FileUtils::readFile(target) == content);
}

TEST_F(FileTransferServerTest, FailedUploadLeavesTheMessageUndelivered) {
    // Set before sending, so the upload meets the error.
    files->failUploadsWith(500);
    LinphoneChatMessage* message = test::sendFile(room, original, "notes.bin");
    EXPECT_TRUE(iterate([&] {
        return linphone_chat_message_get_state(message) == LinphoneChatMessageStateNotDelivered;
    })) << linphone_chat_message_state_to_string(linphone_chat_message_get_state(message));
    linphone_chat_message_unref(message);
    // Checked after the wait for the failed state, when the upload has already been refused.
    EXPECT_TRUE(files->files().empty());
    EXPECT_TRUE(chat("bob").received().empty());
}

} // namespace
} // namespace vantorel
