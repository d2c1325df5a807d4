// The room loader over a real keyed main database: single rooms with their last messages, and
// room lists by members, teams and title, in the order the room list shows them.

#include "objects/RoomLoader.h"

#include "ChatEngine.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomQuery.h"
#include "communication-sdk/Team.h"
#include "db/RoomIdQuery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::Return;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class RoomLoaderTest : public ChatEngine {
protected:
    RoomLoaderTest() {
        for (const char* name : {"ann", "bob", "cy", "o'neil", "100%"}) {
            person(name, name, "Last");
        }
    }

    RoomLoader loader() { return RoomLoader(db, engine); }
    // A room with the people (user ids) as members and a normal message sent at the time
    // (none for 0).
    void room(const std::string& id, const std::vector<std::string>& members, std::int64_t lastSent,
              const std::string& subject = "", int favorite = 0) {
        storeRoom({.id = id, .subject = subject, .favorite = favorite});
        for (const std::string& member : members) {
            db->addUserToRoom(member, id, 0);
        }
        if (lastSent != 0) {
            storeMessage({.id = id + "-last", .roomId = id, .sent = lastSent});
        }
    }
    void team(const std::string& id, const std::string& name, const std::vector<std::string>& members) {
        storeList(id, "team", name);
        for (const std::string& member : members) {
            sql("INSERT INTO users_lists (userid, listid) VALUES (?, ?);", {member, id});
        }
    }
    std::shared_ptr<RoomQuery> peopleQuery(const std::vector<std::string>& userIds, bool withEmpty = true) {
        std::vector<std::shared_ptr<Participant>> people;
        for (const std::string& userId : userIds) {
            people.push_back(storedPerson(userId));
        }
        return std::make_shared<RoomQuery>(BaseParticipantList(people), withEmpty);
    }
    static std::vector<std::string> ids(const std::vector<std::shared_ptr<Room>>& rooms) {
        std::vector<std::string> result;
        for (const auto& room : rooms) {
            result.push_back(room->getRoomId());
        }
        return result;
    }
};

TEST_F(RoomLoaderTest, RoomComesWithItsLastMessage) {
    room("r1", {"ann@example.org"}, 5000, "Plans");
    storeMessage({.id = "older", .sent = 4000});
    storeMessage({.id = "draft", .status = ChatMessageStatusDraft, .sent = 9000});
    const auto loaded = loader().getRoom("r1");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getSubject(true), "Plans");
    ASSERT_NE(loaded->getLastMessage(), nullptr);
    EXPECT_EQ(loaded->getLastMessage()->getMessageId(), "r1-last");

    room("quiet", {}, 0);
    const auto quiet = loader().getRoom("quiet");
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->getLastMessage(), nullptr);
}

TEST_F(RoomLoaderTest, UnknownRoomIsLoggedAndLeftOut) {
    EXPECT_EQ(loader().getRoom("nowhere"), nullptr);
    EXPECT_TRUE(log.has("ChatHandler::getRoom was not able to create room with id: 'nowhere'"));

    // A member row of a room whose own row is gone.
    room("r1", {"ann@example.org"}, 1000);
    db->addUserToRoom("ann@example.org", "ghost", 0);
    auto query = peopleQuery({"ann@example.org"});
    EXPECT_THAT(ids(loader().getRooms(query)), ElementsAre("r1"));
    EXPECT_TRUE(log.has("Could not create room for id=ghost"));
}

TEST_F(RoomLoaderTest, AllRoomsFavouritesFirstThenByLastMessage) {
    room("old", {}, 1000);
    room("new", {}, 3000);
    room("empty", {}, 0);
    room("favOld", {}, 500, "", 1);
    room("favNew", {}, 2000, "", 1);
    room("deletedOnly", {}, 0);
    storeMessage({.id = "gone", .roomId = "deletedOnly", .status = ChatMessageStatusDeleted, .sent = 9000});
    storeMessage({.id = "event", .roomId = "empty", .type = 1, .sent = 9000});

    const auto all = ids(loader().getAllRooms());
    ASSERT_EQ(all.size(), 6u);
    EXPECT_THAT(std::vector<std::string>(all.begin(), all.begin() + 4), ElementsAre("favNew", "favOld", "new", "old"));
    EXPECT_THAT(std::vector<std::string>(all.begin() + 4, all.end()), UnorderedElementsAre("empty", "deletedOnly"));

    // Without the rooms that have no normal message that is not deleted.
    auto withMessages = std::make_shared<RoomQuery>(false);
    EXPECT_THAT(ids(loader().getRooms(withMessages)), ElementsAre("favNew", "favOld", "new", "old"));
    withMessages->setSortDescending(0);
    EXPECT_THAT(ids(loader().getRooms(withMessages)), ElementsAre("favOld", "favNew", "old", "new"));
}

