// The side menu over a real room service: two users enrolled at stand-ins of their own,
// registered at the local registrar, chat through the group-chat focus. Bob's messages reach
// Alice's engine, whose events reach her room service as the event bridge hands them over;
// her side menu lists his room with its unread count, which goes once she has read it.

#include "Await.h"
#include "EngineFixture.h"
#include "PageScene.h"
#include "RegisteredSipDevices.h"
#include "RoomEventHandOver.h"
#include "SipRooms.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/navigation/Router.h"
#include "tavimo/services/RoomService.h"

#include <QQuickItem>
#include <QtTest>
#include <string>
#include <vector>

namespace {
constexpr int kOverSipSeconds = RegisteredSipDevices::kOverSipSeconds;
} // namespace

// The program's "Manager" as the side menu reads it: Alice's room service and the router
// whose stack that service follows.
class MenuManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(RoomService* roomService READ roomService CONSTANT)
    Q_PROPERTY(Router* router READ router CONSTANT)
public:
    explicit MenuManager(vantorel::test::SipDevice& device)
        : cache_(device.messenger.get()),
          rooms_(nullptr, nullptr, router_.roomStack(), nullptr,
                 {.sdk = device.messenger.get(), .contacts = &cache_}),
          handOver_(device, rooms_) {}

    RoomService* roomService() { return &rooms_; }
    Router* router() { return &router_; }

private:
    ContactCache cache_;
    Router router_;
    RoomService rooms_;
    RoomEventHandOver handOver_;
};

class SideMenuEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const std::string failed = sip_.startAliceAndBob();
        QVERIFY2(failed.empty(), failed.c_str());
    }
    void cleanupTestCase() { sip_.stopAfterChatting(); }

    void bobsRoomShowsItsUnreadCountUntilAliceHasReadIt() {
        vantorel::test::SipDevice& bob = sip_[1];
        MenuManager manager(sip_[0]);
        PageScene scene;
        QVERIFY(scene.show(manager, QStringLiteral("TavimoMenu"), QSize(300, 800)));
        QQuickItem* list = scene.item("roomListModel");
        QCOMPARE(list->property("count").toInt(), 0);

        const auto room = siprooms::roomWith(bob, sip_.address("alice"));
        if (!room) {
            return; // roomWith has failed the test, naming what it awaited
        }
        siprooms::send(bob, room, "first");
        TAVIMO_AWAIT_COMPARE(list->property("count").toInt(), 1, kOverSipSeconds,
                             "Bob's message in Alice's side menu room list");
        TAVIMO_AWAIT_COMPARE(badgeText(scene), QStringLiteral("1"), kOverSipSeconds,
                             "the side menu's badge to count Bob's first message");
        siprooms::send(bob, room, "second");
        siprooms::send(bob, room, "third");
        TAVIMO_AWAIT_COMPARE(badgeText(scene), QStringLiteral("3"), kOverSipSeconds,
                             "the side menu's badge to count Bob's three messages");
        QCOMPARE(list->property("count").toInt(), 1);

        // Read, as the room's page marks it: the badge goes; the next message counts afresh.
        manager.roomService()->markRoomAsRead(manager.roomService()->roomList().first()->roomId());
        TAVIMO_AWAIT_COMPARE(badgeText(scene), QString(), kOverSipSeconds,
                             "the side menu's badge to go once Alice read the room");
        QCOMPARE(list->property("count").toInt(), 1);
        siprooms::send(bob, room, "fourth");
        TAVIMO_AWAIT_COMPARE(badgeText(scene), QStringLiteral("1"), kOverSipSeconds,
                             "the side menu's badge to count Bob's newest message");
    }

private:
    // The count on the room's badge in the menu's list (of one room); empty while the badge
    // is hidden.
    static QString badgeText(const PageScene& scene) {
        const QList<QQuickItem*> badges = scene.drawnItems("unreadBadge");
        if (badges.size() != 1 || !badges.first()->isVisible() || badges.first()->childItems().isEmpty()) {
            return {};
        }
        return badges.first()->childItems().first()->property("text").toString();
    }

    RegisteredSipDevices sip_;
};

TAVIMO_TEST_CLASS(SideMenuEngineTest);

#include "SideMenuEngineTest.moc"
