// Room and membership queries: the room row and its setters, members and teams, the counts a
// room shows, direct and team room lookups, the server id lookups and room deletion with
// everything that depends on the room's messages.

#include "ExceptionText.h"
#include "LogLines.h"
#include "QueryFixture.h"
#include "communication-sdk/ChatMessageStatus.h"

#include <functional>
#include <gmock/gmock.h>
#include <limits>
#include <set>
#include <sstream>

namespace vantorel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Splits a joined column into a set, so "u1,u2" and "u2,u1" compare equal. A repeated item counts
// once, which means this cannot reveal duplicates.
std::set<std::string> commaSeparated(const std::string& text) {
    std::set<std::string> items;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        items.insert(item);
    }
    return items;
}

using RoomQueries = QueryTest;

TEST_F(RoomQueries, NewRoomStartsNotCreatedAndAnExistingIdIsIgnored) {
    db->insertRoom("example.org", "r1", "pw");
    // Differs from the first id by case alone, so it must neither add a row nor overwrite the
    // domain and password.
    db->insertRoom("other.org", "R1", "other");

    const DatabaseResult rows = db->getRoomById("r1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_THAT(columnNames(rows[0]), ElementsAre("id", "server_roomid", "subject", "created", "favorite",
                                                  "hidden", "muted", "admin"));
    EXPECT_TRUE(rows[0].isNull("server_roomid"));
    // NULL would also read as empty text, so the type is checked next to the value.
    EXPECT_EQ(rows[0].getType("subject"), 3);
    EXPECT_EQ(rows[0].getText("subject"), "");
    EXPECT_EQ(rows[0].getInt("created"), 0);
    EXPECT_EQ(rows[0].getInt("admin"), 1);
    EXPECT_EQ(db->getRoomCleared("r1"), 0);
    // Domain and password are not among the columns of getRoomById, so the table is queried
    // directly. This also shows that the second insert changed nothing.
    EXPECT_EQ(rowCount("rooms", "domain = 'example.org' AND password = 'pw'"), 1);
    EXPECT_EQ(getFirstRowInt(db->getRoomStatus("r1"), "created"), 0);
    // Room ids compare without regard to case.
    EXPECT_EQ(db->getRoomById("R1").size(), 1u);
}

TEST_F(RoomQueries, FlagsStoredAsNullReadAsZero) {
    room("r1");
    // Written with plain SQL to put real NULLs into the flag columns.
    sql("UPDATE rooms SET favorite = NULL, hidden = NULL, muted = NULL WHERE id = 'r1';");
    const DatabaseResultRow row = db->getRoomById("r1").at(0);
    for (const char* column : {"favorite", "hidden", "muted"}) {
        // getInt turns a NULL into 0 as well, so the value alone proves nothing; the type shows
        // that the query itself supplies an integer.
        EXPECT_EQ(row.getType(column), 1) << column;
        EXPECT_EQ(row.getInt(column), 0) << column;
    }
    // An unknown room reads like one that was never cleared: both give 0.
    EXPECT_EQ(db->getRoomCleared("no such room"), 0);
    EXPECT_TRUE(db->getRoomById("no such room").empty());
}

TEST_F(RoomQueries, SettersWriteTheirColumnOfTheirRoomOnly) {
    // Each entry names a column, the call that writes it and the text expected there afterwards.
    // The largest 64-bit value for "muted" would expose narrowing to 32 bits. The entry that
    // clears server_roomid follows the one that sets it, so in list order there is a value to
    // remove.
    const std::vector<ColumnSetter> setters{
        {"admin", [&](const std::string& id) { db->setRoomAdmin(-1, id); }, "-1"},
        {"cleared", [&](const std::string& id) { db->setRoomCleared(3, id); }, "3"},
        {"favorite", [&](const std::string& id) { db->setRoomFavorite(1, id); }, "1"},
        {"hidden", [&](const std::string& id) { db->setRoomHidden(1, id); }, "1"},
        {"muted",
         [&](const std::string& id) { db->setRoomMuted(std::numeric_limits<std::int64_t>::max(), id); },
         "9223372036854775807"},
        {"subject", [&](const std::string& id) { db->setRoomSubject("Plans", id); }, "Plans"},
        {"server_roomid",
         [&](const std::string& id) { db->setRoomServerId("sip:chat-1@conf.example.org", id); },
         "sip:chat-1@conf.example.org"},
        {"server_roomid", [&](const std::string& id) { db->clearRoomServerId(id); }, "NULL"},
    };
    room("target");
    room("bystander");
    expectSettersWriteOnlyTheirRow("rooms", setters);
}

