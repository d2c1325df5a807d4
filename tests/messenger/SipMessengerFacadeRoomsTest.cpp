// Two enrolled users chat in a group room driven only through the public facade, as the
// desktop program drives its messenger: the room made by the group-chat focus, the message
// encrypted with keys of the stand-in's key server, its file carried through the stand-in's
// file-transfer server; each user checks what they see through the events their listener was
// told about and the facade's own read operations.

#include "SipChatFixture.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/AttachmentTransferStatus.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/EmojiReaction.h"
#include "communication-sdk/MessageList.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/MessageType.h"
#include "communication-sdk/Messenger.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "misc/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::test {
namespace {

class SipFacadeRooms : public SipChatFileFixture {
protected:
    static Messenger& app(SipDevice& device) { return *device.messenger; }

    // Keeps every answer handed to its callbacks; a request's answer is found by its class.
    ResultCallback keep() {
        return [this](EventPtr event) {
            std::lock_guard lock(answersMutex_);
            answers_.push_back(std::move(event));
        };
    }
    template <class Answer> std::shared_ptr<Answer> answer(const std::string& requestId = "") {
        std::shared_ptr<Answer> found;
        eventuallyOverSip([&] {
            std::lock_guard lock(answersMutex_);
            for (const auto& kept : answers_) {
                const auto typed = std::dynamic_pointer_cast<Answer>(kept);
                if (typed && (requestId.empty() || kept->getRequestId() == requestId)) {
                    found = typed;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // The person as the device's phone book knows them, once it does.
    std::shared_ptr<Participant> person(SipDevice& device, const std::string& user) {
        std::shared_ptr<Participant> found;
        EXPECT_TRUE(eventually([&] { return (found = app(device).getParticipantFromUserId(userId(user))) != nullptr; }))
            << user << " is not in the phone book";
        return found;
    }

    // The written messages of the room's first page as the user pages through them; the
    // notices of membership and subject left out.
    std::vector<std::shared_ptr<MessageNormal>> page(SipDevice& device, const std::shared_ptr<Room>& room) {
        const auto loaded = answer<GetMessagesResp>(app(device).getMessages(room, 0, 50, keep()));
        std::vector<std::shared_ptr<MessageNormal>> messages;
        if (!loaded) {
            ADD_FAILURE() << "no page of messages";
            return messages;
        }
        const MessageList& list = loaded->getMessages();
        for (int index = 0; index < list.size(); ++index) {
            auto normal = std::dynamic_pointer_cast<MessageNormal>(list.at(index));
            if (normal && normal->getMessageType() == MessageTypeNormal) {
                messages.push_back(std::move(normal));
            }
        }
        return messages;
    }

    // Whether the message carries exactly the one reaction of the person with the emoji.
    static bool hasOnlyReaction(const std::shared_ptr<MessageNormal>& message, const std::string& emoji,
                                const std::string& personId) {
        if (!message) {
            return false;
        }
        const auto reactions = message->getReactions();
        return reactions.size() == 1 && reactions.front()->getEmoji() == emoji &&
               reactions.front()->getParticipant() && reactions.front()->getParticipant()->getId() == personId;
    }

    // Bytes that no text in a log or a protocol would hold by chance.
    static std::string fileContent(std::size_t size) {
        std::mt19937 generator(4919);
        std::string content(size, '\0');
        for (char& c : content) {
            c = static_cast<char>(generator());
        }
        return content;
    }
    // The position of the first byte that differs from the expected content (the size when
    // none does).
    static std::size_t firstDifferentByte(const SecureBytes& bytes, const std::string& expected) {
        const auto mismatch =
            std::mismatch(bytes.begin(), bytes.end(), expected.begin(), expected.end(),
                          [](unsigned char byte, char wanted) { return byte == static_cast<unsigned char>(wanted); });
        return static_cast<std::size_t>(mismatch.first - bytes.begin());
    }

    static bool holdsFiles(const std::string& folder) {
        const std::filesystem::recursive_directory_iterator below(folder);
        return std::any_of(begin(below), end(below), [](const auto& entry) { return entry.is_regular_file(); });
    }

    std::string chatLog() const {
        return logLinesAbout({"essage", "eaction", "ttachment", "ownload", "pload", "failed"});
    }

    TempDir picked;

private:
    std::mutex answersMutex_;
    std::vector<EventPtr> answers_;
};

TEST_F(SipFacadeRooms, TwoUsersShareAFileInANewGroupRoomReactToItAndSeeItsEdit) {
    const std::vector<SipDevice*> devices = connectedDevices({"alice", "bob"});
    SipDevice& alice = *devices[0];
    SipDevice& bob = *devices[1];
    const auto bobAtAlice = person(alice, "bob");
    ASSERT_NE(bobAtAlice, nullptr);

    // Alice makes the room and writes in it, with a file she picked.
    const auto made = app(alice).getNewGroupChatRoom("Plans", {bobAtAlice}, keep());
    ASSERT_NE(made, nullptr);
    const auto membership = answer<RoomSetParticipantsResp>();
    ASSERT_TRUE(membership && membership->getSuccess());
    const auto room = app(alice).getRoomFromRoomId(made->getRoomId());
    ASSERT_NE(room, nullptr);

    const std::string content = fileContent(512 * 1024);
    const std::string path = picked.file("plan.pdf");
    ASSERT_TRUE(FileUtils::writeFile(path, content));
    const auto file = app(alice).createAttachment(path, Attachment::getContentTypeFromMimeType("application", "pdf"));
    ASSERT_NE(file, nullptr);
    const auto message = app(alice).createMessage("the plan, first draft");
    ASSERT_TRUE(message->addAttachment(file));
    const auto taken = answer<RoomSendMessageResp>(app(alice).sendMessage(room, message, keep()));
    ASSERT_TRUE(taken && taken->getSuccess()) << (taken ? taken->getError() : std::string("no answer"));

    // Bob is told of the message, then of its file, and opens it.
    ASSERT_TRUE(eventuallyOverSip([&] { return !bob.events().of<AttachmentDownloadUpdate>().empty(); },
                                  std::chrono::seconds(120)))
        << chatLog();
    ASSERT_EQ(bob.events().of<MessageReceived>().size(), 1u);
    const auto received = bob.events().of<MessageReceived>().front();
    ASSERT_TRUE(received->getMessage() && received->getRoom());
    EXPECT_EQ(received->getMessage()->getMessageText(), "the plan, first draft");
    ASSERT_NE(received->getMessage()->getSender(), nullptr);
    EXPECT_EQ(received->getMessage()->getSender()->getId(), userId("alice"));
    EXPECT_EQ(received->getRoom()->getSubject(false), "Plans");
    const auto bobsRooms = answer<GetRoomListResp>(app(bob).getRoomList(false, keep()));
    ASSERT_NE(bobsRooms, nullptr);
    ASSERT_EQ(bobsRooms->getRooms().size(), 1u);
    EXPECT_EQ(bobsRooms->getRooms().front()->getRoomId(), received->getRoom()->getRoomId());
    const auto members = bobsRooms->getRooms().front()->getParticipants();
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members.front()->getId(), userId("alice"));
    const auto download = bob.events().of<AttachmentDownloadUpdate>().front();
    ASSERT_TRUE(download->getSuccess());
    const auto opened = app(bob).getAttachment(download->getAttachmentId());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->getStatus(), AttachmentTransferDone);
    EXPECT_EQ(opened->getFileName(), "plan.pdf");
    EXPECT_EQ(opened->getMimeType(Attachment::kMimeTypeFull), "application/pdf");
    const SecureBytes arrived = opened->getContent();
    EXPECT_EQ(arrived.size(), content.size());
    EXPECT_EQ(firstDifferentByte(arrived, content), content.size()) << "arrived " << arrived.size() << " bytes";
    EXPECT_FALSE(holdsFiles(sipDownloads.path())) << "a plain copy stayed with the SIP stack";
    const auto stored = files->files();
    ASSERT_EQ(stored.size(), 1u);
    const std::string& onServer = stored.begin()->second.data;
    EXPECT_GE(onServer.size(), content.size());
    EXPECT_EQ(onServer.find(content.substr(0, 64)), std::string::npos) << "the file server holds plain bytes";
    EXPECT_EQ(onServer.find(content.substr(content.size() / 2, 64)), std::string::npos);

    // Bob reacts; alice is told and sees the reaction on her message.
    const std::string thumbsUp = "\xF0\x9F\x91\x8D";
    const auto toggled =
        answer<ToggleEmojiReactionResp>(app(bob).toggleEmojiReaction(received->getMessage(), thumbsUp, keep()));
    ASSERT_NE(toggled, nullptr);
    EXPECT_TRUE(hasOnlyReaction(toggled->getMessage(), thumbsUp, userId("bob")));
    ASSERT_TRUE(eventuallyOverSip([&] { return !alice.events().of<EmojiReactionReceived>().empty(); }))
        << chatLog();
    const auto reaction = alice.events().of<EmojiReactionReceived>().front();
    EXPECT_EQ(reaction->getEmoji(), thumbsUp);
    ASSERT_TRUE(reaction->getSender() && reaction->getMessage());
    EXPECT_EQ(reaction->getSender()->getId(), userId("bob"));
    EXPECT_EQ(reaction->getMessage()->getMessageId(), message->getMessageId());
    EXPECT_TRUE(hasOnlyReaction(app(alice).getMessage(message->getMessageId()), thumbsUp, userId("bob")));

    // Alice edits her message; bob is told and reads the new text.
    const auto edited = answer<RoomEditMessageResp>(app(alice).editMessage(message, "the plan, agreed", keep()));
    ASSERT_TRUE(edited && edited->getSuccess());
    ASSERT_TRUE(eventuallyOverSip([&] { return !bob.events().of<RoomMessageEdited>().empty(); })) << chatLog();
    const auto change = bob.events().of<RoomMessageEdited>().front();
    ASSERT_NE(change->getMessage(), nullptr);
    EXPECT_EQ(change->getMessage()->getMessageId(), received->getMessage()->getMessageId());
    EXPECT_EQ(change->getMessage()->getMessageText(), "the plan, agreed");

    // What each of them reads in the room now: the one message, edited, with its file and
    // bob's reaction.
    const std::vector<std::pair<SipDevice*, std::shared_ptr<Room>>> views = {{&alice, room},
                                                                             {&bob, received->getRoom()}};
    for (const auto& [device, itsRoom] : views) {
        SCOPED_TRACE(device == &alice ? "alice" : "bob");
        const auto messages = page(*device, itsRoom);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages.front()->getMessageText(), "the plan, agreed");
        EXPECT_NE(messages.front()->getEdited(), nullptr);
        EXPECT_TRUE(hasOnlyReaction(messages.front(), thumbsUp, userId("bob")));
        const auto attached = messages.front()->getAttachments(true);
        ASSERT_EQ(attached.size(), 1u);
        EXPECT_EQ(attached.front()->getFileName(), "plan.pdf");
    }
}

} // namespace
} // namespace vantorel::test
