// Attachment queries: rows reached through their links from the messages, transfer and
// migration states, the migration's next attachment and progress counts, and deletion of a
// message's attachments.

#include "ExceptionText.h"
#include "QueryFixture.h"
#include "communication-sdk/ChatMessageStatus.h"

#include <gmock/gmock.h>
#include <utility>

namespace vantorel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Rows of this content type are left out by the queries whose names end in ExceptLocations. The
// helper below uses type 1 by default, which those queries keep.
constexpr int locationContentType = 700;

// (attachment id, message id)
using Link = std::pair<std::string, std::string>;

// Builds small sets of messages, attachments and links, then checks which rows the attachment
// queries reach. An attachment and its link to a message are separate rows, so one attachment can
// belong to several messages, to none, or to a message that is not stored. Status and migration
// status are separate columns, and the tests move them independently.
class AttachmentQueries : public QueryTest {
protected:
    // Derives path, name and transport ids from the id, so a test can predict them: "a1" gives
    // "/enc/a1" and "ta-a1". An empty messageId stores the attachment without a link.
    void attachment(const std::string& id, const std::string& messageId, int status = 4,
                    int contentType = 1) {
        db->insertAttachment(id, status, contentType, "/enc/" + id, "name of " + id, "tm-" + id, "ta-" + id);
        if (!messageId.empty()) {
            db->linkAttachmentToMessage(messageId, id);
        }
    }
    // Keeps both ids together, because a shared attachment appears once per link and its own id
    // alone would not tell those rows apart.
    static std::vector<Link> pairs(const DatabaseResult& rows) {
        std::vector<Link> result;
        for (const auto& row : rows) {
            result.emplace_back(row.getText("attachmentid"), row.getText("messageid"));
        }
        return result;
    }
};

TEST_F(AttachmentQueries, RowsAreReachedThroughLinksFromStoredMessages) {
    message("m1", "r1");
    message("m2", "r1");
    message("m3", "r2");
    attachment("a1", "m1");
    attachment("shared", "m1");
    db->linkAttachmentToMessage("m2", "shared");
    attachment("unlinked", "");
    attachment("dangling", "gone");
    attachment("place", "m3", 4, locationContentType);

    const DatabaseResult all = db->getAllAttachments();
    // Four rows come from five attachments: a1 and place give one each and shared gives two. The
    // unlinked one has no link, and the dangling one points to a message that was never stored.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_THAT(columnNames(all[0]),
                ElementsAre("attachmentid", "messageid", "status", "contentType", "filepath", "filename",
                            "thumbnailpath", "transportMsgId", "transportAttachmentId", "algo", "iv", "auth",
                            "thekey", "migration_status"));
    // In insertion order of the attachments; one row per link of an attachment.
    EXPECT_THAT(texts(all, "attachmentid"), ElementsAre("a1", "shared", "shared", "place"));
    // Compared without order, since the two rows of the shared attachment may come in either
    // sequence.
    EXPECT_THAT(pairs(all), UnorderedElementsAre(Link{"a1", "m1"}, Link{"shared", "m1"}, Link{"shared", "m2"},
                                                 Link{"place", "m3"}));
    EXPECT_THAT(texts(db->getAllAttachmentsExceptLocations(), "attachmentid"),
                ElementsAre("a1", "shared", "shared"));
    EXPECT_THAT(texts(db->getRoomAttachments("r1"), "attachmentid"), ElementsAre("a1", "shared", "shared"));
    EXPECT_THAT(texts(db->getRoomAttachments("r2"), "attachmentid"), ElementsAre("place"));
    EXPECT_TRUE(db->getRoomAttachmentsExceptLocations("r2").empty());
    EXPECT_THAT(texts(db->getMessageAttachments("m1"), "attachmentid"), ElementsAre("a1", "shared"));
    EXPECT_THAT(texts(db->getAttachment("shared"), "messageid"), UnorderedElementsAre("m1", "m2"));
    EXPECT_TRUE(db->getAttachment("unlinked").empty());
    EXPECT_TRUE(db->getAttachment("dangling").empty());
    // The transport id is matched together with the message id: the same transport id asked for
    // with m2 finds nothing.
    EXPECT_THAT(pairs(db->getAttachmentByTransportId("ta-a1", "m1")), ElementsAre(Link{"a1", "m1"}));
    EXPECT_TRUE(db->getAttachmentByTransportId("ta-a1", "m2").empty());

    // Copies the row, since the result it comes from is a temporary that ends with this statement.
    const DatabaseResultRow row = db->getAttachment("a1").at(0);
    EXPECT_EQ(row.getInt("status"), 4);
    EXPECT_EQ(row.getInt("contentType"), 1);
    EXPECT_EQ(row.getText("filepath"), "/enc/a1");
    EXPECT_EQ(row.getText("filename"), "name of a1");
    EXPECT_EQ(row.getText("transportMsgId"), "tm-a1");
    EXPECT_EQ(row.getText("transportAttachmentId"), "ta-a1");
    // The helper passes no thumbnail, crypto or migration values, so these last checks show what a
    // new row starts with.
    EXPECT_TRUE(row.isNull("thumbnailpath"));
    EXPECT_EQ(row.getInt("algo"), 0);
    EXPECT_EQ(row.getInt("migration_status"), 0);
}

