// The room service over real engines: two users enrolled at stand-ins of their own, registered
// at the local registrar, chat through the group-chat focus with keys of the stand-in's key
// server. Bob's messages reach Alice's engine, whose events the test hands to Alice's room
// service on the GUI thread as the event bridge does; her room list and unread messages follow.

#include "Await.h"
#include "EngineFixture.h"
#include "MessengerDirectory.h"
#include "RegisteredSipDevices.h"
#include "RoomEventHandOver.h"
#include "SipRooms.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "db/Database.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/messages/Message.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/models/rooms/RoomFilter.h"
#include "tavimo/navigation/RoomPage.h"
#include "tavimo/navigation/StackModel.h"
#include "tavimo/services/RoomService.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace test = vantorel::test;
constexpr int kOverSipSeconds = RegisteredSipDevices::kOverSipSeconds;

} // namespace

class RoomServiceEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const std::string failed = sip_.startAliceAndBob();
        QVERIFY2(failed.empty(), failed.c_str());
    }
    void cleanupTestCase() { sip_.stopAfterChatting(); }

    void bobsMessagesReachAlicesRoomListAndUnreadMessagesInOrder() {
        test::SipDevice& alice = sip_[0];
        test::SipDevice& bob = sip_[1];
        ContactCache cache(alice.messenger.get());
        StackModel stack;
        RoomService service(nullptr, nullptr, &stack, nullptr,
                            {.sdk = alice.messenger.get(), .contacts = &cache});
        RoomEventHandOver handOver(alice, service);
        QSignalSpy counts(&service, &RoomService::UnreadMessagesUpdated);

        const auto first = siprooms::roomWith(bob, sip_.address("alice"));
        const auto second = siprooms::roomWith(bob, sip_.address("alice"));
        if (!first || !second) {
            return; // roomWith has failed the test, naming what it awaited
        }
        // Send times count in whole seconds: each message goes in a later second than the one
        // before, so that the order of the messages and of their rooms is known.
        siprooms::send(bob, first, "one");
        TAVIMO_AWAIT_COMPARE(service.roomList().size(), 1, kOverSipSeconds,
                             "Bob's first room in Alice's room list");
        QVERIFY(aSecondLater());
        siprooms::send(bob, second, "two");
        TAVIMO_AWAIT_COMPARE(service.roomList().size(), 2, kOverSipSeconds,
                             "Bob's second room in Alice's room list");
        QVERIFY(aSecondLater());
        siprooms::send(bob, first, "three");
        TAVIMO_AWAIT_COMPARE(unreadTexts(service), (QStringList{"three", "two", "one"}), kOverSipSeconds,
                             "Bob's three messages in Alice's unread list, newest first");

        QCOMPARE(counts.last().at(0).toInt(), 3);
        const QList<Room*> rooms = service.roomList();
        QCOMPARE(rooms.size(), 2);
        // The room with the newest message first, each with its unread messages counted.
        QCOMPARE(rooms[0]->unreadMessageCount(), 2u);
        QCOMPARE(rooms[1]->unreadMessageCount(), 1u);
        QVERIFY(rooms[0]->getRoomPtr()->getLastMessage() != nullptr);
        QCOMPARE(QString::fromStdString(rooms[0]->getRoomPtr()->getLastMessage()->getMessageText()),
                 QStringLiteral("three"));
        QCOMPARE(service.unreadMessageCount(), 3);

        // A service made later reads the unread messages from the engine.
        RoomService later(nullptr, nullptr, &stack, nullptr,
                          {.sdk = alice.messenger.get(), .contacts = &cache});
        TAVIMO_AWAIT_COMPARE(unreadTexts(later), (QStringList{"three", "two", "one"}), 30,
                             "a later service to read Bob's three unread messages from the engine");
    }

    void aliceWritesToBobInADirectRoomMadeFromHisIdAndBothSeeTheSameMessages() {
        test::SipDevice& alice = sip_[0];
        test::SipDevice& bob = sip_[1];
        ContactCache aliceCache(alice.messenger.get());
        ContactCache bobCache(bob.messenger.get());
        MessengerDirectory aliceDirectory(alice.messenger.get(), nullptr);
        StackModel aliceStack;
        StackModel bobStack;
        RoomService aliceService(nullptr, nullptr, &aliceStack, nullptr,
                                 {.sdk = alice.messenger.get(), .contacts = &aliceCache, .directory = &aliceDirectory});
        RoomService bobService(nullptr, nullptr, &bobStack, nullptr,
                               {.sdk = bob.messenger.get(), .contacts = &bobCache});
        RoomEventHandOver toAlice(alice, aliceService);
        RoomEventHandOver toBob(bob, bobService);
        const QString bobId = QString::fromStdString(sip_.address("bob"));
        TAVIMO_AWAIT(aliceDirectory.getParticipant(bobId) != nullptr, kOverSipSeconds,
                     "Bob in Alice's phone book");

        Room* room = aliceService.createRoomFromParticipants({bobId});
        QVERIFY(room != nullptr);
        aliceStack.push(new RoomPage(room));
        QCOMPARE(aliceService.getActiveRoom(), room);
        for (const QString& text : {QStringLiteral("hello"), QStringLiteral("how are you")}) {
            QVERIFY(aSecondLater());
            room->setDraftText(text);
            aliceService.sendMessage();
        }
        // Alice's echo shows at once, newest first, above what the room held (the room of
        // Bob's with her from the test before is their direct room).
        const QStringList written{QStringLiteral("how are you"), QStringLiteral("hello")};
        QCOMPARE(shownTexts(aliceService).mid(0, 2), written);

        TAVIMO_AWAIT_COMPARE(unreadTexts(bobService).mid(0, 2), written, kOverSipSeconds,
                             "Alice's two messages in Bob's unread list");
        Room* bobsRoom = bobService.getRoom(
            QString::fromStdString(bobService.getUnreadMessagesList()->at(0)->getSdkMessage()->getRoomId()));
        QVERIFY(bobsRoom != nullptr);
        bobStack.push(new RoomPage(bobsRoom));
        TAVIMO_AWAIT_COMPARE(shownTexts(bobService).mid(0, 2), written, kOverSipSeconds,
                             "Alice's two messages in Bob's open room");
        // Alice's page read afresh from her engine shows the same messages as Bob's.
        aliceService.updateMessages(true);
        TAVIMO_AWAIT_COMPARE(shownTexts(aliceService), shownTexts(bobService), kOverSipSeconds,
                             "Alice's room read afresh to show what Bob's shows");
        QCOMPARE(shownTexts(aliceService).mid(0, 2), written);
    }

    void theRoomFilterListsTheCreatedRoomsOfExactlyTheRecipients() {
        test::SipDevice& alice = sip_[0];
        ContactCache cache(alice.messenger.get());
        MessengerDirectory directory(alice.messenger.get(), nullptr);
        const QString bobId = QString::fromStdString(sip_.address("bob"));
        TAVIMO_AWAIT(directory.getParticipant(bobId) != nullptr, kOverSipSeconds,
                     "Bob in Alice's phone book");
        // A room with Bob that has not been made on the server.
        vantorel::MessengerImpl& engine = alice.engine();
        const std::string unmade = engine.createRoom(true, "")->getRoomId();
        engine.getMainDatabase()->addUserToRoom(sip_.address("bob"), unmade, 0);

        RoomFilter filter(alice.messenger.get(), &directory, &cache);
        QSignalSpy changed(&filter, &RoomFilter::roomsChanged);
        filter.setParticipants({});
        QCOMPARE(changed.count(), 1);
        filter.setParticipants({QStringLiteral("nobody@example.org")});
        QCOMPARE(changed.count(), 2);
        QVERIFY(filter.rooms().isEmpty());

        // Two searches in a row: only the answer of the second is taken.
        filter.setParticipants({bobId});
        filter.setParticipants({bobId});
        TAVIMO_AWAIT_COMPARE(changed.count(), 3, kOverSipSeconds, "the room filter's answer for Bob");
        QStringList ids;
        for (const Room* room : filter.rooms()) {
            ids << room->roomId();
        }
        QVERIFY2(!ids.isEmpty(), "the direct room of the chat above");
        QCOMPARE(ids.removeDuplicates(), 0);
        QVERIFY(!ids.contains(QString::fromStdString(unmade)));
        // Searching for nobody again forgets them.
        filter.setParticipants({QStringLiteral("nobody@example.org")});
        QVERIFY(filter.rooms().isEmpty());
    }

private:
    // The open room's message texts, newest first.
    static QStringList shownTexts(const RoomService& service) { return textsOf(service.getMessageList()); }
    static QStringList textsOf(MessageList* list) {
        QStringList texts;
        for (int index = 0; index < list->size(); ++index) {
            if (const auto& sdk = list->at(index)->getSdkMessage()) {
                texts << QString::fromStdString(sdk->getMessageText());
            }
        }
        return texts;
    }
    // Waits until the clock has entered a later second.
    static bool aSecondLater() {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        return QTest::qWaitFor([now] { return QDateTime::currentSecsSinceEpoch() > now; }, 5'000);
    }
    static QStringList unreadTexts(const RoomService& service) { return textsOf(service.getUnreadMessagesList()); }

    RegisteredSipDevices sip_;
};

TAVIMO_TEST_CLASS(RoomServiceEngineTest);
#include "RoomServiceEngineTest.moc"