TEST_F(RoomQueries, MembersAndTeamsComeAndGo) {
    room("r1");
    db->addUserToRoom("u1@example.org", "r1", 1);
    // A repeated add must not leave a second membership behind: the single removal below has to be
    // enough to make u1 disappear.
    db->addUserToRoom("u1@example.org", "r1", 0);
    db->addUserToRoom("u2@example.org", "r1", 0);
    db->addUserToRoom("u3@example.org", "r2", 0);
    // The argument order varies between these calls: here the user comes before the room, while
    // removeUserFromRoom takes the room first. Both are strings, so the compiler does not notice a
    // swap.
    db->setRoomParticipantAdmin(1, "u2@example.org", "r1");
    db->removeUserFromRoom("r1", "u1@example.org");

    const DatabaseResult members = db->getRoomParticipants("r1");
    EXPECT_THAT(texts(members, "userid"), ElementsAre("u2@example.org"));
    EXPECT_THAT(ints(members, "admin"), ElementsAre(1));

    sql("INSERT INTO lists (id, domain, type, name, server_defined) VALUES ('t1', 'example.org', 'team', "
        "'Team "
        "One', 1);");
    db->addTeamToRoom("t1", "r1");
    // The same link again must not give a second row: two links to t1 and one to "unknown" make
    // two teams.
    db->addTeamToRoom("t1", "r1");
    // No list has this id. The link is still returned, with an empty name, so callers must cope
    // with a team they cannot name.
    db->addTeamToRoom("unknown", "r1");
    const DatabaseResult teams = db->getRoomTeams("r1");
    ASSERT_EQ(teams.size(), 2u);
    EXPECT_THAT(columnNames(teams[0]), ElementsAre("listid", "name"));
    // The order of the teams is not relied on, so the expected name is chosen by list id.
    for (const auto& team : teams) {
        EXPECT_EQ(team.getText("name"), team.getText("listid") == "t1" ? "Team One" : "");
    }
    // Takes the room first, the reverse of addTeamToRoom.
    db->removeTeamFromRoom("r1", "unknown");
    EXPECT_THAT(texts(db->getRoomTeams("r1"), "listid"), ElementsAre("t1"));
}

// In "mixed", types 0, 1, 2, 3, 5 and 7 give six messages and the deleted one makes seven; types
// 4, 6, 8 and 10 and the draft are left out. Unread are types 0, 2 and 7 plus the deleted message,
// so four, or three without it. The has_unsent flag is 1 for the room with a Sent and a Delivered
// message as well as for the Pending one, and 0 where there are just received, deleted or draft
// messages.
TEST_F(RoomQueries, MessageCountsTakeListedKindsWithoutDrafts) {
    struct Stored {
        int type;
        int status;
        bool read;
    };
    struct Case {
        const char* roomId;
        std::vector<Stored> messages;
        std::vector<std::int64_t> counts;               // message_count, unread_count, has_unsent
        std::vector<std::int64_t> countsWithoutDeleted; // the same, deleted messages left out
    };
    const std::vector<Case> cases{
        {"empty", {}, {0, 0, 0}, {0, 0, 0}},
        {"mixed",
         {{0, ChatMessageStatusReceived, false},
          {1, ChatMessageStatusReceived, true},
          {2, ChatMessageStatusReceived, false},
          {3, ChatMessageStatusReceived, true},
          {5, ChatMessageStatusReceived, true},
          {7, ChatMessageStatusReceived, false},
          {4, ChatMessageStatusReceived, false},
          {6, ChatMessageStatusReceived, false},
          {8, ChatMessageStatusReceived, false},
          {10, ChatMessageStatusReceived, false},
          {0, ChatMessageStatusDraft, false},
          {0, ChatMessageStatusDeleted, false}},
         {7, 4, 0},
         {6, 3, 0}},
        {"sent",
         {{0, ChatMessageStatusSent, true}, {0, ChatMessageStatusDelivered, true}},
         {2, 0, 1},
         {2, 0, 1}},
        {"pending", {{0, ChatMessageStatusPending, true}}, {1, 0, 1}, {1, 0, 1}},
        {"draftOnly", {{0, ChatMessageStatusDraft, false}}, {0, 0, 0}, {0, 0, 0}},
    };
    // Runs on across the rooms to keep message ids unique: "mixed" takes m0 to m11 and "sent"
    // continues with m12.
    int next = 0;
    for (const Case& c : cases) {
        for (const Stored& stored : c.messages) {
            const std::string id = "m" + std::to_string(next++);
            message(id, c.roomId, stored.type, stored.status);
            if (stored.read) {
                db->markMessageRead(id);
            }
        }
    }
    // A count query returns one row even for a room without messages. EXPECT is used because
    // ASSERT cannot return from a lambda that yields a value.
    const auto triple = [](const DatabaseResult& rows) {
        EXPECT_EQ(rows.size(), 1u);
        return std::vector<std::int64_t>{getFirstRowInt(rows, "message_count"),
                                         getFirstRowInt(rows, "unread_count"),
                                         getFirstRowInt(rows, "has_unsent")};
    };
    // Counting starts only after every room is filled, so messages leaking in from another room
    // would change the numbers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roomId);
        EXPECT_EQ(triple(db->getRoomMessageCounts(c.roomId)), c.counts);
        EXPECT_EQ(triple(db->getRoomMessageCountsWithoutDeleted(c.roomId)), c.countsWithoutDeleted);
    }
}

