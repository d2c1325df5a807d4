/*
 * Checks how RoomMessageStatus answers, for one message and one person, whether the message was
 * delivered and whether it was read. The fixture opens a database in a temporary directory and
 * fills it with one message and its receipt rows before each test. Receipts hang on the message's
 * global id, not on its local id, so a test can attach the same rows to another message by giving
 * that one the global id "g1".
 */
#include "communication-sdk/RoomMessageStatus.h"

#include "Handles.h"
#include "TempDir.h"
#include "TestDatabases.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/Participant.h"
#include "db/DatabaseResultRow.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using test::handle;

// The receipts of three people for the stored message "m1" (global id "g1").
class RoomMessageStatusTest : public ::testing::Test {
protected:
    // Must stay declared before db: members are initialised in order of declaration, and db's
    // initialiser asks dir for its path.
    test::TempDir dir;
    std::shared_ptr<Database> db = test::openMainDatabase(dir.file("vantorel_main.sqlite"));
    std::shared_ptr<MessengerImpl> engine = handle<MessengerImpl>();

    void SetUp() override {
        sql("INSERT INTO messages (id, roomid, userid, content, type, status, sent, globalid) "
            "VALUES ('m1', 'r1', 'me@example.org', 'hi', 0, 1, 1, 'g1');");
        // Together the rows hold both forms of an absent time, NULL and 0, and a read time without
        // a delivery time.
        receipt("anna@example.org", DatabaseValue(int64_t{1'700'000'000'123}), DatabaseValue());
        receipt("bert@example.org", DatabaseValue(int64_t{1'700'000'000'456}), DatabaseValue(int64_t{0}));
        receipt("carl@example.org", DatabaseValue(int64_t{0}), DatabaseValue(int64_t{1'700'000'000'789}));
    }

    void sql(const std::string& text, const std::vector<DatabaseValue>& values = {}) {
        db->executeQuery(text, values, false);
    }
    void receipt(const std::string& userId, const DatabaseValue& delivered, const DatabaseValue& read) {
        sql("INSERT INTO messages_status (globalid, userid, delivered, read) VALUES ('g1', ?, ?, ?);",
            {DatabaseValue(userId), delivered, read});
    }
    std::shared_ptr<Message> storedMessage() {
        return std::make_shared<Message>(db->getMessage("m1").at(0), std::weak_ptr<MessengerImpl>());
    }
    // Built from a row filled by hand, so a person needs no entry in the database; that lets a
    // test ask about someone without a receipt.
    static std::shared_ptr<Participant> person(const std::string& userId) {
        DatabaseResultRow row;
        row.addText("id", userId);
        row.addText("sipid", "sip:" + userId);
        return std::make_shared<Participant>(row, nullptr, std::weak_ptr<MessengerImpl>());
    }
};

TEST_F(RoomMessageStatusTest, OnlyNonzeroTimesCountAsReceipts) {
    const RoomMessageStatus status(engine, db, storedMessage());
    struct Case {
        const char* userId;
        bool delivered;
        bool read;
    };
    const Case cases[] = {
        {"anna@example.org", true, false},  // read NULL
        {"bert@example.org", true, false},  // read 0
        {"carl@example.org", false, true},  // delivered 0
        {"dora@example.org", false, false}, // no row
    };
    for (const Case& c : cases) {
        EXPECT_EQ(status.isDeliveredTo(person(c.userId)), c.delivered) << c.userId;
        EXPECT_EQ(status.isReadBy(person(c.userId)), c.read) << c.userId;
    }
}

// A message made in memory has no global id yet; the stored row of its id has one.
TEST_F(RoomMessageStatusTest, GlobalIdComesFromTheStoredRowWhenTheObjectHasNone) {
    sql("INSERT INTO messages (id, roomid, userid, content, type, status, sent, globalid) "
        "VALUES ('m2', 'r1', 'me@example.org', 'hi', 0, 1, 2, NULL);");
    const auto fresh = std::make_shared<Message>(0, std::weak_ptr<MessengerImpl>());
    // If the object had a global id of its own, the test would no longer show that the stored row
    // supplies it.
    ASSERT_TRUE(fresh->getGlobalId().empty());
    // The message's id is known only once the object exists, so the row goes in as 'm2' and is
    // then renamed to it. With 'g1' it shares carl's receipt, whose read time 1700000000789 makes
    // the check below true.
    sql("UPDATE messages SET id = ?, globalid = 'g1' WHERE id = 'm2';", {DatabaseValue(fresh->getMessageId())});

    const RoomMessageStatus status(engine, db, fresh);
    EXPECT_TRUE(status.isReadBy(person("carl@example.org")));
}

// Anna has a nonzero delivery time under "g1", so a lookup that went through for the stored
// message would report it delivered.
TEST_F(RoomMessageStatusTest, NobodyHasReceiptsWithoutEngineDatabaseOrGlobalId) {
    const auto anna = person("anna@example.org");
    const RoomMessageStatus noEngine(nullptr, db, storedMessage());
    const RoomMessageStatus noDatabase(engine, nullptr, storedMessage());
    // Neither the object nor a stored row has a global id.
    const RoomMessageStatus unsent(engine, db, std::make_shared<Message>(0, std::weak_ptr<MessengerImpl>()));
    for (const RoomMessageStatus* status : {&noEngine, &noDatabase, &unsent}) {
        EXPECT_FALSE(status->isDeliveredTo(anna));
        EXPECT_FALSE(status->isReadBy(anna));
    }
}

} // namespace
} // namespace vantorel
