// Room subjects through the chat handler and the numbered subjects of duplicate direct rooms,
// against stored rooms and the fake transport.

#include "ChatEngine.h"
#include "FakeTransport.h"
#include "RecordingSenders.h"
#include "communication-sdk/ChatEvents.h"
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


// Group room r1 "Plans" with ann, administered by the own user Me, not known to the
// transport yet.
class ChatSubjects : public ChatEngine {
protected:
    // The names matter here, unlike in tests that only need addresses: "Ann" and "Me" become part
    // of the numbered subjects. Rooms and members are stored before the handler receives the
    // transport and the database.
    void SetUp() override {
        ChatEngine::SetUp();
        person("me", "Me");
        ownUser("me@example.org");
        person("ann", "Ann");
        device("ann@example.org", {"MESSAGE"});
        // Reads the own participant from the database at each call, so the answer follows the
        // stored row.
        ON_CALL(*engine, getOwnParticipant()).WillByDefault([this] { return storedPerson("me@example.org"); });
        storeCreatedRooms();
        // The status decides how a subject change travels, and the admin flag set below decides
        // whether it is allowed at all. Tests change one of the two to reach the other branches.
        storeRoom({.id = "r1", .subject = "Plans", .created = RoomStatusNotCreated});
        db->setRoomAdmin(1, "r1");
        db->addUserToRoom("ann@example.org", "r1", 1);
        // A raw pointer without ownership: the fixture's shared pointer has to keep the handler
        // alive for as long as the fake may call it.
        transport->roomsHandler = chat.get();
        chat->setTransport(transport);
        chat->setDatabase(db);
        // The handler asks for the time through this function, so a change is stamped with exactly
        // kNow unless a test moves the clock.
        chat->setWallClock([this] { return clock; });
    }

    std::shared_ptr<Room> room(const std::string& id = "r1") { return std::make_shared<Room>(id, db, engine); }
    // Always acts on r1 and returns the latest recorded answer. The handler must have answered
    // before dispatch returns, since back() on an empty list is undefined.
    std::shared_ptr<RoomSetSubjectResp> setSubject(const std::string& subject) {
        dispatch(std::make_shared<RoomSetSubjectReq>(room(), subject));
        return events->of<RoomSetSubjectResp>().back();
    }
    // Subject changes are stored as messages of type 1. Sorting by the sent time makes index 0 the
    // oldest change, which the tests rely on when they check several.
    DatabaseResult subjectChanges(const std::string& roomId = "r1") {
        return sql("SELECT content, status, sent, userid FROM messages WHERE roomid = ? AND type = 1 ORDER BY sent;",
                   {roomId});
    }
    // Runs the handlers registered for the request's type directly on the calling thread, so their
    // effects can be checked as soon as it returns. A type without handlers does nothing.
    void dispatch(const RequestPtr& request) {
        for (const auto& handler : router->getHandlers(request->getType())) {
            handler(request);
        }
    }
    // A direct room with the one member; an empty placeholder unless it has a server room id
    // or a message.
    void directRoom(const std::string& id, const std::string& member, bool team, bool used) {
        // The used flag sets three things together: the created status, a server room id and one
        // message. Without it the room has none of them and counts as an empty placeholder that
        // may be renamed.
        storeRoom({.id = id, .created = used ? RoomStatusCreated : RoomStatusNotCreated});
        if (team) {
            db->addTeamToRoom(member, id);
        } else {
            db->addUserToRoom(member, id, 1);
        }
        if (used) {
            db->setRoomServerId("sip:chatroom-" + id + "@vrmq.example.org", id);
            storeMessage({.id = id + "-m", .roomId = id});
        }
    }

    // The wall clock given to the handler reads this field at each call.
    std::int64_t clock = kNow;
    // Router and events have to be declared above chat, whose initializer passes them to the
    // handler.
    std::shared_ptr<RequestRouter> router = std::make_shared<RequestRouter>();
    std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ChatHandler> chat = std::make_shared<ChatHandler>(engine, router, events);
};

TEST_F(ChatSubjects, ARoomTheTransportDoesNotKnowGetsItsNewSubjectAtOnce) {
    // No transport is involved for a room that is not created: the change is stored as delivered
    // right away, with the own user as its author, and the event follows in the same dispatch.
    const auto answer = setSubject("Plans for May");
    EXPECT_TRUE(answer->getSuccess());
    EXPECT_EQ(answer->getRoom()->getSubject(true), "Plans for May");
    const auto changes = subjectChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].getText("content"), "Plans for May");
    EXPECT_EQ(changes[0].getInt("status"), ChatMessageStatusDelivered);
    EXPECT_EQ(changes[0].getInt("sent"), kNow);
    EXPECT_EQ(changes[0].getText("userid"), "me@example.org");
    ASSERT_EQ(events->of<RoomSubjectChanged>().size(), 1u);
    EXPECT_EQ(events->of<RoomSubjectChanged>()[0]->getRoom()->getSubject(true), "Plans for May");
}

