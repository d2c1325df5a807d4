// The life of a room beside its chat room in the transport: failed creations, chat rooms
// found at start, leaving and rejoining, the two-step deletion, hiding, the room list, and
// the check of all rooms at the first transport-ready; against stored rooms and the fake
// transport.

#include "ChatEngine.h"
#include "FakeTransport.h"
#include "RecordingSenders.h"
#include "TempDir.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "communication-sdk/RoomQuery.h"
#include "communication-sdk/RoomStatus.h"
#include "handlers/chat/ChatHandler.h"
#include "threads/RequestRouter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vantorel::test {
namespace {

using ::testing::_;
using ::testing::Return;

// Room tests file their main chat room under this id. The second id stands for another chat room,
// such as one the transport lacks or one reported for a room that is not stored.
constexpr const char* kLifecycleRoomServerId = "sip:chatroom-Lc01@vrmq.example.org";
constexpr const char* kOtherServerId = "sip:chatroom-Lc02@vrmq.example.org";
// The cast values choose between two paths. An unforced request only marks the room and leaves the
// rest to a poll, while a forced one is carried out during the request.
const auto noForce = static_cast<ForceDeleteRoom>(0);
const auto force = static_cast<ForceDeleteRoom>(1);

// The fake transport with the answer of its deletion (true: no chat room left).
class RoomsTransport : public FakeTransport {
public:
    // While false, a deletion stays in its second step until the test calls onRoomDeleted. When
    // true, the handler can remove the stored room as soon as it has asked the transport.
    bool nothingToDelete = false;

    bool deleteRoom(RoomPtr room) override {
        // The base call keeps the request visible to callsOf("deleteRoom"). Its own result is
        // dropped in favour of the flag.
        FakeTransport::deleteRoom(room);
        return nothingToDelete;
    }
};

// The own user me, with ann and bob who can chat. The engine makes new rooms as "made-<n>".
// Nothing is ready until start().
class RoomLifecycle : public ChatEngine {
protected:
    void SetUp() override {
        ChatEngine::SetUp();
        person("me");
        ownUser("me@example.org");
        person("ann", "Ann");
        person("bob", "Bob");
        device("ann@example.org", {"MESSAGE"});
        device("bob@example.org", {"MESSAGE"});
        // The lambda reads the person from the database at each call, so the handler gets the
        // stored state of that moment and not a copy made during set-up.
        ON_CALL(*engine, getOwnParticipant()).WillByDefault([this] { return storedPerson("me@example.org"); });
        storeCreatedRooms();
        // The fake gets a plain pointer and does not own the handler. Both are held by the
        // fixture.
        transport->roomsHandler = chat.get();
        chat->setTransport(transport);
        chat->setDatabase(db);
    }

    // The transport becomes ready (the first time: the check of all rooms) and the server
    // connected, so that polls run.
    void start() {
        // Rooms stored before start() go through the check of all rooms, and rooms stored after it
        // do not. Tests of deletion therefore call start() first, and tests of the check call it
        // last.
        chat->transportIsReady();
        dispatch(std::make_shared<ServerConnectedUpdateReq>(true));
    }
    // The handlers run directly in the calling thread, so whatever they post or store while
    // handling the request can be checked as soon as dispatch returns.
    void dispatch(const RequestPtr& request) {
        for (const auto& handler : router->getHandlers(request->getType())) {
            handler(request);
        }
    }
    // Asks for a poll before running one. Tests that call chat->poll() alone rely on the tested
    // step having asked for it, so the two calls are not interchangeable.
    void poll() {
        chat->triggerPoll();
        chat->poll();
    }

