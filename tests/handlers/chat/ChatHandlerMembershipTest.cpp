// Room members and administrators through the chat handler's requests, and the records of
// each change, against stored rooms and the fake transport.

#include "ChatEngine.h"
#include "FakeTransport.h"
#include "RecordingSenders.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "communication-sdk/RoomStatus.h"
#include "communication-sdk/Team.h"
#include "handlers/chat/ChatHandler.h"
#include "threads/RequestRouter.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

using ::testing::_;

// created() stores this address as the server id of the room it is given, so it can stand for only
// one room in a test.
constexpr const char* kMemberRoomServerId = "sip:chatroom-M3m8@vrmq.example.org";

// Group room r1 "Plans", not created yet, administered by the own user (me); ann is an
// admin and bob a plain member. Everybody's devices support administration unless a test
// makes someone plain; the own device does while ownAdmin is set.
class ChatMembership : public ChatEngine {
protected:
    // The people are stored before the room that refers to them, and the handler gets its
    // transport, database and clock last, when r1 already has its members. A test that needs
    // another starting state changes the stored rows or the two flags afterwards, because the
    // answers below are worked out at call time.
    void SetUp() override {
        ChatEngine::SetUp();
        person("me", "Me");
        ownUser("me@example.org");
        for (const char* name : {"ann", "bob", "cid", "dan"}) {
            aware(name);
        }
        ON_CALL(*engine, getOwnParticipant()).WillByDefault([this] { return storedPerson("me@example.org"); });
        // The flag is read through this on each call, so a test can clear ownAdmin halfway and the
        // next request already sees a device without administration. Capabilities other than
        // ROOMADMIN are denied.
        ON_CALL(*engine, hasCapability(_)).WillByDefault([this](Capability capability) {
            return capability == ROOMADMIN && ownAdmin;
        });
        ON_CALL(*engine, isFeatureEnabled(_)).WillByDefault([this](Feature feature) {
            return feature == FeatureRoomSizeLimit50 && largeRooms;
        });
        ON_CALL(*engine, isAdminSupported(_)).WillByDefault([this](const auto& participants) {
            return adminSupportedByAll(participants);
        });
        // Starting as not created lets a membership change be recorded at once. Tests about the
        // chat room itself call created() first.
        storeRoom({.id = "r1", .subject = "Plans", .created = RoomStatusNotCreated});
        // The own user's right is kept with the room, while the rights of the others are in
        // users_rooms, where 1 is an admin and 0 a plain member. The own user therefore gets no
        // row there.
        db->setRoomAdmin(1, "r1");
        db->addUserToRoom("ann@example.org", "r1", 1);
        db->addUserToRoom("bob@example.org", "r1", 0);
        chat->setTransport(transport);
        chat->setDatabase(db);
        chat->setWallClock([this] { return clock; });
    }

    // A person whose one device supports messaging and, unless plain, administration.
    void aware(const std::string& name) {
        person(name, name);
        device(name + "@example.org", {"MESSAGE", "ROOMADMIN"});
    }
    void plain(const std::string& name) {
        person(name, name);
        device(name + "@example.org", {"MESSAGE"});
    }
    // Looks the person up in storage on each call. crowd() and the size test rely on the result
    // being null for a name that has not been stored.
    std::shared_ptr<Participant> who(const std::string& name) { return storedPerson(name + "@example.org"); }
    // The names must belong to stored people, since a lookup that finds nobody would put a null
    // into the list.
    BaseParticipantList list(std::initializer_list<const char*> names) {
        BaseParticipantList people;
        for (const char* name : names) {
            people.add(who(name));
        }
        return people;
    }
    // n aware people "p<i>", made when missing.
    BaseParticipantList crowd(int n) {
        // People from an earlier call are used again, so asking for a crowd in several cases of
        // one test does not store the same person twice.
        BaseParticipantList people;
        for (int i = 0; i < n; ++i) {
            const std::string name = "p" + std::to_string(i);
            if (!who(name)) {
                aware(name);
            }
            people.add(who(name));
        }
        return people;
    }
    // Builds a new Room over the stored row each time, so a request or a check does not work on
    // what an earlier Room object had loaded.
    std::shared_ptr<Room> room(const std::string& id = "r1") { return std::make_shared<Room>(id, db, engine); }
    // The status and the server id are set together, because a created room is one the transport
    // can be asked about.
    void created(const std::string& id = "r1") {
        db->setRoomStatus(RoomStatusCreated, id);
        db->setRoomServerId(kMemberRoomServerId, id);
    }

