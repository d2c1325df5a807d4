// The message loader over a real keyed main database: the class built for every stored kind,
// pages by offset and by anchor, the query's filters, and the links of expiry originals.

#include "objects/MessageLoader.h"

#include "ChatEngine.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/MessageParticipantChange.h"
#include "communication-sdk/MessageParticipantInfo.h"
#include "communication-sdk/MessageQuery.h"
#include "communication-sdk/MessageSubjectChange.h"
#include "communication-sdk/MessageType.h"
#include "communication-sdk/Room.h"
#include "db/MessageIdQuery.h"
#include "misc/timetext.h"
#include "objects/MessageExpiryOriginal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace vantorel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Return;

class MessageLoaderTest : public ChatEngine {
protected:
    MessageLoaderTest() { storeRoom({}); }

    // A new loader for each call, so no page can depend on something kept from the page before;
    // the position lies in the query and the offset alone.
    MessageLoader loader() { return MessageLoader(db, engine); }
    // Returns a fresh query each time, so filters set by one check do not leak into the next.
    std::shared_ptr<MessageQuery> roomQuery() {
        auto query = std::make_shared<MessageQuery>();
        query->setRoom(std::make_shared<Room>("r1", db, engine));
        return query;
    }
    static std::vector<std::string> ids(const MessageList& list) {
        std::vector<std::string> result;
        for (int i = 0; i < list.size(); ++i) {
            result.push_back(list[i]->getMessageId());
        }
        return result;
    }
    // Messages "n<first>".."n<last>" of r1, one a second, "n<i>" sent at i seconds.
    void numbered(int first, int last) {
        // The times all differ, so the order never falls back to comparing ids, where "n10" would
        // come before "n9".
        for (int i = first; i <= last; ++i) {
            storeMessage({.id = name(i), .sent = i * 1000LL});
        }
    }
    static std::string name(int i) { return "n" + std::to_string(i); }
    // Both ends are included, and the list counts down when from is the larger: names(3, 1) gives
    // n3, n2, n1.
    static std::vector<std::string> names(int from, int to) {
        std::vector<std::string> result;
        for (int i = from; from <= to ? i <= to : i >= to; from <= to ? ++i : --i) {
            result.push_back(name(i));
        }
        return result;
    }
    // A later ON_CALL takes precedence over an earlier one, so a test can change the setting
    // halfway through.
    void keepDeletedEntries(bool on) {
        ON_CALL(*engine, isFeatureEnabled(FeatureKeepDeletedMessageEntryInMessageList)).WillByDefault(Return(on));
    }
};

