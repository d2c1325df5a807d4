// Rooms that the room service finds or makes for contact ids, and the pages of a room's
// messages, over a real engine on a device with an enrolled account: people, a team and
// messages stored in its main database, the rooms made by the engine itself.

#include "Await.h"
#include "EnrolledMessenger.h"
#include "MessengerDirectory.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/ParticipantType.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/Team.h"
#include "db/Database.h"
#include "messenger/MessengerImpl.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/messages/Message.h"
#include "tavimo/models/messages/MessageList.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/navigation/StackModel.h"
#include "tavimo/services/RoomService.h"

#include <QDateTime>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const QString kAnn = QStringLiteral("ann@example.org");
const QString kBob = QStringLiteral("bob@example.org");

} // namespace

class RoomServiceRoomsEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(device_.start(QStringLiteral("RoomServiceRoomsEngineTest")));
        const auto db = device_.messenger()->getMessengerImpl()->getMainDatabase();
        for (const auto& [id, first] : {std::pair{kAnn, "Ann"}, std::pair{kBob, "Bob"}}) {
            db->insertUser(id.toStdString(), "example.org", first, "Smith", "sip:" + id.toStdString(),
                           vantorel::TavimoUser);
        }
        db->executeQuery("INSERT INTO lists (id, domain, type, name, server_defined) VALUES ('crew', "
                         "'example.org', 'team', 'Crew', 1);",
                         {}, false);
        for (const QString& member : {kAnn, kBob}) {
            db->executeQuery("INSERT INTO users_lists (userid, listid) VALUES (?, 'crew');", {member.toStdString()},
                             false);
        }
        cache_ = std::make_unique<ContactCache>(device_.messenger());
        directory_ = std::make_unique<MessengerDirectory>(device_.messenger(), nullptr);
        directory_->teams.insert(QStringLiteral("crew"),
                                 std::make_shared<vantorel::Team>("crew", db, device_.messenger()->getMessengerImpl()));
    }
    void cleanupTestCase() {
        directory_.reset();
        cache_.reset();
        device_.stop();
    }

    void findingOrMakingARoomForIds_data() {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("subject");
        // "none", or the room's kind and its stored subject; a direct room names its member
        // kind too (the members of a new group room are set on the way to the server).
        QTest::addColumn<QString>("expected");
        QTest::newRow("one person") << QStringList{kBob} << "" << "direct with a person";
        QTest::newRow("one person with a subject") << QStringList{kBob} << "Lunch" << "group Lunch";
        QTest::newRow("two people named by their first names") << QStringList{kBob, kAnn} << ""
                                                                << "group Bob Ann";
        QTest::newRow("two people with a subject") << QStringList{kAnn, kBob} << "Trip" << "group Trip";
        QTest::newRow("a team and a person") << QStringList{kAnn, "crew"} << "" << "direct with a team";
        QTest::newRow("a team with a subject") << QStringList{"crew"} << "Crew talk" << "group Crew talk";
        QTest::newRow("nobody known") << QStringList{"nobody@example.org"} << "" << "none";
        QTest::newRow("no ids") << QStringList{} << "" << "none";
    }
    void findingOrMakingARoomForIds() {
        QFETCH(QStringList, ids);
        QFETCH(QString, subject);
        QFETCH(QString, expected);
        StackModel stack;
        RoomService service(nullptr, nullptr, &stack, nullptr,
                            {.sdk = device_.messenger(), .contacts = cache_.get(), .directory = directory_.get()});
        Room* room = service.createRoomFromParticipants(ids, subject);
        if (expected == QLatin1String("none")) {
            QCOMPARE(room, nullptr);
            return;
        }
        QVERIFY(room != nullptr);
        QVERIFY2(service.getRoom(room->roomId()) == nullptr, "listed only once opened");
        const auto sdkRoom = device_.messenger()->getRoomFromRoomId(room->roomId().toStdString());
        QVERIFY(sdkRoom != nullptr);
        const QString kind =
            sdkRoom->isDirectMessage()
                ? (sdkRoom->hasTeams() ? QStringLiteral("direct with a team") : QStringLiteral("direct with a person"))
                : QStringLiteral("group ") + QString::fromStdString(sdkRoom->getSubject(true));
        QCOMPARE(kind, expected);
    }

    void askingWhetherANewDirectRoomMayBeMadeMakesNone() {
        StackModel stack;
        RoomService service(nullptr, nullptr, &stack, nullptr,
                            {.sdk = device_.messenger(), .contacts = cache_.get(), .directory = directory_.get()});
        const auto db = device_.messenger()->getMessengerImpl()->getMainDatabase();
        const auto roomCount = [&db] { return db->executeQuery("SELECT id FROM rooms;", {}, false).size(); };
        const auto before = roomCount();
        QVERIFY(service.canCreateNewDMRoom({kAnn}));
        QCOMPARE(roomCount(), before);

        // Bob's direct room, listed while it is open.
        service.activateRoom(service.createRoomFromParticipants({kBob}));
        QVERIFY(!service.canCreateNewDMRoom({kBob}));
        QVERIFY(service.canCreateNewDMRoom({kAnn}));
    }

    void pagesThroughMessagesSentInTheSameMillisecondShowEachOnceInOrder() {
        StackModel stack;
        RoomService service(
            nullptr, nullptr, &stack, nullptr,
            {.sdk = device_.messenger(), .contacts = cache_.get(), .directory = directory_.get()});
        Room* room = service.createRoomFromParticipants({kAnn, kBob}, QStringLiteral("Ties"));
        QVERIFY(room != nullptr);
        const std::string roomId = room->roomId().toStdString();
        const auto db = device_.messenger()->getMessengerImpl()->getMainDatabase();
        // 35 read messages in five send times, seven in each, stored out of the order of their
        // ids: pages of ten end inside a group of equal times. They are dated a day ahead, so
        // that what the engine itself stores in the new room, whenever it gets to it, comes
        // after them in the pages.
        constexpr int kStored = 35;
        const std::int64_t tomorrow = QDateTime::currentMSecsSinceEpoch() + 86'400'000;
        std::vector<std::pair<std::int64_t, QString>> stored;
        for (int number = 0; number < kStored; ++number) {
            const QString id = QStringLiteral("tie-%1").arg(number * 11 % kStored, 2, 10, QLatin1Char('0'));
            const std::int64_t sent = tomorrow + number % 5 * 1000;
            db->insertOrReplaceMessage(id.toStdString(), roomId, kAnn.toStdString(), "text",
                                       vantorel::ChatMessageStatusReceived, 0, sent, 1);
            stored.emplace_back(sent, id);
        }
        db->executeQuery("UPDATE messages SET read = 1 WHERE roomid = ?;", {roomId}, false);
        // Newest first, and of equal times the greater id first, as the engine orders them.
        std::sort(stored.rbegin(), stored.rend());
        QStringList expected;
        for (const auto& message : stored) {
            expected << message.second;
        }

        service.activateRoom(room);
        TAVIMO_AWAIT_COMPARE(shownIds(service), expected.mid(0, 10), 30,
                             "the room list's first page of ten rooms");
        // The newest message goes before the next page comes (its deletion not yet heard of):
        // the pages go on below what is shown, neither skipping nor repeating a message.
        db->executeQuery("DELETE FROM messages WHERE id = ?;", {expected.first().toStdString()}, false);
        for (int page = 0; page < 3; ++page) {
            service.updateMessages(false, 10);
        }
        TAVIMO_AWAIT_COMPARE(shownIds(service), expected, 30, "the room list's every room");
    }

private:
    // The ids of the test's messages in the open room, newest first.
    static QStringList shownIds(const RoomService& service) {
        QStringList ids;
        MessageList* list = service.getMessageList();
        for (int index = 0; index < list->size(); ++index) {
            const QString id = list->at(index)->getId();
            if (list->at(index)->getSdkMessage() && id.startsWith(QStringLiteral("tie-"))) {
                ids << id;
            }
        }
        return ids;
    }

    EnrolledMessenger device_;
    std::unique_ptr<ContactCache> cache_;
    std::unique_ptr<MessengerDirectory> directory_;
};

TAVIMO_TEST_CLASS(RoomServiceRoomsEngineTest);
#include "RoomServiceRoomsEngineTest.moc"