TEST_F(RoomQueries, OpenAttachmentsAreThoseBelowDone) {
    message("m1", "r1");
    message("m2", "r2");
    // Of the statuses 0 to 6 only 0, 1 and 2 count as open, which gives 3; from 3 upwards an
    // attachment is no longer counted.
    for (int status = 0; status <= 6; ++status) {
        const std::string id = "a" + std::to_string(status);
        db->insertAttachment(id, status, 1, "/f", "n", "t", id);
        db->linkAttachmentToMessage("m1", id);
    }
    // Has an open status but hangs on a message in r2, so a count that ignored the room would give
    // 4.
    db->insertAttachment("elsewhere", 0, 1, "/f", "n", "t", "x");
    db->linkAttachmentToMessage("m2", "elsewhere");

    EXPECT_EQ(getFirstRowInt(db->getRoomOpenAttachmentCount("r1"), "count"), 3);
    EXPECT_EQ(getFirstRowInt(db->getRoomOpenAttachmentCount("r3"), "count"), 0);
}

// Rooms told apart by subject, member rows and team links.
class RoomLookup : public QueryTest {
protected:
    // Creates the room before its subject, members and teams are attached. Empty lists simply add
    // no rows, which is how the lookups get rooms without members or without teams.
    void roomWith(const std::string& id, const std::string& subject, const std::vector<std::string>& members,
                  const std::vector<std::string>& teams) {
        room(id);
        db->setRoomSubject(subject, id);
        for (const auto& member : members) {
            db->addUserToRoom(member, id, 1);
        }
        for (const auto& team : teams) {
            db->addTeamToRoom(team, id);
        }
    }
};

// For u1, "named" drops out through its subject and "pair" through its second member, leaving
// "direct". For u2, sharing "pair" with u1 must not count either.
TEST_F(RoomLookup, DirectRoomHasNoSubjectAndTheOneMember) {
    roomWith("direct", "", {"u1"}, {});
    roomWith("named", "Chat", {"u1"}, {});
    roomWith("pair", "", {"u1", "u2"}, {});
    roomWith("directU2", "", {"u2"}, {});
    roomWith("team", "", {}, {"t1"});

    EXPECT_THAT(texts(db->findDirectRoom("u1"), "id"), ElementsAre("direct"));
    EXPECT_THAT(texts(db->findDirectRoom("u2"), "id"), ElementsAre("directU2"));
    EXPECT_TRUE(db->findDirectRoom("u3").empty());
}

// Each other room misses one condition for t1: it has a member, has a subject, or is linked to
// another team or none.
TEST_F(RoomLookup, TeamRoomHasNoSubjectAndNoMember) {
    roomWith("team", "", {}, {"t1"});
    roomWith("teamWithMember", "", {"u1"}, {"t1"});
    roomWith("namedTeam", "Plans", {}, {"t1"});
    roomWith("otherTeam", "", {}, {"t2"});
    roomWith("direct", "", {"u1"}, {});

    EXPECT_THAT(texts(db->findTeamRoom("t1"), "id"), ElementsAre("team"));
    EXPECT_THAT(texts(db->findTeamRoom("t2"), "id"), ElementsAre("otherTeam"));
    EXPECT_TRUE(db->findTeamRoom("t3").empty());
}

