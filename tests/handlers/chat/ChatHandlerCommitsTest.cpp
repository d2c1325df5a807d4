// What one incoming message and one delivery report cost the database: their writes are one
// commit (one sync of the file), and a write that fails half-way leaves none of them behind.

#include "ChatEngine.h"
#include "FakeTransport.h"
#include "RecordingSenders.h"
#include "StatementTrace.h"
#include "communication-sdk/ChatEvents.h"
#include "db/DatabaseError.h"
#include "handlers/chat/ChatHandler.h"
#include "objects/MessageMetadata.h"
#include "threads/RequestRouter.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

bool startsWithWord(const std::string& sql, const char* word) {
    return sql.rfind(word, 0) == 0;
}

// The commits of the recorded statements: a BEGIN ... COMMIT is one, and so is every write
// outside one (SQLite commits it on its own).
std::size_t commitsOf(const std::vector<StatementTrace::Statement>& statements) {
    std::size_t commits = 0;
    bool open = false;
    for (const auto& statement : statements) {
        const std::string& sql = statement.sql;
        if (startsWithWord(sql, "BEGIN")) {
            open = true;
        } else if (startsWithWord(sql, "COMMIT")) {
            open = false;
            ++commits;
        } else if (!open && (startsWithWord(sql, "INSERT") || startsWithWord(sql, "UPDATE") ||
                             startsWithWord(sql, "DELETE") || startsWithWord(sql, "REPLACE"))) {
            ++commits;
        }
    }
    return commits;
}

// The first base of the fixture, so that the trace is in place when the database opens.
struct ChatCommitsTrace {
    StatementTrace statements;
};

// Room r1 with ann; the own user is me. The handler's clock stands still at kNow.
class ChatCommits : protected ChatCommitsTrace, public ChatEngine {
protected:
    void SetUp() override {
        ChatEngine::SetUp();
        person("me");
        ownUser("me@example.org");
        person("ann", "Ann");
        ON_CALL(*engine, getOwnParticipant()).WillByDefault([this] {
            return storedPerson("me@example.org");
        });
        chat->setTransport(transport);
        chat->setDatabase(db);
        chat->setWallClock([] { return kNow; });
        storeRoom({});
        db->addUserToRoom("ann@example.org", "r1", 0);
    }

