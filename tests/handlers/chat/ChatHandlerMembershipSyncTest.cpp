// The chat handler and the transport's chat rooms in step: reports of members, devices and
// rights, team compositions in ParticipantInfo messages, rights after a join and direct rooms
// that lost their partner; against stored rooms and the fake transport.

#include "ChatEngine.h"
#include "FakeTransport.h"
#include "RecordingSenders.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/DirectoryMessages.h"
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

// Keeps the stored rooms and the transport's chat rooms side by side and checks that the chat
// handler brings them into step. Reports are made by calling the handler as the transport would,
// and requests go through the router to its registered handlers. Results are read from the
// membership tables, queued messages, events and the calls recorded by the fake transport. Syncing
// needs both a server connection and a ready transport, so tests that sync or create rooms
// announce both first. The server id links a stored room to its chat room.
constexpr const char* kSyncRoomServerId = "sip:chatroom-S9x1@vrmq.example.org";

// Created group room r1 "Plans" with ann (admin) and bob (plain member); team room t1 of
// team "Sales" (ann and bob). The own user (me) administers both.
class ChatMembershipSync : public ChatEngine {
protected:
    // The base is set up first because the rest needs its database and engine. The handler
    // receives transport, database and clock last, when the rooms are complete.
    void SetUp() override {
        ChatEngine::SetUp();
        person("me", "Me");
        ownUser("me@example.org");
        for (const char* name : {"ann", "bob", "cid"}) {
            person(name, name);
            // Both capabilities are needed: one test takes them away to show that a person who
            // cannot chat is not brought back, and administrator support is derived from the
            // members' capabilities.
            device(std::string(name) + "@example.org", {"MESSAGE", "ROOMADMIN"});
        }
        storeList("sales", "team", "Sales");
        sql("INSERT INTO users_lists (userid, listid) VALUES ('ann@example.org', 'sales'), "
            "('bob@example.org', 'sales');");
        // The participant is looked up at each call, so the engine answers with the stored state
        // of that moment.
        ON_CALL(*engine, getOwnParticipant()).WillByDefault([this] { return storedPerson("me@example.org"); });
        ON_CALL(*engine, hasCapability(_)).WillByDefault([](Capability capability) { return capability == ROOMADMIN; });
        ON_CALL(*engine, isAdminSupported(_)).WillByDefault([this](const auto& participants) {
            return adminSupportedByAll(participants);
        });
        storeRoom({.id = "r1", .subject = "Plans"});
        db->setRoomServerId(kSyncRoomServerId, "r1");
        db->setRoomAdmin(1, "r1");
        db->addUserToRoom("ann@example.org", "r1", 1);
        db->addUserToRoom("bob@example.org", "r1", 0);
        storeRoom({.id = "t1", .subject = "Sales room"});
        db->setRoomServerId("sip:chatroom-team@vrmq.example.org", "t1");
        db->setRoomAdmin(1, "t1");
        db->addTeamToRoom("sales", "t1");
        // The SIP stack holds the chat rooms of the stored rooms.
        transport->chatRooms = {{kSyncRoomServerId, "Plans"},
                                {"sip:chatroom-team@vrmq.example.org", "Sales room"},
                                {"sip:chatroom-dm@vrmq.example.org", ""}};
        // A plain pointer without ownership, through which the fake reports back to the handler.
        // The fixture's shared pointer keeps the handler alive meanwhile.
        transport->roomsHandler = chat.get();
        chat->setTransport(transport);
        chat->setDatabase(db);
        // The handler reads the fixture's clock through the captured object, so a test moves time
        // by assigning to the member.
        chat->setWallClock([this] { return clock; });
    }

    std::shared_ptr<Participant> who(const std::string& name) { return storedPerson(name + "@example.org"); }
    std::shared_ptr<Team> team(const std::string& id) { return std::make_shared<Team>(id, db, engine); }
    std::shared_ptr<Room> room(const std::string& id = "r1") { return std::make_shared<Room>(id, db, engine); }
    // Gives three answers: -1 for no membership row, 0 for a plain member and 1 for an
    // administrator. A check for -1 therefore means that the person is not listed in the room at
    // all.
    std::int64_t adminFlag(const std::string& name, const std::string& roomId = "r1") {
        const auto rows =
            sql("SELECT admin FROM users_rooms WHERE userid = ? AND roomid = ?;", {name + "@example.org", roomId});
        return rows.empty() ? -1 : rows.front().getInt("admin");
    }
    // Counts the team lists that still wait to be sent, which are rows of type 4 with status 4.
    // Lists in any other status are left out.
    std::size_t participantInfos(const std::string& roomId) {
        return sql("SELECT id FROM messages WHERE roomid = ? AND type = 4 AND status = 4;", {roomId}).size();
    }
    std::vector<std::string> teamsOf(const std::string& roomId) {
        std::vector<std::string> ids;
        for (const auto& row : sql("SELECT listid FROM rooms_lists WHERE roomid = ? ORDER BY listid;", {roomId})) {
            ids.push_back(row.getText("listid"));
        }
        return ids;
    }
    // Calls each handler registered for the request's type directly, so the effects are complete
    // on return. A type without handlers does nothing.
    void dispatch(const RequestPtr& request) {
        for (const auto& handler : router->getHandlers(request->getType())) {
            handler(request);
        }
    }