TEST_F(MessageLoaderTest, EveryStoredKindBecomesItsClass) {
    struct Case {
        int kind;
        // A reference, because std::type_info cannot be copied.
        const std::type_info& built;
        int reportedType;
    };
    // The stored kind and the reported type differ in two rows. Kind 5 is the JSON form of a
    // member change and reports 2 like the older form, and kind 7 reports 0 like a normal message.
    // Code that needs the stored kind cannot get it back from getMessageType.
    const Case cases[] = {
        {0, typeid(MessageNormal), 0},
        {1, typeid(MessageSubjectChange), 1},
        {2, typeid(MessageParticipantChange), 2},
        {3, typeid(MessageExpiryOriginal), 3},
        {4, typeid(MessageParticipantInfo), 4},
        {5, typeid(MessageParticipantChange), 2},
        {6, typeid(MessageNormal), 6},
        {7, typeid(MessageNormal), 0},
        {8, typeid(MessageNormal), 8},
        {9, typeid(MessageNormal), 9},
        {10, typeid(MessageNormal), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Kinds 2 and 5 parse their content: kind 2 throws unless it is a number, and kind 5 needs
        // the JSON form to be read without a warning.
        const std::string content = c.kind == 2 ? "0" : c.kind == 5 ? R"({"change":"0","id":"x@example.org","type":"0"})" : "";
        storeMessage({.id = "k", .content = content, .type = c.kind});
        const auto message = loader().getMessage("k");
        ASSERT_NE(message, nullptr);
        // Naming the object first avoids clang's warning about a typeid operand with side effects;
        // the reference still yields the dynamic type.
        const auto& built = *message;
        // This asks for the exact class, where a dynamic cast would also accept a derived one.
        EXPECT_EQ(typeid(built), c.built);
        EXPECT_EQ(message->getMessageType(), c.reportedType);
        EXPECT_EQ(message->getMessageId(), "k");
    }
}

TEST_F(MessageLoaderTest, UnknownKindOrIdGivesNoMessage) {
    // The kinds run from 0 to 10, so 11 and -1 are the nearest values outside. Both give null
    // instead of an exception, the same answer as for an id that is not stored.
    storeMessage({.id = "k", .type = 11});
    EXPECT_EQ(loader().getMessage("k"), nullptr);
    EXPECT_TRUE(log.mentions("Wrong messagetype with messageId=k: 11"));
    storeMessage({.id = "neg", .type = -1});
    EXPECT_EQ(loader().getMessage("neg"), nullptr);
    EXPECT_EQ(loader().getMessage("none"), nullptr);
}

TEST_F(MessageLoaderTest, PageHoldsTheNewestMessagesOldestFirst) {
    numbered(1, 120);
    // The offset counts back from the newest message, while the page itself runs oldest first.
    // With 120 messages and a page size of 50, offset 0 gives 71 to 120, offset 50 gives 21 to 70,
    // and offset 100 gives the remaining 20.
    EXPECT_THAT(ids(loader().getMessages(roomQuery(), 50, 0)), ElementsAreArray(names(71, 120)));
    EXPECT_THAT(ids(loader().getMessages(roomQuery(), 50, 50)), ElementsAreArray(names(21, 70)));
    EXPECT_THAT(ids(loader().getMessages(roomQuery(), 50, 100)), ElementsAreArray(names(1, 20)));
    EXPECT_TRUE(loader().getMessages(roomQuery(), 50, 150).isEmpty());
    // A size of -1 means no limit. The next check reaches the same value from the largest unsigned
    // 32-bit number, which the cast turns into -1.
    EXPECT_EQ(loader().getMessages(roomQuery(), -1, 0).size(), 120);
    EXPECT_EQ(loader().getMessages(roomQuery(), static_cast<int>(4294967295u), 0).size(), 120);

    auto newestFirst = roomQuery();
    // Sort order 1 turns the list around but does not change which messages are chosen: they are
    // still the newest three.
    newestFirst->setSortOrder(1);
    EXPECT_THAT(ids(loader().getMessages(newestFirst, 3, 0)), ElementsAre("n120", "n119", "n118"));
}

TEST_F(MessageLoaderTest, AnchoredPagesFollowEachOtherToTheEnd) {
    numbered(1, 120);
    auto query = roomQuery();
    std::vector<std::string> seen;
    // The bound stops the loop if the anchor ever fails to move. Four rounds are enough here:
    // pages of 50, 50 and 20, then an empty one.
    for (int pages = 0; pages < 10; ++pages) {
        const MessageList page = loader().getMessages(query, 50, 0);
        // Has to come before page[0] is used as the next anchor.
        if (page.isEmpty()) {
            break;
        }
        const auto pageIds = ids(page);
        // Each page is older than those already seen, so it goes in front to keep the whole list
        // oldest first.
        seen.insert(seen.begin(), pageIds.begin(), pageIds.end());
        // Index 0 is the oldest message of the page. With the newest as the anchor, the next page
        // would overlap this one.
        query->setOlderThan(*page[0]);
    }
    EXPECT_THAT(seen, ElementsAreArray(names(1, 120)));

    // Offsets count from the anchor.
    query->setOlderThan(MessageAnchor{71000, "n71"});
    // The anchor itself is not part of the result, so the newest candidate is n70. Offset 1 skips
    // it, and the two after it, n69 and n68, are listed oldest first.
    EXPECT_THAT(ids(loader().getMessages(query, 2, 1)), ElementsAre("n68", "n69"));
}

// Messages sent in the same millisecond are told apart by their ids, so that neither form of
// paging repeats or skips one.
TEST_F(MessageLoaderTest, MessagesOfOneMillisecondArePagedByTheirIds) {
    for (int i = 0; i < 7; ++i) {
        // Single digits keep the text order of the ids the same as their numeric order.
        storeMessage({.id = "s" + std::to_string(i), .sent = 5000});
    }
    // At equal times the greater id counts as newer, so s4 to s6 form the first page and offset 3
    // continues with s1 to s3.
    EXPECT_THAT(ids(loader().getMessages(roomQuery(), 3, 0)), ElementsAre("s4", "s5", "s6"));
    EXPECT_THAT(ids(loader().getMessages(roomQuery(), 3, 3)), ElementsAre("s1", "s2", "s3"));
    auto query = roomQuery();
    query->setOlderThan(MessageAnchor{5000, "s4"});
    // An anchor made of the time alone would either drop all the others of this millisecond or
    // return s4 again. With the id it selects those at 5000 whose id is below s4.
    EXPECT_THAT(ids(loader().getMessages(query, 3, 0)), ElementsAre("s1", "s2", "s3"));
    query->setOlderThan(MessageAnchor{5000, "s1"});
    EXPECT_THAT(ids(loader().getMessages(query, 3, 0)), ElementsAre("s0"));
}

// Deleted messages that the list does not show are left out by the statement, so a page is
// full as long as older messages exist: a short page means the end.
TEST_F(MessageLoaderTest, DeletedMessagesDoNotShortenAPage) {
    numbered(1, 10);
    // Leaves 1, 2, 3, 4, 6 and 7, which is exactly two full pages of three. If deleted rows were
    // removed only after the limit was applied, the first page would be empty.
    for (int i : {10, 9, 8, 5}) {
        db->setMessageStatus(ChatMessageStatusDeleted, name(i));
    }
    EXPECT_THAT(ids(loader().getMessages(roomQuery(), 3, 0)), ElementsAre("n4", "n6", "n7"));
    EXPECT_THAT(ids(loader().getMessages(roomQuery(), 3, 3)), ElementsAre("n1", "n2", "n3"));
    // The last message of a room follows the same rule as the list, so it skips the deleted n8 to
    // n10.
    const auto last = loader().getLastMessage(std::make_shared<Room>("r1", db, engine));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getMessageId(), "n7");

    // The stored rows stay as they are; the feature alone brings the deleted messages back into
    // the list.
    keepDeletedEntries(true);
    EXPECT_THAT(ids(loader().getMessages(roomQuery(), 3, 0)), ElementsAre("n8", "n9", "n10"));
    EXPECT_EQ(loader().getLastMessage(std::make_shared<Room>("r1", db, engine))->getMessageId(), "n10");
}

