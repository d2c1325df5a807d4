// Encrypted group rooms with the stand-in's X3DH key server: the cores register their LIME
// users there, fetch each other's key bundles, and exchange a message and a file that the
// file server only ever holds encrypted. Without a key server nothing goes out.

#include "AttachmentEndpoints.h"
#include "GroupRoomTest.h"
#include "LimeEndpoints.h"
#include "OrgServer.h"
#include "TestPki.h"
#include "misc/FileUtils.h"

#include <fstream>
#include <gtest/gtest.h>

namespace vantorel {
namespace {

using orgserver::AttachmentEndpoints;
using orgserver::LimeEndpoints;
using testing::Return;

class LimeKeyServerTest : public test::GroupRoomTest {
protected:
    void SetUp() override {
        GroupRoomTest::SetUp();
        server.start();
        files = AttachmentEndpoints::install(server);
        keys = LimeEndpoints::install(server, folder.file("lime-server.sqlite3"));
    }
    void TearDown() override {
        waitForOpenKeyRequests();
        GroupRoomTest::TearDown();
        server.stop();
    }

    bool startCores(const std::string& limeUrl) {
        return GroupRoomTest::startCores({"alice", "bob"}, [this, limeUrl](test::SipCore& core) {
            ON_CALL(*core.chat, getLimeServerUrl()).WillByDefault(Return(limeUrl));
            ON_CALL(*core.chat, getAttachmentUploadUrl())
                .WillByDefault(Return(server.url(AttachmentEndpoints::kUploadPath)));
        });
    }
    // liblime leaks the whole core when one of its requests is still open as the core stops:
    // wait until the key server has answered all it was asked and no new request came for a while.
    void waitForOpenKeyRequests() {
        std::size_t seen = 0;
        auto quietSince = std::chrono::steady_clock::now();
        iterate(
            [&] {
                const std::size_t asked = server.requests().forPath(LimeEndpoints::kPath).size();
                if (asked != seen || keys->taken() != keys->answered()) {
                    seen = asked;
                    quietSince = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(500);
            },
            std::chrono::seconds(10));
    }

    test::TempDir folder;
    // The SIP stack checks the server's name as a DNS name.
    orgserver::OrgServer server{"127.0.0.1", orgserver::TestPki::instance().sipStackTls()};
    std::shared_ptr<AttachmentEndpoints> files;
    std::shared_ptr<LimeEndpoints> keys;
};

TEST_F(LimeKeyServerTest, EncryptedRoomCarriesAMessageAndAFileTheServersCannotRead) {
    ASSERT_TRUE(startCores(server.url(LimeEndpoints::kPath))) << serverOutput();
    // Each device registers its LIME user under its GRUU.
    ASSERT_TRUE(iterate([&] { return keys->store().devices().size() == 2; })) << serverOutput();
    for (const std::string& device : keys->store().devices()) {
        EXPECT_NE(device.find(";gr=urn:uuid:"), std::string::npos) << device;
        EXPECT_GT(keys->store().oneTimeKeyCount(device), 0U) << device;
    }
    LinphoneChatRoom* room = createRoom("alice", {"bob"}, true);
    ASSERT_NE(room, nullptr) << serverOutput();
    EXPECT_TRUE(linphone_chat_room_has_capability(room, LinphoneChatRoomCapabilitiesEncrypted));

    LinphoneChatMessage* message = test::sendMarkdown(room, "**Secret** agenda");
    ASSERT_TRUE(iterate([&] { return !chat("bob").received().empty(); })) << serverOutput();
    EXPECT_EQ(chat("bob").received()[0].contentType, "tavimo/markdown");
    EXPECT_EQ(chat("bob").received()[0].text, "**Secret** agenda");
    EXPECT_TRUE(linphone_chat_message_is_secured(chat("bob").received()[0].message));
    EXPECT_TRUE(linphone_chat_message_is_secured(message));
    linphone_chat_message_unref(message);
    // alice fetched bob's bundle, which used up one of his one-time keys.
    const auto requests = server.requests().forPath(LimeEndpoints::kPath);
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const orgserver::LoggedRequest& request) {
        return request.body.size() > 2 && request.body[1] == '\x05';
    }));

    const std::string original = folder.file("plans.bin");
    const std::string content(200 * 1024, 'p');
    std::ofstream(original, std::ios::binary) << content;
    LinphoneChatMessage* file = test::sendFile(room, original, "plans.bin");
    ASSERT_TRUE(iterate([&] { return chat("bob").received().size() == 2; })) << serverOutput();
    linphone_chat_message_unref(file);
    const auto stored = files->files();
    ASSERT_EQ(stored.size(), 1U);
    // The file server holds ciphertext under a neutral name.
    EXPECT_EQ(stored.begin()->second.data.size(), content.size());
    EXPECT_EQ(stored.begin()->second.data.find("pppppppp"), std::string::npos);
    EXPECT_EQ(stored.begin()->second.name.find("plans"), std::string::npos) << stored.begin()->second.name;

    const std::string target = core("bob").folder() + "/plans.bin";
    LinphoneChatMessage* received = chat("bob").received()[1].message;
    ASSERT_TRUE(test::downloadTo(received, target));
    ASSERT_TRUE(iterate([&] {
        return linphone_chat_message_get_state(received) == LinphoneChatMessageStateFileTransferDone;
    })) << linphone_chat_message_state_to_string(linphone_chat_message_get_state(received));
    EXPECT_TRUE(FileUtils::readFile(target) == content);
}

TEST_F(LimeKeyServerTest, WithoutAKeyServerNothingIsSent) {
    ASSERT_TRUE(startCores(test::kLimeServerUrl)) << serverOutput();
    LinphoneChatRoom* room = createRoom("alice", {"bob"}, true);
    ASSERT_NE(room, nullptr) << serverOutput();
    LinphoneChatMessage* message = test::sendMarkdown(room, "**Secret** agenda");
    EXPECT_TRUE(iterate([&] {
        return linphone_chat_message_get_state(message) == LinphoneChatMessageStateNotDelivered;
    })) << linphone_chat_message_state_to_string(linphone_chat_message_get_state(message));
    linphone_chat_message_unref(message);
    test::iterateAllUntil(
        {&core("alice"), &core("bob")}, [] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(chat("bob").received().empty());
}

} // namespace
} // namespace vantorel