TEST_F(ChatSubjects, ARoomTheTransportKnowsGetsAPendingChangeForTheTransport) {
    // Pending creation is enough to count as known to the transport, even though r1 has no server
    // room id yet.
    db->setRoomStatus(RoomStatusCreationPending, "r1");
    EXPECT_TRUE(setSubject("Plans for May")->getSuccess());
    const auto changes = subjectChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].getInt("status"), ChatMessageStatusPending);
    EXPECT_EQ(room()->getSubject(true), "Plans") << "the transport's report changes the subject";
    EXPECT_TRUE(events->of<RoomSubjectChanged>().empty());
}

TEST_F(ChatSubjects, TheTransportsReportConfirmsTheChangeHandedToItWithoutASecondRecord) {
    db->setRoomStatus(RoomStatusCreated, "r1");
    db->setRoomServerId("sip:chatroom-subj@vrmq.example.org", "r1");
    // The fake holds a chat room under the same server room id as r1 and with its old subject.
    // Joined room, ready keys, ready transport and server connection are all set up before the
    // first change, so that poll can hand it over.
    transport->chatRooms = {{"sip:chatroom-subj@vrmq.example.org", "Plans"}};
    transport->roomJoined = true;
    transport->limeKeysReady = true;
    chat->transportIsReady();
    dispatch(std::make_shared<ServerConnectedUpdateReq>(true));
    ASSERT_TRUE(setSubject("Plans for May")->getSuccess());
    // The request only stores a pending change; poll passes it to the transport and moves its
    // status to sent.
    chat->poll();
    ASSERT_EQ(transport->callsOf("setRoomSubject").size(), 1u);
    ASSERT_EQ(subjectChanges()[0].getInt("status"), ChatMessageStatusSent);

    // The report comes with a time 10 ms later than the stored change, yet it must be matched to
    // that row. The count stays at one, the status goes from sent to delivered, and only now does
    // the room take the subject.
    chat->onSubjectChanged("r1", "Plans for May", kNow + 10);
    const auto changes = subjectChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].getInt("status"), ChatMessageStatusDelivered);
    EXPECT_EQ(room()->getSubject(true), "Plans for May");

    // Confirmed: the next change goes out.
    ASSERT_TRUE(setSubject("Plans for June")->getSuccess());
    // The second hand-over shows that the confirmed change no longer holds back the one behind it.
    chat->poll();
    EXPECT_EQ(transport->callsOf("setRoomSubject").size(), 2u);
}

TEST_F(ChatSubjects, AnUnneededOrRefusedChangeAnswersFalseAndStoresNothing) {
    // Both refusals happen while r1 has no change messages, so the comparison is with the subject
    // stored in the room.
    EXPECT_FALSE(setSubject("Plans")->getSuccess()) << "the stored subject";
    EXPECT_TRUE(log.mentions("Subject change was not needed"));
    EXPECT_FALSE(setSubject("")->getSuccess());
    EXPECT_TRUE(log.mentions("Trying to set subject to nothing. This is not allowed."));

    // With change messages, the latest one is what counts.
    db->setRoomStatus(RoomStatusCreationPending, "r1");
    // The room keeps "Plans" while the change to "Plans for May" is pending. Asking for May again
    // is therefore refused, whereas "Plans" is accepted although it equals the room's stored
    // subject. That leaves two changes.
    EXPECT_TRUE(setSubject("Plans for May")->getSuccess());
    EXPECT_FALSE(setSubject("Plans for May")->getSuccess());
    EXPECT_TRUE(setSubject("Plans")->getSuccess());
    EXPECT_EQ(subjectChanges().size(), 2u);

    // Without the admin flag even a new subject is refused, and the count stays at two.
    db->setRoomAdmin(0, "r1");
    EXPECT_FALSE(setSubject("Mine")->getSuccess());
    EXPECT_TRUE(log.mentions("Trying to set subject on a room where this is not possible."));
    EXPECT_EQ(subjectChanges().size(), 2u);
}

