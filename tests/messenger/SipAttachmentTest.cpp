// Files between two engines enrolled at the stand-in: real SIP transports registered at the
// local registrar, a group room made by the group-chat focus and encrypted with keys of the
// stand-in's key server, the file carried through the stand-in's file-transfer server.

#include "AttachmentEndpoints.h"
#include "ChatFocusProcess.h"
#include "LimeEndpoints.h"
#include "OrgServer.h"
#include "SipChatFixture.h"
#include "TestPki.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/AttachmentTransferStatus.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"
#include "handlers/chat/AttachmentLoader.h"
#include "misc/FileUtils.h"
#include "misc/safeFileName.h"
#include "transports/linphone/LinphoneLogging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

namespace vantorel::test {
namespace {

std::string randomContent(std::size_t size) {
    std::mt19937 generator(42);
    std::string content(size, '\0');
    for (char& c : content) {
        c = static_cast<char>(generator());
    }
    return content;
}

// The regular files anywhere below the folder.
std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

class SipAttachments : public SipChatFileFixture {
protected:
    // The transfer lines of both engines' log, for failure messages.
    std::string transferLog() const {
        return logLinesAbout({"ttachment", "ile transfer", "pload", "ownload", "ending", "failed"});
    }

    TempDir picked;
};

TEST_F(SipAttachments, AFileWithAHostileNameArrivesIntactAndTheFileServerHoldsOnlyCiphertext) {
    const std::vector<SipDevice*> devices = connectedDevices({"alice", "bob"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    const auto room = newRoom(alice, {"bob"});

    const std::string content = randomContent(5 * 1024 * 1024);
    const std::string path = picked.file("report.pdf");
    ASSERT_TRUE(FileUtils::writeFile(path, content));
    const auto attachment = std::make_shared<Attachment>(path, "application", "pdf", alice.engine().shared_from_this());
    // A sender that names its file to reach outside the receiver's folders.
    attachment->setFileName("../../..//home/\x01evil\\..\\report.pdf");
    const auto message = std::make_shared<MessageNormal>("the report", alice.engine().shared_from_this());
    ASSERT_TRUE(message->addAttachment(attachment));
    alice.engine().sendMessage(room, message, [](EventPtr) {});

    // A transfer of some megabytes under the sanitizers takes its time.
    ASSERT_TRUE(eventuallyOverSip([&] { return !bob.events().of<AttachmentDownloadUpdate>().empty(); },
                                  std::chrono::seconds(120)))
        << "received: " << bob.events().of<MessageReceived>().size() << "\n" << transferLog();
    const auto update = bob.events().of<AttachmentDownloadUpdate>().front();
    ASSERT_TRUE(update->getSuccess());
    EXPECT_EQ(update->getMessage()->getMessageText(), "the report");

    const auto received = AttachmentLoader(bob.engine().getMainDatabase(), bob.engine().shared_from_this())
                              .getAttachment(update->getAttachmentId());
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->getStatus(), AttachmentTransferDone);
    EXPECT_EQ(received->getFileName(), safeFileName(received->getFileName()));
    EXPECT_EQ(received->getFileName().find_first_of("/\\\x01"), std::string::npos) << received->getFileName();
    EXPECT_EQ(received->getMimeType(Attachment::kMimeTypeFull), "application/pdf");
    const SecureBytes arrived = received->getContent();
    const auto firstDifference = [&](const SecureBytes& bytes) {
        const auto mismatch =
            std::mismatch(bytes.begin(), bytes.end(), content.begin(), content.end(),
                          [](unsigned char byte, char expected) { return byte == static_cast<unsigned char>(expected); });
        return static_cast<std::size_t>(mismatch.first - bytes.begin());
    };
    const SecureBytes sent = AttachmentLoader(alice.engine().getMainDatabase(), alice.engine().shared_from_this())
                                 .getAttachment(attachment->getAttachmentId())
                                 ->getContent();
    EXPECT_EQ(firstDifference(sent), content.size()) << "the sender's stored copy";
    EXPECT_EQ(arrived.size(), content.size());
    EXPECT_EQ(firstDifference(arrived), content.size()) << "arrived " << arrived.size() << " bytes";
    EXPECT_EQ(FileUtils::readFile(received->getFilePath()).find(content.substr(0, 64)), std::string::npos)
        << "stored only encrypted";
    EXPECT_TRUE(filesBelow(sipDownloads.path()).empty()) << "a plain copy stayed with the SIP stack";

    const auto stored = files->files();
    ASSERT_EQ(stored.size(), 1u);
    const std::string& onServer = stored.begin()->second.data;
    EXPECT_GE(onServer.size(), content.size());
    EXPECT_EQ(onServer.find(content.substr(0, 64)), std::string::npos) << "the file server holds plain bytes";
    EXPECT_EQ(onServer.find(content.substr(content.size() / 2, 64)), std::string::npos);
}

// The file server refuses every upload: the message is tried again after a wait, five times
// in all, and then shows as not delivered; bob gets nothing.
TEST_F(SipAttachments, AFileTheServerRefusesIsTriedFiveTimesAndThenFails) {
    const std::vector<SipDevice*> devices = connectedDevices({"alice", "bob"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    const auto room = newRoom(alice, {"bob"});
    files->failUploadsWith(500);

    const std::string path = picked.file("refused.pdf");
    ASSERT_TRUE(FileUtils::writeFile(path, randomContent(16 * 1024)));
    const auto message = std::make_shared<MessageNormal>("refused file", alice.engine().shared_from_this());
    ASSERT_TRUE(message->addAttachment(
        std::make_shared<Attachment>(path, "application", "pdf", alice.engine().shared_from_this())));
    alice.engine().sendMessage(room, message, [](EventPtr) {});

    // Four waits of ten seconds between the five attempts.
    ASSERT_TRUE(eventuallyOverSip([&] { return !alice.events().of<MessageDeliveryFailed>().empty(); },
                                  std::chrono::seconds(240)))
        << transferLog();
    const auto uploads = fileServer.requests().forPath(orgserver::AttachmentEndpoints::kUploadPath);
    const auto isForm = [](const auto& upload) { return !upload.body.empty(); };
    const auto forms = std::count_if(uploads.begin(), uploads.end(), isForm);
    EXPECT_EQ(forms, 5) << transferLog();
    EXPECT_EQ(alice.events().of<MessageDeliveryFailed>().front()->getMessage()->getMessageId(),
              message->getMessageId());
    const auto stored = alice.engine().getMessage(message->getMessageId());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getStatus(), ChatMessageStatusErrorSent);
    EXPECT_TRUE(files->files().empty());
    EXPECT_TRUE(bob.events().of<MessageReceived>().empty());
}

// What the users write and name never reaches the log, at its highest level and with the SIP
// stack logging everything: a message, a markdown message, a file's name, an edit, a reaction
// and two subjects, each carrying a marker, pass between two engines.
TEST_F(SipAttachments, NoTextNameReactionOrSubjectReachesTheLogOfEitherEngine) {
    LinphoneLoggingService* service = linphone_logging_service_get();
    const unsigned mask = linphone_logging_service_get_log_level_mask(service);
    LinphoneLoggingSingleton::instance().enableAllLevels();
    const std::vector<SipDevice*> devices = connectedDevices({"alice", "bob"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    MessengerImpl& engine = alice.engine();
    auto room = newRoom(alice, {"bob"});
    engine.getMainDatabase()->setRoomSubject("qzm1subject", room->getRoomId());
    room = std::make_shared<Room>(room->getRoomId(), engine.getMainDatabase(), engine.shared_from_this());

    // A markdown message, filed as the send pass takes it; the next message sets the pass off.
    engine.getMainDatabase()->insertMessage("markdown-1", room->getRoomId(), userId("alice"), "**qzm4markdown**",
                                            ChatMessageStatusPending, 0, 2);
    const std::string path = picked.file("qzm2name.pdf");
    ASSERT_TRUE(FileUtils::writeFile(path, randomContent(4096)));
    const auto message = std::make_shared<MessageNormal>("qzm3text", engine.shared_from_this());
    ASSERT_TRUE(message->addAttachment(
        std::make_shared<Attachment>(path, "application", "pdf", engine.shared_from_this())));
    engine.sendMessage(room, message, [](EventPtr) {});
    ASSERT_TRUE(eventuallyOverSip([&] { return !bob.events().of<AttachmentDownloadUpdate>().empty(); }))
        << transferLog();
    ASSERT_TRUE(eventuallyOverSip([&] { return bob.events().of<MessageReceived>().size() == 2; })) << transferLog();

    const auto stored = engine.getMessage(message->getMessageId());
    ASSERT_NE(stored, nullptr);
    engine.editMessage(stored, "qzm5edit", [](EventPtr) {});
    engine.toggleEmojiReaction(stored, "qzm6reaction", [](EventPtr) {});
    engine.setSubject(room, "qzm7subject", [](EventPtr) {});
    ASSERT_TRUE(eventuallyOverSip([&] {
        return !bob.events().of<RoomMessageEdited>().empty() && !bob.events().of<EmojiReactionReceived>().empty() &&
               !bob.events().of<RoomSubjectChanged>().empty() &&
               bob.events().of<RoomSubjectChanged>().back()->getRoom()->getSubject(false) == "qzm7subject";
    })) << transferLog();
    linphone_logging_service_set_log_level_mask(service, mask);

    for (const char* marker : {"qzm1", "qzm2", "qzm3", "qzm4", "qzm5", "qzm6", "qzm7"}) {
        SCOPED_TRACE(marker);
        std::string lines;
        for (const auto& line : log.captured()) {
            if (line.text.find(marker) != std::string::npos) {
                lines += std::to_string(line.level) + " " + line.text.substr(0, 600) + "\n";
            }
        }
        EXPECT_EQ(lines, "");
    }
}

// The key server is down when a message with a file is to be encrypted: the file may reach the
// file server, but the message that names it cannot be encrypted and fails, each time it is
// tried. That failure is not final: the message goes out with its file, once, when the key
// server answers again, and bob's engine downloads the file whole.
TEST_F(SipAttachments, AFileThatCouldNotBeSentEncryptedGoesOutOnceTheKeyServerIsBack) {
    const std::vector<SipDevice*> devices = connectedDevices({"alice", "bob"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    ASSERT_TRUE(bothDevicesKeysPublished());
    keys->setAvailable(false);
    const auto room = newRoom(alice, {"bob"});

    const std::string content = randomContent(256 * 1024);
    const std::string path = picked.file("notes.bin");
    ASSERT_TRUE(FileUtils::writeFile(path, content));
    const auto message = std::make_shared<MessageNormal>("sealed notes", alice.engine().shared_from_this());
    ASSERT_TRUE(message->addAttachment(
        std::make_shared<Attachment>(path, "application", "octet-stream", alice.engine().shared_from_this())));
    alice.engine().sendMessage(room, message, [](EventPtr) {});

    const std::string failed = sendingFailedLine(*message, *room);
    ASSERT_TRUE(eventuallyOverSip([&] { return keys->refused() > 0 && log.count(failed) >= 2; }))
        << transferLog();
    EXPECT_TRUE(bob.events().of<MessageReceived>().empty());

    keys->setAvailable(true);
    ASSERT_TRUE(eventuallyOverSip([&] { return !bob.events().of<AttachmentDownloadUpdate>().empty(); }))
        << transferLog();
    EXPECT_TRUE(alice.events().of<MessageDeliveryFailed>().empty()) << "the failure was taken as final";
    const auto update = bob.events().of<AttachmentDownloadUpdate>().front();
    ASSERT_TRUE(update->getSuccess());
    EXPECT_EQ(update->getMessage()->getMessageText(), "sealed notes");
    const auto received = AttachmentLoader(bob.engine().getMainDatabase(), bob.engine().shared_from_this())
                              .getAttachment(update->getAttachmentId());
    ASSERT_NE(received, nullptr);
    const SecureBytes arrived = received->getContent();
    EXPECT_TRUE(std::equal(arrived.begin(), arrived.end(), content.begin(), content.end(),
                           [](unsigned char byte, char expected) { return byte == static_cast<unsigned char>(expected); }))
        << "arrived " << arrived.size() << " bytes of " << content.size();
    EXPECT_EQ(bob.events().of<MessageReceived>().size(), 1u);
}

} // namespace
} // namespace vantorel::test
