/*
 * Gives tests a connected chat handler whose effects can be read back in three places: the
 * database rows, the recorded events and the calls kept by the fake transport. Setup stores
 * people, devices and the room first, then hands the transport and the database to the handler,
 * reports the transport ready and finally dispatches the server connection. Tests store messages
 * and attachments, send requests through the router's handlers and read columns with SQL that
 * bypasses the handler under test. Server features come from a set that starts out empty, so a
 * test has to insert the ones it needs.
 */
#pragma once

// A chat handler over a stored room r1 (the own user me and ann, both with devices that can
// delete and edit messages) and the fake transport, with the server features chosen per test
// and attachment files on disk.

#include "ChatEngine.h"
#include "FakeTransport.h"
#include "RecordingSenders.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "handlers/chat/ChatHandler.h"
#include "threads/RequestRouter.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <set>

namespace vantorel::test {

class StoredChat : public ChatEngine {
protected:
    static constexpr int kAttachmentDone = 3;

    // The order matters: the handler sees the transport as ready only after the stored room and
    // the devices' capabilities are in place. Bob is stored but not put into r1, so he is
    // available as an outsider.
    void SetUp() override {
        ChatEngine::SetUp();
        person("me");
        ownUser("me@example.org");
        person("ann", "Ann");
        person("bob", "Bob");
        device("me@example.org", {"MESSAGE", "DELETEMESSAGES", "EDITMESSAGES"});
        device("ann@example.org", {"MESSAGE", "DELETEMESSAGES", "EDITMESSAGES"});
        ON_CALL(*engine, getOwnParticipant()).WillByDefault([this] {
            return storedPerson("me@example.org");
        });
        // The set is looked up at each call, so a test may still insert a feature after setup and
        // the handler sees it from the next question on.
        ON_CALL(*engine, isFeatureEnabled(::testing::_)).WillByDefault([this](Feature feature) {
            return features.count(feature) > 0;
        });
        storeRoom({});
        db->addUserToRoom("ann@example.org", "r1", 0);
        chat->setTransport(transport);
        chat->setDatabase(db);
        chat->transportIsReady();
        dispatch(std::make_shared<ServerConnectedUpdateReq>(true));
    }

    // Calls the handlers one after another on the test's own thread; when it returns, they have
    // all run.
    void dispatch(const RequestPtr& request) {
        for (const auto& handler : router->getHandlers(request->getType())) {
            handler(request);
        }
    }
    std::shared_ptr<Room> room(const std::string& id = "r1") {
        return std::make_shared<Room>(id, db, engine);
    }
    DatabaseResult row(const std::string& messageId) { return db->getMessage(messageId); }
    // The column name is pasted into the statement, because SQL can bind values but not names.
    // Pass only fixed column names; the message id is bound.
    std::int64_t column(const std::string& messageId, const std::string& name) {
        return getFirstRowInt(sql("SELECT " + name + " FROM messages WHERE id = ?;", {messageId}), name);
    }
    std::string text(const std::string& messageId, const std::string& name) {
        return getFirstRowText(sql("SELECT " + name + " FROM messages WHERE id = ?;", {messageId}), name);
    }
    // Needed beside column and text because a NULL has to be told apart from a stored 0 or an
    // empty text.
    bool isNull(const std::string& messageId, const std::string& name) {
        return isFirstRowNull(sql("SELECT " + name + " FROM messages WHERE id = ?;", {messageId}), name);
    }
    // Counts the messages of all rooms, not only those of r1.
    std::size_t messageCount() {
        return static_cast<std::size_t>(getFirstRowInt(sql("SELECT COUNT(*) AS n FROM messages;"), "n"));
    }
    // Rows of the type, oldest first.
    DatabaseResult ofType(int type) {
        // The rowid settles ties, so messages with the same sent time come in the order in which
        // they were inserted.
        return sql(
            "SELECT id, content, status, replyid, userid, format FROM messages WHERE type = ? ORDER BY sent, "
            "rowid;",
            {type});
    }
    // An own message of r1 in the status, carrying the global id.
    void ownMessage(const std::string& id, int status, const std::string& globalId = "",
                    const std::string& roomId = "r1") {
        storeMessage({.id = id, .roomId = roomId, .userId = "me@example.org", .status = status});
        if (!globalId.empty()) {
            db->setMessageGlobalId(globalId, id);
        }
    }
    // A message of ann's in r1, received, carrying the global id.
    void annMessage(const std::string& id, const std::string& globalId, int type = 0,
                    const std::string& roomId = "r1") {
        storeMessage({.id = id, .roomId = roomId, .status = ChatMessageStatusReceived, .type = type});
        db->setMessageGlobalId(globalId, id);
    }
    // An attachment of the message with a file of its own; the file's path.
    std::string attach(const std::string& messageId, const std::string& attachmentId) {
        const std::string path = dir.file(attachmentId + ".bin");
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the row refers to the file. The content contains the attachment's id, which keeps
        // the files distinguishable.
        std::ofstream(path) << "bytes of " << attachmentId;
        db->insertAttachment(attachmentId, kAttachmentDone, 0, path, attachmentId + ".txt", "", attachmentId);
        db->linkAttachmentToMessage(messageId, attachmentId);
        return path;
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
    // The attachment's status; -1 when it has no row.
    int attachmentStatus(const std::string& attachmentId) {
        // The row is looked for first, so that a deleted attachment gives -1 and cannot be
        // mistaken for one with status 0.
        const DatabaseResult rows = sql("SELECT status FROM attachments WHERE id = ?;", {attachmentId});
        return rows.empty() ? -1 : static_cast<int>(getFirstRowInt(rows, "status"));
    }
    std::string linkedMessage(const std::string& attachmentId) {
        return getFirstRowText(
            sql("SELECT messageid FROM messages_attachments WHERE attachmentid = ?;", {attachmentId}),
            "messageid");
    }

    // Empty at the start: each feature is off until a test inserts it.
    std::set<Feature> features;
    // The handler takes the router and the events in its initializer, so both must stay declared
    // above it.
    std::shared_ptr<RequestRouter> router = std::make_shared<RequestRouter>();
    std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ChatHandler> chat = std::make_shared<ChatHandler>(engine, router, events);
};

} // namespace vantorel::test
