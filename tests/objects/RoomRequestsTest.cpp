// A room's requests: each hands the room itself and its arguments to the engine and returns
// the engine's request id, or an empty one when the engine is gone; the message page query
// is bound to the room; the core thread changes the subject in place.

#include "LogLines.h"
#include "MockEngine.h"
#include "MockFactory.h"
#include "TempDir.h"
#include "TestDatabases.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageQuery.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "communication-sdk/Team.h"
#include "misc/log.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vantorel::test {
namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::InvokeArgument;
using ::testing::Return;
using People = std::vector<std::shared_ptr<Participant>>;

// Checks the requests a room passes on to its engine, with a strict mock in the engine's place. A
// table pairs the engine call each request must cause with the room call that causes it. One test
// runs both halves against the mock, another runs only the room calls on a room without an engine.
// The remaining tests cover what the table leaves out: teams, composing, engine errors, the
// binding of message queries and the subject change on the core thread. The fixture's callback
// counts its calls, so a test can tell whether the caller's own callback reached the engine.
std::shared_ptr<Participant> roomMember(const std::string& name) {
    return std::make_shared<Participant>("sip:" + name + "@example.org", name, "", TavimoUser,
                                         std::weak_ptr<MessengerImpl>());
}

// Answers a request: calls the callback at that position, as the output thread will, and
// returns the id.
template <std::size_t callbackAt> auto answer(const std::string& id) {
    // The position counts from 0 and includes the room: in setParticipants(r, both, _) the
    // callback is argument 2, in markRoomAsRead(r, _) it is argument 1. The callback runs at once,
    // inside the engine call, with a null event. DoAll returns the value of its last action, so
    // Return has to stay last.
    return DoAll(InvokeArgument<callbackAt>(EventPtr()), Return(id));
}

class RoomRequestsTest : public LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        // The thread's name matters: under the name CoreThread, setSubject changes the room
        // directly instead of asking the engine, as the last test shows. The requests here must
        // therefore run under another name.
        setThreadName("GuiTest");
    }

    // Strict, so an engine call that no test expects is a failure. Declared before the room,
    // because members are initialized in this order and the room is built with the engine.
    std::shared_ptr<::testing::StrictMock<MockEngine>> engine =
        makeMock<::testing::StrictMock<MockEngine>>();
    std::shared_ptr<Room> room = std::make_shared<Room>(true, engine);
    std::shared_ptr<Participant> ann = roomMember("ann");
    std::shared_ptr<Participant> bob = roomMember("bob");
    int answered = 0;
    // Ignores the event and only counts. It captures the fixture, so it must not be called after
    // the test has ended.
    ResultCallback callback = [this](EventPtr) { ++answered; };
};

// One row of the table. The test without an engine adds rows whose expect is empty; calling an
// empty std::function throws, so only call may be used on those.
struct Request {
    std::string name;
    // Sets up the engine's side; the room is the one the engine must be handed.
    std::function<void(MockEngine&, const std::shared_ptr<Room>&)> expect;
    std::function<std::string(Room&, ResultCallback)> call;
};

