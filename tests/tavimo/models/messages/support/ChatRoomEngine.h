#pragma once

// A real engine, enrolled at the stand-in organisation server, with room r1 shared with Bob
// Tester. Its SIP layer is the fake transport: what the SIP stack would report (a delivery, a
// message, an edit, a reaction from Bob) is handed to the chat handler on the core thread, from
// inside the transport's iterate, where the SIP stack's callbacks run.

#include "EngineRequests.h"
#include "FakeTransport.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/AttachmentTransferStatus.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"
#include "handlers/chat/ChatCallbackHandler.h"
#include "handlers/state/ServiceLocator.h"
#include "handlers/state/SystemStateHandler.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace messagestest {

class CoreThreadTransport : public vantorel::test::FakeTransport {
public:
    using Action = std::function<void(vantorel::ChatCallbackHandler&)>;

    // The number of actions queued so far, this one included.
    std::size_t onCoreThread(Action action) {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(action));
        return ++queued_;
    }
    // How many actions have run to their end.
    std::size_t finished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

    int32_t iterate() override {
        std::vector<Action> actions;
        {
            std::lock_guard lock(mutex_);
            actions.swap(pending_);
        }
        for (const Action& action : actions) {
            action(*chatCallbackHandler());
            std::lock_guard lock(mutex_);
            ++finished_;
        }
        return FakeTransport::iterate();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Action> pending_;
    std::size_t queued_ = 0;
    std::size_t finished_ = 0;
};

class ChatRoomEngine final : public vantorel::test::EnrolledEngine {
public:
    // The fixture is used as a plain object, outside a GoogleTest run.
    void TestBody() override {}

    ChatRoomEngine() { transport = chatTransport; }

    // Enrols and starts the engine and stores the people and the room; false when that failed.
    bool start() {
        SetUp();
        if (!db) {
            return false;
        }
        // The phone book's entries of the user and of Bob.
        person("alice", {.firstName = "Alice", .lastName = "Tester"});
        person("bob", {.firstName = "Bob", .lastName = "Tester"});
        db->executeQuery(
            "INSERT INTO rooms (id, domain, cleared, subject, created, favorite, hidden, muted, admin) "
            "VALUES ('r1', 'example.org', 0, 'Plans', 1, 0, 0, 0, 0);",
            {}, false);
        db->addUserToRoom("bob@example.org", "r1", 0);
        // What the SIP stack's core reports once it runs: from now on the core thread iterates it.
        engine().getServiceLocator()->get<vantorel::SystemStateHandler>()->setState(
            vantorel::SystemState::Linphone, true);
        return true;
    }
    void stop() { TearDown(); }

    std::shared_ptr<vantorel::Room> room() { return engine().getRoomFromRoomId("r1"); }
    std::shared_ptr<vantorel::Participant> bob() {
        return engine().getParticipantFromUserId("bob@example.org");
    }

    // Room r1's newest messages as the SDK pages them; empty when no answer came in time.
    vantorel::MessageList loadMessages() {
        std::shared_ptr<vantorel::GetMessagesResp> answer;
        std::mutex mutex;
        room()->getMessages(50, 0, [&](vantorel::EventPtr event) {
            const std::lock_guard lock(mutex);
            answer = std::dynamic_pointer_cast<vantorel::GetMessagesResp>(event);
        });
        const bool arrived = vantorel::test::eventually([&] {
            const std::lock_guard lock(mutex);
            return answer != nullptr;
        });
        return arrived ? answer->getMessages() : vantorel::MessageList();
    }

    // Stores the content as an attachment of the message, encrypted and complete, as a received
    // one is stored.
    void attachReceived(const std::string& messageId, const std::string& content, int type,
                        const std::string& name) {
        const auto stored =
            std::make_shared<vantorel::Attachment>(reinterpret_cast<const unsigned char*>(content.data()),
                                                   content.size(), type, engine().shared_from_this());
        stored->storeEncrypted();
        db->insertAttachment(stored->getAttachmentId(), vantorel::AttachmentTransferDone, type,
                             stored->getStoredFilePath(), name, "", stored->getTransportAttachmentId());
        stored->storeCryptoParams(db);
        db->linkAttachmentToMessage(messageId, stored->getAttachmentId());
    }

    // Runs the SIP stack's report on the core thread and waits until it has run.
    bool report(CoreThreadTransport::Action action) {
        const std::size_t number = chatTransport->onCoreThread(std::move(action));
        return vantorel::test::eventually([this, number] { return chatTransport->finished() >= number; });
    }

    using EngineFixture::engine;
    using EnrolledEngine::answers;
    using EnrolledEngine::db;
    using EnrolledEngine::messenger;
    using EnrolledEngine::person;

    std::shared_ptr<CoreThreadTransport> chatTransport = std::make_shared<CoreThreadTransport>();
};

} // namespace messagestest