    std::int64_t clock = kNow;
    std::shared_ptr<RequestRouter> router = std::make_shared<RequestRouter>();
    std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    // Declared last because members are initialized in order of declaration, and the handler is
    // built from the router and the events above it.
    std::shared_ptr<ChatHandler> chat = std::make_shared<ChatHandler>(engine, router, events);
};

TEST_F(ChatMembershipSync, AParticipantInfoFromAnAdministratorReplacesTheMembersByKnownOnesAllAdmins) {
    storeList("support", "team", "Support");
    // A team list still waiting to be sent. Accepting the administrator's newer composition must
    // remove it, otherwise the outdated one would go out later.
    sql("INSERT INTO messages (id, roomid, userid, content, status, type, sent, format) VALUES "
        "('pi', 'r1', 'me@example.org', 'ParticipantInfoHasTeams', 4, 4, 1, 1);");
    // Made by the transport for an address the phone book does not know.
    const auto stranger = std::make_shared<Participant>("sip:zed@example.org", "Zed", "", TavimoUser, engine);
    // The message counts because ann is an administrator of r1. It replaces the members and does
    // not merge them: ann and bob disappear, and of the new names only those known to the
    // database, cid and the team "support", are taken over.
    chat->onParticipantInfoReceived("r1", who("ann"), {who("cid"), stranger}, {team("support"), team("nowhere")},
                                    true);
    EXPECT_EQ(adminFlag("ann"), -1);
    EXPECT_EQ(adminFlag("bob"), -1);
    EXPECT_EQ(adminFlag("cid"), 1);
    EXPECT_EQ(teamsOf("r1"), std::vector<std::string>{"support"});
    EXPECT_EQ(participantInfos("r1"), 0u) << "the unsent list is dropped";
}

TEST_F(ChatMembershipSync, AParticipantInfoFromSomeoneWhoIsNoAdministratorChangesNothing) {
    sql("INSERT INTO messages (id, roomid, userid, content, status, type, sent, format) VALUES "
        "('pi', 'r1', 'me@example.org', 'ParticipantInfoHasTeams', 4, 4, 1, 1);");
    // Three senders without the right: a plain member, someone outside the room and no sender at
    // all. The waiting list must survive as well, since a rejected message may not displace it.
    for (const auto& sender : {who("bob"), who("cid"), std::shared_ptr<Participant>()}) {
        chat->onParticipantInfoReceived("r1", sender, {who("cid")}, {}, true);
    }
    EXPECT_EQ(adminFlag("ann"), 1);
    EXPECT_EQ(adminFlag("bob"), 0);
    EXPECT_EQ(adminFlag("cid"), -1);
    EXPECT_EQ(participantInfos("r1"), 1u);
    EXPECT_TRUE(log.mentions("is no administrator of the room"));

    chat->onParticipantInfoReceived("nowhere", who("ann"), {who("cid")}, {}, true);
    EXPECT_TRUE(log.mentions("ParticipantInfo for room nowhere is ignored"));

    // In a team room the team's members administer it; others do not.
    chat->onParticipantInfoReceived("t1", who("cid"), {}, {team("nowhere")}, true);
    // Had the message from cid been accepted, "sales" would be gone. Bob's message succeeds
    // because he belongs to that team, although he has no membership row of his own in t1.
    EXPECT_EQ(teamsOf("t1"), std::vector<std::string>{"sales"});
    storeList("support", "team", "Support");
    chat->onParticipantInfoReceived("t1", who("bob"), {}, {team("support")}, true);
    EXPECT_EQ(teamsOf("t1"), std::vector<std::string>{"support"});
}

