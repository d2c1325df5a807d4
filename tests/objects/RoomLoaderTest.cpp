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

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

using ::testing::ElementsAre;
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