TEST_F(MessageLoaderTest, HiddenKindsAndDraftsAreNotListed) {
    for (int kind = 0; kind <= 10; ++kind) {
        // Kind 2 needs a number here because it throws without one. Kind 5 with empty content
        // still loads, with an unknown change.
        storeMessage({.id = "k" + std::to_string(kind), .content = kind == 2 ? "0" : "", .type = kind,
                      .sent = 1000 + kind});
    }
    storeMessage({.id = "draft", .status = ChatMessageStatusDraft, .sent = 5000});
    // Of the eleven kinds, 4, 6, 8, 9 and 10 are held back. The draft is missing because of its
    // status, not its kind or its age.
    EXPECT_THAT(ids(loader().getMessages(roomQuery(), -1, 0)), ElementsAre("k0", "k1", "k2", "k3", "k5", "k7"));

    // Asking for the draft status by name lifts the exclusion, and then only drafts are returned.
    auto drafts = roomQuery();
    drafts->setMessageStatus(ChatMessageStatusDraft);
    EXPECT_THAT(ids(loader().getMessages(drafts, -1, 0)), ElementsAre("draft"));
    // Both k10 and the draft are newer than k7, so the last message must apply the same exclusions
    // as the list.
    EXPECT_EQ(loader().getLastMessage(std::make_shared<Room>("r1", db, engine))->getMessageId(), "k7");
}

TEST_F(MessageLoaderTest, QueryFiltersBySenderStatusAndReadState) {
    ownUser("me@example.org");
    person("bob");
    storeMessage({.id = "mine", .userId = "me@example.org", .status = ChatMessageStatusSent, .sent = 1});
    storeMessage({.id = "ann", .userId = "ann@example.org", .status = ChatMessageStatusReceived, .sent = 2});
    storeMessage({.id = "bob", .userId = "bob@example.org", .status = ChatMessageStatusReceived, .sent = 3});
    storeMessage({.id = "other", .roomId = "r2", .status = ChatMessageStatusReceived, .sent = 4});
    // The only message marked as read, so it alone is missing from the unread list below.
    db->markMessageRead("bob");

    // Without a room the query runs over all of them, which is why the message of r2 appears here
    // and in none of the lists below.
    auto everyRoom = std::make_shared<MessageQuery>();
    EXPECT_THAT(ids(loader().getMessages(everyRoom, -1, 0)), ElementsAre("mine", "ann", "bob", "other"));

    auto fromBob = roomQuery();
    fromBob->setSender(storedPerson("bob@example.org"));
    EXPECT_THAT(ids(loader().getMessages(fromBob, -1, 0)), ElementsAre("bob"));

    auto unread = roomQuery();
    unread->setUnreadOnly(true);
    // The read mark alone decides: the user's own message also counts as unread until it is
    // marked.
    EXPECT_THAT(ids(loader().getMessages(unread, -1, 0)), ElementsAre("mine", "ann"));

    auto received = roomQuery();
    received->setIgnoreOwn(true);
    EXPECT_THAT(ids(loader().getMessages(received, -1, 0)), ElementsAre("ann", "bob"));
    EXPECT_FALSE(log.mentions("cannot be combined"));
    // When the two filters meet, ignoring own messages wins and the status is dropped. Status Sent
    // alone would have selected "mine", but the result stays "ann" and "bob", and the clash is
    // logged once.
    received->setMessageStatus(ChatMessageStatusSent);
    EXPECT_THAT(ids(loader().getMessages(received, -1, 0)), ElementsAre("ann", "bob"));
    EXPECT_EQ(log.countMentions("MessageQuery::setIgnoreOwn cannot be combined with MessageQuery::setMessageStatus"),
              1u);
}

