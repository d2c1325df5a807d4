// Rooms: new rooms, loading a room with its members and counts from a real keyed main
// database, the member lists and their filter, and the subject built from the members.

#include "objects/Room.h"

#include "PeopleEngine.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/RoomStatus.h"
#include "objects/Team.h"

#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel::test {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Return;


// One rooms row; the defaults make a created group room in which the own user is a member.
struct RoomRow {
    std::string id = "r1";
    std::string subject{};
    std::string serverRoomId{};
    int created = RoomStatusCreated;
    int favorite = 0;
    int hidden = 0;
    std::int64_t muted = 0;
    int admin = 0;
};

class RoomTest : public PeopleEngine {
protected:
    void storeRoom(const RoomRow& row) {
        sql("INSERT INTO rooms (id, domain, server_roomid, cleared, subject, created, favorite, hidden, "
            "muted, "
            "admin) VALUES (?, 'example.org', ?, 0, ?, ?, ?, ?, ?, ?);",
            {row.id, row.serverRoomId.empty() ? DatabaseValue() : DatabaseValue(row.serverRoomId),
             row.subject, row.created, row.favorite, row.hidden, row.muted, row.admin});
    }
    // A stored phone book user "<name>@example.org" who can be messaged, as a member of r1.
    void member(const std::string& name, bool admin, const std::string& firstName = "",
                const std::string& lastName = "") {
        person(name, firstName, lastName);
        device(name + "@example.org", {"MESSAGE"});
        db->addUserToRoom(name + "@example.org", "r1", admin ? 1 : 0);
    }
    // A team of the given stored users, as a member of r1.
    void teamMember(const std::string& id, const std::string& name, const std::vector<std::string>& userIds) {
        storeList(id, "team", name);
        for (const std::string& userId : userIds) {
            sql("INSERT INTO users_lists (userid, listid) VALUES (?, ?);", {userId, id});
        }
        db->addTeamToRoom(id, "r1");
    }
    void message(const std::string& id, int status, int type = 0) {
        db->insertOrReplaceMessage(id, "r1", "ann@example.org", "text", status, type, 1000, 1);
    }
    std::shared_ptr<Room> load(const std::string& id = "r1") {
        return std::make_shared<Room>(id, db, engine);
    }

    static std::vector<std::string> ids(const BaseParticipantList& list) {
        std::vector<std::string> found;
        for (std::size_t i = 0; i < list.size(); ++i) {
            found.push_back(list[static_cast<int>(i)]->getId());
        }
        return found;
    }
    static std::vector<std::string> ids(const std::vector<std::shared_ptr<Participant>>& people) {
        std::vector<std::string> found;
        for (const auto& one : people) {
            found.push_back(one->getId());
        }
        return found;
    }
};

