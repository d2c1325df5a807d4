// The transport interface's room and message entries, driven with rooms loaded from a real
// main database (the engine's person look-ups answered from it) and messages of the SDK, in
// an encrypted group room with the stand-in's key server.

#include "ChatHandlerAnswers.h"
#include "GroupRoomTest.h"
#include "LimeEndpoints.h"
#include "MockEngine.h"
#include "MockFactory.h"
#include "OrgServer.h"
#include "TestDatabases.h"
#include "TestPki.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "objects/MessageMetadata.h"

#include <atomic>
#include <gtest/gtest.h>

namespace vantorel {
namespace {

using orgserver::LimeEndpoints;
using test::HasSipId;
using testing::_;
using testing::Return;

// alice's main database: her own user, the other users of the registrar (not registered yet,
// so members whatever their devices), and the room "r1" with its members; the engine's person
// look-up answers from it.
class AliceDatabase {
public:
    explicit AliceDatabase(const sipregistrar::SipRegistrar& registrar) : registrar_(registrar) {
        ON_CALL(*engine, getParticipantFromUserIdCreate(_, _, _, _))
            .WillByDefault([this](const std::string& userId, auto...) {
                return db->getUser(userId).empty()
                           ? nullptr
                           : std::make_shared<Participant>(UserId, userId, db, engine);
            });
        for (const char* user : {"alice", "bob", "carol"}) {
            db->insertUser(userId(user), registrar.domain(), user, "Tester", registrar.sipId(user),
                           TavimoUser);
        }
        sql("INSERT INTO systems (domain, name, userid) VALUES (?, 'Test', ?);",
            {registrar.domain(), userId("alice")});
        sql("INSERT INTO rooms (id, domain, cleared, subject, created, admin) VALUES ('r1', ?, 0, 'Plans', "
            "1, 1);",
            {registrar.domain()});
        member("alice", true);
    }

    std::string userId(const std::string& user) const { return user + "@" + registrar_.domain(); }
    void member(const std::string& user, bool admin) { db->addUserToRoom(userId(user), "r1", admin ? 1 : 0); }
    void leaves(const std::string& user) {
        sql("DELETE FROM users_rooms WHERE userid = ? AND roomid = 'r1';", {userId(user)});
    }
    std::shared_ptr<Room> room() const { return std::make_shared<Room>("r1", db, engine); }
    std::shared_ptr<Participant> person(const std::string& user) const {
        return std::make_shared<Participant>(UserId, userId(user), db, engine);
    }

    test::TempDir folder;
    std::shared_ptr<Database> db = test::openMainDatabase(folder.file("vantorel_main.sqlite"));
    std::shared_ptr<testing::NiceMock<test::MockEngine>> engine =
        test::makeMock<testing::NiceMock<test::MockEngine>>();

private:
    void sql(const std::string& text, const std::vector<DatabaseValue>& values) {
        db->executeQuery(text, values, false);
    }

    const sipregistrar::SipRegistrar& registrar_;
};

class LinphoneTransportRoomEntriesTest : public test::GroupRoomTest {
protected:
    void SetUp() override {
        GroupRoomTest::SetUp();
        server.start();
        keys = LimeEndpoints::install(server, keyFolder.file("lime-server.sqlite"));
        ASSERT_TRUE(startCores({"alice", "bob", "carol"}, [this](test::SipCore& core) {
            answers.answerFor(core);
            ON_CALL(*core.chat, getLimeServerUrl()).WillByDefault(Return(server.url(LimeEndpoints::kPath)));
            ON_CALL(*core.chat, getRoomIdByServerRoomId(_)).WillByDefault(Return("peer-room"));
            ON_CALL(*core.chat, onRoomCreated(_, _, _, _, _)).WillByDefault(Return("peer-room"));
        })) << serverOutput();
    }
    void TearDown() override {
        // liblime leaks the core when a request of it is still open as the core stops.
        iterate([this] { return keys == nullptr || keys->taken() == keys->answered(); });
        GroupRoomTest::TearDown();
        server.stop();
    }

    LinphoneTransport& alice() { return *core("alice").transport; }
    // alice creates r1 from her database; true once she and bob have joined it.
    bool createWithBob() {
        people.member("bob", false);
        std::atomic<int> created{0};
        EXPECT_CALL(*core("alice").chat, onRoomCreated("r1", _, "Plans", _, _)).WillOnce([&] {
            ++created;
            return "r1";
        });
        EXPECT_CALL(*core("bob").chat, onRoomCreated("", _, "Plans", _, _)).WillOnce([&] {
            ++created;
            return "peer-room";
        });
        const auto room = people.room();
        EXPECT_THAT(room->getParticipants(), testing::ElementsAre(HasSipId(core("bob").sipId())));
        alice().createChatRoom(room);
        return iterate([&] {
            return created == 2 && alice().isRoomJoined(people.room()) &&
                   core("bob").transport->isRoomJoined("peer-room");
        });
    }

