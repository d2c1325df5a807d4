// Messages built new and from rows of a real keyed main database, and lists of them.

#include "communication-sdk/Message.h"

#include "TempDir.h"
#include "TestDatabases.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageList.h"
#include "communication-sdk/MessageType.h"
#include "communication-sdk/Time.h"

#include <chrono>
#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using test::openMainDatabase;
using test::TempDir;
using ::testing::MatchesRegex;

std::int64_t clockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Opens the references that only the message kinds use.
class MessageProbe : public Message {
public:
    using Message::getDatabase;
    using Message::getMessengerImpl;
    using Message::Message;
};

class MessageTest : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<Database> db = openMainDatabase(dir.file("vantorel_main.sqlite"));

    // A received message of room r1 as the chat handling stores one: unread, no global id.
    void store(const std::string& id, int type = 0, int status = ChatMessageStatusReceived,
               std::int64_t sent = 1000) {
        db->insertOrReplaceMessage(id, "r1", "peer@example.org", "text of " + id, status, type, sent, 1);
    }
    void setRead(const std::string& id, std::int64_t read) {
        db->executeQuery("UPDATE messages SET read = ? WHERE id = ?;",
                         {DatabaseValue(read), DatabaseValue(id)});
    }
    std::shared_ptr<MessageProbe> load(const std::string& id) {
        return std::make_shared<MessageProbe>(db->getMessage(id).at(0), std::weak_ptr<MessengerImpl>());
    }
};

TEST_F(MessageTest, NewMessageHasAFreshIdAndIsReadFromItsCreation) {
    const std::int64_t before = clockMs();
    MessageProbe message(MessageTypeSubjectChange, {});
    const std::int64_t after = clockMs();

    EXPECT_THAT(message.getMessageId(),
                MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    EXPECT_NE(message.getMessageId(), MessageProbe(MessageTypeSubjectChange, {}).getMessageId());
    EXPECT_EQ(message.getMessageType(), MessageTypeSubjectChange);
    EXPECT_EQ(message.getStatus(), ChatMessageStatusUnknown);
    EXPECT_EQ(message.getRoomId(), "");
    EXPECT_EQ(message.getGlobalId(), "");
    EXPECT_EQ(message.getMessageText(), "");
    EXPECT_GE(message.getSent(), before);
    EXPECT_LE(message.getSent(), after);
    ASSERT_NE(message.getRead(), nullptr);
    EXPECT_EQ(message.getRead()->getMilliseconds(), message.getSent());
    EXPECT_EQ(message.getDatabase(), nullptr);
    EXPECT_EQ(message.getMessengerImpl(), nullptr);

    // The send time is handed out as the field itself, so a holder sees the chat handling's change.
    const std::int64_t& sent = message.getSent();
    message.setSent(5'000'000'000'123);
    EXPECT_EQ(sent, 5'000'000'000'123);
}

// The stored kind code stays as it is, control rows included; only NULL makes a message unread,
// and a message not yet known to the network has no global id.
TEST_F(MessageTest, LoadedMessageTakesItsRow) {
    struct Case {
        int type;
        int status;
        std::optional<std::int64_t> read;
        std::string globalId;
    };
    const std::vector<Case> cases{
        {MessageTypeNormal, ChatMessageStatusReceived, std::nullopt, "g1"},
        {MessageTypeNormal, ChatMessageStatusRead, 0, "g1"},
        {MessageTypeExpiryOriginal, ChatMessageStatusRead, 5'000'000'000'456, ""},
        {6, ChatMessageStatusReceived, std::nullopt, "g1"},
        {10, ChatMessageStatusPending, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        store("m1", c.type, c.status, 5'000'000'000'123);
        if (!c.globalId.empty()) {
            db->setMessageGlobalId(c.globalId, "m1");
        }
        if (c.read) {
            setRead("m1", *c.read);
        }

        const auto message = load("m1");
        EXPECT_EQ(message->getMessageId(), "m1");
        EXPECT_EQ(message->getRoomId(), "r1");
        EXPECT_EQ(message->getGlobalId(), c.globalId);
        EXPECT_EQ(message->getMessageType(), c.type);
        EXPECT_EQ(message->getStatus(), c.status);
        EXPECT_EQ(message->getSent(), 5'000'000'000'123);
        EXPECT_EQ(message->getMessageText(), "");
        if (c.read) {
            ASSERT_NE(message->getRead(), nullptr);
            EXPECT_EQ(message->getRead()->getMilliseconds(), *c.read);
        } else {
            EXPECT_EQ(message->getRead(), nullptr);
        }
    }
}

TEST_F(MessageTest, EqualityFollowsTheMessageIdNotTheState) {
    store("m1", MessageTypeNormal, ChatMessageStatusReceived);
    const auto first = load("m1");
    db->setMessageStatus(ChatMessageStatusRead, "m1");
    const auto second = load("m1");
    store("m2");

    ASSERT_NE(first->getStatus(), second->getStatus());
    EXPECT_TRUE(*first == *second);
    EXPECT_FALSE(*first == *load("m2"));
    EXPECT_FALSE(*first == MessageProbe(MessageTypeNormal, {}));
}

// The message must not keep a closed-down database alive.
TEST_F(MessageTest, DatabaseIsHeldOnlyWeakly) {
    store("m1");
    const auto message = load("m1");
    EXPECT_EQ(message->getDatabase(), nullptr);

    message->setDatabase(db);
    EXPECT_EQ(message->getDatabase(), db);

    const std::weak_ptr<Database> watch = db;
    db.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(message->getDatabase(), nullptr);
}

TEST_F(MessageTest, ListKeepsTheAddedOrderAndFindsMessagesById) {
    for (const char* id : {"a", "b", "c"}) {
        store(id);
    }
    MessageList list;
    EXPECT_TRUE(list.isEmpty());

    const auto a = load("a");
    const auto b = load("b");
    list.addMessage(a);
    list.addMessage(b);
    list.addMessage(load("a"));
    EXPECT_FALSE(list.isEmpty());

    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list.at(1), b);
    // Other objects for the same rows are found; the first of two equal entries counts.
    EXPECT_TRUE(list.contains(*load("b")));
    EXPECT_EQ(list.indexOf(*load("b")), 1);
    EXPECT_EQ(list.indexOf(*load("a")), 0);
    EXPECT_FALSE(list.contains(*load("c")));
    EXPECT_EQ(list.indexOf(*load("c")), -1);
}

TEST_F(MessageTest, ListRefusesPositionsOutsideIt) {
    MessageList list;
    EXPECT_THROW(list.at(0), std::out_of_range);
    list.addMessage(std::make_shared<Message>(MessageTypeNormal, std::weak_ptr<MessengerImpl>()));
    EXPECT_NO_THROW(list.at(0));
    EXPECT_THROW(list.at(1), std::out_of_range);
    EXPECT_THROW(list.at(-1), std::out_of_range);
}

// A message that could not be loaded comes as an empty pointer and may be appended as one.
TEST_F(MessageTest, ListSearchPassesOverEmptyEntries) {
    store("a");
    MessageList list;
    list.addMessage(nullptr);
    list.addMessage(load("a"));

    EXPECT_FALSE(list.isEmpty());
    EXPECT_EQ(list.indexOf(*load("a")), 1);
    EXPECT_FALSE(list.contains(MessageProbe(MessageTypeNormal, {})));
}

} // namespace
} // namespace vantorel
