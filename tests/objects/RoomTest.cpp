// Rooms: new rooms, loading a room with its members and counts from a real keyed main
// database, the member lists and their filter, the subject built from the members, what the
// own user may do in a room, favourite and mute, and who has read a message.

#include "communication-sdk/Room.h"

#include "communication-sdk/MessageNormal.h"

#include "EntryIds.h"
#include "PeopleEngine.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/RoomMessageStatus.h"
#include "communication-sdk/RoomStatus.h"
#include "communication-sdk/Team.h"
#include "communication-sdk/Time.h"
#include "misc/timetext.h"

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

// The largest signed 64-bit value stands for a mute without end. A room that holds it reports
// itself as muted but gives no end time.
constexpr std::int64_t forever = std::numeric_limits<std::int64_t>::max();

// One rooms row; the defaults make a created group room in which the own user is a member.
struct RoomRow {
    std::string id = "r1";
    std::string subject{};
    // Left empty, this is stored as NULL by storeRoom, which is how a test makes a room that is
    // not yet on the server.
    std::string serverRoomId{};
    int created = RoomStatusCreated;
    int favorite = 0;
    int hidden = 0;
    // Zero means not muted, forever means muted without end, and other values are the end of the
    // mute in milliseconds.
    std::int64_t muted = 0;
    // The own user's role: 1 is an admin, 0 an ordinary member, and -1 someone who has left the
    // room.
    int admin = 0;
};

// Shared helpers that write rows first and then build a Room from them. The helpers for members,
// teams and messages write to room r1, so a test that uses another room id has to store its own
// rows.
class RoomTest : public PeopleEngine {
protected:
    // The values are bound by position, so their order must follow the column list. The domain and
    // the cleared column are the same for each room.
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
        // The order in which members are added matters, because tests expect it back in the member
        // lists. The MESSAGE capability on the device is what later lets a registered person
        // through the usable member filter.
        person(name, firstName, lastName);
        device(name + "@example.org", {"MESSAGE"});
        db->addUserToRoom(name + "@example.org", "r1", admin ? 1 : 0);
    }
    // A team of the given stored users, as a member of r1.
    void teamMember(const std::string& id, const std::string& name, const std::vector<std::string>& userIds) {
        // Takes full user ids with their domain, unlike member(), which takes the short name. The
        // team is stored first, then its users are linked to it, and the team itself is added to
        // the room.
        storeList(id, "team", name);
        for (const std::string& userId : userIds) {
            sql("INSERT INTO users_lists (userid, listid) VALUES (?, ?);", {userId, id});
        }
        db->addTeamToRoom(id, "r1");
    }
    void message(const std::string& id, int status, int type = 0) {
        db->insertOrReplaceMessage(id, "r1", "ann@example.org", "text", status, type, 1000, 1);
    }
    // Builds a new object from the rows as they are now. Rows changed later show up in another
    // load(), so tests call it again after each change. Exceptions from the constructor pass
    // through to the test.
    std::shared_ptr<Room> load(const std::string& id = "r1") {
        return std::make_shared<Room>(id, db, engine);
    }
};