TEST_F(ChatMembershipSync, MemberReportsAreRecordedExceptInTeamRoomsAndRoomsThatWillNotLoad) {
    // The report of a new member says nothing about rights, so the handler takes them from the
    // chat room, where cid is an administrator.
    transport->setChatRoomAdmin("cid@example.org", true);
    chat->onParticipantAdded("r1", who("cid"), kNow - 100);
    EXPECT_EQ(adminFlag("cid"), 1) << "the chat room's right";
    chat->onParticipantRemoved("r1", who("bob"), kNow - 100);
    EXPECT_EQ(adminFlag("bob"), -1);
    const auto changes = sql("SELECT sent FROM messages WHERE roomid = 'r1' AND type = 5 ORDER BY sent;");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].getInt("sent"), kNow - 100);
    // Both reports carry the time kNow - 100, but the second change is stored one millisecond
    // later. The distinct times keep the order of the changes.
    EXPECT_EQ(changes[1].getInt("sent"), kNow - 99);
    EXPECT_EQ(events->of<RoomParticipantChange>().size(), 2u);

    chat->onParticipantAdded("t1", who("cid"), kNow);
    chat->onParticipantRemoved("t1", who("ann"), kNow);
    // Members of a team room follow from the team, so reports about single persons leave neither a
    // change message nor a different team assignment.
    EXPECT_EQ(sql("SELECT id FROM messages WHERE roomid = 't1';").size(), 0u);
    EXPECT_EQ(teamsOf("t1"), std::vector<std::string>{"sales"});

    chat->onParticipantAdded("nowhere", who("cid"), kNow);
    chat->onAdminChange("nowhere", who("cid"), true);
    EXPECT_TRUE(log.mentions("Report of a member added to room nowhere is ignored"));
    EXPECT_TRUE(log.mentions("Report of an admin change in room nowhere is ignored"));
    EXPECT_EQ(sql("SELECT roomid FROM users_rooms WHERE roomid = 'nowhere';").size(), 0u);
    EXPECT_EQ(events->of<AdminChange>().size(), 0u);
}