    // A group room with ann, or a direct room with ann when the subject is empty.
    void groupRoom(const std::string& id, const std::string& subject = "Plans", int status = RoomStatusCreated,
                   const std::string& serverRoomId = "") {
        storeRoom({.id = id, .subject = subject, .created = status});
        // ann is in both kinds of room and bob only in one with a subject. A group room thus has
        // two rows in users_rooms and a direct room has one, numbers that later tests count on.
        db->addUserToRoom("ann@example.org", id, 0);
        if (!subject.empty()) {
            db->addUserToRoom("bob@example.org", id, 0);
        }
        if (!serverRoomId.empty()) {
            db->setRoomServerId(serverRoomId, id);
        }
    }
    void message(const std::string& id, const std::string& roomId, int status = ChatMessageStatusReceived) {
        storeMessage({.id = id, .roomId = roomId, .status = status});
    }
    // The update has no WHERE clause and sets the version in each row of systems. The check at the
    // first ready cleans up pending and empty rooms at 2.3 but not at 2.2.
    void phonebookVersion(int major, int minor) {
        sql("UPDATE systems SET phonebook_version_major = ?, phonebook_version_minor = ?;", {major, minor});
    }

    // Builds a new Room from the database at each call, so an expectation sees the current row and
    // not an object loaded before the change.
    std::shared_ptr<Room> room(const std::string& id) { return std::make_shared<Room>(id, db, engine); }
    bool stored(const std::string& roomId) { return !db->getRoomById(roomId).empty(); }
    // A bound parameter cannot stand for a column name, so the column is joined into the text and
    // only the id is bound. Pass column names as literals; rows() does the same with its table and
    // column.
    std::int64_t roomColumn(const std::string& roomId, const std::string& column) {
        return getFirstRowInt(sql("SELECT " + column + " FROM rooms WHERE id = ?;", {roomId}), column);
    }
    int status(const std::string& roomId) { return static_cast<int>(roomColumn(roomId, "created")); }
    int messageStatus(const std::string& id) {
        return static_cast<int>(getFirstRowInt(sql("SELECT status FROM messages WHERE id = ?;", {id}), "status"));
    }
    std::size_t rows(const std::string& table, const std::string& column, const std::string& value) {
        return sql("SELECT * FROM " + table + " WHERE " + column + " = ?;", {value}).size();
    }
    // Keeps the order in which the events were posted. Comparing the whole list therefore also
    // catches a wrong order, a duplicate or an extra deletion.
    std::vector<std::string> deletedRoomIds() {
        std::vector<std::string> ids;
        for (const auto& event : events->of<RoomDeleted>()) {
            ids.push_back(event->getRoomId());
        }
        return ids;
    }
    // Returns the newest answer recorded, or null when no delete request has been answered yet.
    // This works because dispatch has finished the handlers by the time the events are read.
    std::shared_ptr<RoomDeleteResp> deleteRequest(const std::shared_ptr<Room>& target, ForceDeleteRoom how) {
        dispatch(std::make_shared<RoomDeleteReq>(target, how));
        const auto answers = events->of<RoomDeleteResp>();
        return answers.empty() ? nullptr : answers.back();
    }
    void archiveKept(bool kept) {
        // Matches this one feature only, so the defaults for other features stay as they are. The
        // test that needs the archive calls it before start().
        ON_CALL(*engine, isFeatureEnabled(FeatureKeepDeletedMessageContentForArchive)).WillByDefault(Return(kept));
    }