TEST_F(RoomTest, NewRoomHasAFreshIdAndNothingElse) {
    const auto room = std::make_shared<Room>(true, engine);
    const auto titled = std::make_shared<Room>("Plans", false, engine);

    // The pattern is that of a random (version 4) UUID in lower case: the third group starts with
    // 4 and the fourth with 8, 9, a or b.
    EXPECT_THAT(room->getRoomId(),
                MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    EXPECT_NE(room->getRoomId(), titled->getRoomId());
    // The flag passed to the constructor becomes the own user's role, with or without a title.
    EXPECT_TRUE(room->isOwnUserAdmin());
    EXPECT_FALSE(titled->isOwnUserAdmin());
    // With true the call gives the stored subject alone; with false it may build one from the
    // members. Both are empty here, as there is neither a subject nor a member.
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
    // Two objects loaded from the same row are equal, though they are separate instances; a new
    // room with its own fresh id is not equal to them.
    EXPECT_TRUE(*room == *load());
    EXPECT_FALSE(*room == Room(false, engine));
}

TEST_F(RoomTest, OwnRoleComesFromTheAdminColumn) {
    struct Case {
        int admin;
        bool ownAdmin;
    };
    // Exactly 1 makes an admin. Other values, such as -1 or 2, must not be taken as true just
    // because they are not zero.
    for (const Case& c : std::vector<Case>{{1, true}, {0, false}, {-1, false}, {2, false}}) {
        SCOPED_TRACE(c.admin);
        // Each pass stores r1 again, so the row of the pass before has to go first.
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
    // With a read time m3 still counts as a message but no longer as unread.
    sql("UPDATE messages SET read = 2000 WHERE id = 'm3';");
    struct Case {
        bool keepDeleted;
        int messages;
        int unread;
    };
    // When deleted entries stay listed, m1, m2 and m3 make 3 messages, of which m1 and m2 are
    // unread. Otherwise m2 drops out of both counts, which leaves 2 and 1.
    for (const Case& c : std::vector<Case>{{true, 3, 2}, {false, 2, 1}}) {
        SCOPED_TRACE(c.keepDeleted);
        // The expectation is set before load() and allows a single call, so one pass may ask for
        // the feature just once although it reads both counts.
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
    // This object is loaded while the room has no messages, which gives the baseline for the three
    // flags before rows are added.
    const auto empty = load();
    EXPECT_FALSE(empty->hasUnsentMessages());
    EXPECT_FALSE(empty->hasDraft());
    EXPECT_FALSE(empty->hasOpenAttachments());

    message("sent", ChatMessageStatusSent);
    message("draft", ChatMessageStatusDraft);
    message("file", ChatMessageStatusReceived);
    // The attachment reaches the room by way of its message, so it needs the link to the received
    // message to be found.
    db->insertAttachment("a1", 2, 1, "", "f.txt", "", "");
    db->linkAttachmentToMessage("file", "a1");
    const auto room = load();
    EXPECT_TRUE(room->hasUnsentMessages());
    EXPECT_TRUE(room->hasDraft());
    EXPECT_TRUE(room->hasOpenAttachments());
    // A draft is not a listed message.
    EXPECT_EQ(room->getMessageCount(), 2);

    // The row and its link stay in place and just the status changes, so the flag has to depend on
    // the status and not on there being an attachment.
    sql("UPDATE attachments SET status = 3;");
    EXPECT_FALSE(load()->hasOpenAttachments());
}

TEST_F(RoomTest, UnknownRoomOrGoneEngineIsRefusedWithAnError) {
    // A try block is used instead of EXPECT_THROW so that the exact text can be compared. FAIL()
    // returns from the test, so a missing exception cannot go unnoticed.
    try {
        load("nope");
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid roomid");
    }
    // The log names the room id, which the exception text leaves out.
    EXPECT_TRUE(log.has("Invalid roomid: nope"));

    // The row now exists, so the next failure can come only from the empty engine pointer and not
    // from an unknown room.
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
    // Loading makes participant objects for the members through the engine. An exception from
    // there has to leave the Room constructor instead of giving a room with a member missing.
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
    // Rows were added as dan, bob, cid, ann, t1, new. The admins come first in that order (bob,
    // ann), then the team, then the others in that order (dan, cid, new).
    EXPECT_THAT(ids(room->getBaseParticipants()),
                ElementsAre("bob@example.org", "ann@example.org", "t1", "dan@example.org", "cid@example.org",
                            "new@example.org"));
    // A team counts among the admins, although it was added without a role.
    EXPECT_THAT(ids(room->getAdmins()), ElementsAre("bob@example.org", "ann@example.org", "t1"));
    EXPECT_THAT(ids(room->getNonAdmins()),
                ElementsAre("dan@example.org", "cid@example.org", "new@example.org"));
    EXPECT_TRUE(room->hasTeams());
}

TEST_F(RoomTest, UsableMemberFilterKeepsTeamsAndPeopleWhoCanTakePart) {
    storeRoom({});
    // The flags say what is stored about a person, and listed says whether the filter keeps them.
    // A registered person needs the messaging capability, an unregistered one is kept without it,
    // and a deleted one is dropped either way.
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
    // Making this person an admin shows that the admin list is filtered too: without messaging
    // they are missing there, and the team is left alone.
    sql("UPDATE users_rooms SET admin = 1 WHERE userid = 'mute@example.org';");

    const auto room = load();
    EXPECT_THAT(ids(room->getAdmins()), ElementsAre("t1"));
    // The expected ids were gathered in the order of the rows, so this checks the order as well:
    // able, then newcomer.
    EXPECT_EQ(ids(room->getNonAdmins()), listed);
    // The unfiltered lists still hold everyone.
    EXPECT_EQ(room->getBaseParticipants().size(), cases.size() + 1);
}

TEST_F(RoomTest, ParticipantsExpandTeamsAndLeaveOutTheOwnUser) {
    ownUser("me@example.org");
    person("me");
    // The own user can be messaged and is both in the room and in the team, so being the own user
    // is the one reason left for their absence from the result.
    device("me@example.org", {"MESSAGE"});
    storeRoom({});
    member("dan", false);
    member("bob", true);
    member("ann", false);
    member("gone", false);
    // member() stores a person who is not deleted, so the flag is set afterwards and before the
    // room is loaded.
    sql("UPDATE users SET deleted = 1 WHERE id = 'gone@example.org';");
    db->addUserToRoom("me@example.org", "r1", 1);
    // The team holds a member again and the own user, and one who cannot be messaged.
    person("eve");
    person("mute");
    device("eve@example.org", {"MESSAGE"});
    teamMember("t1", "Alpha", {"eve@example.org", "bob@example.org", "me@example.org", "mute@example.org"});

    const auto room = load();
    // The rows were dan, bob, ann and the result is sorted by id. Of the team's users eve is
    // added, bob is not repeated though he is also a direct member, and mute is left out for want
    // of messaging.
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
    // The stored role of this person is admin, but the deleted flag takes them off the usable
    // admin list, and that list decides.
    EXPECT_FALSE(room->isAdmin(storedPerson("gone@example.org")));

    // With a team in the room the answer no longer depends on the personal role: bob, still stored
    // as an ordinary member, now counts as an admin. The earlier object was loaded without the
    // team, hence the second load.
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
    // Full names are joined with a comma and a space in member order, admins first.
    EXPECT_EQ(group->getSubject(false), "Bob Baker, Ann Archer");

    // Deleted people and people without a server user id are left out; teams give their name.
    member("gone", false, "Gone", "Away");
    sql("UPDATE users SET deleted = 1 WHERE id = 'gone@example.org';");
    member("anon", false, "No", "Server");
    sql("UPDATE users SET server_userid = '' WHERE id = 'anon@example.org';");
    teamMember("t1", "Alpha", {});
    // The team's name stands between the admins and the ordinary members, as in the member list.
    // Neither of the two people left out leaves a gap or a spare comma.
    EXPECT_EQ(load()->getSubject(false), "Bob Baker, Alpha, Ann Archer");

    // A stored subject wins over the built one, even when the members have names.
    sql("UPDATE rooms SET subject = 'Plans';");
    EXPECT_EQ(load()->getSubject(false), "Plans");
}

TEST_F(RoomTest, SubjectOfARoomWhoseMembersAreAllLeftOutIsEmpty) {
    storeRoom({});
    member("gone", false, "Gone", "Away");
    sql("UPDATE users SET deleted = 1;");
    // The room has a member row, but nobody usable for a name, so the result is an empty string.
    EXPECT_EQ(load()->getSubject(false), "");
}

TEST_F(RoomTest, SettersChangeOnlyTheObject) {
    storeRoom({});
    const auto room = load();
    // These setters do not write to the database, so the second load still sees the unchanged row
    // and no draft message. A caller who wants to keep the hidden state has to store it
    // separately.
    room->setHidden(true);
    room->setHasDraft(true);
    EXPECT_TRUE(room->isHidden());
    EXPECT_TRUE(room->hasDraft());
    const auto again = load();
    EXPECT_FALSE(again->isHidden());
    EXPECT_FALSE(again->hasDraft());
}

// What the own user may do, for rooms of each kind and state.
TEST_F(RoomTest, TestsAnswerFromTheKindOfRoomAndTheOwnRole) {
    // The defaults describe an ordinary, registered person who can be messaged, so a case names
    // just what differs. The values are given by position, so a new field belongs at the end.
    struct Member {
        std::string name;
        bool admin = false;
        int deleted = 0;
        int registered = 1;
        bool messaging = true;
    };
    struct Case {
        std::string what;
        RoomRow row;
        std::vector<Member> members;
        bool team;
        // In the table a room is direct with no subject and one member. Leaving needs a member of
        // a group without a team. Deleting is refused for a team room, and for a direct room on
        // the server while the own user is still in it. The member list needs an own admin in a
        // group without a team, the subject an own admin and a stored subject.
        bool direct, member, leave, deletable, listEditable, subjectEditable;
        // In these cases 0 means that there is someone to write to, 1 that no member can be
        // messaged, and 2 that the own user is not in the room. The last wins: after leaving, the
        // state is 2 although ann could be messaged.
        int sendState;
    };
    const std::string server = "sip:conf@focus.example.org";
    // clang-format off
    const std::vector<Case> cases{
        // what, row, members, team,
        //     direct, member, leave, deletable, listEditable, subjectEditable, sendState
        {"direct on the server", {.serverRoomId = server, .admin = 1}, {{"ann"}}, false,
            true, true, false, false, false, false, 0},
        {"direct not yet on the server", {.admin = 1}, {{"ann"}}, false,
            true, true, false, true, false, false, 0},
        {"group without subject", {.serverRoomId = server, .admin = 1}, {{"ann", true}, {"bob"}}, false,
            false, true, true, true, true, false, 0},
        {"group with subject, own member", {.subject = "Plans", .serverRoomId = server}, {{"ann"}}, false,
            false, true, true, true, false, false, 0},
        {"group with subject, own admin", {.subject = "Plans", .admin = 1}, {{"ann"}}, false,
            false, true, true, true, true, true, 0},
        {"team room", {.subject = "Alpha", .serverRoomId = server, .admin = 1}, {}, true,
            false, true, false, false, false, true, 1},
        {"deleted member still counts", {.serverRoomId = server}, {{"ann"}, {"gone", false, 1}}, false,
            false, true, true, true, false, false, 0},
        {"nobody to message", {.subject = "Plans"}, {{"new", false, 0, 0, false}}, false,
            false, true, true, true, false, false, 1},
        {"left the room", {.subject = "Plans", .serverRoomId = server, .admin = -1}, {{"ann"}}, false,
            false, false, false, true, false, false, 2},
        {"left a direct room", {.serverRoomId = server, .admin = -1}, {{"ann"}}, false,
            true, false, false, true, false, false, 2},
        // The role is the stored one; only membership follows the status.
        {"not a member by status", {.subject = "Plans", .created = RoomStatusNotMember, .admin = 1}, {{"ann"}},
            false, false, false, false, true, true, true, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases reuse the same room and user ids, so the rows of the case before must go. The
        // lists are not cleared, which matters for the team below.
        for (const char* table :
             {"rooms", "users_rooms", "rooms_lists", "users", "devices", "capabilities"}) {
            sql(std::string("DELETE FROM ") + table + ";");
        }
        storeRoom(c.row);
        for (const Member& m : c.members) {
            const std::string id = m.name + "@example.org";
            // member() is not used here because it always stores a registered person with a
            // messaging device, while these cases vary both.
            store({.id = id, .sipId = "sip:" + id, .registered = m.registered, .deleted = m.deleted});
            if (m.messaging) {
                device(id, {"MESSAGE"});
            }
            db->addUserToRoom(id, "r1", m.admin ? 1 : 0);
        }
        // A team outlives the clearing above, so it is stored once; if it is already there, just
        // its link to the room is made again.
        if (c.team && db->getTeam("t1").empty()) {
            teamMember("t1", "Alpha", {});
        } else if (c.team) {
            db->addTeamToRoom("t1", "r1");
        }
        const auto room = load();
        EXPECT_EQ(room->isDirectMessage(), c.direct);
        EXPECT_EQ(room->isMember(), c.member);
        EXPECT_EQ(room->canLeave(), c.leave);
        EXPECT_EQ(room->canBeDeleted(), c.deletable);
        EXPECT_EQ(room->isMemberListEditable(), c.listEditable);
        EXPECT_EQ(room->isSubjectEditable(), c.subjectEditable);
        EXPECT_EQ(room->getSendState(), c.sendState);
    }
}

TEST_F(RoomTest, NewRoomWithoutMembersIsDirectAndCanBeDeleted) {
    const auto room = std::make_shared<Room>(true, engine);
    // No subject and no members count as a direct room. It is not on the server either, so it can
    // be deleted, and the send state is 1 because there is nobody to write to.
    EXPECT_TRUE(room->isDirectMessage());
    EXPECT_TRUE(room->isMember());
    EXPECT_TRUE(room->canBeDeleted());
    EXPECT_EQ(room->getSendState(), 1);
}

TEST_F(RoomTest, AdminSupportIsTheEnginesAnswerForTheParticipants) {
    storeRoom({.admin = 1});
    member("bob", false);
    member("ann", true);
    const auto room = load();
    std::vector<std::string> asked;
    // The action keeps the ids of the latest call, since the list is cleared each time, and may
    // run more than once because isAdminListEditable() asks the engine too. It refers to a local
    // variable, so it must not be called after the test body ends.
    EXPECT_CALL(*engine, isAdminSupported(_))
        .WillRepeatedly([&asked](const std::vector<std::shared_ptr<BaseParticipant>>& participants) {
            asked.clear();
            for (const auto& one : participants) {
                asked.push_back(one->getId());
            }
            return true;
        });
    EXPECT_TRUE(room->isAdminSupported());
    // The engine gets ann before bob, although bob was stored first.
    EXPECT_THAT(asked, ElementsAre("ann@example.org", "bob@example.org"));
    EXPECT_TRUE(room->isAdminListEditable());
}

TEST_F(RoomTest, AdminListIsNotEditableWithoutTheRightsOrTheSupport) {
    storeRoom({.admin = 0});
    member("bob", false);
    member("ann", true);
    // Only an admin's room asks the engine.
    EXPECT_CALL(*engine, isAdminSupported(_)).Times(0);
    EXPECT_FALSE(load()->isAdminListEditable());
    ::testing::Mock::VerifyAndClearExpectations(engine.get());

    // The own user is now an admin, so the engine is asked, and its refusal alone makes the list
    // not editable. A new load is needed to pick up the role.
    sql("UPDATE rooms SET admin = 1;");
    EXPECT_CALL(*engine, isAdminSupported(_)).WillOnce(Return(false));
    EXPECT_FALSE(load()->isAdminListEditable());
}

// Deleting and editing: the same rule over their own feature and capability.
TEST_F(RoomTest, MessagesCanBeChangedWhenTheFeatureIsOnAndEveryoneHasTheCapability) {
    using Check = bool (Room::*)() const;
    // Holds the member function to call together with the feature and the capability it depends
    // on, so both checks run through the same five cases.
    struct Kind {
        std::string what;
        Check check;
        Feature feature;
        std::string flag;
    };
    const std::vector<Kind> kinds{
        {"delete", &Room::canDeleteMessages, FeatureAllowDeleteMesssage, "DELETEMESSAGES"},
        {"edit", &Room::canEditMessages, FeatureAllowEditMesssage, "EDITMESSAGES"},
    };
    struct Case {
        std::string what;
        bool featureOn;
        bool ownHasIt;
        // Each entry makes one member with one device. A non-empty text stands for the capability
        // of the kind under test; an empty one leaves the device with MESSAGE alone.
        std::vector<std::string> memberFlags; // one device each
        bool allowed;
    };
    const std::vector<Case> cases{
        {"everyone has it", true, true, {"X", "X"}, true},
        {"feature off", false, true, {"X", "X"}, false},
        {"own device lacks it", true, false, {"X", "X"}, false},
        {"a member lacks it", true, true, {"X", ""}, false},
        {"no member to ask", true, true, {}, false},
    };
    ownUser("me@example.org");
    person("me");
    for (const Kind& kind : kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(kind.what + ": " + c.what);
            for (const char* table : {"rooms", "users_rooms", "devices", "capabilities"}) {
                sql(std::string("DELETE FROM ") + table + ";");
            }
            // The own user's row is made once before the loops, so it is spared here; their device
            // is deleted above and made anew for each case.
            sql("DELETE FROM users WHERE id != 'me@example.org';");
            storeRoom({.subject = "Plans"});
            // Without the capability the device gets another one instead, so the answer must
            // depend on the right flag and not on how many there are.
            device("me@example.org", {"MESSAGE", c.ownHasIt ? kind.flag : "VOIP"});
            for (std::size_t i = 0; i < c.memberFlags.size(); ++i) {
                const std::string name = "m" + std::to_string(i);
                member(name, false);
                if (!c.memberFlags[i].empty()) {
                    // member() has already made the device, so its id is looked up through the
                    // user.
                    sql("INSERT INTO capabilities (deviceid, flag) SELECT id, ? FROM devices WHERE userid = "
                        "?;",
                        {kind.flag, name + "@example.org"});
                }
            }
            const auto room = load();
            // From here on a question about another feature fails the test, so this is set after
            // loading. WillRepeatedly also accepts no call at all, which leaves the check free to
            // stop early.
            EXPECT_CALL(*engine, isFeatureEnabled(kind.feature)).WillRepeatedly(Return(c.featureOn));
            EXPECT_CALL(*engine, getOwnParticipant()).WillRepeatedly([this] {
                return storedPerson("me@example.org");
            });
            // The outer brackets are needed because a call binds more tightly than the .*
            // operator.
            EXPECT_EQ(((*room).*kind.check)(), c.allowed);
            ::testing::Mock::VerifyAndClearExpectations(engine.get());
        }
    }
}

TEST_F(RoomTest, MessagesCannotBeChangedByANonMemberOrWithoutAnEngine) {
    storeRoom({.subject = "Plans", .admin = -1});
    member("ann", false);
    const auto left = load();
    // Someone who has left is refused before the engine is asked about the feature or the own
    // participant.
    EXPECT_CALL(*engine, isFeatureEnabled(_)).Times(0);
    EXPECT_CALL(*engine, getOwnParticipant()).Times(0);
    EXPECT_FALSE(left->canDeleteMessages());
    EXPECT_FALSE(left->canEditMessages());
    ::testing::Mock::VerifyAndClearExpectations(engine.get());

    // Before the account is known there is no own participant to ask.
    sql("UPDATE rooms SET admin = 0;");
    const auto room = load();
    // The feature is on by default here, so the missing own participant is what makes the answer
    // false.
    ON_CALL(*engine, isFeatureEnabled(_)).WillByDefault(Return(true));
    EXPECT_CALL(*engine, getOwnParticipant()).WillOnce(Return(nullptr));
    EXPECT_FALSE(room->canDeleteMessages());

    // The room does not keep the engine alive, so after this its calls find no engine. They answer
    // false and each logs one line, which gives the count of three; the log is cleared first so
    // that earlier lines do not add to it.
    engine.reset();
    log.clear();
    EXPECT_FALSE(room->canDeleteMessages());
    EXPECT_FALSE(room->canEditMessages());
    EXPECT_FALSE(room->isAdminSupported());
    EXPECT_EQ(log.count("MessengerImplPtr for room was not valid"), 3u);
}

TEST_F(RoomTest, OnlyUnregisteredMembersWithoutCapabilitiesCannotReceiveDeletions) {
    ownUser("me@example.org");
    person("me");
    device("me@example.org", {"MESSAGE", "DELETEMESSAGES"});
    storeRoom({.subject = "Plans"});
    store({.id = "new@example.org", .sipId = "sip:new@example.org", .registered = 0});
    db->addUserToRoom("new@example.org", "r1", 0);
    ON_CALL(*engine, isFeatureEnabled(_)).WillByDefault(Return(true));
    ON_CALL(*engine, getOwnParticipant()).WillByDefault([this] { return storedPerson("me@example.org"); });
    const auto room = load();
    // The unregistered person counts as a participant, so the refusal below comes from the missing
    // capability and not from an empty list.
    EXPECT_EQ(room->getParticipants().size(), 1u);
    EXPECT_FALSE(room->canDeleteMessages());
}

TEST_F(RoomTest, FavouriteIsStoredAndAnnounced) {
    storeRoom({});
    const auto room = load();
    // One announcement for each of the two changes, switching on and switching off.
    EXPECT_CALL(*engine, notifyFavoriteRoomsUpdated()).Times(2);
    room->setFavorite(true);
    EXPECT_TRUE(room->isFavorite());
    EXPECT_TRUE(load()->isFavorite());
    room->setFavorite(false);
    EXPECT_FALSE(room->isFavorite());
    EXPECT_FALSE(load()->isFavorite());
}

TEST_F(RoomTest, FavouriteIsStoredEvenWhenNobodyIsLeftToTellIt) {
    storeRoom({});
    const auto room = load();
    engine.reset();
    room->setFavorite(true);
    EXPECT_TRUE(room->isFavorite());
    // The row is read directly because load() would throw now that the engine is gone.
    EXPECT_EQ(getFirstRowInt(db->getRoomById("r1"), "favorite"), 1);
}

TEST_F(RoomTest, WithoutADatabaseFavouriteAndMuteChangeNothing) {
    // A room made this way has no database until setDatabase() is called. Until then both calls
    // log a line and leave the object as it was, so it never shows a state that was not stored.
    const auto room = std::make_shared<Room>(true, engine);
    EXPECT_CALL(*engine, notifyFavoriteRoomsUpdated()).Times(0);
    room->setFavorite(true);
    room->muteForever();
    EXPECT_FALSE(room->isFavorite());
    EXPECT_FALSE(room->isMuted());
    EXPECT_TRUE(log.has("Trying to set favorite on room with invalid DatabasePtr"));
    EXPECT_TRUE(
        log.has("Trying to set room muted, but database pointer is not valid. Probably an old room object."));

    // Once stored, the same object writes.
    storeRoom({.id = room->getRoomId()});
    room->setDatabase(db);
    room->muteForever();
    EXPECT_TRUE(room->isMuted());
    EXPECT_EQ(getFirstRowInt(db->getRoomById(room->getRoomId()), "muted"), forever);
}

TEST_F(RoomTest, MuteForeverForAWhileAndUnmute) {
    storeRoom({});
    const auto room = load();
    // Reads the row again on each call, so every step can compare the object with what was
    // written.
    const auto stored = [this] { return getFirstRowInt(db->getRoomById("r1"), "muted"); };

    room->muteForever();
    EXPECT_TRUE(room->isMuted());
    // There is no end time for a mute without end and none for an unmuted room either, so callers
    // need isMuted() to tell the two apart.
    EXPECT_EQ(room->getMutedUntil(), std::nullopt);
    EXPECT_EQ(stored(), forever);
    EXPECT_TRUE(load()->isMuted());

    // The clock is read before and after the call, as the exact moment is not known. The argument
    // is in seconds and the result in milliseconds: 60 becomes 60000, so the end lies between
    // before + 60000 and after + 60000.
    const std::uint64_t before = currentTimeMs();
    room->muteFor(60);
    const std::uint64_t after = currentTimeMs();
    // ASSERT stops the test here, because the lines below read the value and must not do so when
    // it is empty.
    ASSERT_TRUE(room->getMutedUntil().has_value());
    EXPECT_GE(*room->getMutedUntil(), before + 60000);
    EXPECT_LE(*room->getMutedUntil(), after + 60000);
    EXPECT_TRUE(room->isMuted());
    EXPECT_EQ(static_cast<std::uint64_t>(stored()), *room->getMutedUntil());

    room->unmute();
    EXPECT_FALSE(room->isMuted());
    EXPECT_EQ(room->getMutedUntil(), std::nullopt);
    EXPECT_EQ(stored(), 0);
}

TEST_F(RoomTest, StoredMuteTimesAreReadAsTheyStand) {
    // The margins of one second back and ten minutes ahead keep the cases on their side of the
    // current time while the test runs.
    const std::int64_t now = static_cast<std::int64_t>(currentTimeMs());
    struct Case {
        std::string what;
        std::int64_t stored;
        bool muted;
        // An end time in the past is still returned, though the room is no longer muted. A stored
        // -1 becomes the largest unsigned value; that is not the mark for a mute without end, so
        // it is reported as an end time.
        std::optional<std::uint64_t> until;
    };
    const std::vector<Case> cases{
        {"not muted", 0, false, std::nullopt},
        {"for ever", forever, true, std::nullopt},
        {"all bits set", -1, true, std::numeric_limits<std::uint64_t>::max()},
        {"ended", now - 1000, false, static_cast<std::uint64_t>(now - 1000)},
        {"still running", now + 600000, true, static_cast<std::uint64_t>(now + 600000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql("DELETE FROM rooms;");
        storeRoom({.muted = c.stored});
        const auto room = load();
        EXPECT_EQ(room->isMuted(), c.muted);
        EXPECT_EQ(room->getMutedUntil(), c.until);
    }
}

// Adds a sent message and its receipts to the room. The receipts belong to the global id g1, but
// m1 does not have it yet, so they apply once a test calls setMessageGlobalId().
class RoomReadTest : public RoomTest {
protected:
    void SetUp() override {
        // The base fixture has to be set up first, since the helpers below need its database.
        RoomTest::SetUp();
        storeRoom({.subject = "Plans"});
        member("ann", false);
        member("bob", false);
        member("cid", false);
        // The global id comes with the server's acknowledgement, after the message was sent.
        message("m1", ChatMessageStatusSent);
        receipt("ann@example.org", 4000, DatabaseValue(5000));
        receipt("bob@example.org", 4000, DatabaseValue());
        receipt("cid@example.org", 4000, DatabaseValue(7000));
        // A read time of zero, and below it one that is not a number, must not make a reader.
        // Neither dan nor eve is a member of the room.
        receipt("dan@example.org", 0, DatabaseValue(std::int64_t{0}));
        receipt("eve@example.org", 0, DatabaseValue("soon"));
        // Someone the engine does not know yet.
        receipt("zed@example.org", 0, DatabaseValue(6000));
    }
    void receipt(const std::string& userId, std::int64_t delivered, const DatabaseValue& read) {
        sql("INSERT INTO messages_status (globalid, userid, delivered, read) VALUES ('g1', ?, ?, ?);",
            {userId, delivered, read});
    }
    std::shared_ptr<Message> stored(const std::string& id) {
        // The object keeps what the row held at this moment. at(0) throws if there is no such
        // message, so a wrong id ends the test instead of giving an empty object.
        return std::make_shared<Message>(db->getMessage(id).at(0), engine);
    }
};

TEST_F(RoomReadTest, ReadersAreThoseWithANonzeroReadTimeInStoredOrder) {
    const auto room = load();
    // The object was made before the message had a global id: the stored row gives it.
    const auto message = stored("m1");
    db->setMessageGlobalId("g1", "m1");
    // bob has a delivery but no read time. zed has a read time but is unknown to the engine, and
    // is missing here while the read times below include him.
    EXPECT_THAT(ids(room->getMessageReadBy(message)), ElementsAre("ann@example.org", "cid@example.org"));

    std::vector<std::pair<std::string, std::int64_t>> times;
    // The readers are objects behind pointers, so they are turned into pairs of id and
    // milliseconds that can be compared by value. The expected order is that of the rows: 7000
    // comes before 6000.
    for (const auto& [reader, time] : room->getMessageReadTimes(message)) {
        times.emplace_back(reader->getId(), time->getMilliseconds());
    }
    EXPECT_THAT(times, ElementsAre(std::pair<std::string, std::int64_t>{"ann@example.org", 5000},
                                   std::pair<std::string, std::int64_t>{"cid@example.org", 7000},
                                   std::pair<std::string, std::int64_t>{"zed@example.org", 6000}));

    const auto status = room->getMessageStatus(message);
    EXPECT_TRUE(status->isReadBy(storedPerson("ann@example.org")));
    EXPECT_FALSE(status->isReadBy(storedPerson("bob@example.org")));
    // Delivery and reading are kept apart: bob's receipt has a delivery time of 4000 and no read
    // time.
    EXPECT_TRUE(status->isDeliveredTo(storedPerson("bob@example.org")));
}

TEST_F(RoomReadTest, TheSenderOfANormalMessageIsNeitherReaderNorStillToRead) {
    const auto room = load();
    // Sent by ann; before the server's acknowledgement nobody can have read it.
    const auto sent = std::make_shared<MessageNormal>(db->getMessage("m1").at(0), db, engine);
    auto [readBy, notRead] = room->getMessageReadStatus(sent);
    EXPECT_THAT(readBy, IsEmpty());
    EXPECT_THAT(ids(notRead), ElementsAre("bob@example.org", "cid@example.org"));

    db->setMessageGlobalId("g1", "m1");
    std::tie(readBy, notRead) = room->getMessageReadStatus(sent);
    // The receipts apply now. The sender's own receipt still puts ann among the readers; being the
    // sender affects just the list of those who have not read.
    EXPECT_THAT(ids(readBy), ElementsAre("ann@example.org", "cid@example.org"));
    EXPECT_THAT(ids(notRead), ElementsAre("bob@example.org"));
    EXPECT_THAT(ids(room->getMessageNotReadBy(sent)), ElementsAre("bob@example.org"));

    // A message object that does not know its sender leaves only the readers out.
    std::tie(readBy, notRead) = room->getMessageReadStatus(stored("m1"));
    // Without a known sender ann is off this list because she has read the message, so bob remains
    // either way.
    EXPECT_THAT(ids(notRead), ElementsAre("bob@example.org"));
}

TEST_F(RoomReadTest, NobodyHasReadAMessageWithoutGlobalIdOrWithoutDatabaseOrEngine) {
    const auto room = load();
    // Neither the object nor a stored row has a global id.
    const auto unsent = std::make_shared<Message>(0, engine);
    EXPECT_THAT(room->getMessageReadBy(unsent), IsEmpty());
    EXPECT_THAT(room->getMessageReadTimes(unsent), IsEmpty());

    db->setMessageGlobalId("g1", "m1");
    const auto message = stored("m1");
    // This room has no database, so it finds no receipts even though the message has a global id.
    // The status object is still returned, with nothing delivered.
    const auto unstored = std::make_shared<Room>(false, engine);
    EXPECT_THAT(unstored->getMessageReadBy(message), IsEmpty());
    EXPECT_FALSE(unstored->getMessageStatus(message)->isDeliveredTo(storedPerson("ann@example.org")));

    log.clear();
    engine.reset();
    EXPECT_THAT(room->getMessageReadBy(message), IsEmpty());
    EXPECT_THAT(room->getMessageReadTimes(message), IsEmpty());
    // A missing engine gives empty results without a log line here, unlike the checks for deleting
    // and editing messages, which log it.
    EXPECT_THAT(log.all(), IsEmpty());
}

} // namespace
} // namespace vantorel::test
