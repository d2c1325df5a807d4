// The side menu over a real room service whose engine runs on a device with an enrolled account
// and reports through the desktop's event bridge: a room deleted from its page leaves the
// menu's list before its view goes, and the row, laid out away a moment later, reads nothing
// of the room that has gone.

#include "Await.h"
#include "EnrolledMessenger.h"
#include "MessengerDirectory.h"
#include "PageScene.h"
#include "ThreadSafeLogLines.h"
#include "communication-sdk/ParticipantType.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomStatus.h"
#include "db/Database.h"
#include "messenger/MessengerImpl.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/navigation/Router.h"
#include "tavimo/services/RoomService.h"

#include <QAbstractItemModel>
#include <QQuickItem>
#include <QtTest>
#include <string>

namespace {

const QString kAnn = QStringLiteral("ann@example.org");
constexpr int kAnswerSeconds = 30;

// The program's "Manager" as the side menu reads it: a room service over the device's
// messenger and the router whose stack that service follows.
class SideMenuManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(RoomService* roomService READ roomService CONSTANT)
    Q_PROPERTY(Router* router READ router CONSTANT)
public:
    explicit SideMenuManager(DesktopMessenger* messenger)
        : cache_(messenger),
          rooms_(messenger, nullptr, router_.roomStack(), nullptr, {.sdk = messenger, .contacts = &cache_}) {}

    RoomService* roomService() { return &rooms_; }
    Router* router() { return &router_; }

private:
    ContactCache cache_;
    Router router_;
    RoomService rooms_;
};

} // namespace

class SideMenuDeletedRoomEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(device_.start(QStringLiteral("SideMenuDeletedRoomEngineTest")));
        database()->insertUser(kAnn.toStdString(), "example.org", "Ann", "Smith", "sip:" + kAnn.toStdString(),
                               vantorel::TavimoUser);
    }
    void cleanupTestCase() { device_.stop(); }

    void aRoomDeletedFromItsPageLeavesTheList() {
        for (const char* subject : {"Crew", "Trip"}) {
            madeRoomWithAnn(subject);
        }
        ThreadSafeLogLines log;
        SideMenuManager manager(device_.messenger());
        PageScene scene;
        QVERIFY(scene.show(manager, QStringLiteral("TavimoMenu"), QSize(300, 800)));
        QQuickItem* list = scene.item("roomListModel");
        TAVIMO_AWAIT_COMPARE(list->property("count").toInt(), 2, kAnswerSeconds,
                             "both rooms in the side menu");

        RoomService& service = *manager.roomService();
        Room* crew = nullptr;
        for (Room* room : service.roomList()) {
            if (room->subject() == QLatin1String("Crew")) {
                crew = room;
            }
        }
        QVERIFY(crew != nullptr);
        const QString crewId = crew->roomId();
        // The rows the menu's list holds at the moment the deleted room's view goes.
        const auto* rows = qobject_cast<QAbstractItemModel*>(list->property("model").value<QObject*>());
        QVERIFY(rows != nullptr);
        int rowsWhenGone = -1;
        connect(crew, &QObject::destroyed, this, [&rowsWhenGone, rows] { rowsWhenGone = rows->rowCount(); });
        manager.router()->OpenRoom(crew);
        QCOMPARE(service.getActiveRoom(), crew);
        service.deleteActiveRoom();
        TAVIMO_AWAIT_COMPARE(service.getRoom(crewId), nullptr, kAnswerSeconds,
                             "the deleted room out of the list");
        TAVIMO_AWAIT_COMPARE(rowsWhenGone, 1, kAnswerSeconds, "the deleted room's view gone after its row");
        QCOMPARE(list->property("count").toInt(), 1);
        QCOMPARE(service.roomList().first()->subject(), QStringLiteral("Trip"));
        const QStringList nullRows = log.containing(QStringLiteral("of null"));
        QVERIFY2(nullRows.isEmpty(), qPrintable(nullRows.join(QLatin1Char('\n'))));
    }

    // A deleted room whose messages the organisation keeps is hidden by the engine, not deleted.
    void aRoomTheEngineHidesLeavesTheList() {
        const std::string hidden = madeRoomWithAnn("Archived");
        SideMenuManager manager(device_.messenger());
        PageScene scene;
        QVERIFY(scene.show(manager, QStringLiteral("TavimoMenu"), QSize(300, 800)));
        QQuickItem* list = scene.item("roomListModel");
        RoomService& service = *manager.roomService();
        const auto listed = [&service] {
            QStringList subjects;
            for (const Room* room : service.roomList()) {
                subjects << room->subject();
            }
            return subjects;
        };
        TAVIMO_AWAIT(listed().contains(QStringLiteral("Archived")), kAnswerSeconds,
                     "the room in the side menu");
        const int shown = list->property("count").toInt();

        database()->setRoomHidden(1, hidden);
        service.HandleRoomListUpdated({});
        TAVIMO_AWAIT(!listed().contains(QStringLiteral("Archived")), kAnswerSeconds,
                     "the hidden room out of the list");
        QCOMPARE(list->property("count").toInt(), shown - 1);
    }

private:
    std::shared_ptr<vantorel::Database> database() const {
        return device_.messenger()->getMessengerImpl()->getMainDatabase();
    }
    // A group room of the user's with Ann, as the organisation has made it.
    std::string madeRoomWithAnn(const std::string& subject) {
        const auto room = device_.messenger()->getMessengerImpl()->createRoom(true, subject);
        const auto db = database();
        db->addUserToRoom(kAnn.toStdString(), room->getRoomId(), 0);
        db->setRoomServerId("sip:" + subject + "@chat.example.org", room->getRoomId());
        db->setRoomStatus(vantorel::RoomStatusCreated, room->getRoomId());
        return room->getRoomId();
    }

    EnrolledMessenger device_;
};

TAVIMO_TEST_CLASS(SideMenuDeletedRoomEngineTest);
#include "SideMenuDeletedRoomEngineTest.moc"