    // Members are initialised in the order of their declaration. The router and the events must
    // stay above chat, whose constructor receives them.
    std::shared_ptr<RequestRouter> router = std::make_shared<RequestRouter>();
    std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    std::shared_ptr<RoomsTransport> transport = std::make_shared<RoomsTransport>();
    std::shared_ptr<ChatHandler> chat = std::make_shared<ChatHandler>(engine, router, events);
};

// ---- Failed creations ----

TEST_F(RoomLifecycle, FourFailedCreationsAreRetriedAndTheFifthGivesUpAndFailsThePendingMessages) {
    groupRoom("r1", "Plans", RoomStatusCreationPending);
    message("m1", "r1", ChatMessageStatusPending);
    // The status is not put back to pending between rounds, so the second to fourth failures hit a
    // room that is already RoomStatusNotCreated and still count. The column cleared holds the
    // count: 1, 2, 3, 4.
    for (int failure = 1; failure <= 4; ++failure) {
        chat->onRoomCreationFailed("r1");
        EXPECT_EQ(status("r1"), RoomStatusNotCreated) << "failure " << failure;
        EXPECT_EQ(roomColumn("r1", "cleared"), failure);
        EXPECT_TRUE(log.mentions("This was failure number " + std::to_string(failure) + " - let's try again."));
        EXPECT_EQ(messageStatus("m1"), ChatMessageStatusPending);
    }
    // The fifth failure reaches the limit. The room leaves the retry cycle, and the waiting
    // message turns from pending to an error instead of waiting for a room that will not come.
    chat->onRoomCreationFailed("r1");
    EXPECT_EQ(status("r1"), RoomStatusCreationFailedPermanently);
    EXPECT_EQ(messageStatus("m1"), ChatMessageStatusErrorSent);
    EXPECT_TRUE(log.mentions("Room creation failed 5 times, stop trying to create the room"));
}

TEST_F(RoomLifecycle, TheFailureCountIsNeverResetByASuccess) {
    groupRoom("r1", "Plans", RoomStatusCreationPending);
    // Four failures are one short of the limit of five, so a single further failure shows whether
    // the success in between changed the count.
    sql("UPDATE rooms SET cleared = 4 WHERE id = 'r1';");
    chat->onRoomCreated("r1", kLifecycleRoomServerId, "Plans", {}, {});
    ASSERT_EQ(status("r1"), RoomStatusCreated);
    // With a count set back to 0 this would be failure number 1 and the room would become
    // RoomStatusNotCreated. Because the 4 is kept, it is the fifth and final one.
    chat->onRoomCreationFailed("r1");
    EXPECT_EQ(status("r1"), RoomStatusCreationFailedPermanently);
}

TEST_F(RoomLifecycle, AFailedCreationAsksForTheRoomAgainAtTheNextPoll) {
    start();
    groupRoom("r1", "Plans", RoomStatusCreationPending);
    message("m1", "r1", ChatMessageStatusPending);
    chat->onRoomCreationFailed("r1");
    chat->poll();
    EXPECT_EQ(transport->callsOf("createChatRoom").size(), 1u) << "the failure itself asks for a poll";
    // Asking again moves the room from RoomStatusNotCreated back to pending, the state in which it
    // waits for the transport's next report.
    EXPECT_EQ(status("r1"), RoomStatusCreationPending);
}

// ---- Chat rooms found, left and joined again ----

TEST_F(RoomLifecycle, AChatRoomFoundWithoutARoomGetsANewCreatedRoomAndAFiledOneOnlyItsSubjectAndNewMembers) {
    const auto ann = storedPerson("ann@example.org");
    const auto bob = storedPerson("bob@example.org");
    // ann and bob are passed in separate lists, but both end up in users_rooms, which gives the
    // two rows expected below. The last argument, true, is stored as admin 1.
    const std::string id = chat->onRoomFound(kLifecycleRoomServerId, "Plans", {ann}, {bob}, true);
    ASSERT_EQ(id, "made-1");
    EXPECT_EQ(status(id), RoomStatusCreated);
    EXPECT_EQ(room(id)->getServerRoomId(), kLifecycleRoomServerId);
    EXPECT_EQ(room(id)->getSubject(true), "Plans");
    EXPECT_EQ(roomColumn(id, "admin"), 1);
    EXPECT_EQ(rows("users_rooms", "roomid", id), 2u);

    // The user is made a non-member first, so that the second find would show up if it changed the
    // membership.
    db->setRoomStatus(RoomStatusNotMember, id);
    EXPECT_EQ(chat->onRoomFound(kLifecycleRoomServerId, "New plans", {ann}, {}, true), id);
    // The counter of made rooms stays at 1, since the second find is matched to the filed room by
    // its server id, even though the subject differs.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(room(id)->getSubject(true), "New plans");
    EXPECT_EQ(status(id), RoomStatusNotMember) << "finding a chat room is no join";
    EXPECT_TRUE(events->of<RoomJoined>().empty());
}

TEST_F(RoomLifecycle, LeavingMakesTheUserNoMemberAndAReportedCreationBringsTheUserBack) {
    groupRoom("r1", "Plans", RoomStatusCreated, kLifecycleRoomServerId);
    // Starting from 1 makes each change visible: leaving sets admin to -1, and the reported
    // creation below sets it to 0, not back to 1.
    sql("UPDATE rooms SET admin = 1 WHERE id = 'r1';");
    chat->onRoomLeft("r1");
    EXPECT_EQ(status("r1"), RoomStatusNotMember);
    EXPECT_EQ(roomColumn("r1", "admin"), -1);
    const auto left = events->of<RoomLeft>();
    ASSERT_EQ(left.size(), 1u);
    // Stops the test here if the event has no room, because the next expectations go through the
    // pointer.
    ASSERT_NE(left[0]->getRoom(), nullptr);
    EXPECT_EQ(left[0]->getRoom()->getStatus(), RoomStatusNotMember) << "the room as it is after leaving";
    EXPECT_FALSE(left[0]->getRoom()->isMember());

    // The room is still stored under the same server id after leaving, so the report returns the
    // old id and turns the non-member back into a member, with one RoomJoined event.
    EXPECT_EQ(chat->onRoomCreated("r1", kLifecycleRoomServerId, "Plans", {}, {storedPerson("ann@example.org")}), "r1");
    EXPECT_EQ(status("r1"), RoomStatusCreated);
    EXPECT_EQ(roomColumn("r1", "admin"), 0);
    const auto joined = events->of<RoomJoined>();
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_TRUE(joined[0]->getRoom()->isMember());
}

// A room id that names no stored room, from any of the transport's room callbacks: logged, and
// nothing is stored or posted for it.
TEST_F(RoomLifecycle, EveryRoomCallbackIgnoresARoomThatWillNotLoad) {
    // A bystander. In each round it must remain the only stored room and keep its status, which
    // shows that a callback with an unknown id does not touch another room.
    groupRoom("r1", "Plans", RoomStatusCreated, kLifecycleRoomServerId);
    const auto ann = storedPerson("ann@example.org");
    const struct {
        const char* name;
        std::function<void()> call;
        const char* logged;
    } callbacks[] = {
        {"onRoomCreationFailed", [&] { chat->onRoomCreationFailed("nowhere"); },
         "Room nowhere cannot be loaded, so its failed creation is ignored"},
        {"onRoomLeft", [&] { chat->onRoomLeft("nowhere"); }, "Left room nowhere cannot be loaded"},
        {"onRoomDeleted", [&] { chat->onRoomDeleted("nowhere"); }, "Deleted room nowhere cannot be loaded"},
        {"onRoomJoined", [&] { chat->onRoomJoined("nowhere"); }, "Joined room nowhere is not stored"},
        {"onRoomCreated", [&] { EXPECT_EQ(chat->onRoomCreated("nowhere", kOtherServerId, "", {ann}, {}), ""); },
         "reported for room nowhere, which is not stored"},
    };
    for (const auto& callback : callbacks) {
        SCOPED_TRACE(callback.name);
        // Cleared per round so that the text logged by one callback cannot satisfy the next. The
        // events are not cleared, so an event from any earlier round would still fail the check.
        log.clear();
        callback.call();
        EXPECT_TRUE(log.mentions(callback.logged));
        EXPECT_TRUE(events->all().empty());
        EXPECT_EQ(sql("SELECT id FROM rooms;").size(), 1u);
        // onRoomCreated is called with ann as a participant, so this also shows that no
        // participant is filed under an id without a room.
        EXPECT_EQ(rows("users_rooms", "roomid", "nowhere"), 0u);
        EXPECT_EQ(rows("messages", "roomid", "nowhere"), 0u);
        EXPECT_EQ(status("r1"), RoomStatusCreated);
    }
    EXPECT_TRUE(transport->callsOf("syncRoom").empty());
}

// ---- Room list ----

TEST_F(RoomLifecycle, TheRoomListHoldsTheRoomsOfTheQueryAndAllRoomsWithoutOne) {
    // ann is in both rooms, but the query for ann alone must return only the direct one. The group
    // also holds bob, so having ann in a room is not enough for a match.
    groupRoom("group");
    groupRoom("direct", "");
    message("m1", "direct");
    const BaseParticipantList onlyAnn(std::vector<std::shared_ptr<Participant>>{storedPerson("ann@example.org")});
    dispatch(std::make_shared<GetRoomListReq>(std::make_shared<RoomQuery>(onlyAnn, true)));
    // A request without a query is valid and selects both rooms. It is sent second, so its answer
    // is answers[1].
    dispatch(std::make_shared<GetRoomListReq>(nullptr));
    const auto answers = events->of<GetRoomListResp>();
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_EQ(answers[0]->getRooms().size(), 1u);
    EXPECT_EQ(answers[0]->getRooms()[0]->getRoomId(), "direct");
    EXPECT_EQ(answers[1]->getRooms().size(), 2u);
}

// ---- Deletion ----

TEST_F(RoomLifecycle, ADeleteRequestAnswersAtOnceAndThePollDeletesTheChatRoomThenTheRoom) {
    start();
    groupRoom("r1", "Plans", RoomStatusCreated, kLifecycleRoomServerId);
    message("m1", "r1");
    const auto answer = deleteRequest(room("r1"), noForce);
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->getSuccess());
    // The request itself changes only the stored status. Success means that the deletion was
    // accepted, not that the room is gone.
    EXPECT_EQ(status("r1"), RoomStatusDeletePending);
    EXPECT_TRUE(transport->callsOf("deleteRoom").empty());