// Rooms known on the server under these ids, each as "room of " + its id, and one without.
class ServerRoomIds : public QueryTest {
protected:
    void SetUp() override {
        // The ids are picked to collide: conf-1 is the start of conf-10, and as a LIKE pattern a_b
        // would also match a%b and axb. The backslash id is there because that character often
        // serves as the escape in such patterns.
        for (const std::string serverId : {"conf-1", "conf-10", "a%b", "a_b", "axb", "back\\slash",
                                           "sip:chat-7@conf.example.org", "sip:chat-8@conf.example.org"}) {
            room("room of " + serverId);
            db->setRoomServerId(serverId, "room of " + serverId);
        }
        // Keeps its server id NULL, so the lookups must pass over it.
        room("not created yet");
    }

    // A text to look up and the rooms expected for it; an empty list means that no row comes back.
    struct Lookup {
        std::string text;
        std::vector<std::string> rooms;
    };
};

// With LIKE, "a_b" would find three rooms and "%" all that have a server id. Plain comparison
// finds one and none, and it respects case, so CONF-1 is not conf-1.
TEST_F(ServerRoomIds, ExactLookupComparesTheWholeId) {
    const std::vector<Lookup> lookups{
        {"conf-1", {"room of conf-1"}},
        {"a%b", {"room of a%b"}},
        {"a_b", {"room of a_b"}},
        {"onf-1", {}},
        {"%", {}},
        {"a_", {}},
        {"CONF-1", {}},
        {"", {}},
    };
    for (const Lookup& lookup : lookups) {
        SCOPED_TRACE(lookup.text);
        EXPECT_EQ(texts(db->getRoomIdByServerRoomId(lookup.text), "id"), lookup.rooms);
    }
    // A server id belongs to one room only.
    EXPECT_EQ(exceptionText([&] { db->setRoomServerId("conf-1", "not created yet"); }),
              "Error finalizing SQL.");
}

// The transport knows a room by its conference address, which the stored id contains, and the
// desktop looks rooms up by a part of the id.
TEST_F(ServerRoomIds, ContainsLookupFindsTheOneRoomThatHoldsTheText) {
    const std::vector<Lookup> lookups{
        {"chat-7@conf.example.org", {"room of sip:chat-7@conf.example.org"}},
        {"chat-8", {"room of sip:chat-8@conf.example.org"}},
        {"CHAT-8", {}}, // letters compare by case, as for the exact id
        {"CHAT-7@CONF.EXAMPLE.ORG", {}},
        {"onf-10", {"room of conf-10"}},
        // The exact id wins over the longer ids that contain it.
        {"conf-1", {"room of conf-1"}},
        // The text's own '%', '_' and '\' stand for themselves.
        {"a%b", {"room of a%b"}},
        {"%b", {"room of a%b"}},
        {"a_b", {"room of a_b"}},
        {"_b", {"room of a_b"}},
        {"k\\s", {"room of back\\slash"}},
        {"%", {"room of a%b"}},
        {"xb", {"room of axb"}},
        {"nowhere", {}},
        {"", {}},
    };
    for (const Lookup& lookup : lookups) {
        SCOPED_TRACE(lookup.text);
        EXPECT_EQ(texts(db->findRoomIdByServerRoomId(lookup.text), "id"), lookup.rooms);
    }
}

TEST_F(ServerRoomIds, ContainsLookupTakesNoRoomWhenSeveralHoldTheText) {
    LogLines log;
    // Each text is part of at least two ids and equal to none: "conf-" is in conf-1 and conf-10,
    // "b" in a%b, a_b, axb and the backslash id. Rather than pick one of them, the lookup returns
    // no row and logs the text.
    for (const std::string text : {"conf-", "sip:chat", "b", "-"}) {
        SCOPED_TRACE(text);
        log.clear();
        EXPECT_TRUE(db->findRoomIdByServerRoomId(text).empty());
        EXPECT_TRUE(log.mentionsAtLevel(1, "Several rooms have a server room id containing '" + text + "'"));
    }
}

TEST_F(RoomQueries, RoomsWithoutNormalMessagesOverviewAndServerIds) {
    for (const char* id : {"chatty", "infoOnly", "empty"}) {
        room(id);
    }
    message("m1", "chatty");
    // A message of type 4 does not make the room count as having messages, so "infoOnly" is listed
    // beside the truly empty room.
    message("m2", "infoOnly", 4);
    EXPECT_THAT(texts(db->getRoomsWithoutMessages(), "id"), UnorderedElementsAre("infoOnly", "empty"));

    db->setRoomServerId("s-chatty", "chatty");
    const DatabaseResult serverIds = db->getRoomServerIds();
    // Rooms without a server id are returned as well, with NULL in that column, so callers have to
    // check for it.
    EXPECT_THAT(texts(serverIds, "id"), UnorderedElementsAre("chatty", "infoOnly", "empty"));
    for (const auto& row : serverIds) {
        // Both sides must agree: NULL for the two rooms without an id, and not NULL for "chatty".
        EXPECT_EQ(row.isNull("server_roomid"), row.getText("id") != "chatty");
    }
}