    struct Incoming {
        std::string globalId;
        std::string sender = "ann@example.org";
        bool decryptable = true;
        std::string replyTo{};
        std::shared_ptr<MessageMetadata> metadata{};
    };
    // What the transport does for one message: the message, then its global id as handled.
    void receive(const Incoming& incoming) {
        chat->onMessageReceived("r1", incoming.sender, "hello", 5000, {}, incoming.metadata,
                                incoming.globalId, incoming.replyTo, incoming.decryptable, 1);
        chat->storeReceivedGlobalId(incoming.globalId);
    }
    std::string idOf(const std::string& globalId) {
        return getFirstRowText(db->getMessageByGlobalId(globalId), "messageid");
    }
    std::size_t rowsOf(const std::string& query) {
        return static_cast<std::size_t>(getFirstRowInt(sql(query), "n"));
    }
    // The next write of the column of messages fails, as a full disk would fail it.
    void refuseUpdatesOf(const std::string& column) {
        sql("CREATE TRIGGER refuse_" + column + " BEFORE UPDATE OF " + column +
            " ON messages BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    void allowUpdatesOf(const std::string& column) { sql("DROP TRIGGER refuse_" + column + ";"); }

    std::shared_ptr<RequestRouter> router = std::make_shared<RequestRouter>();
    std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ChatHandler> chat = std::make_shared<ChatHandler>(engine, router, events);
};

TEST_F(ChatCommits, EachReceivedMessageIsOneCommit) {
    receive({.globalId = "target"});
    receive({.globalId = "late", .decryptable = false});
    struct Case {
        const char* what;
        Incoming incoming;
    };
    const Case cases[] = {
        {"a message from a member", {.globalId = "g1"}},
        {"an own message from another device, read at once", {.globalId = "g2", .sender = "me@example.org"}},
        {"a reply, linked to its target", {.globalId = "g3", .replyTo = "target"}},
        {"a message with visibility limits",
         {.globalId = "g4", .metadata = std::make_shared<MessageMetadata>(R"({"time_visible":30})")}},
        {"a copy that replaces its placeholder", {.globalId = "late"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        statements.clear();
        const std::size_t before = events->of<MessageReceived>().size();
        receive(c.incoming);
        EXPECT_EQ(commitsOf(statements.statements()), 1u);
        EXPECT_EQ(events->of<MessageReceived>().size(), before + 1);
    }
    EXPECT_EQ(getFirstRowText(db->getMessage(idOf("g3")), "replyid"), idOf("target"));
    EXPECT_EQ(getFirstRowInt(db->getMessage(idOf("g4")), "visible_duration"), 30);
    EXPECT_EQ(rowsOf("SELECT COUNT(*) AS n FROM message_ids;"), 6u);
    EXPECT_EQ(rowsOf("SELECT COUNT(*) AS n FROM messages WHERE read IS NOT NULL;"), 1u);
}

TEST_F(ChatCommits, AReceiveThatFailsHalfWayStoresNothingAndTheCopyDeliveredAgainIsTaken) {
    receive({.globalId = "target"});
    refuseUpdatesOf("replyid");
    EXPECT_THROW(receive({.globalId = "reply", .replyTo = "target"}), DatabaseError);
    EXPECT_EQ(idOf("reply"), "");
    EXPECT_EQ(rowsOf("SELECT COUNT(*) AS n FROM messages;"), 1u);
    EXPECT_EQ(rowsOf("SELECT COUNT(*) AS n FROM message_ids WHERE globalid = 'reply';"), 0u);
    EXPECT_EQ(events->of<MessageReceived>().size(), 1u);

    allowUpdatesOf("replyid");
    receive({.globalId = "reply", .replyTo = "target"});
    EXPECT_EQ(getFirstRowText(db->getMessage(idOf("reply")), "replyid"), idOf("target"));
    EXPECT_EQ(rowsOf("SELECT COUNT(*) AS n FROM messages;"), 2u);
    EXPECT_EQ(events->of<MessageReceived>().size(), 2u);
}

TEST_F(ChatCommits, ADeliveryReportIsOneCommit) {
    storeMessage({.id = "mine", .userId = "me@example.org", .status = ChatMessageStatusSent, .sent = 5000});
    statements.clear();
    chat->onMessageDelivered("mine", "", 4000, "g-mine");
    EXPECT_EQ(commitsOf(statements.statements()), 1u);
    EXPECT_EQ(getFirstRowInt(db->getMessage("mine"), "status"), ChatMessageStatusDelivered);
    EXPECT_EQ(getFirstRowInt(db->getMessage("mine"), "sent"), 4000);
    EXPECT_EQ(idOf("g-mine"), "mine");
    EXPECT_EQ(events->of<MessageDelivered>().size(), 1u);
}

// Delivered in the database but never told to the application, a message would stay so: the
// next report finds it Delivered and takes it for a resend.
TEST_F(ChatCommits, ADeliveryThatFailsHalfWayLeavesTheMessageForTheNextReport) {
    storeMessage({.id = "mine", .userId = "me@example.org", .status = ChatMessageStatusSent, .sent = 5000});
    refuseUpdatesOf("sent");
    EXPECT_THROW(chat->onMessageDelivered("mine", "", 4000, "g-mine"), DatabaseError);
    EXPECT_EQ(getFirstRowInt(db->getMessage("mine"), "status"), ChatMessageStatusSent);
    EXPECT_EQ(idOf("g-mine"), "");
    EXPECT_TRUE(events->of<MessageDelivered>().empty());

    allowUpdatesOf("sent");
    chat->onMessageDelivered("mine", "", 4000, "g-mine");
    EXPECT_EQ(getFirstRowInt(db->getMessage("mine"), "status"), ChatMessageStatusDelivered);
    EXPECT_EQ(getFirstRowInt(db->getMessage("mine"), "sent"), 4000);
    EXPECT_EQ(events->of<MessageDelivered>().size(), 1u);
}

} // namespace
} // namespace vantorel::test