TEST_F(RoomLoaderTest, PeopleFindRoomsWithExactlyThemOrWithMore) {
    room("annOnly", {"ann@example.org"}, 1000);
    room("annAndBob", {"ann@example.org", "bob@example.org"}, 2000);
    room("bobOnly", {"bob@example.org"}, 3000);
    room("all", {"ann@example.org", "bob@example.org", "cy@example.org"}, 4000);
    team("t1", "Ann and Bob", {"ann@example.org", "bob@example.org"});
    room("teamRoom", {}, 5000);
    db->addTeamToRoom("t1", "teamRoom");

    EXPECT_THAT(ids(loader().getRooms(peopleQuery({"ann@example.org"}))), ElementsAre("annOnly"));
    EXPECT_THAT(ids(loader().getRooms(peopleQuery({"bob@example.org", "ann@example.org"}))),
                ElementsAre("teamRoom", "annAndBob"));

    auto more = peopleQuery({"ann@example.org"});
    more->setAllowMoreMembers(1);
    EXPECT_THAT(ids(loader().getRooms(more)), ElementsAre("teamRoom", "all", "annAndBob", "annOnly"));
    auto moreOfTwo = peopleQuery({"ann@example.org", "bob@example.org"});
    moreOfTwo->setAllowMoreMembers(1);
    EXPECT_THAT(ids(loader().getRooms(moreOfTwo)), ElementsAre("teamRoom", "all", "annAndBob"));
}

TEST_F(RoomLoaderTest, TeamFindsEveryRoomLinkedToIt) {
    team("t1", "Ops", {"ann@example.org"});
    team("t2", "Dev", {"bob@example.org"});
    room("opsA", {"cy@example.org"}, 1000);
    room("opsB", {}, 2000);
    room("dev", {"ann@example.org"}, 3000);
    db->addTeamToRoom("t1", "opsA");
    db->addTeamToRoom("t1", "opsB");
    db->addTeamToRoom("t2", "dev");
    const auto query = std::make_shared<RoomQuery>(BaseParticipantList{std::make_shared<Team>("t1", db, engine)}, true);
    EXPECT_TRUE(query->hasTeams());
    EXPECT_FALSE(query->hasParticipants());
    EXPECT_THAT(ids(loader().getRooms(query)), ElementsAre("opsB", "opsA"));
}

// Everything the room list shows of a room, in one text.
std::string shown(const Room& room) {
    std::ostringstream text;
    text << room.getRoomId() << " subject=" << room.getSubject(true) << " status=" << room.getStatus()
         << " messages=" << room.getMessageCount() << " unread=" << room.getUnreadCount()
         << " unsent=" << room.hasUnsentMessages() << " openAttachments=" << room.hasOpenAttachments()
         << " draft=" << room.hasDraft() << " favorite=" << room.isFavorite() << " hidden=" << room.isHidden()
         << " muted=" << room.isMuted() << " ownAdmin=" << room.isOwnUserAdmin() << " member=" << room.isMember()
         << " last=" << (room.getLastMessage() ? room.getLastMessage()->getMessageId() : "-")
         << " lastUnread=" << (room.getLastMessage() && !room.getLastMessage()->getRead());
    // Admins first, then the other members.
    for (const auto& [name, members] :
         {std::pair{" members=", room.getBaseParticipants()}, {" admins=", room.getAdmins()}}) {
        text << name;
        for (std::size_t i = 0; i < members.size(); ++i) {
            text << members[static_cast<int>(i)]->getId() << ",";
        }
    }
    return text.str();
}

