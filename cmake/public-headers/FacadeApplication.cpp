// An application's messenger as the desktop program writes it, compiled with nothing but the
// public include folder on its path: the facade's headers must be enough to derive from it,
// call it, and read the objects and events it hands out.

#include "communication-sdk/Attachment.h"
#include "communication-sdk/AttachmentTransferStatus.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/CallEvents.h"
#include "communication-sdk/CallHistory.h"
#include "communication-sdk/CallHistoryEntry.h"
#include "communication-sdk/CallState.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/EmojiReaction.h"
#include "communication-sdk/Event.h"
#include "communication-sdk/MessageList.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/MessageType.h"
#include "communication-sdk/Messenger.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/SecureString.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

// Drives the messenger from a derived class. Its two overrides each keep just the latest thing
// they are given: notify() the event, log() the line. startUp() then goes through the calls an
// application makes and leaves its last result in lastLine.
class ApplicationMessenger : public vantorel::Messenger {
public:
    // The storage folder serves twice, as itself and as the base of the fourth path: "/tmp" gives
    // "/tmp/SipConfig".
    ApplicationMessenger(const std::string& storage, const std::string& temp)
        : vantorel::Messenger(vantorel::CoreTypeLegacy, storage, temp, storage + "/SipConfig", "", "", "",
                              nullptr, nullptr, "", nullptr) {}

    // The call carries no argument, so the event is fetched with getEvent(). Storing it lets go of
    // the one held before.
    void notify() override { events = getEvent(); }
    // Level and text are joined without a separator: level 3 with "ready" becomes "3ready". The
    // line must be a terminated string, since it is appended as one.
    void log(int level, const char* line) override { lastLine = std::to_string(level) + line; }

    // Capabilities and the phonebook setting go in before start(); enrolment is asked for after
    // it, and only when isProvisioned() says no.
    void startUp() {
        setClientCapabilities({vantorel::VOIP, vantorel::MESSAGE, vantorel::MIGRATION});
        setPhonebookAndSettingsSeconds(10);
        start();
        if (!isProvisioned(true)) {
            doProvisioning("https://enrol.example.org/", [](vantorel::EventPtr) {});
        }
        getFavorites(vantorel::PhonebookSortOrder::FirstName);
        // An empty pointer spelled with its element type reaches overload resolution as a
        // shared_ptr to Participant; a bare nullptr would arrive as nullptr_t.
        doCall(std::shared_ptr<vantorel::Participant>(), false);
        doHangup(std::shared_ptr<vantorel::Call>(), nullptr);
        sendMessage(nullptr, nullptr, nullptr);
        getMessages(0, 50, [](vantorel::EventPtr) {});
        // An integer does not convert to an enumeration by itself, so the cast supplies the type
        // without naming an enumerator.
        createParticipant("sip:someone@example.org", "Unknown", "Name",
                          static_cast<vantorel::ParticipantType>(0));
        // The braces fix the argument as a 64-bit unsigned number; a plain 2 would be an int.
        setValue("desktop/emoji", "emojiVariant", std::uint64_t{2});
        // The inner read is evaluated first, so what it returns is written back under the same two
        // names.
        setValue("desktop/emoji", "emojiHistory", getValue("desktop/emoji", "emojiHistory", ""));
        const vantorel::SecureString key = getDatabaseKey();
        // Of the key only its length enters the text. The last two counts are added before they
        // become text: 3 unread and 2 missed append "5", not "32".
        lastLine = getSdkVersion() + std::to_string(key.size()) +
                   std::to_string(verifyDatabaseExportCode("0000")) +
                   std::to_string(getNofUnreadMessages() + getMissedCallCount());
    }

    // Holds one event at a time in spite of its name, and shares ownership until the next
    // notify().
    std::shared_ptr<vantorel::Event> events;
    // Written by log() and by startUp(); the later write replaces the earlier.
    std::string lastLine;
};

} // namespace

// Has external linkage, which gives the class in the unnamed namespace a user that the compiler
// must translate. stop() comes before the messenger is destroyed at the end of the scope.
void facadeApplication() {
    ApplicationMessenger messenger("/tmp", "/tmp");
    messenger.startUp();
    messenger.stop();
}

namespace {

// What an application reads from the objects the facade hands out and from the events its
// listener and callbacks receive: the same folder must declare all of them.
class ApplicationChat {
public:
    explicit ApplicationChat(vantorel::Messenger& messenger) : messenger_(messenger) {}

    // Each request gets the same callback, so the answers meet again in read(). The file is added
    // to the message before it is sent.
    void share(const std::shared_ptr<vantorel::Participant>& person, const std::string& path) {
        const auto room = messenger_.getNewGroupChatRoom("Plans", {person}, keep());
        const auto file = messenger_.createAttachment(
            path, vantorel::Attachment::getContentTypeFromMimeType("application", "pdf"));
        const auto message = messenger_.createMessage("the plan");
        message->addAttachment(file);
        // The room is looked up again by its id. Only this request's id is kept; read() recognises
        // the answers to the others by their type alone.
        awaited_ = messenger_.sendMessage(messenger_.getRoomFromRoomId(room->getRoomId()), message, keep());
        messenger_.toggleEmojiReaction(message, "+1", keep());
        messenger_.editMessage(message, "the plan, agreed", keep());
        messenger_.getMessages(room, 0, 50, keep());
    }