TEST_F(RoomQueries, OverviewListsFavouritesFirstThenByLatestMessage) {
    // Inserted in an order that differs from the expected one, so an unsorted result fails.
    // Favourites come first even when older: "favourite" at 1000 and "oldFavourite" at 500 stand
    // before "newest" at 3000.
    const struct {
        const char* id;
        int favorite;
        std::int64_t latest;
    } rooms[] = {{"oldFavourite", 1, 500}, {"newest", 0, 3000}, {"middle", 0, 2000}, {"favourite", 1, 1000}};
    for (const auto& r : rooms) {
        room(r.id);
        db->setRoomFavorite(r.favorite, r.id);
        message(std::string("msg-") + r.id, r.id, 0, ChatMessageStatusReceived, r.latest);
    }
    // Reactions and participant information do not make a room newer.
    message("reaction", "middle", 6, ChatMessageStatusReceived, 9000);
    // If either type counted, its time of 9000 would lift "middle" above "newest" at 3000.
    message("info", "middle", 4, ChatMessageStatusReceived, 9000);
    db->addUserToRoom("u1", "newest", 1);
    db->addUserToRoom("u2", "newest", 1);
    db->addUserToRoom("u1", "middle", 1);
    db->addTeamToRoom("t1", "newest");

    const DatabaseResult overview = db->getRoomOverview();
    EXPECT_THAT(texts(overview, "id"), ElementsAre("favourite", "oldFavourite", "newest", "middle"));
    EXPECT_THAT(ints(overview, "favorite"), ElementsAre(1, 1, 0, 0));
    // Index 2 is "newest" by the order checked above. The ids are compared as a set because their
    // order within the joined text is not relied on.
    EXPECT_EQ(commaSeparated(overview.at(2).getText("participants_id")), (std::set<std::string>{"u1", "u2"}));
    EXPECT_EQ(overview.at(2).getText("team_ids"), "t1");
    EXPECT_EQ(overview.at(3).getText("participants_id"), "u1");
    // A room without members gives NULL here, not an empty text.
    EXPECT_TRUE(overview.at(0).isNull("participants_id"));
}

// A room with members, a team, a last-seen row and two messages, each with an attachment
// (with its file and thumbnail), an earlier version, a recipient's delivery and read row, a
// delivery row and a location link.
class RoomDeletion : public QueryTest {
protected:
    // Every dependent id is built from the room id: room "leaving" gets messages leaving-1 and
    // leaving-2, attachments a-leaving-1 and a-leaving-2 and global ids g-leaving-1 and
    // g-leaving-2. rowsOf spells out the same names, so a change to the scheme has to be made in
    // both.
    void fullRoom(const std::string& id) {
        room(id);
        db->addUserToRoom("u1@example.org", id, 1);
        db->addTeamToRoom("t1", id);
        sql("INSERT INTO last_seen (roomid, userid, last_seen) VALUES (?, 'u1@example.org', 1);", {id});
        for (const std::string suffix : {"-1", "-2"}) {
            const std::string messageId = id + suffix;
            message(messageId, id);
            // The delivery row written further down is found by this global id and not by the
            // message id, so both places must use the same text.
            db->setMessageGlobalId("g-" + messageId, messageId);
            db->insertAttachment("a-" + messageId, 3, 1, "fullsize/" + messageId, "n", "t", "ta");
            db->setAttachmentThumbnailPath("previews/" + messageId, "a-" + messageId);
            db->linkAttachmentToMessage(messageId, "a-" + messageId);
            // Leaves one earlier version per message, the rows that rowsOf counts in
            // edited_message_content.
            db->archiveMessageContent(messageId);
            db->setMessageDeliveredTo("g-" + messageId, "u1@example.org", 1);
            sql("INSERT INTO messages_delivered (messageid, userid) VALUES (?, 'u1@example.org');",
                {messageId});
            sql("INSERT INTO messages_locations (messageid, locationid) VALUES (?, 'l1');", {messageId});
        }
    }
    // Rows that depend on the room, table by table.
    std::vector<std::int64_t> rowsOf(const std::string& id) {
        return rowCounts({{"rooms", "id = ?"},
                          {"users_rooms", "roomid = ?"},
                          {"rooms_lists", "roomid = ?"},
                          {"last_seen", "roomid = ?"},
                          {"messages", "roomid = ?"},
                          {"attachments", "id IN ('a-' || ?1 || '-1', 'a-' || ?1 || '-2')"},
                          {"messages_attachments", "messageid IN (?1 || '-1', ?1 || '-2')"},
                          {"edited_message_content", "messageid IN (?1 || '-1', ?1 || '-2')"},
                          {"messages_status", "globalid IN ('g-' || ?1 || '-1', 'g-' || ?1 || '-2')"},
                          {"messages_delivered", "messageid IN (?1 || '-1', ?1 || '-2')"},
                          {"messages_locations", "messageid IN (?1 || '-1', ?1 || '-2')"}},
                         id);
    }
    // One zero for each of the eleven tables in rowsOf; the length must follow when a table is
    // added there.
    const std::vector<std::int64_t> gone = std::vector<std::int64_t>(11, 0);