TEST_F(MessageLoaderTest, SearchFindsTheTextItselfInReadableNormalMessagesOnly) {
    storeMessage({.id = "plain", .content = "Lunch at 12?", .sent = 1});
    storeMessage({.id = "other", .content = "Dinner", .sent = 2});
    storeMessage({.id = "subject", .content = "lunch plans", .type = 1, .sent = 3});
    storeMessage({.id = "deleted", .content = "lunch", .status = ChatMessageStatusDeleted, .sent = 4});
    storeMessage({.id = "percent", .content = "100% LUNCH", .sent = 5});
    storeMessage({.id = "under", .content = "a_b", .sent = 6});
    storeMessage({.id = "axb", .content = "axb", .sent = 7});
    // Turned on to show that a search leaves out deleted messages even where the ordinary list
    // would show them.
    keepDeletedEntries(true);

    auto query = roomQuery();
    // Upper and lower case are treated alike, so "Lunch" and "LUNCH" both match. The subject
    // change also contains the word but is not a normal message.
    query->setSearchText("lunch");
    EXPECT_THAT(ids(loader().getMessages(query, -1, 0)), ElementsAre("plain", "percent"));
    query->setSearchText("0%");
    EXPECT_THAT(ids(loader().getMessages(query, -1, 0)), ElementsAre("percent"));
    // The underscore stands for itself. Taken as an SQL LIKE wildcard, it would match "axb" as
    // well.
    query->setSearchText("a_b");
    EXPECT_THAT(ids(loader().getMessages(query, -1, 0)), ElementsAre("under"));
}

// While searching, the statement keeps exactly the messages whose expiry state (asked with
// force) is none or visible, so that the loader's own test drops nothing and pages stay full.
TEST_F(MessageLoaderTest, SearchKeepsExactlyTheMessagesThatShowNow) {
    // The limits lie a full hour from now, so the milliseconds that pass between the separate
    // readings of the clock cannot move a message across one.
    const std::int64_t now = static_cast<std::int64_t>(currentTimeMs());
    const std::int64_t anHour = 3600000;
    struct Window {
        const char* id;
        int duration;
        std::int64_t notAfter;
        std::int64_t notBefore;
        int lock;
    };
    // A zero leaves a limit unset. "opened" ends in an hour and shows, "expired" ended an hour ago
    // and does not; "early" starts in an hour and is hidden, "due" started an hour ago and shows.
    // A duration of 30 with the lock at 0 hides a message even if its end is still ahead, as in
    // "waiting", and lock 2 hides "overwritten" with no limit set.
    const Window windows[] = {
        {"none", 0, 0, 0, 0},          {"overwritten", 0, 0, 0, 2},   {"opened", 0, now + anHour, 0, 0},
        {"expired", 0, now - anHour, 0, 0}, {"early", 0, 0, now + anHour, 0}, {"due", 0, 0, now - anHour, 1},
        {"unopened", 30, 0, 0, 0},     {"between", 0, now + anHour, now - anHour, 1},
        {"waiting", 30, now + anHour, 0, 0},
    };
    std::vector<std::string> shown;
    int sent = 0;
    for (const Window& w : windows) {
        // The send times follow the table, so every list below comes out in table order.
        storeMessage({.id = w.id, .content = "find me", .sent = ++sent});
        setColumn(w.id, "visible_duration", w.duration);
        setColumn(w.id, "visible_not_after", w.notAfter);
        setColumn(w.id, "visible_not_before", w.notBefore);
        setColumn(w.id, "visible_duration_locked", w.lock);
        // The static cast relies on these rows being stored as normal messages, which the loader
        // builds as MessageNormal. The flag true asks for the state with force, the form that the
        // statement has to agree with.
        const auto state = std::static_pointer_cast<MessageNormal>(loader().getMessage(w.id))->getExpiryState(true);
        if (state == MessageExpiryState::Normal || state == MessageExpiryState::Visible) {
            shown.push_back(w.id);
        }
    }
    // Pins the list by name, since the comparison further down would also hold if both sides were
    // empty.
    EXPECT_THAT(shown, ElementsAre("none", "opened", "due", "between"));

    // Asks the database directly and not through the loader, whose own test would drop surplus
    // rows and hide a difference in the statement.
    MessageIdQuery statement;
    statement.roomId = "r1";
    statement.searchText = "find";
    statement.now = static_cast<std::int64_t>(currentTimeMs());
    std::vector<std::string> selected;
    for (const auto& row : db->queryMessageIds(statement)) {
        selected.push_back(row.getText("messageid"));
    }
    // Compares the order as well as the ids. A change to the expiry rule in one place has to be
    // made in the other, or this fails.
    EXPECT_EQ(selected, shown);

    auto query = roomQuery();
    query->setSearchText("find");
    // Both pages are full although five of the nine messages are hidden, which holds only if the
    // hidden ones are left out before size and offset are applied.
    EXPECT_THAT(ids(loader().getMessages(query, 2, 0)), ElementsAre("due", "between"));
    EXPECT_THAT(ids(loader().getMessages(query, 2, 2)), ElementsAre("none", "opened"));
}