// A list reads its rooms' rows for the whole list at once; each room must come out as the
// room built on its own, from its own statements, does. Each room below is one case.
class ListedRoomTest : public RoomLoaderTest {
protected:
    ListedRoomTest() {
        team("t1", "Ops", {"ann@example.org"});
        team("t2", "Dev", {"bob@example.org"});
        room("members", {}, 1000);
        db->addUserToRoom("bob@example.org", "members", 0);
        db->addUserToRoom("ann@example.org", "members", 1);
        db->addUserToRoom("cy@example.org", "members", 0);
        room("empty", {}, 0);
        room("teams", {}, 2000);
        db->addTeamToRoom("t2", "teams");
        db->addTeamToRoom("t1", "teams");
        room("teamAndMember", {"cy@example.org"}, 2500, "Mixed");
        db->addTeamToRoom("t1", "teamAndMember");
        room("draft", {"ann@example.org"}, 3000);
        storeMessage({.id = "draft-draft", .roomId = "draft", .status = ChatMessageStatusDraft, .sent = 9000});
        attachmentRoom("openAttachment", 1, 4000);
        attachmentRoom("loadedAttachment", 3, 4100);
        // The same open attachment linked from a message of another room as well.
        room("sharedAttachment", {}, 4200);
        db->linkAttachmentToMessage("sharedAttachment-last", "openAttachment-a");
        room("deletedNewest", {"bob@example.org"}, 5000);
        storeMessage(
            {.id = "deletedNewest-gone", .roomId = "deletedNewest", .status = ChatMessageStatusDeleted, .sent = 9500});
        room("onlyDeleted", {}, 0);
        storeMessage(
            {.id = "onlyDeleted-gone", .roomId = "onlyDeleted", .status = ChatMessageStatusDeleted, .sent = 6000});
        room("unreadAndUnsent", {"ann@example.org"}, 6100);
        setColumn("unreadAndUnsent-last", "read", DatabaseValue());
        storeMessage({.id = "unreadAndUnsent-out", .roomId = "unreadAndUnsent", .status = 1, .sent = 6000});
        // Only kinds the list does not show beside a member change.
        room("eventsOnly", {}, 0);
        storeMessage({.id = "eventsOnly-change", .roomId = "eventsOnly", .type = 5, .sent = 6300});
        storeMessage({.id = "eventsOnly-info", .roomId = "eventsOnly", .type = 4, .sent = 6400});
        storeMessage({.id = "eventsOnly-reaction", .roomId = "eventsOnly", .type = 6, .sent = 6500});
        room("left", {"bob@example.org"}, 7000, "", 1);
        sql("UPDATE rooms SET admin = -1, hidden = 1, muted = ? WHERE id = 'left';", {DatabaseValue(std::int64_t{-1})});
        // The first room of the list, and its last message read.
        setColumn("left-last", "read", DatabaseValue(std::int64_t{7100}));
        // Member and message rows that spell the room's id in other letters: ids compare
        // without case in those tables.
        room("CaseRoom", {}, 0);
        db->addUserToRoom("ann@example.org", "caseroom", 1);
        storeMessage({.id = "case-last", .roomId = "CASEROOM", .sent = 7500});
        // A member row of a room whose own row is gone: listed, never built.
        db->addUserToRoom("bob@example.org", "ghost", 0);
    }

    // A room whose last message carries an attachment of the status.
    void attachmentRoom(const std::string& id, int status, std::int64_t sent) {
        room(id, {}, sent);
        db->insertAttachment(id + "-a", status, 101, "", "file.png", "", "");
        db->linkAttachmentToMessage(id + "-last", id + "-a");
    }

    // Every listed room as the list shows it, and the same room built on its own; the list holds
    // the rooms of the query's ids that can be built, in the ids' order.
    void expectListEqualsSingleRooms(const std::shared_ptr<RoomQuery>& query, std::size_t expectedCount) {
        const auto listed = loader().getRooms(query);
        EXPECT_EQ(listed.size(), expectedCount);
        std::vector<std::string> builtIds;
        for (const auto& row : db->getRooms(roomIdQuery(*query))) {
            if (loader().getRoom(row.getText("id"))) {
                builtIds.push_back(row.getText("id"));
            }
        }
        EXPECT_EQ(ids(listed), builtIds);
        for (const auto& room : listed) {
            const auto single = loader().getRoom(room->getRoomId());
            ASSERT_NE(single, nullptr) << room->getRoomId();
            EXPECT_EQ(shown(*room), shown(*single));
        }
    }
};

TEST_F(ListedRoomTest, EveryRoomOfTheListIsTheRoomBuiltOnItsOwn) {
    for (const bool keepDeleted : {false, true}) {
        SCOPED_TRACE(keepDeleted ? "deleted messages kept" : "deleted messages left out");
        ON_CALL(*engine, isFeatureEnabled(FeatureKeepDeletedMessageEntryInMessageList))
            .WillByDefault(Return(keepDeleted));
        expectListEqualsSingleRooms(std::make_shared<RoomQuery>(true), 14);
        expectListEqualsSingleRooms(std::make_shared<RoomQuery>(false), 11);
        // Bob's own rooms and the room of the team that is Bob alone.
        expectListEqualsSingleRooms(peopleQuery({"bob@example.org"}), 3);
        auto title = std::make_shared<RoomQuery>(true);
        title->setTitleFilter("Mixed");
        expectListEqualsSingleRooms(title, 1);
    }
}