TEST_F(AttachmentQueries, AnExistingAttachmentIdIsRefusedAndALinkStaysSingle) {
    message("m1", "r1");
    attachment("a1", "m1");
    // Repeats the link the helper has just made; it is accepted silently and the table still holds
    // one row.
    db->linkAttachmentToMessage("m1", "a1");
    EXPECT_EQ(rowCount("messages_attachments"), 1);
    // The empty message id skips linking, so the exception can only come from the insert.
    EXPECT_EQ(exceptionText([&] { attachment("a1", ""); }), "Error finalizing SQL.");
}

TEST_F(AttachmentQueries, MessagesWithAttachmentsInAStateAreListedOnceNewestFirst) {
    const int waiting = 1;
    message("old", "r1", 0, ChatMessageStatusReceived, 1000);
    message("new", "r1", 0, ChatMessageStatusReceived, 3000);
    // Newer than both expected messages and also waiting, so only its deleted status can keep it
    // out of the list.
    message("deleted", "r1", 0, ChatMessageStatusDeleted, 4000);
    message("running", "r1", 0, ChatMessageStatusReceived, 5000);
    attachment("o1", "old", waiting);
    attachment("n1", "new", waiting);
    attachment("n2", "new", waiting);
    attachment("d1", "deleted", waiting);
    attachment("r1", "running", 2);

    // "new" has two waiting attachments but appears once, and its time 3000 puts it before "old"
    // with 1000.
    EXPECT_THAT(texts(db->getMessagesWithAttachmentStatus(waiting), "messageid"), ElementsAre("new", "old"));
    EXPECT_THAT(texts(db->getMessagesWithAttachmentStatus(2), "messageid"), ElementsAre("running"));
}

TEST_F(AttachmentQueries, SettersWriteTheirColumnsOfTheirAttachmentOnly) {
    // The crypto parameters are written together; each of their columns is checked on its own.
    const auto setCrypto = [&](const std::string& id) {
        // The arguments are algo, iv, auth and key, with the attachment id last.
        db->setAttachmentCryptoParams(8, "aXY=", "dGFn", "a2V5", id);
    };
    // Each entry names a column, the call that writes it and the value expected there as text. The
    // values differ from one another, so swapped crypto columns would be noticed.
    const std::vector<ColumnSetter> setters{
        {"status", [&](const std::string& id) { db->setAttachmentStatus(5, id); }, "5"},
        {"contentType", [&](const std::string& id) { db->setAttachmentContentType(204, id); }, "204"},
        {"filepath", [&](const std::string& id) { db->setAttachmentFilePath("/enc/new", id); }, "/enc/new"},
        {"thumbnailpath", [&](const std::string& id) { db->setAttachmentThumbnailPath("/enc/thumb", id); },
         "/enc/thumb"},
        {"algo", setCrypto, "8"},
        {"iv", setCrypto, "aXY="},
        {"auth", setCrypto, "dGFn"},
        {"thekey", setCrypto, "a2V5"},
        {"migration_status", [&](const std::string& id) { db->setAttachmentMigrationStatus(3, id); }, "3"},
    };
    // No links are needed, because the setters address an attachment by its own id. The second row
    // is there to reveal a setter that writes more than its target.
    attachment("target", "");
    attachment("bystander", "");
    expectSettersWriteOnlyTheirRow("attachments", setters);
}

TEST_F(AttachmentQueries, StateReplacementsTouchOnlyTheOldState) {
    // Row n starts with n in both columns, so each result below can be read by position.
    for (int state = 0; state <= 4; ++state) {
        attachment("a" + std::to_string(state), "", state);
        db->setAttachmentMigrationStatus(state, "a" + std::to_string(state));
    }
    // The new state comes first and the old one second. Here 2 becomes 1, turning 0,1,2,3,4 into
    // 0,1,1,3,4; the next call turns migration state 4 into 2 and gives 0,1,2,3,2.
    db->replaceAttachmentStatus(1, 2);
    db->replaceAttachmentMigrationStatus(2, 4);
    EXPECT_THAT(ints(sql("SELECT status FROM attachments ORDER BY rowid;"), "status"),
                ElementsAre(0, 1, 1, 3, 4));
    EXPECT_THAT(ints(sql("SELECT migration_status FROM attachments ORDER BY rowid;"), "migration_status"),
                ElementsAre(0, 1, 2, 3, 2));
}

