// Members added to and removed from the open room through the room service, over a real engine
// on a device with an enrolled account whose events reach the service through the desktop's
// event bridge. A room the organisation has made stores a member change at once and announces
// it only when the chat room reports it: the room's members follow the stored change, and the
// outcome of every change reaches the service, none logged as unhandled.

#include "Await.h"
#include "EnrolledMessenger.h"
#include "MessengerDirectory.h"
#include "ThreadSafeLogLines.h"
#include "communication-sdk/ParticipantType.h"
#include "communication-sdk/RoomStatus.h"
#include "db/Database.h"
#include "messenger/MessengerImpl.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/models/rooms/RoomMemberModel.h"
#include "tavimo/navigation/RoomPage.h"
#include "tavimo/navigation/StackModel.h"
#include "tavimo/services/RoomService.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <utility>

namespace {

const QString kAnn = QStringLiteral("ann@example.org");
const QString kBob = QStringLiteral("bob@example.org");
const QString kCarol = QStringLiteral("carol@example.org");
constexpr int kAnswerSeconds = 30;

} // namespace

class RoomServiceMembersEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(device_.start(QStringLiteral("RoomServiceMembersEngineTest")));
        const auto db = database();
        for (const auto& [id, first] :
             {std::pair{kAnn, "Ann"}, std::pair{kBob, "Bob"}, std::pair{kCarol, "Carol"}}) {
            db->insertUser(id.toStdString(), "example.org", first, "Smith", "sip:" + id.toStdString(),
                           vantorel::TavimoUser);
        }
        cache_ = std::make_unique<ContactCache>(device_.messenger());
        directory_ = std::make_unique<MessengerDirectory>(device_.messenger(), nullptr);
    }
    void cleanupTestCase() {
        directory_.reset();
        cache_.reset();
        device_.stop();
    }

    void theOpenRoomsMembersFollowWhatIsAddedAndRemoved() {
        ThreadSafeLogLines log;
        StackModel stack;
        const std::unique_ptr<RoomService> listed = listedService(stack);
        QVERIFY(listed != nullptr);
        RoomService& service = *listed;
        Room* room = service.createRoomFromParticipants({kAnn, kBob}, QStringLiteral("Crew"));
        QVERIFY(room != nullptr);
        stack.push(new RoomPage(room));
        QCOMPARE(service.getActiveRoom(), room);
        TAVIMO_AWAIT_COMPARE(memberNames(*room), (QStringList{"Ann Smith", "Bob Smith"}), kAnswerSeconds,
                             "the new room's two members");
        // Made by the organisation, as after its first message.
        const std::string roomId = room->roomId().toStdString();
        database()->setRoomServerId("sip:crew@chat.example.org", roomId);
        database()->setRoomStatus(vantorel::RoomStatusCreated, roomId);

        service.addContactsToActiveRoom({kCarol});
        TAVIMO_AWAIT_COMPARE(memberNames(*room), (QStringList{"Ann Smith", "Bob Smith", "Carol Smith"}),
                             kAnswerSeconds, "Carol among the open room's members");
        service.removeContactFromActiveRoom(cache_->getContact(kAnn, nullptr));
        TAVIMO_AWAIT_COMPARE(memberNames(*room), (QStringList{"Bob Smith", "Carol Smith"}), kAnswerSeconds,
                             "Ann gone from the open room's members");
        QCOMPARE(log.containing(QStringLiteral("Unhandled event type")), QStringList());
    }

    // A direct room's member list cannot be changed: the refusal is logged with the room.
    void aRefusedRemovalIsLoggedWithItsRoom() {
        ThreadSafeLogLines log;
        StackModel stack;
        const std::unique_ptr<RoomService> listed = listedService(stack);
        QVERIFY(listed != nullptr);
        RoomService& service = *listed;
        Room* room = service.createRoomFromParticipants({kBob});
        QVERIFY(room != nullptr);
        stack.push(new RoomPage(room));
        service.removeContactFromActiveRoom(cache_->getContact(kBob, nullptr));
        const QString refusal =
            QStringLiteral("Removing a member from room %1 was refused").arg(room->roomId());
        TAVIMO_AWAIT_COMPARE(log.containing(refusal).size(), 1, kAnswerSeconds, "the refusal in the log");
        QCOMPARE(log.containing(QStringLiteral("Unhandled event type")), QStringList());
    }

private:
    // A room service of the stack's pages once its first room list came (none without it), asked
    // for when it was made: an answer that left out a room opened meanwhile would take that room
    // away.
    std::unique_ptr<RoomService> listedService(StackModel& stack) const {
        const RoomService::Options options{
            .sdk = device_.messenger(), .contacts = cache_.get(), .directory = directory_.get()};
        auto service = std::make_unique<RoomService>(device_.messenger(), nullptr, &stack, nullptr, options);
        QSignalSpy listed(service.get(), &RoomService::RoomsUpdated);
        return listed.wait(kAnswerSeconds * 1000) ? std::move(service) : nullptr;
    }
    std::shared_ptr<vantorel::Database> database() const {
        return device_.messenger()->getMessengerImpl()->getMainDatabase();
    }
    // The room's members as its information panel lists them, by name.
    static QStringList memberNames(Room& room) {
        RoomMemberModel* members = room.members();
        QStringList names;
        for (int row = 0; row < members->rowCount(); ++row) {
            names << members->data(members->index(row), RoomMemberModel::FullNameRole).toString();
        }
        names.sort();
        return names;
    }

    EnrolledMessenger device_;
    std::unique_ptr<ContactCache> cache_;
    std::unique_ptr<MessengerDirectory> directory_;
};

TAVIMO_TEST_CLASS(RoomServiceMembersEngineTest);
#include "RoomServiceMembersEngineTest.moc"