    // No poll is triggered by hand: the delete request must have asked for it.
    chat->poll();
    EXPECT_EQ(transport->callsOf("deleteRoom").size(), 1u);
    EXPECT_EQ(status("r1"), RoomStatusDeletePendingStep2) << "the transport is still deleting the chat room";
    EXPECT_TRUE(events->of<RoomDeleted>().empty());
    // Here the poll is forced, so the missing second call to the transport comes from the status
    // of the second step and not from a poll that did nothing.
    poll();
    EXPECT_EQ(transport->callsOf("deleteRoom").size(), 1u) << "asked once";

    // The transport's report ends the second step. Only now do the room, its participants and its
    // messages go, and only now are the events posted.
    chat->onRoomDeleted("r1");
    EXPECT_FALSE(stored("r1"));
    EXPECT_EQ(rows("users_rooms", "roomid", "r1"), 0u);
    EXPECT_EQ(rows("messages", "roomid", "r1"), 0u);
    EXPECT_EQ(deletedRoomIds(), std::vector<std::string>{"r1"});
    EXPECT_EQ(events->of<RoomListUpdated>().size(), 1u);
}

// Both rooms were never created on the server. The transport answers that nothing is left, so each
// goes from pending to deleted in one poll, without waiting for onRoomDeleted.
TEST_F(RoomLifecycle, ARoomWhoseChatRoomIsGoneIsDeletedInTheSamePoll) {
    start();
    transport->nothingToDelete = true;
    groupRoom("r1", "Plans", RoomStatusNotCreated);
    groupRoom("r2", "Other plans", RoomStatusNotCreated);
    deleteRequest(room("r1"), noForce);
    deleteRequest(room("r2"), noForce);
    chat->poll();
    EXPECT_TRUE(log.mentions("Pending room deletes: 2"));
    EXPECT_FALSE(stored("r1"));
    EXPECT_FALSE(stored("r2"));
    EXPECT_EQ(deletedRoomIds(), (std::vector<std::string>{"r1", "r2"}));
}