TEST_F(AttachmentQueries, MigrationTakesTheGivenStateBeforeRetriesAndNewestMessagesFirst) {
    const int toDownload = 2, transferred = 3, retry = 4;
    message("m-old", "r1", 0, ChatMessageStatusReceived, 1000);
    message("m-new", "r1", 0, ChatMessageStatusReceived, 2000);
    message("m-newest", "r1", 0, ChatMessageStatusReceived, 9000);
    attachment("old", "m-old");
    attachment("new", "m-new");
    attachment("retry", "m-newest");
    attachment("unlinked", "");

    EXPECT_TRUE(db->getNextMigrationAttachment(toDownload).empty());
    using Counts = std::pair<std::int64_t, std::int64_t>; // total, remaining
    // The counts come back as one row even when nothing is marked. The lambda uses EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    const auto counts = [&](int state) {
        const DatabaseResult rows = db->getMigrationAttachmentCounts(state);
        EXPECT_EQ(rows.size(), 1u);
        return Counts{getFirstRowInt(rows, "total"), getFirstRowInt(rows, "remaining")};
    };
    EXPECT_EQ(counts(toDownload), (Counts{0, 0}));

    db->markAllAttachmentsForMigration();
    // Marking covers all four attachments, including the unlinked one, while the counts below see
    // only the three that are linked to messages.
    EXPECT_EQ(rowCount("attachments", "migration_status = 1"), 4);
    EXPECT_EQ(counts(1), (Counts{3, 3}));

    // Moves every marked row from state 1 to 2, after which one of them is set aside as a retry.
    db->replaceAttachmentMigrationStatus(toDownload, 1);
    db->setAttachmentMigrationStatus(retry, "retry");
    // The retry stays in the total but is not counted as remaining, which covers only the two rows
    // in the given state.
    EXPECT_EQ(counts(toDownload), (Counts{3, 2}));

    std::vector<std::string> order;
    for (DatabaseResult next = db->getNextMigrationAttachment(toDownload); !next.empty();
         next = db->getNextMigrationAttachment(toDownload)) {
        ASSERT_EQ(next.size(), 1u);
        order.push_back(next[0].getText("attachmentid"));
        // Changing the state is what moves the loop forward; without it the same attachment would
        // be returned again.
        db->setAttachmentMigrationStatus(transferred, order.back());
        // Stops an endless loop: only three attachments can be migrated, so a fourth round means
        // one was handed out twice.
        ASSERT_LE(order.size(), 3u);
    }
    // The retry comes last although its message is the newest, so state counts before time.
    // Between the other two, 2000 goes before 1000.
    EXPECT_THAT(order, ElementsAre("new", "old", "retry"));
    EXPECT_EQ(counts(toDownload), (Counts{3, 0}));
}

TEST_F(AttachmentQueries, DeletingAMessagesAttachmentsRemovesTheRowsEvenWhenSharedAndOnlyItsLinks) {
    // The ids with a quote and an SQL fragment must be handled as plain data; a deletion that
    // pasted them into its statement would fail or remove other rows.
    for (const std::string id : {"plain", "it's", "x'); DELETE FROM attachments; --"}) {
        SCOPED_TRACE(id);
        message(id, "r1");
        message("other " + id, "r1");
        attachment("own " + id, id);
        attachment("shared " + id, id);
        // The shared attachment is also linked to the other message, yet its row is expected to go
        // with this one.
        db->linkAttachmentToMessage("other " + id, "shared " + id);
        attachment("kept " + id, "other " + id);

        db->deleteMessageAttachments(id);

        EXPECT_TRUE(db->getMessageAttachments(id).empty());
        // ?1 is used twice, so the single bound id serves both names.
        EXPECT_EQ(rowCount("attachments", "id IN ('own ' || ?1, 'shared ' || ?1)", {id}), 0);
        // The other message's link stays, pointing to no row.
        EXPECT_EQ(rowCount("messages_attachments", "messageid = ?", {"other " + id}), 2);
        // The other message has two links but lists only the kept attachment. This also shows that
        // the DELETE inside the third id was not executed.
        EXPECT_THAT(texts(db->getMessageAttachments("other " + id), "attachmentid"),
                    ElementsAre("kept " + id));
        EXPECT_EQ(rowCount("messages", "id = 'plain'"), 1);
    }
}

TEST_F(AttachmentQueries, LargestAttachmentSizeIsNullUntilTheServerGivesOne) {
    sql("INSERT INTO systems (domain, name) VALUES ('example.org', 'Example');");
    DatabaseResult rows = db->getAttachmentMaxSize("example.org");
    // A known domain gives a row with a null size, while an unknown one gives no row at all, so
    // callers have to tell the two apart.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].isNull("attachment_max_size"));

    sql("UPDATE systems SET attachment_max_size_mb = 25;");
    // The value is stored in attachment_max_size_mb and returned as attachment_max_size without
    // conversion: 25 stays 25.
    EXPECT_EQ(getFirstRowInt(db->getAttachmentMaxSize("example.org"), "attachment_max_size"), 25);
    EXPECT_TRUE(db->getAttachmentMaxSize("other.org").empty());
}

} // namespace
} // namespace vantorel::test