    // Runs the registered handlers directly in the test's thread, so an answer they post is
    // already in events when this returns. The helpers below depend on that when they read the
    // answer straight away.
    void dispatch(const RequestPtr& request) {
        for (const auto& handler : router->getHandlers(request->getType())) {
            handler(request);
        }
    }
    // Names the roles explicitly: the first list becomes admins, the second plain members. The
    // answer read is the newest one, so earlier requests of the same test do not disturb it, but
    // the request must have been answered.
    bool set(const BaseParticipantList& admins, const BaseParticipantList& members) {
        dispatch(std::make_shared<RoomSetParticipantsReq>(room(), admins, members));
        return events->of<RoomSetParticipantsResp>().back()->getSuccess();
    }
    // Gives one list without roles and leaves it to the handler to decide whether the people
    // become admins or plain members.
    bool setMixed(const BaseParticipantList& people) {
        dispatch(std::make_shared<RoomSetParticipantsReq>(room(), people));
        return events->of<RoomSetParticipantsResp>().back()->getSuccess();
    }
    bool add(const BaseParticipantList& admins, const BaseParticipantList& members, const std::string& id = "r1") {
        dispatch(std::make_shared<RoomAddParticipantsReq>(room(id), admins, members));
        return events->of<RoomAddParticipantsResp>().back()->getSuccess();
    }
    bool addMixed(const BaseParticipantList& people) {
        dispatch(std::make_shared<RoomAddParticipantsReq>(room(), people));
        return events->of<RoomAddParticipantsResp>().back()->getSuccess();
    }
    bool remove(const BaseParticipantList& people, const std::string& id = "r1") {
        dispatch(std::make_shared<RoomRemoveParticipantsReq>(room(id), people));
        return events->of<RoomRemoveParticipantResp>().back()->getSuccess();
    }
    // Returns the whole answer, not just its success, because the value is echoed in it. The value
    // runs against intuition: 0 asks for an admin, as the test of this request shows.
    std::shared_ptr<RoomSetAdminResp> setAdmin(const std::string& name, int32_t value) {
        dispatch(std::make_shared<RoomSetAdminReq>(room(), who(name), value));
        return events->of<RoomSetAdminResp>().back();
    }
    // -1 when the person is no member.
    std::int64_t adminFlag(const std::string& name, const std::string& roomId = "r1") {
        // Telling -1 from 0 matters to the refusal tests: 0 proves that a plain member is still in
        // the room, -1 that nobody was added.
        const auto rows =
            sql("SELECT admin FROM users_rooms WHERE userid = ? AND roomid = ?;", {name + "@example.org", roomId});
        return rows.empty() ? -1 : rows.front().getInt("admin");
    }
    // Participant changes are stored as messages of type 5. Sorting by sent time makes the index
    // of a row its place in the order of changes, which the tests on unique times use.
    DatabaseResult changeMessages(const std::string& roomId = "r1") {
        return sql("SELECT id, userid, sent, status FROM messages WHERE roomid = ? AND type = 5 ORDER BY sent;",
                   {roomId});
    }

    bool ownAdmin = true;
    bool largeRooms = false;
    std::int64_t clock = kNow;
    std::shared_ptr<RequestRouter> router = std::make_shared<RequestRouter>();
    std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    // Declared after router and events because members are initialised in the order of declaration
    // and this one takes both. The transport is not a constructor argument and is handed over in
    // SetUp.
    std::shared_ptr<ChatHandler> chat = std::make_shared<ChatHandler>(engine, router, events);
};