TEST_F(RoomTest, NewRoomHasAFreshIdAndNothingElse) {
    const auto room = std::make_shared<Room>(true, engine);
    const auto titled = std::make_shared<Room>("Plans", false, engine);

    EXPECT_THAT(room->getRoomId(),
                MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    EXPECT_NE(room->getRoomId(), titled->getRoomId());
    EXPECT_TRUE(room->isOwnUserAdmin());
    EXPECT_FALSE(titled->isOwnUserAdmin());
    EXPECT_EQ(room->getSubject(true), "");
    EXPECT_EQ(room->getSubject(false), "");
    EXPECT_EQ(titled->getSubject(true), "Plans");
    EXPECT_EQ(room->getServerRoomId(), "");
    EXPECT_EQ(room->getStatus(), RoomStatusNotCreated);
    EXPECT_EQ(room->getMessageCount(), 0);
    EXPECT_EQ(room->getUnreadCount(), 0);
    EXPECT_EQ(room->getLastMessage(), nullptr);
    EXPECT_FALSE(room->isFavorite());
    EXPECT_FALSE(room->isHidden());
    EXPECT_FALSE(room->hasUnsentMessages());
    EXPECT_FALSE(room->hasOpenAttachments());
    EXPECT_FALSE(room->hasDraft());
    EXPECT_EQ(room->getBaseParticipants().size(), 0u);
    EXPECT_THAT(room->getParticipants(), IsEmpty());
    EXPECT_FALSE(room->hasTeams());
}

TEST_F(RoomTest, LoadedRoomTakesTheFieldsOfItsRow) {
    storeRoom({.subject = "Plans",
               .serverRoomId = "sip:conf-1@focus.example.org",
               .created = RoomStatusCreationPending,
               .favorite = 1,
               .hidden = 1,
               .muted = 5000});
    const auto room = load();

    EXPECT_EQ(room->getRoomId(), "r1");
    EXPECT_EQ(room->getSubject(true), "Plans");
    EXPECT_EQ(room->getServerRoomId(), "sip:conf-1@focus.example.org");
    EXPECT_EQ(room->getStatus(), RoomStatusCreationPending);
    EXPECT_TRUE(room->isFavorite());
    EXPECT_TRUE(room->isHidden());
    EXPECT_TRUE(*room == *load());
    EXPECT_FALSE(*room == Room(false, engine));
}

TEST_F(RoomTest, OwnRoleComesFromTheAdminColumn) {
    struct Case {
        int admin;
        bool ownAdmin;
    };
    for (const Case& c : std::vector<Case>{{1, true}, {0, false}, {-1, false}, {2, false}}) {
        SCOPED_TRACE(c.admin);
        sql("DELETE FROM rooms;");
        storeRoom({.admin = c.admin});
        EXPECT_EQ(load()->isOwnUserAdmin(), c.ownAdmin);
    }
}

TEST_F(RoomTest, CountsLeaveOutDeletedMessagesUnlessTheyStayListed) {
    storeRoom({});
    message("m1", ChatMessageStatusReceived);
    message("m2", ChatMessageStatusDeleted);
    message("m3", ChatMessageStatusPending);
    sql("UPDATE messages SET read = 2000 WHERE id = 'm3';");
    struct Case {
        bool keepDeleted;
        int messages;
        int unread;
    };
    for (const Case& c : std::vector<Case>{{true, 3, 2}, {false, 2, 1}}) {
        SCOPED_TRACE(c.keepDeleted);
        EXPECT_CALL(*engine, isFeatureEnabled(FeatureKeepDeletedMessageEntryInMessageList))
            .WillOnce(Return(c.keepDeleted));
        const auto room = load();
        EXPECT_EQ(room->getMessageCount(), c.messages);
        EXPECT_EQ(room->getUnreadCount(), c.unread);
        EXPECT_TRUE(room->hasUnsentMessages());
    }
}

TEST_F(RoomTest, FlagsOfUnsentMessagesDraftsAndOpenAttachments) {
    storeRoom({});
    const auto empty = load();
    EXPECT_FALSE(empty->hasUnsentMessages());
    EXPECT_FALSE(empty->hasDraft());
    EXPECT_FALSE(empty->hasOpenAttachments());

    message("sent", ChatMessageStatusSent);
    message("draft", ChatMessageStatusDraft);
    message("file", ChatMessageStatusReceived);
    db->insertAttachment("a1", 2, 1, "", "f.txt", "", "");
    db->linkAttachmentToMessage("file", "a1");
    const auto room = load();
    EXPECT_TRUE(room->hasUnsentMessages());
    EXPECT_TRUE(room->hasDraft());
    EXPECT_TRUE(room->hasOpenAttachments());
    // A draft is not a listed message.
    EXPECT_EQ(room->getMessageCount(), 2);

    sql("UPDATE attachments SET status = 3;");
    EXPECT_FALSE(load()->hasOpenAttachments());
}

TEST_F(RoomTest, UnknownRoomOrGoneEngineIsRefusedWithAnError) {
    try {
        load("nope");
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid roomid");
    }
    EXPECT_TRUE(log.has("Invalid roomid: nope"));

    storeRoom({});
    try {
        std::make_shared<Room>("r1", db, std::weak_ptr<MessengerImpl>());
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Provided implWeak is not valid");
    }
    EXPECT_TRUE(log.has("Provided implWeak is not valid."));
}

TEST_F(RoomTest, EngineErrorsWhileLoadingReachTheCaller) {
    storeRoom({});
    member("ann", true);
    EXPECT_CALL(*engine, getParticipantFromUserIdCreate(_, _, _, _))
        .WillOnce(::testing::Throw(std::runtime_error("Calling interface while DB is not open.")));
    EXPECT_THROW(load(), std::runtime_error);
}

TEST_F(RoomTest, MembersKeepRowOrderWithAdminsAndThenTeamsFirst) {
    storeRoom({});
    member("dan", false);
    member("bob", true);
    member("cid", false);
    member("ann", true);
    teamMember("t1", "Alpha", {});
    // A member the engine does not know yet is made as an ordinary user.
    db->addUserToRoom("new@example.org", "r1", 0);
    EXPECT_CALL(*engine, getParticipantFromUserIdCreate(_, _, _, _)).Times(::testing::AnyNumber());
    EXPECT_CALL(*engine, getParticipantFromUserIdCreate("new@example.org", TavimoUser, "", ""));

    const auto room = load();
    EXPECT_THAT(ids(room->getBaseParticipants()),
                ElementsAre("bob@example.org", "ann@example.org", "t1", "dan@example.org", "cid@example.org",
                            "new@example.org"));
    EXPECT_THAT(ids(room->getAdmins()), ElementsAre("bob@example.org", "ann@example.org", "t1"));
    EXPECT_THAT(ids(room->getNonAdmins()),
                ElementsAre("dan@example.org", "cid@example.org", "new@example.org"));
    EXPECT_TRUE(room->hasTeams());
}

TEST_F(RoomTest, UsableMemberFilterKeepsTeamsAndPeopleWhoCanTakePart) {
    storeRoom({});
    struct Case {
        std::string name;
        int registered;
        int deleted;
        bool messaging;
        bool listed;
    };
    const std::vector<Case> cases{
        {"able", 1, 0, true, true},
        {"mute", 1, 0, false, false},
        {"newcomer", 0, 0, false, true},
        {"gone", 1, 1, true, false},
        {"goneunregistered", 0, 1, false, false},
    };
    std::vector<std::string> listed;
    for (const Case& c : cases) {
        const std::string id = c.name + "@example.org";
        store({.id = id, .sipId = "sip:" + id, .registered = c.registered, .deleted = c.deleted});
        if (c.messaging) {
            device(id, {"MESSAGE"});
        }
        db->addUserToRoom(id, "r1", 0);
        if (c.listed) {
            listed.push_back(id);
        }
    }
    teamMember("t1", "Alpha", {});
    sql("UPDATE users_rooms SET admin = 1 WHERE userid = 'mute@example.org';");

    const auto room = load();
    EXPECT_THAT(ids(room->getAdmins()), ElementsAre("t1"));
    EXPECT_EQ(ids(room->getNonAdmins()), listed);
    // The unfiltered lists still hold everyone.
    EXPECT_EQ(room->getBaseParticipants().size(), cases.size() + 1);
}

TEST_F(RoomTest, ParticipantsExpandTeamsAndLeaveOutTheOwnUser) {
    ownUser("me@example.org");
    person("me");
    device("me@example.org", {"MESSAGE"});
    storeRoom({});
    member("dan", false);
    member("bob", true);
    member("ann", false);
    member("gone", false);
    sql("UPDATE users SET deleted = 1 WHERE id = 'gone@example.org';");
    db->addUserToRoom("me@example.org", "r1", 1);
    // The team holds a member again and the own user, and one who cannot be messaged.
    person("eve");
    person("mute");
    device("eve@example.org", {"MESSAGE"});
    teamMember("t1", "Alpha", {"eve@example.org", "bob@example.org", "me@example.org", "mute@example.org"});

    const auto room = load();
    EXPECT_THAT(ids(room->getParticipants()),
                ElementsAre("ann@example.org", "bob@example.org", "dan@example.org", "eve@example.org"));
}

TEST_F(RoomTest, AdminIsWhoIsOnTheUsableAdminListOrAnyoneInATeamRoom) {
    storeRoom({});
    member("ann", true);
    member("bob", false);
    member("gone", true);
    sql("UPDATE users SET deleted = 1 WHERE id = 'gone@example.org';");
    const auto room = load();
    EXPECT_TRUE(room->isAdmin(storedPerson("ann@example.org")));
    EXPECT_FALSE(room->isAdmin(storedPerson("bob@example.org")));
    EXPECT_FALSE(room->isAdmin(storedPerson("gone@example.org")));

    teamMember("t1", "Alpha", {});
    const auto teamRoom = load();
    EXPECT_TRUE(teamRoom->isAdmin(storedPerson("bob@example.org")));
}

TEST_F(RoomTest, SubjectIsTheStoredOneOrBuiltFromTheMembersNames) {
    storeRoom({});
    member("bob", true, "Bob", "Baker");
    member("ann", false, "Ann", "Archer");
    const auto group = load();
    EXPECT_EQ(group->getSubject(true), "");
    EXPECT_EQ(group->getSubject(false), "Bob Baker, Ann Archer");

    // Deleted people and people without a server user id are left out; teams give their name.
    member("gone", false, "Gone", "Away");
    sql("UPDATE users SET deleted = 1 WHERE id = 'gone@example.org';");
    member("anon", false, "No", "Server");
    sql("UPDATE users SET server_userid = '' WHERE id = 'anon@example.org';");
    teamMember("t1", "Alpha", {});
    EXPECT_EQ(load()->getSubject(false), "Bob Baker, Alpha, Ann Archer");

    sql("UPDATE rooms SET subject = 'Plans';");
    EXPECT_EQ(load()->getSubject(false), "Plans");
}

TEST_F(RoomTest, SubjectOfARoomWhoseMembersAreAllLeftOutIsEmpty) {
    storeRoom({});
    member("gone", false, "Gone", "Away");
    sql("UPDATE users SET deleted = 1;");
    EXPECT_EQ(load()->getSubject(false), "");
}

TEST_F(RoomTest, SettersChangeOnlyTheObject) {
    storeRoom({});
    const auto room = load();
    room->setHidden(true);
    room->setHasDraft(true);
    EXPECT_TRUE(room->isHidden());
    EXPECT_TRUE(room->hasDraft());
    const auto again = load();
    EXPECT_FALSE(again->isHidden());
    EXPECT_FALSE(again->hasDraft());
}

} // namespace
} // namespace vantorel::test