    orgserver::OrgServer server{"127.0.0.1", orgserver::TestPki::instance().sipStackTls()};
    test::TempDir keyFolder;
    std::shared_ptr<LimeEndpoints> keys;
    test::ChatHandlerAnswers answers;
    AliceDatabase people{registrar};
};

TEST_F(LinphoneTransportRoomEntriesTest, TheRoomIsMadeChangedAndLeftThroughItsEntries) {
    ASSERT_TRUE(createWithBob()) << serverOutput();
    const auto room = people.room();
    EXPECT_FALSE(alice().isRoomSyncOngoing(room));
    EXPECT_TRUE(alice().isOnlyAdmin(room));
    EXPECT_FALSE(alice().isUserAdmin(room, people.person("bob")));

    std::atomic<int> changes{0};
    EXPECT_CALL(*core("bob").chat, onSubjectChanged("peer-room", "Plans, week 12", _)).WillOnce([&] {
        ++changes;
    });
    alice().setRoomSubject(room, "Plans, week 12");
    ASSERT_TRUE(iterate([&] { return changes == 1; })) << serverOutput();

    // carol is a member in the database only: bringing liblinphone in line adds her.
    people.member("carol", false);
    const auto carol = HasSipId(core("carol").sipId());
    EXPECT_CALL(*core("bob").chat, onParticipantAdded("peer-room", carol, _)).WillOnce([&] { ++changes; });
    EXPECT_TRUE(alice().syncRoom(people.room(), 0));
    EXPECT_TRUE(alice().isRoomSyncOngoing(room));
    ASSERT_TRUE(iterate([&] { return changes == 2 && !alice().isRoomSyncOngoing(room); })) << serverOutput();
    // Towards the database nothing differs now.
    EXPECT_FALSE(alice().syncRoom(people.room(), 1));

    // The focus takes an admin's right before it lets her go: an admin removed, or one who
    // leaves, is heard of as "admin removed" first (the event the members hear besides).
    testing::Sequence carolsRights;
    EXPECT_CALL(*core("bob").chat, onAdminChange("peer-room", carol, true))
        .InSequence(carolsRights)
        .WillOnce([&] { ++changes; });
    alice().setUserAdmin(room, people.person("carol"), true);
    ASSERT_TRUE(iterate([&] { return changes == 3 && alice().isUserAdmin(room, people.person("carol")); }))
        << serverOutput();
    EXPECT_FALSE(alice().isOnlyAdmin(room));

    EXPECT_CALL(*core("bob").chat, onAdminChange("peer-room", carol, false)).InSequence(carolsRights);
    EXPECT_CALL(*core("bob").chat, onParticipantRemoved("peer-room", carol, _))
        .InSequence(carolsRights)
        .WillOnce([&] { ++changes; });
    alice().removeUserFromExistingRoom(room, people.person("carol"));
    people.leaves("carol");
    ASSERT_TRUE(iterate([&] { return changes == 4; })) << serverOutput();

    // The room keeps an admin: as alice leaves, bob is made one.
    const auto aliceHerself = HasSipId(core("alice").sipId());
    EXPECT_CALL(*core("bob").chat, onAdminChange("peer-room", aliceHerself, false)).WillOnce([&] { ++changes; });
    EXPECT_CALL(*core("bob").chat, onParticipantRemoved("peer-room", aliceHerself, _)).WillOnce([&] { ++changes; });
    EXPECT_CALL(*core("bob").chat, onAdminChange("peer-room", HasSipId(core("bob").sipId()), true)).WillOnce([&] {
        ++changes;
    });
    EXPECT_CALL(*core("alice").chat, onRoomLeft("r1")).WillOnce([&] { ++changes; });
    alice().leaveRoom(room);
    ASSERT_TRUE(iterate([&] { return changes == 8; })) << serverOutput();
    EXPECT_FALSE(alice().deleteRoom(room));
    EXPECT_TRUE(alice().deleteRoom(room));
    EXPECT_FALSE(alice().isRoomJoined(room));
}

TEST_F(LinphoneTransportRoomEntriesTest, MessagesGoOutThroughTheirEntries) {
    ASSERT_TRUE(createWithBob()) << serverOutput();
    const auto room = people.room();
    ASSERT_TRUE(iterate([&] { return alice().checkLimeKeys(room, 0); })) << serverOutput();

    auto message = std::make_shared<MessageNormal>("**hello** bob", people.engine);
    ON_CALL(*core("alice").chat, getMessageMetadata(_)).WillByDefault([](std::shared_ptr<Message>) {
        return std::make_shared<MessageMetadata>(30, 0, 0);
    });
    std::atomic<int> received{0};
    EXPECT_CALL(*core("bob").chat,
                onMessageReceived("peer-room", _, message->getMessageText(), _, testing::IsEmpty(),
                                  testing::Pointee(testing::Property(&MessageMetadata::getTimeVisible, 30)),
                                  _, "", true, message->getFormat()))
        .WillOnce([&] { ++received; });
    alice().sendMessageInRoom(room, message);
    ASSERT_TRUE(iterate([&] { return received == 1; })) << serverOutput();

    // Without a team, the members other than the own user and then the own user; the room is
    // encrypted, so the list arrives secured (an unsecured one would not be taken at all).
    EXPECT_CALL(*core("bob").chat,
                onParticipantInfoReceived(
                    "peer-room", _,
                    testing::ElementsAre(HasSipId(core("bob").sipId()), HasSipId(core("alice").sipId())),
                    testing::IsEmpty(), true))
        .WillOnce([&] { ++received; });
    alice().sendParticipantInfo(room, std::make_shared<MessageNormal>("", people.engine),
                                people.person("alice"));
    ASSERT_TRUE(iterate([&] { return received == 2; })) << serverOutput();

    EXPECT_CALL(*core("bob").chat,
                onComposeReceived("peer-room", testing::ElementsAre(HasSipId(core("alice").sipId()))))
        .WillOnce([&] { ++received; });
    alice().compose(room);
    ASSERT_TRUE(iterate([&] { return received == 3; })) << serverOutput();
    alice().markRoomAsRead(room);
    EXPECT_TRUE(log.has("linphone_chat_room_mark_as_read(r1)"));
}

} // namespace
} // namespace vantorel