// The lambdas copy the people and lists they use, so the rows stay valid after this function has
// returned. The room is not captured but passed in, which lets the same rows run against the
// fixture's room and against one without an engine.
std::vector<Request> requests(const std::shared_ptr<Participant>& ann,
                              const std::shared_ptr<Participant>& bob) {
    const BaseParticipantList both{ann, bob};
    const BaseParticipantList onlyAnn{ann};
    const BaseParticipantList onlyBob{bob};
    // A null message is enough: the sendMessage and setDraft rows check only that the argument is
    // handed on as it came.
    const auto draft = std::shared_ptr<MessageNormal>();
    return {
        {"setParticipants, one list",
         [=](MockEngine& e, const auto& r) {
             // The room is a shared pointer and compared as one, so an equal copy of the room
             // would not match. The callback is left open with _ here; that it is the caller's own
             // shows when answer calls it and the count goes up.
             EXPECT_CALL(e, setParticipants(r, both, _)).WillOnce(answer<2>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.setParticipants(both, c); }},
        {"setParticipants, admins and members",
         [=](MockEngine& e, const auto& r) {
             EXPECT_CALL(e, setParticipants(r, onlyAnn, onlyBob, _)).WillOnce(answer<3>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.setParticipants(onlyAnn, onlyBob, c); }},
        {"addParticipant",
         [=](MockEngine& e, const auto& r) {
             EXPECT_CALL(e, addParticipant(r, ann, _)).WillOnce(answer<2>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.addParticipant(ann, c); }},
        {"addParticipant as admin",
         [=](MockEngine& e, const auto& r) {
             // The engine takes the admins first and the plain members second. The flag false puts
             // ann in the first list and leaves the second empty; true, in the next row, does the
             // reverse.
             EXPECT_CALL(e, addBaseParticipants(r, onlyAnn, BaseParticipantList(), _))
                 .WillOnce(answer<3>("id"));
         },
         [=](Room& room, ResultCallback c) {
             // The cast picks the overload for a BaseParticipant; the row that passes ann as a
             // Participant ends in the engine's addParticipant instead.
             return room.addParticipant(std::shared_ptr<BaseParticipant>(ann), false, c);
         }},
        {"addParticipant as plain member",
         [=](MockEngine& e, const auto& r) {
             EXPECT_CALL(e, addBaseParticipants(r, BaseParticipantList(), onlyAnn, _))
                 .WillOnce(answer<3>("id"));
         },
         [=](Room& room, ResultCallback c) {
             return room.addParticipant(std::shared_ptr<BaseParticipant>(ann), true, c);
         }},
        {"addParticipants",
         [=](MockEngine& e, const auto& r) {
             EXPECT_CALL(e, addParticipants(r, People{ann, bob}, _)).WillOnce(answer<2>("id"));
         },
         [=](Room& room, ResultCallback c) {
             return room.addParticipants(People{ann, bob}, c);
         }},
        {"addParticipants as admins",
         [=](MockEngine& e, const auto& r) {
             // Here the flag reaches the engine as a number, 0 for admins and 1 for plain members,
             // not as two lists. Without a flag, as in the row before, the engine's overload
             // without one is called.
             EXPECT_CALL(e, addParticipants(r, People{ann}, std::int32_t{0}, _)).WillOnce(answer<3>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.addParticipants(People{ann}, false, c); }},
        {"addParticipants as plain members",
         [=](MockEngine& e, const auto& r) {
             EXPECT_CALL(e, addParticipants(r, People{ann}, std::int32_t{1}, _)).WillOnce(answer<3>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.addParticipants(People{ann}, true, c); }},
        {"addParticipants, admins and members",
         [=](MockEngine& e, const auto& r) {
             EXPECT_CALL(e, addParticipants(r, People{ann}, People{bob}, _)).WillOnce(answer<3>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.addParticipants(People{ann}, People{bob}, c); }},
        {"removeParticipant",
         [=](MockEngine& e, const auto& r) {
             EXPECT_CALL(e, removeParticipant(r, bob, _)).WillOnce(answer<2>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.removeParticipant(bob, c); }},
        {"removeParticipants",
         [=](MockEngine& e, const auto& r) {
             EXPECT_CALL(e, removeParticipants(r, People{ann, bob}, _)).WillOnce(answer<2>("id"));
         },
         [=](Room& room, ResultCallback c) {
             return room.removeParticipants(People{ann, bob}, c);
         }},
        {"setAdmin",
         [=](MockEngine& e, const auto& r) {
             EXPECT_CALL(e, setAdmin(r, bob, 1, _)).WillOnce(answer<3>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.setAdmin(bob, true, c); }},
        {"revoke admin",
         [=](MockEngine& e, const auto& r) {
             EXPECT_CALL(e, setAdmin(r, bob, 0, _)).WillOnce(answer<3>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.setAdmin(bob, false, c); }},
        {"setSubject",
         [=](MockEngine& e, const auto& r) {
             EXPECT_CALL(e, setSubject(r, "Plans", _)).WillOnce(answer<2>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.setSubject("Plans", c); }},
        {"sendMessage",
         [=](MockEngine& e, const auto& r) {
             EXPECT_CALL(e, sendMessage(r, draft, _)).WillOnce(answer<2>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.sendMessage(draft, c); }},
        {"getAttachments",
         [=](MockEngine& e, const auto& r) {
             EXPECT_CALL(e, getAttachments(r, false, _)).WillOnce(answer<2>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.getAttachments(false, c); }},
        {"getAttachments with locations",
         [=](MockEngine& e, const auto& r) {
             // Leaving out the flag means true, so this short form asks for the locations too.
             EXPECT_CALL(e, getAttachments(r, true, _)).WillOnce(answer<2>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.getAttachments(c); }},
        {"markAsRead",
         [=](MockEngine& e, const auto& r) {
             EXPECT_CALL(e, markRoomAsRead(r, _)).WillOnce(answer<1>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.markAsRead(c); }},
        {"deleteRoom",
         [=](MockEngine& e, const auto& r) {
             // Without an argument the force value is 0; the next row passes 1 and expects it
             // unchanged.
             EXPECT_CALL(e, deleteRoom(r, static_cast<ForceDeleteRoom>(0), _)).WillOnce(answer<2>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.deleteRoom(c); }},
        {"deleteRoom with force",
         [=](MockEngine& e, const auto& r) {
             EXPECT_CALL(e, deleteRoom(r, static_cast<ForceDeleteRoom>(1), _)).WillOnce(answer<2>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.deleteRoom(static_cast<ForceDeleteRoom>(1), c); }},
        {"setDraft",
         [=](MockEngine& e, const auto& r) {
             EXPECT_CALL(e, setDraft(r, draft, _)).WillOnce(answer<2>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.setDraft(draft, c); }},
        {"getDraft",
         [=](MockEngine& e, const auto& r) { EXPECT_CALL(e, getDraft(r, _)).WillOnce(answer<1>("id")); },
         [=](Room& room, ResultCallback c) { return room.getDraft(c); }},
        {"deleteDraft",
         [=](MockEngine& e, const auto& r) { EXPECT_CALL(e, deleteDraft(r, _)).WillOnce(answer<1>("id")); },
         [=](Room& room, ResultCallback c) { return room.deleteDraft(c); }},
        {"getMessages",
         [=](MockEngine& e, const auto&) {
             // The two numbers change places: the room is called with (20, 0), the engine gets (0,
             // 20). The room is no argument of its own here but part of the query, which the test
             // of the message pages looks into.
             EXPECT_CALL(e, getMessages(_, 0u, 20u, _)).WillOnce(answer<3>("id"));
         },
         [=](Room& room, ResultCallback c) { return room.getMessages(20, 0, c); }},
    };
}

TEST_F(RoomRequestsTest, EachRequestHandsTheRoomItselfToTheEngineAndReturnsItsId) {
    for (const Request& request : requests(ann, bob)) {
        SCOPED_TRACE(request.name);
        // Reset for each row, so that the count of 1 below belongs to this request alone.
        answered = 0;
        // The expectation has to be in place before the call. It is verified and cleared at the
        // end of each round, so a missing call is reported under this row's name and no
        // expectation is left over for the next row.
        request.expect(*engine, room);
        EXPECT_EQ(request.call(*room, callback), "id");
        // Exactly one answer: the callback was handed on, and the room does not call it a second
        // time itself.
        EXPECT_EQ(answered, 1);
        ::testing::Mock::VerifyAndClearExpectations(engine.get());
    }
}

TEST_F(RoomRequestsTest, TeamsGoToTheEngineAsTeams) {
    TempDir dir;
    // A Team is constructed with a database, so this test opens a real one in a temporary
    // directory.
    const std::shared_ptr<Database> db = openMainDatabase(dir.file("vantorel_main.sqlite"));
    const auto alpha = std::make_shared<Team>("t1", db, engine);
    const BaseParticipantList onlyAlpha{alpha};

    EXPECT_CALL(*engine, addTeam(room, alpha, _)).WillOnce(answer<2>("add"));
    EXPECT_CALL(*engine, removeTeam(room, alpha, _)).WillOnce(answer<2>("remove"));
    // The flag true puts the team in the second list, that of the plain members. This expectation
    // only returns an id and never calls the callback, which is why three requests give two
    // answers below.
    EXPECT_CALL(*engine, addBaseParticipants(room, BaseParticipantList(), onlyAlpha, _))
        .WillOnce(Return("member"));
    EXPECT_EQ(room->addTeam(alpha, callback), "add");
    EXPECT_EQ(room->removeTeam(alpha, callback), "remove");
    EXPECT_EQ(room->addParticipant(alpha, true, callback), "member");
    EXPECT_EQ(answered, 2);
}

TEST_F(RoomRequestsTest, WithoutAnEngineNothingIsPostedAndTheIdIsEmpty) {
    // An empty weak pointer stands for an engine that is gone.
    const auto orphan = std::make_shared<Room>(true, std::weak_ptr<MessengerImpl>());
    std::vector<Request> all = requests(ann, bob);
    // These requests are not in the shared table, so they are added here. Null arguments will do,
    // since no engine is there to receive them.
    all.push_back({"addTeam", {}, [](Room& target, ResultCallback c) { return target.addTeam(nullptr, c); }});
    all.push_back(
        {"removeTeam", {}, [](Room& target, ResultCallback c) { return target.removeTeam(nullptr, c); }});
    all.push_back({"getMessages with a query", {}, [](Room& target, ResultCallback c) {
                       return target.getMessages(std::make_shared<MessageQuery>(), 20, 0, c);
                   }});
    for (const Request& request : all) {
        SCOPED_TRACE(request.name);
        // Cleared for each request, so the count below shows that each one logs the line exactly
        // once.
        log.clear();
        EXPECT_EQ(request.call(*orphan, callback), "");
        EXPECT_EQ(log.count("MessengerImplPtr for room was not valid"), 1u);
    }
    log.clear();
    // Compose takes no callback and so does not fit the table's rows; the log line is its only
    // trace here.
    orphan->compose();
    EXPECT_EQ(log.count("MessengerImplPtr for room was not valid"), 1u);
    // Checked once for all requests above: without an engine the callback is not called at all,
    // not even to report a failure. The caller learns it from the empty id.
    EXPECT_EQ(answered, 0);
}

TEST_F(RoomRequestsTest, ComposeTellsTheEngineAndExpectsNoAnswer) {
    EXPECT_CALL(*engine, sendComposing(room));
    room->compose();
}

// The room does not catch what the engine throws. An exception is thus distinct from the empty id
// that stands for a missing engine.
TEST_F(RoomRequestsTest, EngineErrorsReachTheCaller) {
    EXPECT_CALL(*engine, markRoomAsRead(room, _))
        .WillOnce(::testing::Throw(std::runtime_error("Calling interface while DB is not open.")));
    EXPECT_THROW(room->markAsRead(callback), std::runtime_error);
}

TEST_F(RoomRequestsTest, MessagePagesAreAlwaysOfThisRoom) {
    std::shared_ptr<MessageQuery> asked;
    // Answers all four calls of this test, one without a query and three from the cases, and keeps
    // the query for the checks. The room is called with (20, 40) and the engine must get (40, 20).
    EXPECT_CALL(*engine, getMessages(_, 40u, 20u, _)).WillRepeatedly([&asked](auto query, auto, auto, auto) {
        asked = query;
        return std::string("id");
    });

    // A new query of this room, everything else at its default.
    EXPECT_EQ(room->getMessages(20, 40, callback), "id");
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->getRoom(), room);
    EXPECT_FALSE(asked->getIgnoreOwn());
    EXPECT_EQ(asked->getSender(), nullptr);
    EXPECT_FALSE(asked->hasMessageStatus());
    EXPECT_EQ(asked->getSearchText(), "");
    EXPECT_FALSE(asked->isUnreadOnly());
    EXPECT_EQ(asked->getSortOrder(), 0);

    // A query without a room, or of another room, is bound to this one; the rest is kept.
    struct Case {
        std::string what;
        std::shared_ptr<Room> queried;
        // Whether a warning is logged. Only a query that names a different room gets one; a query
        // without a room is bound silently.
        bool warned;
    };
    const std::vector<Case> cases{
        {"no room", nullptr, false},
        {"this room", room, false},
        {"another room", std::make_shared<Room>(false, engine), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        auto query = std::make_shared<MessageQuery>();
        query->setRoom(c.queried);
        // Status and search text differ from the defaults checked above, so a fresh query put in
        // place of the caller's would be noticed.
        query->setMessageStatus(ChatMessageStatusRead);
        query->setSearchText("lunch");
        EXPECT_EQ(room->getMessages(query, 20, 40, callback), "id");
        // The engine gets the caller's own query object, not a copy. Binding it to this room
        // therefore changes the query the caller still holds.
        EXPECT_EQ(asked, query);
        EXPECT_EQ(asked->getRoom(), room);
        EXPECT_EQ(asked->getMessageStatus(), ChatMessageStatusRead);
        EXPECT_EQ(asked->getSearchText(), "lunch");
        EXPECT_EQ(log.has("Query for Room::getMessages was for another room."), c.warned);
    }
}

TEST_F(RoomRequestsTest, OnTheCoreThreadTheSubjectChangesInPlace) {
    // No request may go out, whatever its arguments.
    EXPECT_CALL(*engine, setSubject(_, _, _)).Times(0);
    std::thread core([this] {
        setThreadName("CoreThread");
        // The id is empty although the engine is there: nothing was requested, so there is no
        // request to name.
        EXPECT_EQ(room->setSubject("Plans", callback), "");
    });
    // The join comes before the subject is read, so the change made on the other thread is
    // complete and visible here.
    core.join();
    EXPECT_EQ(room->getSubject(true), "Plans");
    // The callback stays silent too; on this path a caller must not wait for an answer.
    EXPECT_EQ(answered, 0);
}

} // namespace
} // namespace vantorel::test