// The limit is 30 people, or 50 with the large room feature, and reaching it exactly is allowed. A
// set counts just the new list, since that replaces the old members. An addition counts both: 29
// present and 1 new make 30 and pass, 29 and 2 make 31 and are refused.
TEST_F(ChatMembership, TheRoomSizeLimitCountsTheNewMembersAndForAnAdditionTheCurrentOnes) {
    struct Case {
        const char* what;
        bool large;
        int members;
        bool adding;
        bool allowed;
        const char* warning;
    };
    const Case cases[] = {
        {"30 set", false, 30, false, true, nullptr},
        {"31 set", false, 31, false, false, "Setting participants (31) in a room would exceed maximum allowed (30)"},
        {"2 added to 29", false, 2, true, false, "Setting participants (31) in a room would exceed maximum allowed (30)"},
        {"1 added to 29", false, 1, true, true, nullptr},
        {"50 set with large rooms", true, 50, false, true, nullptr},
        {"51 set with large rooms", true, 51, false, false,
         "Setting participants (51) in a room would exceed maximum allowed (50)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        largeRooms = c.large;
        // Clears ann and bob as well as the people of the previous case. Left in, they would raise
        // the 29 members of an adding case to 31.
        sql("DELETE FROM users_rooms WHERE roomid = 'r1';");
        if (c.adding) {
            for (const auto& member : crowd(29).getParticipants(true)) {
                db->addUserToRoom(member->getId(), "r1", 0);
            }
            // Makes sure the case starts from the number its name promises. The own user is not
            // part of this count.
            ASSERT_EQ(room()->getParticipants().size(), 29u);
        }
        BaseParticipantList fresh;
        for (int i = 0; i < c.members; ++i) {
            // The prefix differs from the "p" of crowd(), so the newcomers are really new and the
            // two counts add up without overlap.
            const std::string name = "n" + std::to_string(i);
            if (!who(name)) {
                aware(name);
            }
            fresh.add(who(name));
        }
        // Two cases expect the same text about 31 participants. Without clearing, the second could
        // pass on the line logged by the first.
        log.clear();
        EXPECT_EQ(c.adding ? add({}, fresh) : set({}, fresh), c.allowed);
        if (c.warning) {
            EXPECT_TRUE(log.mentions(c.warning));
        }
    }
}

// Refusals are tried first, on the untouched room, and the same team is accepted at the end. The
// order lets one check of rooms_lists cover the three refusals together.
TEST_F(ChatMembership, ARoomHoldsEitherSinglePeopleOrExactlyOneTeam) {
    storeList("t1", "team", "Sales");
    storeList("t2", "team", "Support");
    const auto sales = std::make_shared<Team>("t1", db, engine);
    const auto support = std::make_shared<Team>("t2", db, engine);
    const char* mixing = "Trying to mix single participants with teams in room. This is not allowed.";
    // A team next to a person is refused even though both are in the same role list.
    EXPECT_FALSE(set(BaseParticipantList{sales, who("ann")}, {}));
    EXPECT_TRUE(log.mentions(mixing));
    EXPECT_FALSE(set(BaseParticipantList{sales, support}, {}));
    EXPECT_FALSE(add(BaseParticipantList{sales}, {})) << "the room's people count as well";
    EXPECT_EQ(sql("SELECT listid FROM rooms_lists WHERE roomid = 'r1';").size(), 0u) << "nothing changed";

    // What failed as an addition works as a set, because the set replaces ann and bob instead of
    // joining them. Their rows must be gone afterwards, which the -1 values confirm.
    EXPECT_TRUE(set(BaseParticipantList{sales}, {}));
    EXPECT_EQ(sql("SELECT listid FROM rooms_lists WHERE roomid = 'r1';").size(), 1u);
    EXPECT_EQ(adminFlag("ann"), -1);
    EXPECT_EQ(adminFlag("bob"), -1);
}

// With administration available to everybody, people named without a role become plain members
// (0). When the own device lacks it, nobody could change rights later on, so the same request
// makes them admins (1).
TEST_F(ChatMembership, AListWithoutRolesMakesPlainMembersWhereverEverybodyCanBeAdministered) {
    struct Case {
        const char* what;
        bool ownSupport;
        bool adding;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"add, all aware", true, true, 0},
        {"set, all aware", true, false, 0},
        {"add, own device without administration", false, true, 1},
        {"set, own device without administration", false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ownAdmin = c.ownSupport;
        // Leaves ann, an admin, as the single member. Bob's plain membership would otherwise be a
        // second influence on the cases where the own device has no administration.
        sql("DELETE FROM users_rooms WHERE roomid = 'r1';");
        db->addUserToRoom("ann@example.org", "r1", 1);
        // The set has to name ann again because it replaces the whole membership, whereas the
        // addition names just the newcomer.
        EXPECT_TRUE(c.adding ? addMixed(list({"cid"})) : setMixed(list({"ann", "cid"})));
        EXPECT_EQ(adminFlag("cid"), c.expected);
    }
}

// Eve's device has no administration, so she could be in the room only as an admin, and only if no
// plain members are there. Bob is one, which refuses her without a role, and naming her a plain
// member is refused directly.
TEST_F(ChatMembership, SomeoneWhoCannotBeAdministeredIsNeverAPlainMember) {
    plain("eve");
    EXPECT_FALSE(addMixed(list({"eve"})));
    EXPECT_TRUE(log.mentions("This room has non-admins and you are trying to add someone who is not admin aware. "
                             "This is not allowed."));
    EXPECT_FALSE(set(list({"ann"}), list({"eve"})));
    EXPECT_TRUE(log.mentions("This room has someone who is not admin aware and you are trying to add someone "
                             "non-admin. This is not allowed."));
    EXPECT_EQ(adminFlag("eve"), -1);

    // Without administration on the own device nobody may be named a plain member.
    ownAdmin = false;
    // The refusal of eve already logged the words looked for below, so the log has to be emptied
    // for the check to say something about this request.
    log.clear();
    EXPECT_FALSE(set(list({"ann"}), list({"cid"})));
    EXPECT_TRUE(log.mentions("you are trying to add someone non-admin"));
    // The same two people pass when no roles are named, because both then become admins. Bob, the
    // plain member, is replaced by the set.
    EXPECT_TRUE(setMixed(list({"ann", "cid"})));
    EXPECT_EQ(adminFlag("cid"), 1);
}

TEST_F(ChatMembership, OnlyAnAdministratorChangesAGroupRoomAndNeverADirectOne) {
    // Takes away the own user's right only. The rights of ann and bob stay as they were, and so
    // must bob's membership after the refused removal.
    db->setRoomAdmin(0, "r1");
    EXPECT_FALSE(add({}, list({"cid"})));
    EXPECT_TRUE(log.mentions("Trying to add participant(s) in a room where this is not allowed"));
    EXPECT_FALSE(remove(list({"bob"})));
    EXPECT_TRUE(log.mentions("Trying to remove participant(s) in a room where this is not allowed"));
    EXPECT_EQ(adminFlag("bob"), 0);

    storeRoom({.id = "d1", .created = RoomStatusNotCreated});
    // The own user is an admin of d1, so the refusal below comes from the kind of room and not
    // from a lacking right.
    db->setRoomAdmin(1, "d1");
    db->addUserToRoom("ann@example.org", "d1", 1);
    EXPECT_FALSE(remove(list({"ann"}), "d1"));
    EXPECT_EQ(adminFlag("ann", "d1"), 1);
}

// The request value is inverted against the stored flag: 0 asks for an admin, a non-zero value for
// a plain member. The transport gets a plain yes or no, true for an admin. The database is not
// touched by the request, so the later steps still see ann as an admin and bob as a plain member.
TEST_F(ChatMembership, SetAdminTakesZeroAsMakeAdminAndAsksTheChatRoom) {
    created();
    const auto made = setAdmin("bob", 0);
    EXPECT_TRUE(made->getSuccess());
    EXPECT_EQ(made->getAdmin(), 0);
    EXPECT_EQ(transport->callsOf("setUserAdmin").size(), 1u);
    EXPECT_NE(transport->callsOf("setUserAdmin").front().find("true"), std::string::npos);
    EXPECT_EQ(adminFlag("bob"), 0) << "the stored right follows the chat room's report";

    EXPECT_TRUE(setAdmin("ann", 1)->getSuccess());
    EXPECT_EQ(transport->callsOf("setUserAdmin").size(), 2u);
    EXPECT_NE(transport->callsOf("setUserAdmin").back().find("false"), std::string::npos);

    // No report has arrived, so the stored flags are still 1 for ann and 0 for bob. Both requests
    // ask for what is already stored, succeed without a transport call, and leave the count at 2.
    // The 7 is treated like a 1.
    EXPECT_TRUE(setAdmin("ann", 0)->getSuccess()) << "already an admin";
    EXPECT_TRUE(setAdmin("bob", 7)->getSuccess()) << "already a plain member";
    EXPECT_EQ(transport->callsOf("setUserAdmin").size(), 2u);

    EXPECT_FALSE(setAdmin("cid", 0)->getSuccess());
    EXPECT_TRUE(log.mentions("Trying to set a participant admin in a room he is not present in."));
    EXPECT_FALSE(setAdmin("cid", 1)->getSuccess());
    EXPECT_TRUE(log.mentions("Trying to set a participant nonadmin in a room he is not present in."));

    ownAdmin = false;
    // Removes the lines about cid. The last check needs an empty log to show that bob's refusal
    // has another reason than his membership.
    log.clear();
    EXPECT_FALSE(setAdmin("bob", 0)->getSuccess()) << "administration not supported here";
    EXPECT_FALSE(log.mentions("not present in"));
}

TEST_F(ChatMembership, ARoomThatWillNotLoadIsReportedAndLeftAlone) {
    // Built from a subject and not from a stored id. It shares the subject of r1, but no row
    // belongs to it, so the handler has nothing to load.
    const auto gone = std::make_shared<Room>("Plans", true, engine);
    dispatch(std::make_shared<RoomSetAdminReq>(gone, who("bob"), 0));
    EXPECT_FALSE(events->of<RoomSetAdminResp>().back()->getSuccess());
    dispatch(std::make_shared<RoomAddParticipantsReq>(gone, BaseParticipantList{}, list({"cid"})));
    EXPECT_FALSE(events->of<RoomAddParticipantsResp>().back()->getSuccess());
    EXPECT_EQ(sql("SELECT userid FROM users_rooms WHERE roomid = ?;", {gone->getRoomId()}).size(), 0u);
    EXPECT_TRUE(transport->callsOf("setUserAdmin").empty());
}

TEST_F(ChatMembership, ReAddingAMemberKeepsItsRightAndAsksTheChatRoomForItAgain) {
    created();
    // Ann is an admin and is named here as a plain member. The stored right wins over the
    // requested one, and the transport is asked with true, which repeats her stored right.
    EXPECT_TRUE(add({}, list({"ann"})));
    EXPECT_EQ(adminFlag("ann"), 1);
    EXPECT_TRUE(events->of<RoomParticipantChange>().empty());
    const auto asked = transport->callsOf("setUserAdmin");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked.front().find("true"), std::string::npos);
}

