// The dashboard over a real room service: two users enrolled at stand-ins of their own,
// registered at the local registrar, chat through the group-chat focus. Bob's messages reach
// Alice's engine, whose events reach her room service as the event bridge hands them over;
// her dashboard lists them under today's heading.

#include "Await.h"
#include "DashboardManager.h"
#include "EngineFixture.h"
#include "PageScene.h"
#include "RegisteredSipDevices.h"
#include "RoomEventHandOver.h"
#include "SipRooms.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/navigation/StackModel.h"
#include "tavimo/services/RoomService.h"

#include <QQuickItem>
#include <QtTest>
#include <string>
#include <vector>

namespace {
constexpr int kOverSipSeconds = RegisteredSipDevices::kOverSipSeconds;
} // namespace

class DashboardPageEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const std::string failed = sip_.startAliceAndBob();
        QVERIFY2(failed.empty(), failed.c_str());
    }
    void cleanupTestCase() { sip_.stopAfterChatting(); }

    void theDashboardListsTheMessagesThatBobSent() {
        vantorel::test::SipDevice& alice = sip_[0];
        vantorel::test::SipDevice& bob = sip_[1];
        ContactCache cache(alice.messenger.get());
        StackModel stack;
        RoomService service(nullptr, nullptr, &stack, nullptr,
                            {.sdk = alice.messenger.get(), .contacts = &cache});
        RoomEventHandOver handOver(alice, service);
        DashboardManager manager;
        manager.setRoomService(&service);
        PageScene scene;
        QVERIFY(scene.show(manager, QStringLiteral("DashboardPage"), QSize(800, 650), 50));
        QQuickItem* list = scene.item("unreadList");
        QVERIFY(scene.item("allCaughtUpNotice")->isVisible());

        const auto room = siprooms::roomWith(bob, sip_.address("alice"));
        if (!room) {
            return; // roomWith has failed the test, naming what it awaited
        }
        siprooms::send(bob, room, "first");
        TAVIMO_AWAIT_COMPARE(list->property("count").toInt(), 1, kOverSipSeconds,
                             "Bob's first message in Alice's dashboard");
        QVERIFY(!scene.item("allCaughtUpNotice")->isVisible());
        QVERIFY(scene.item("markAllAsReadButton")->isVisible());
        siprooms::send(bob, room, "second");
        TAVIMO_AWAIT_COMPARE(list->property("count").toInt(), 2, kOverSipSeconds,
                             "Bob's second message in Alice's dashboard");
        const QString today = QLocale(QLocale::English).toString(QDate::currentDate(), QStringLiteral("dddd, MMMM dd, yy"));
        TAVIMO_AWAIT_COMPARE(headingTexts(list), QStringList{today}, kOverSipSeconds,
                             "today's heading above Bob's messages");
    }

private:
    static QStringList headingTexts(const QQuickItem* list) {
        QStringList texts;
        for (const QQuickItem* heading : list->findChildren<QQuickItem*>(QStringLiteral("dateHeading"))) {
            if (heading->isVisible()) {
                texts << heading->property("dividerText").toString();
            }
        }
        return texts;
    }

    RegisteredSipDevices sip_;
};

TAVIMO_TEST_CLASS(DashboardPageEngineTest);

#include "DashboardPageEngineTest.moc"