// Hiding sets hidden to 1, puts the status back to created and keeps ann's row, so the room stays
// whole. RoomDeleted is posted all the same, since for the listeners the room is gone.
TEST_F(RoomLifecycle, ADirectRoomOnTheServerIsHiddenUnlessForcedAndThenDeletedThroughTheTransport) {
    start();
    groupRoom("direct", "", RoomStatusCreated, kLifecycleRoomServerId);
    message("m1", "direct");
    deleteRequest(room("direct"), noForce);
    chat->poll();
    EXPECT_TRUE(transport->callsOf("deleteRoom").empty()) << "a direct room is never left";
    EXPECT_TRUE(stored("direct"));
    EXPECT_EQ(roomColumn("direct", "hidden"), 1);
    EXPECT_EQ(status("direct"), RoomStatusCreated);
    EXPECT_EQ(rows("users_rooms", "roomid", "direct"), 1u);
    EXPECT_EQ(deletedRoomIds(), std::vector<std::string>{"direct"});
    EXPECT_EQ(events->of<RoomListUpdated>().size(), 1u);

    // With nothing left in the transport, the forced request can run through both steps before its
    // answer is read, and the hidden room is really removed.
    transport->nothingToDelete = true;
    EXPECT_TRUE(deleteRequest(room("direct"), force)->getSuccess());
    EXPECT_EQ(transport->callsOf("deleteRoom").size(), 1u) << "forced at once, without a poll";
    EXPECT_FALSE(stored("direct"));
}