// The cases above differ where they should: a few of the values the rooms show.
TEST_F(ListedRoomTest, TheCasesShowWhatTheyStore) {
    std::map<std::string, std::string> byId;
    for (const auto& room : loader().getAllRooms()) {
        byId[room->getRoomId()] = shown(*room);
    }
    EXPECT_THAT(byId["members"], ::testing::HasSubstr("members=ann@example.org,bob@example.org,cy@example.org,"));
    EXPECT_THAT(byId["teams"], ::testing::HasSubstr("members=t1,t2,"));
    EXPECT_THAT(byId["draft"], ::testing::HasSubstr("draft=1"));
    EXPECT_THAT(byId["openAttachment"], ::testing::HasSubstr("openAttachments=1"));
    EXPECT_THAT(byId["sharedAttachment"], ::testing::HasSubstr("openAttachments=1"));
    EXPECT_THAT(byId["loadedAttachment"], ::testing::HasSubstr("openAttachments=0"));
    EXPECT_THAT(byId["deletedNewest"], ::testing::HasSubstr("last=deletedNewest-last "));
    EXPECT_THAT(byId["unreadAndUnsent"], ::testing::HasSubstr("unsent=1"));
    // Unread after a room whose last message was read: the time stays NULL in the list's rows.
    EXPECT_THAT(byId["unreadAndUnsent"], ::testing::HasSubstr("last=unreadAndUnsent-last lastUnread=1"));
    EXPECT_THAT(byId["unreadAndUnsent"], ::testing::Not(::testing::HasSubstr("unread=0 ")));
    EXPECT_THAT(byId["eventsOnly"], ::testing::HasSubstr("messages=1 "));
    EXPECT_THAT(byId["left"],
                ::testing::HasSubstr("favorite=1 hidden=1 muted=1 ownAdmin=0 member=0 last=left-last lastUnread=0"));
    EXPECT_THAT(byId["CaseRoom"], ::testing::HasSubstr("last=case-last lastUnread=1 members=ann@example.org,"));
}

// The ids are bound values: a quote or a '%' in an id is part of the id, nothing more.
TEST_F(RoomLoaderTest, IdsWithQuotesAndPercentSignsAreFoundExactly) {
    room("quoted", {"o'neil@example.org"}, 1000);
    room("percent", {"100%@example.org"}, 2000);
    room("ann", {"ann@example.org"}, 3000);
    EXPECT_THAT(ids(loader().getRooms(peopleQuery({"o'neil@example.org"}))), ElementsAre("quoted"));
    EXPECT_THAT(ids(loader().getRooms(peopleQuery({"100%@example.org"}))), ElementsAre("percent"));
    // The people of one query are gone before the next.
    EXPECT_THAT(ids(loader().getRooms(peopleQuery({"ann@example.org"}))), ElementsAre("ann"));

    storeList("t'1%", "team", "Odd");
    room("oddTeam", {}, 4000);
    db->addTeamToRoom("t'1%", "oddTeam");
    const auto query =
        std::make_shared<RoomQuery>(BaseParticipantList{std::make_shared<Team>("t'1%", db, engine)}, true);
    EXPECT_THAT(ids(loader().getRooms(query)), ElementsAre("oddTeam"));
}

TEST_F(RoomLoaderTest, TitleFilterMatchesSubjectsMemberNamesAndTeamNames) {
    room("subject", {"bob@example.org"}, 1000, "Lunch Plans");
    room("member", {"ann@example.org"}, 2000);
    room("teamOnly", {}, 3000);
    team("t1", "Plan B crew", {});
    db->addTeamToRoom("t1", "teamOnly");
    room("percent", {}, 4000, "100% done");

    auto query = std::make_shared<RoomQuery>(true);
    query->setTitleFilter("PLAN");
    EXPECT_THAT(ids(loader().getRooms(query)), ElementsAre("teamOnly", "subject"));
    query->setSortKey(RoomQuery::kSortByTitle);
    EXPECT_THAT(ids(loader().getRooms(query)), ElementsAre("teamOnly", "subject"));
    query->setSortDescending(0);
    EXPECT_THAT(ids(loader().getRooms(query)), ElementsAre("subject", "teamOnly"));

    query->setTitleFilter("ann Last");
    EXPECT_THAT(ids(loader().getRooms(query)), ElementsAre("member"));
    // In the default mode the text's own '%' is no wildcard.
    query->setTitleFilter("0% d");
    EXPECT_THAT(ids(loader().getRooms(query)), ElementsAre("percent"));
    query->setTitleFilter("1%e");
    EXPECT_THAT(ids(loader().getRooms(query)), IsEmpty());
    // In the pattern mode the text is the whole pattern.
    query->setTitleFilterMode(1);
    query->setTitleFilter("lunch%");
    EXPECT_THAT(ids(loader().getRooms(query)), ElementsAre("subject"));
}

} // namespace
} // namespace vantorel::test