TEST_F(ChatMembership, ChangesInARoomNotYetCreatedGetUniqueTimesAndAreKeptOnlyWhenItHasMessages) {
    // The message gives r1 a history, which is the condition for keeping change records. Its time
    // lies before the clock, so it does not take one of the milliseconds the changes need.
    storeMessage({.id = "m1", .sent = kNow - 50});
    // The clock stands still, so the three changes would share one time. They are spread out
    // instead: the two additions get kNow and kNow + 1, the removal kNow + 2.
    EXPECT_TRUE(add({}, list({"cid", "dan"})));
    EXPECT_TRUE(remove(list({"bob"})));
    const auto kept = changeMessages();
    ASSERT_EQ(kept.size(), 3u);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].getInt("sent"), kNow + static_cast<std::int64_t>(i));
        EXPECT_EQ(kept[i].getInt("status"), ChatMessageStatusReceived);
    }
    EXPECT_EQ(kept[2].getText("userid"), "bob@example.org");
    const auto posted = events->of<RoomParticipantChange>();
    ASSERT_EQ(posted.size(), 3u);
    // A removal is announced with change 1. The room in the event shows the state after it: ann
    // and bob, plus cid and dan, minus bob, makes 3.
    EXPECT_EQ(posted[2]->getChange(), 1);
    EXPECT_EQ(posted[2]->getParticipant()->getId(), "bob@example.org");
    ASSERT_NE(posted[2]->getMessage(), nullptr);
    EXPECT_EQ(posted[2]->getRoom()->getParticipants().size(), 3u);

    // The same addition in a room without messages. The events are counted over the whole test, so
    // this one is the fourth.
    storeRoom({.id = "r2", .subject = "Empty", .created = RoomStatusNotCreated});
    db->setRoomAdmin(1, "r2");
    EXPECT_TRUE(add({}, list({"cid"}), "r2"));
    EXPECT_EQ(changeMessages("r2").size(), 0u) << "a room without messages keeps no change message";
    ASSERT_EQ(events->of<RoomParticipantChange>().size(), 4u);
    EXPECT_NE(events->of<RoomParticipantChange>().back()->getMessage(), nullptr) << "announced all the same";
}

TEST_F(ChatMembership, ChangesInACreatedRoomWaitForTheTransportsReport) {
    created();
    // The room has a message, so the lack of a change record below is due to the room being
    // created and not to an empty history.
    storeMessage({.id = "m1"});
    EXPECT_TRUE(add({}, list({"cid"})));
    // The membership itself is stored at once. Only the record of the change waits for the report.
    EXPECT_EQ(adminFlag("cid"), 0);
    EXPECT_EQ(changeMessages().size(), 0u);
    EXPECT_EQ(transport->callsOf("syncRoom"), std::vector<std::string>{"syncRoom(set, 0)"});

    // The record takes the time given in the report and not the clock. The repeated report asks
    // for a time that is now taken, so it moves on one millisecond, from kNow - 10 to kNow - 9.
    chat->onParticipantAdded("r1", who("cid"), kNow - 10);
    chat->onParticipantAdded("r1", who("cid"), kNow - 10);
    const auto reported = changeMessages();
    ASSERT_EQ(reported.size(), 2u) << "each report of a created room is recorded";
    EXPECT_EQ(reported[0].getInt("sent"), kNow - 10);
    EXPECT_EQ(reported[1].getInt("sent"), kNow - 9);
}

} // namespace
} // namespace vantorel::test
