// An export loads each of its messages' rooms once: the messages of one room share one room,
// a message of another room gets that room, and a room that cannot be loaded stays empty.

#include "tavimo/pdf/ExportRooms.h"

#include "SdkChat.h"
#include "communication-sdk/Room.h"
#include "support/TestRegistry.h"

#include <QtTest>

using messagestest::SdkChat;

class ExportRoomsTest : public QObject {
    Q_OBJECT
private slots:
    void eachRoomIsLoadedOnceForAllOfItsMessages() {
        SdkChat chat;
        chat.storeRoom({.id = "r2", .subject = "Other"});
        const auto first = chat.message({.id = "m1", .sent = 1000});
        const auto second = chat.message({.id = "m2", .sent = 2000});
        const auto elsewhere = chat.message({.id = "m3", .roomId = "r2", .sent = 3000});
        ExportRooms rooms;
        const auto room = rooms.roomOf(*first);
        QVERIFY(room);
        QCOMPARE(room->getRoomId(), std::string("r1"));
        QCOMPARE(rooms.roomOf(*second), room);
        const auto other = rooms.roomOf(*elsewhere);
        QVERIFY(other && other != room);
        QCOMPARE(other->getRoomId(), std::string("r2"));
        QCOMPARE(rooms.roomOf(*elsewhere), other);
    }

    void aRoomThatCannotBeLoadedIsEmpty() {
        SdkChat chat;
        const auto message = chat.message({.id = "m1", .roomId = "gone", .sent = 1000});
        ExportRooms rooms;
        QVERIFY(!rooms.roomOf(*message));
        QVERIFY(!rooms.roomOf(*message));
    }
};

TAVIMO_TEST_CLASS(ExportRoomsTest);
#include "ExportRoomsTest.moc"