    void SetUp() override {
        fullRoom("bystander");
        // The room and its three direct dependents have one row each, the other seven tables one
        // per message. A failed ASSERT in SetUp keeps the test body from running on incomplete
        // data.
        ASSERT_EQ(rowsOf("bystander"), (std::vector<std::int64_t>{1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2}));
    }
};

TEST_F(RoomDeletion, LeavesNothingThatDependsOnTheRoomAndTouchesNoOtherRoom) {
    const std::vector<std::int64_t> before = rowsOf("bystander");
    // Besides a plain id these hold a quote, a piece of SQL and the LIKE wildcards. Pasted into a
    // statement or used as a pattern, they would break it or reach other rooms' rows.
    for (const std::string id : {"plain-room", "it's", "x'); DELETE FROM rooms; --", "50%_off"}) {
        SCOPED_TRACE(id);
        fullRoom(id);
        // Proves that the rows exist before the deletion; otherwise the zeros afterwards would
        // mean nothing.
        ASSERT_EQ(rowsOf(id), before);
        // The result is kept because the file paths cannot be queried once the rows are deleted.
        // The counts are read after both calls, so they do not show which call empties which
        // table.
        const DatabaseResult attachments = db->deleteRoomMessages(id);
        db->deleteRoom(id);
        EXPECT_EQ(rowsOf(id), gone);
        EXPECT_EQ(rowsOf("bystander"), before);
        // The attachment rows held the files' keys; their files are the caller's to remove.
        EXPECT_THAT(texts(attachments, "attachmentid"), ElementsAre("a-" + id + "-1", "a-" + id + "-2"));
        EXPECT_THAT(texts(attachments, "filepath"),
                    ElementsAre("fullsize/" + id + "-1", "fullsize/" + id + "-2"));
        EXPECT_THAT(texts(attachments, "thumbnailpath"),
                    ElementsAre("previews/" + id + "-1", "previews/" + id + "-2"));
    }
    EXPECT_TRUE(db->deleteRoomMessages("no such room").empty());
    // Deleting an unknown room must neither throw nor touch the bystander.
    db->deleteRoom("no such room");
    EXPECT_EQ(rowsOf("bystander"), before);
}

// An attachment that a message of another room links to as well (a forwarded file) stays,
// with its file, for that message.
TEST_F(RoomDeletion, AttachmentSharedWithAnotherRoomStays) {
    fullRoom("leaving");
    // Now a-leaving-1 has two links, from leaving-1 and from bystander-1, while a-leaving-2 keeps
    // its single one.
    db->linkAttachmentToMessage("bystander-1", "a-leaving-1");

    const DatabaseResult attachments = db->deleteRoomMessages("leaving");

    // The caller removes the files of the attachments listed here, so naming a-leaving-1 would
    // cost the bystander's message its file.
    EXPECT_THAT(texts(attachments, "attachmentid"), ElementsAre("a-leaving-2"));
    // The shared attachment is still reachable from the other room, next to that message's own.
    EXPECT_EQ(texts(db->getMessageAttachments("bystander-1"), "attachmentid"),
              (std::vector<std::string>{"a-bystander-1", "a-leaving-1"}));
    EXPECT_EQ(rowCount("attachments", "id = 'a-leaving-2'"), 0);
}

} // namespace
} // namespace vantorel::test