// A device that appears shortly after its owner was added does not trigger another team list,
// while a later one does. The handler remembers the time of each addition and forgets it when the
// member is removed.
TEST_F(ChatMembershipSync, ANewDeviceOfAMemberAddedFiveSecondsOrMoreAgoLearnsTheTeam) {
    struct Case {
        const char* what;
        bool reported;
        bool removed;
        std::int64_t age;
        bool queued;
    };
    // The limit is strict: at an age of 5000 ms nothing is queued yet, at 5001 ms it is. Without a
    // remembered addition, because there was none or a removal cleared it, the list is queued at
    // once.
    const Case cases[] = {
        {"member added 3 s ago", true, false, 3000, false},
        {"member added exactly 5 s ago", true, false, 5000, false},
        {"member added 5.001 s ago", true, false, 5001, true},
        {"member never reported", false, false, 0, true},
        {"member removed since", true, true, 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sql("DELETE FROM messages WHERE roomid = 't1';");
        // The additions are remembered in the handler, not in the database. A new one for each
        // case keeps cid's earlier report from influencing the next.
        auto fresh = std::make_shared<ChatHandler>(engine, std::make_shared<RequestRouter>(), events);
        fresh->setTransport(transport);
        fresh->setDatabase(db);
        fresh->setWallClock([this] { return clock; });
        clock = kNow;
        if (c.reported) {
            fresh->onParticipantAdded("t1", who("cid"), kNow);
        }
        if (c.removed) {
            fresh->onParticipantRemoved("t1", who("cid"), kNow);
        }
        clock = kNow + c.age;
        fresh->onParticipantDeviceAdded("t1", who("cid")->getSipId());
        EXPECT_EQ(participantInfos("t1"), c.queued ? 1u : 0u);
    }
    // A room without a team never queues one.
    chat->onParticipantDeviceAdded("r1", who("ann")->getSipId());
    EXPECT_EQ(participantInfos("r1"), 0u);
}

TEST_F(ChatMembershipSync, SyncingATeamRoomLeavesItWhenTheTeamIsGoneAndAnnouncesAddedMembers) {
    // Makes the fake report that syncing added members, which is the reason for queuing the team
    // list.
    transport->syncAddsMembers = true;
    dispatch(std::make_shared<ServerConnectedUpdateReq>(true));
    chat->transportIsReady();
    dispatch(std::make_shared<SyncRoomsReq>());
    EXPECT_EQ(participantInfos("t1"), 1u) << "members were added to the team's chat room";
    EXPECT_EQ(participantInfos("r1"), 0u);
    // One call each for r1 and t1, the two stored rooms at this point.
    EXPECT_EQ(transport->callsOf("syncRoom").size(), 2u);

    sql("DELETE FROM users_lists WHERE listid = 'sales';");
    sql("DELETE FROM lists WHERE id = 'sales';");
    dispatch(std::make_shared<SyncRoomsReq>());
    // The room is left once its team no longer exists. The sync total rises only from 2 to 3, for
    // r1.
    EXPECT_EQ(transport->callsOf("leaveRoom").size(), 1u);
    EXPECT_EQ(transport->callsOf("syncRoom").size(), 3u) << "only the group room is synced";
}

TEST_F(ChatMembershipSync, ATeamRoomNotYetCreatedQueuesItsTeamBeforeItsFirstMessage) {
    // Stored as not yet created and without a server id, so the handler first has to request a
    // chat room for it.
    storeRoom({.id = "t2", .subject = "Sales news", .created = RoomStatusNotCreated});
    db->setRoomAdmin(1, "t2");
    db->addTeamToRoom("sales", "t2");
    chat->transportIsReady();
    dispatch(std::make_shared<ServerConnectedUpdateReq>(true));
    // No user message is waiting in t2. The poll itself queues the team list, and this queued
    // message then leads to the room's creation.
    chat->poll();
    EXPECT_EQ(participantInfos("t2"), 1u);
    EXPECT_EQ(transport->callsOf("createChatRoom").size(), 1u) << "the team list is reason enough to create it";
    EXPECT_EQ(room("t2")->getStatus(), RoomStatusCreationPending);

    // Queuing again replaces the unsent list.
    chat->onParticipantDeviceAdded("t1", who("ann")->getSipId());
    chat->onParticipantDeviceAdded("t1", who("bob")->getSipId());
    EXPECT_EQ(participantInfos("t1"), 1u);
}

// Three joins show which side wins. As a rule the chat room's rights are copied into the database;
// when the user is the sole administrator there, the stored rights are pushed to the chat room.
TEST_F(ChatMembershipSync, AJoinBringsTheRightsInLineWithTheChatRoomOrTheChatRoomWithTheDatabase) {
    // Trusting the chat room: ann lost her right there, bob gained it, and so did the user.
    transport->setChatRoomAdmin("bob@example.org", true);
    transport->setChatRoomAdmin("me@example.org", true);
    // Takes the right away in the database so that the user's own right differs from the chat room
    // as well.
    db->setRoomAdmin(0, "r1");
    chat->onRoomJoined("r1");
    EXPECT_EQ(adminFlag("ann"), 0);
    EXPECT_EQ(adminFlag("bob"), 1);
    EXPECT_TRUE(room()->isOwnUserAdmin());
    // One event each for ann (1 to 0), bob (0 to 1) and the user (0 to 1).
    EXPECT_EQ(events->of<AdminChange>().size(), 3u);
    EXPECT_TRUE(transport->callsOf("setUserAdmin").empty());

    // The user alone administers the chat room: the database is the record.
    transport->onlyAdmin = true;
    transport->setChatRoomAdmin("bob@example.org", false);
    // Empties the record so that the check after the second join does not see the three changes of
    // the first.
    events->clear();
    chat->onRoomJoined("r1");
    // Only bob differs now: administrator in the database, not in the chat room. Ann has no right
    // on either side, so a single call is enough.
    EXPECT_EQ(transport->callsOf("setUserAdmin"), std::vector<std::string>{"setUserAdmin(set, set, true)"});
    EXPECT_EQ(adminFlag("bob"), 1);
    EXPECT_TRUE(events->of<AdminChange>().empty());

    // Not an administrator on the chat room: nothing to push.
    transport->setChatRoomAdmin("me@example.org", false);
    chat->onRoomJoined("r1");
    EXPECT_FALSE(room()->isOwnUserAdmin());
    // Still the one call from the join before; this time the database gives way and the user loses
    // the right there.
    EXPECT_EQ(transport->callsOf("setUserAdmin").size(), 1u);
}

TEST_F(ChatMembershipSync, ADirectRoomWhosePartnerLeftGetsThePartnerBackWhileThePartnerCanChat) {
    storeRoom({.id = "d1"});
    db->setRoomServerId("sip:chatroom-dm@vrmq.example.org", "d1");
    // A single partner and no subject make this a direct room. Its chat room is among those the
    // fake was given during set-up.
    db->addUserToRoom("ann@example.org", "d1", 1);
    dispatch(std::make_shared<ServerConnectedUpdateReq>(true));
    chat->transportIsReady();
    chat->onParticipantRemoved("d1", who("ann"), kNow - 1000);
    ASSERT_EQ(adminFlag("ann", "d1"), -1);
    // The sync restores the partner together with the administrator right held before the removal.
    dispatch(std::make_shared<SyncRoomsReq>());
    EXPECT_EQ(adminFlag("ann", "d1"), 1);

    // Someone who can no longer chat stays out.
    chat->onParticipantRemoved("d1", who("ann"), kNow - 500);
    // Takes away the capabilities of everybody, ann included, so the next sync finds no device of
    // hers that can chat.
    sql("DELETE FROM capabilities;");
    dispatch(std::make_shared<SyncRoomsReq>());
    EXPECT_EQ(adminFlag("ann", "d1"), -1);
}

} // namespace
} // namespace vantorel::test