TEST_F(ChatSubjects, AReportedChangeAtATakenMillisecondIsFiledAfterIt) {
    // The messages occupy kNow and kNow + 1, so the change reported for kNow is moved on to kNow +
    // 2, the first free time.
    storeMessage({.id = "a", .sent = kNow});
    storeMessage({.id = "b", .sent = kNow + 1});
    chat->onSubjectChanged("r1", "Plans for May", kNow);
    // The bracketed text is a marker for no subject: it is stored as empty content and also
    // empties the room's subject. Its time, kNow + 5, is free and is kept.
    chat->onSubjectChanged("r1", "[EMPTY SUBJECT]", kNow + 5);
    const auto changes = subjectChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].getInt("sent"), kNow + 2);
    EXPECT_EQ(changes[0].getInt("status"), ChatMessageStatusDelivered);
    EXPECT_EQ(changes[1].getInt("sent"), kNow + 5);
    EXPECT_EQ(changes[1].getText("content"), "");
    EXPECT_EQ(room()->getSubject(true), "");
    EXPECT_EQ(events->of<RoomSubjectChanged>().size(), 2u);

    // A report for a room that is not stored raises no event, so the count remains two.
    chat->onSubjectChanged("nowhere", "Anything", kNow);
    EXPECT_EQ(events->of<RoomSubjectChanged>().size(), 2u);
}

TEST_F(ChatSubjects, DuplicateDirectRoomsAreNumberedAtTheFirstReadyTransport) {
    // Three empty rooms with the same member. The first stays unnamed and the numbering starts
    // with 2, after the members' names joined by a plus sign.
    for (const char* id : {"d1", "d2", "d3"}) {
        directRoom(id, "ann@example.org", false, false);
    }
    chat->transportIsReady();
    EXPECT_EQ(room("d1")->getSubject(true), "");
    EXPECT_EQ(room("d2")->getSubject(true), "Ann + Me - 2");
    EXPECT_EQ(room("d3")->getSubject(true), "Ann + Me - 3");

    // Only once per handler.
    directRoom("d4", "ann@example.org", false, false);
    // A second ready report leaves the new duplicate d4 unnamed, so later reports cannot rename
    // rooms again.
    chat->transportIsReady();
    EXPECT_EQ(room("d4")->getSubject(true), "");
}

TEST_F(ChatSubjects, DirectRoomsOfATeamAreNamedAfterTheTeam) {
    // Ann belongs to both teams, but the rooms are linked to the team and not to her, so the
    // subject uses the team's name instead of "Ann + Me".
    storeList("sales", "team", "Sales");
    storeList("anon", "team", "");
    sql("INSERT INTO users_lists (userid, listid) VALUES ('ann@example.org', 'sales'), "
        "('ann@example.org', 'anon');");
    for (const char* id : {"s1", "s2"}) {
        directRoom(id, "sales", true, false);
    }
    // A team with an empty name still needs a readable subject, for which "Unknown" stands in.
    for (const char* id : {"a1", "a2"}) {
        directRoom(id, "anon", true, false);
    }
    chat->transportIsReady();
    EXPECT_EQ(room("s2")->getSubject(true), "Sales - 2");
    EXPECT_EQ(room("a2")->getSubject(true), "Unknown - 2");
}

TEST_F(ChatSubjects, AChatRoomThatLooksDirectNumbersTheEmptyPlaceholdersOrItself) {
    // Numbers count every room with exactly these members, named ones as well.
    sql("DELETE FROM users_rooms WHERE roomid = 'r1';");
    // A placeholder made on this device before the chat room from elsewhere arrived.
    directRoom("d1", "ann@example.org", false, false);
    // The newcomer has neither a subject nor more than the one other member, so it looks direct.
    // Two rooms now have these members, d1 and the newcomer; d1 is an empty placeholder and takes
    // the number 2, while the chat room stays unnamed.
    const std::string filed = chat->onRoomCreated("", "sip:chatroom-new@vrmq.example.org", "",
                                                  {storedPerson("ann@example.org")}, {});
    ASSERT_FALSE(filed.empty());
    EXPECT_EQ(room("d1")->getSubject(true), "Ann + Me - 2");
    EXPECT_EQ(room(filed)->getSubject(true), "");

    // A direct room in use stays; the newcomer takes a number.
    directRoom("d2", "ann@example.org", false, true);
    // Four rooms now have ann as their only other member: d1, the first chat room, d2 and this
    // one. Since d2 is in use and must not be renamed, the newcomer itself gets the number 4.
    const std::string second = chat->onRoomCreated("", "sip:chatroom-newer@vrmq.example.org", "",
                                                   {storedPerson("ann@example.org")}, {});
    EXPECT_EQ(room("d2")->getSubject(true), "");
    // The new subject shows up as a pending change message and not in the room, because the
    // transport has to carry it to a chat room that already exists.
    const auto renaming = subjectChanges(second);
    ASSERT_EQ(renaming.size(), 1u) << "the chat room exists: its subject goes through the transport";
    EXPECT_EQ(renaming[0].getText("content"), "Ann + Me - 4");
    EXPECT_EQ(renaming[0].getInt("status"), ChatMessageStatusPending);
}

} // namespace
} // namespace vantorel::test