    // Works in two independent steps: the answer to the awaited send is matched by request id,
    // then the first fitting type in the chain handles the event. An event that fits none leaves
    // lastNote as it was.
    void read(const vantorel::EventPtr& event) {
        if (event->getRequestId() == awaited_) {
            if (const auto sent = std::dynamic_pointer_cast<vantorel::RoomSendMessageResp>(event)) {
                // The room is read only after a success; a failure notes the error text.
                note(sent->getSuccess() ? sent->getRoom()->getRoomId() : sent->getError());
            }
        }
        // Text, sender and subject run together: "hi" from "bob" in "Plans" is noted as
        // "hibobPlans".
        if (const auto received = std::dynamic_pointer_cast<vantorel::MessageReceived>(event)) {
            note(received->getMessage()->getMessageText() + received->getMessage()->getSender()->getId() +
                 received->getRoom()->getSubject(false));
        } else if (const auto download = std::dynamic_pointer_cast<vantorel::AttachmentDownloadUpdate>(event)) {
            // The update is used only for its attachment id; the object itself comes from the
            // messenger, and readFile() passes over it until the transfer is done.
            readFile(messenger_.getAttachment(download->getAttachmentId()));
        } else if (const auto reaction = std::dynamic_pointer_cast<vantorel::EmojiReactionReceived>(event)) {
            note(reaction->getEmoji() + reaction->getSender()->getId() + reaction->getMessage()->getMessageId());
        } else if (const auto edit = std::dynamic_pointer_cast<vantorel::RoomMessageEdited>(event)) {
            note(edit->getMessage()->getMessageText());
        } else if (const auto rooms = std::dynamic_pointer_cast<vantorel::GetRoomListResp>(event)) {
            for (const auto& room : rooms->getRooms()) {
                // Each note replaces the one before, so the last member visited stays; a room
                // without participants changes nothing.
                for (const auto& member : room->getParticipants()) {
                    note(member->getId());
                }
            }
        } else if (const auto page = std::dynamic_pointer_cast<vantorel::GetMessagesResp>(event)) {
            readPage(page->getMessages());
        } else if (const auto toggled = std::dynamic_pointer_cast<vantorel::ToggleEmojiReactionResp>(event)) {
            readMessage(toggled->getMessage());
        } else if (const auto call = std::dynamic_pointer_cast<vantorel::CallResp>(event)) {
            readCall(call->getCall());
        } else if (const auto incoming = std::dynamic_pointer_cast<vantorel::IncomingCall>(event)) {
            messenger_.doAnswer(incoming->getCall(), false);
        }
    }

    void readCalls() {
        for (const auto& entry : messenger_.getCallHistory(10)->getEntries()) {
            // Direction and status are appended as numbers: id "a" with 1 and 2 reads "a12".
            note(entry->getCallId() + std::to_string(entry->getDirection()) + std::to_string(entry->getStatus()));
        }
    }

    std::string lastNote;

private:
    vantorel::ResultCallback keep() {
        // Captures the pointer to this object, not a copy, so that whatever read() notes ends up
        // in this lastNote.
        return [this](vantorel::EventPtr event) { read(event); };
    }
    void note(const std::string& text) { lastNote = text; }

    void readPage(const vantorel::MessageList& list) {
        for (int index = 0; index < list.size(); ++index) {
            // An entry of another class gives a null pointer here, which is why the next condition
            // tests the pointer before asking for the type.
            const auto normal = std::dynamic_pointer_cast<vantorel::MessageNormal>(list.at(index));
            if (normal && normal->getMessageType() == vantorel::MessageTypeNormal) {
                readMessage(normal);
            }
        }
    }
    // Notes overwrite one another in this order: text, reactions, files. What remains is the last
    // finished file, else the last reaction, else the text.
    void readMessage(const std::shared_ptr<vantorel::MessageNormal>& message) {
        note(message->getMessageText() + (message->getEdited() ? " (edited)" : ""));
        for (const auto& reaction : message->getReactions()) {
            note(reaction->getEmoji() + reaction->getParticipant()->getId());
        }
        for (const auto& file : message->getAttachments(true)) {
            readFile(file);
        }
    }
    void readFile(const std::shared_ptr<vantorel::Attachment>& file) {
        // The content is asked for only once the transfer is done, and only its size in bytes
        // enters the note.
        if (file->getStatus() == vantorel::AttachmentTransferDone) {
            const vantorel::SecureBytes content = file->getContent();
            note(file->getFileName() + file->getMimeType(vantorel::Attachment::kMimeTypeFull) +
                 std::to_string(content.size()));
        }
    }
    void readCall(const std::shared_ptr<vantorel::Call>& call) {
        const auto legs = call->getParticipants(true);
        // The emptiness test must stay first, because front() on an empty list is undefined. Only
        // the first leg decides whether the call is noted.
        if (!legs.empty() && call->getParticipantCallState(legs.front()) == vantorel::CallStateCallConnected) {
            note(call->getId());
        }
    }

    // Borrowed, not owned: the messenger must outlive this object.
    vantorel::Messenger& messenger_;
    // Request id of the last send from share(); empty before that.
    std::string awaited_;
};

} // namespace

// share() runs first, so that awaited_ is set when read() compares an event with it.
void applicationChat(vantorel::Messenger& messenger) {
    ApplicationChat chat(messenger);
    chat.share(messenger.getParticipantFromUserId("bob"), "/tmp/plan.pdf");
    chat.read(messenger.getEvent());
    chat.readCalls();
}