// Both rooms get the same forced request and the same answer from the transport. They differ in
// the one message of "talked", which is what decides between hiding and deleting.
TEST_F(RoomLifecycle, WithTheArchiveKeptARoomWithMessagesIsHiddenAndAnEmptyOneDeleted) {
    archiveKept(true);
    start();
    transport->nothingToDelete = true;
    groupRoom("talked", "Plans");
    message("m1", "talked");
    groupRoom("silent", "Quiet");
    deleteRequest(room("talked"), force);
    deleteRequest(room("silent"), force);
    EXPECT_TRUE(stored("talked"));
    EXPECT_EQ(roomColumn("talked", "hidden"), 1);
    EXPECT_EQ(status("talked"), RoomStatusCreated);
    EXPECT_FALSE(stored("silent"));

    // Finished by the transport, the room is hidden whenever the archive is kept.
    groupRoom("reported", "Gone", RoomStatusDeletePendingStep2, kLifecycleRoomServerId);
    // This room has no message, just like "silent", yet it is hidden. The report of the transport
    // does not depend on messages the way the request does.
    chat->onRoomDeleted("reported");
    EXPECT_TRUE(stored("reported"));
    EXPECT_EQ(roomColumn("reported", "hidden"), 1);
    EXPECT_EQ(status("reported"), RoomStatusCreated);
    // Hidden and deleted rooms post the same event, so all three ids appear in the order in which
    // they were handled.
    EXPECT_EQ(deletedRoomIds(), (std::vector<std::string>{"talked", "silent", "reported"}));
}

TEST_F(RoomLifecycle, DeletingARoomRemovesTheFilesOfItsAttachmentsButNotThoseAnotherRoomShows) {
    start();
    transport->nothingToDelete = true;
    groupRoom("r1");
    groupRoom("r2", "Other plans");
    message("m1", "r1");
    message("m2", "r1");
    message("m3", "r2");
    TempDir files;
    // Writes a real file, files an attachment with its path and links it to each given message.
    // The temporary stream closes at the end of its statement, so the file is complete before the
    // deletion looks for it.
    const auto attach = [&](const std::string& attachmentId, const std::vector<std::string>& messageIds) {
        const std::string path = files.file(attachmentId + ".bin");
        std::ofstream(path) << "bytes";
        db->insertAttachment(attachmentId, 0, 0, path, attachmentId + ".bin", "", "");
        for (const auto& messageId : messageIds) {
            db->linkAttachmentToMessage(messageId, attachmentId);
        }
        return path;
    };
    const std::string own = attach("own", {"m1"});
    // Linked to m2 of the deleted room and m3 of the remaining one. Deleting r1 takes away one of
    // two links, so both the file and its row must stay.
    const std::string shared = attach("shared", {"m2", "m3"});
    deleteRequest(room("r1"), force);
    EXPECT_FALSE(stored("r1"));
    EXPECT_FALSE(std::filesystem::exists(own));
    EXPECT_TRUE(std::filesystem::exists(shared)) << "m3 of r2 still shows it";
    EXPECT_EQ(rows("attachments", "id", "shared"), 1u);
}