TEST_F(MessageLoaderTest, ExpiryOriginalCarriesItsVisibleCopy) {
    storeMessage({.id = "copy", .content = "hello", .sent = 2});
    db->setMessageGlobalId("g1", "copy");
    // The content of a type 3 row is the id of its copy. The three rows after it have no usable
    // one: "missing" is not stored, the empty content names nothing, and "event" is a subject
    // change, which is not accepted as a copy.
    storeMessage({.id = "orig", .content = "copy", .type = 3, .sent = 1});
    storeMessage({.id = "lost", .content = "missing", .type = 3, .sent = 3});
    storeMessage({.id = "bare", .content = "", .type = 3, .sent = 4});
    storeMessage({.id = "toEvent", .content = "event", .type = 3, .sent = 5});
    storeMessage({.id = "event", .content = "Plans", .type = 1, .sent = 6});

    const auto orig = std::dynamic_pointer_cast<MessageExpiryOriginal>(loader().getMessage("orig"));
    ASSERT_NE(orig, nullptr);
    ASSERT_NE(orig->getVisibleCopy(), nullptr);
    EXPECT_EQ(orig->getVisibleCopy()->getMessageId(), "copy");
    EXPECT_EQ(orig->getGlobalId(), "g1");
    EXPECT_TRUE(log.mentions("We have a linkMessage (copy). Load it..."));
    // A link that leads nowhere does not cost the message itself: the original still loads, with
    // no copy and an empty global id.
    for (const char* id : {"lost", "bare", "toEvent"}) {
        SCOPED_TRACE(id);
        const auto alone = std::dynamic_pointer_cast<MessageExpiryOriginal>(loader().getMessage(id));
        ASSERT_NE(alone, nullptr);
        EXPECT_EQ(alone->getVisibleCopy(), nullptr);
        EXPECT_EQ(alone->getGlobalId(), "");
    }
}

// Stored links that run in a circle end at the first repeat instead of recursing for ever.
TEST_F(MessageLoaderTest, LinksInACircleEnd) {
    // Loading a follows its link to b, and b links back to a, which is still being loaded, so the
    // chain stops there.
    storeMessage({.id = "a", .content = "b", .type = 3});
    storeMessage({.id = "b", .content = "a", .type = 3});
    storeMessage({.id = "self", .content = "self", .type = 3});
    const auto a = std::dynamic_pointer_cast<MessageExpiryOriginal>(loader().getMessage("a"));
    ASSERT_NE(a, nullptr);
    // The result is an original without a copy, although b is stored and could be found.
    EXPECT_EQ(a->getVisibleCopy(), nullptr);
    EXPECT_TRUE(log.mentions("links to message a, which is already being loaded"));
    // The shortest circle, a message that names itself, has to end in the same way.
    const auto self = std::dynamic_pointer_cast<MessageExpiryOriginal>(loader().getMessage("self"));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->getVisibleCopy(), nullptr);
}

} // namespace
} // namespace vantorel::test