TEST_F(RoomLifecycle, ADeleteRequestForARoomThatIsNotStoredIsRefused) {
    start();
    groupRoom("r1");
    // The Room is loaded while its row still exists. The handler then gets a usable object whose
    // room has vanished, as when two deletions overlap.
    const auto gone = room("r1");
    sql("DELETE FROM rooms WHERE id = 'r1';");
    EXPECT_FALSE(deleteRequest(gone, force)->getSuccess());
    // A request without a room must also be answered, with a failure, and must not reach the
    // transport.
    EXPECT_FALSE(deleteRequest(nullptr, noForce)->getSuccess());
    EXPECT_TRUE(transport->callsOf("deleteRoom").empty());
    EXPECT_TRUE(events->of<RoomDeleted>().empty());
}

// ---- The check at the first transport-ready ----

TEST_F(RoomLifecycle, TheFirstReadyRestartsInterruptedDeletionsAndSettlesRoomsTheTransportDoesNotHave) {
    phonebookVersion(2, 3);
    // The transport knows only the chat room of "present". The other three rooms are absent from
    // it, and their stored state decides how each is settled.
    transport->chatRooms = {{kLifecycleRoomServerId, "Plans"}};
    groupRoom("present", "Plans", RoomStatusCreated, kLifecycleRoomServerId);
    message("p1", "present");
    groupRoom("missing", "Old plans", RoomStatusCreated, kOtherServerId);
    message("x1", "missing");
    groupRoom("unmade", "New plans", RoomStatusCreationPending);
    message("u1", "unmade", ChatMessageStatusPending);
    // The room now counts as created but has no server id, and its message is still pending.
    // Unlike "missing", which has a server id and becomes migrated, it goes back to be created
    // again.
    db->setRoomStatus(RoomStatusCreated, "unmade");
    groupRoom("interrupted", "Closing", RoomStatusDeletePendingStep2, "sip:chatroom-Lc03@vrmq.example.org");
    message("i1", "interrupted");

    start();
    EXPECT_EQ(status("present"), RoomStatusCreated);
    EXPECT_EQ(roomColumn("present", "admin"), 0);
    EXPECT_EQ(status("missing"), RoomStatusMigrated);
    EXPECT_EQ(roomColumn("missing", "admin"), -1);
    EXPECT_EQ(status("unmade"), RoomStatusNotCreated) << "a creation that never came through";
    // A deletion caught in its second step goes back to the first. Otherwise polls would skip it
    // as already asked, and it would wait for a report that may not come.
    EXPECT_EQ(status("interrupted"), RoomStatusDeletePending);
    EXPECT_TRUE(log.mentions("Missing in transport - set state to RoomStatusMigrated"));
    EXPECT_TRUE(log.mentions("Previous creation failed - set state back to RoomStatusNotCreated"));

    chat->poll();
    EXPECT_EQ(transport->callsOf("deleteRoom").size(), 1u) << "the interrupted deletion is asked again";

    // Only once per handler.
    sql("UPDATE rooms SET admin = 0 WHERE id = 'missing';");
    // Puts the room back to how it was before the check, so that a second check would show by
    // marking it as migrated again.
    db->setRoomStatus(RoomStatusCreated, "missing");
    chat->transportIsReady();
    // The second ready does go through the transport's rooms again, but stored rooms it does not
    // find are no longer settled.
    EXPECT_EQ(transport->callsOf("iterateRooms").size(), 2u);
    EXPECT_EQ(status("missing"), RoomStatusCreated);
    EXPECT_EQ(roomColumn("missing", "admin"), 0);
}

// Each room isolates one reason. "nobody" has a message but no participants, "unused" has
// participants but no message, and "drafted" and "waiting" have both and survive.
TEST_F(RoomLifecycle, TheFirstReadyDeletesPendingRoomsThatNeverCameToLifeAndMarksEmptyOnes) {
    phonebookVersion(2, 3);
    storeRoom({.id = "nobody", .subject = "Alone", .created = RoomStatusNotCreated});
    message("n1", "nobody", ChatMessageStatusPending);
    groupRoom("unused", "Idea", RoomStatusNotCreated);
    groupRoom("drafted", "Draft", RoomStatusNotCreated);
    storeMessage({.id = "d1", .roomId = "drafted", .userId = "me@example.org", .status = ChatMessageStatusDraft});
    groupRoom("waiting", "Soon", RoomStatusNotCreated);
    message("w1", "waiting", ChatMessageStatusPending);
    groupRoom("empty", "Empty", RoomStatusCreated, kLifecycleRoomServerId);
    groupRoom("quitted", "Quitted", RoomStatusNotMember, kOtherServerId);
    // Both server rooms are listed, so neither is treated as missing and the outcome rests on
    // membership alone: "empty" stays and "quitted" goes.
    transport->chatRooms = {{kLifecycleRoomServerId, "Empty"}, {kOtherServerId, "Quitted"}};

    start();
    EXPECT_FALSE(stored("nobody"));
    EXPECT_TRUE(log.mentions("Deleting pending room without participants: nobody"));
    EXPECT_FALSE(stored("unused"));
    EXPECT_TRUE(log.mentions("Deleting pending room without messages: unused"));
    EXPECT_TRUE(stored("drafted")) << "a draft keeps the room";
    EXPECT_TRUE(stored("waiting"));
    EXPECT_EQ(status("waiting"), RoomStatusNotCreated);
    EXPECT_EQ(status("empty"), RoomStatusCreated) << "an empty room with members on the server stays";
    // Only marked here, with the chat room still to be deleted by a later poll, whereas the
    // pending rooms above are already removed when start() returns.
    EXPECT_EQ(status("quitted"), RoomStatusDeletePending);
    EXPECT_TRUE(log.mentions("Marking empty room, I am not a member of for deletion: quitted"));
    EXPECT_EQ(status("drafted"), RoomStatusNotCreated) << "a draft is a message of its own";
}

// Version 2.2 is just below the 2.3 used above. The same kind of room that is deleted there, with
// participants but no message, must be left untouched here.
TEST_F(RoomLifecycle, AnOlderPhoneBookLeavesPendingAndEmptyRoomsAlone) {
    phonebookVersion(2, 2);
    groupRoom("unused", "Idea", RoomStatusNotCreated);
    start();
    EXPECT_TRUE(stored("unused"));
    EXPECT_EQ(status("unused"), RoomStatusNotCreated);
    EXPECT_FALSE(log.mentions("Sanity check pending rooms"));
}

TEST_F(RoomLifecycle, ASubjectOfBlanksInAChatRoomTheTransportHasIsToBeRenamed) {
    // The chat room is listed, so the stored room is not settled as missing and keeps its created
    // status while the subject is examined.
    transport->chatRooms = {{kLifecycleRoomServerId, "   "}};
    groupRoom("blank", "   ", RoomStatusCreated, kLifecycleRoomServerId);
    message("b1", "blank");
    start();
    EXPECT_TRUE(log.mentions("Room subject only contained spaces - we have to rename it"));
    EXPECT_FALSE(log.mentions("is not available in this build"));
    const DatabaseResult change =
        sql("SELECT content, status FROM messages WHERE roomid = 'blank' AND type = 1;");
    ASSERT_EQ(change.size(), 1u) << "a subject change for the transport";
    // The three blanks are replaced by one underscore. The change is stored as a pending message
    // of type 1, beside the ordinary message b1, which the query leaves out.
    EXPECT_EQ(change[0].getText("content"), "_");
    EXPECT_EQ(change[0].getInt("status"), ChatMessageStatusPending);
}

} // namespace
} // namespace vantorel::test
