// The room service over rooms and messages stored in a keyed main database, read back as the
// SDK hands them out: the room list it keeps, the open room's messages and the dashboard's
// unread messages as the SDK's events change them.

#include "tavimo/services/RoomService.h"

#include "EnrolledMessenger.h"
#include "QtLogLines.h"
#include "RoomServiceChat.h"
#include "SdkChat.h"
#include "SdkDirectory.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/Request.h"
#include "objects/MessageLoader.h"
#include "support/Await.h"
#include "support/TestRegistry.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/messages/Message.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/navigation/PageTag.h"
#include "tavimo/navigation/RoomPage.h"
#include "tavimo/navigation/StackModel.h"
#include "tavimo/navigation/StatelessPage.h"
#include "tavimo/services/ContactService.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace test = vantorel::test;
using messagestest::kAnn;
using roomservicetest::Chat;
using roomservicetest::request;
using messagestest::kBob;
using messagestest::kMe;

// The room list's throttle reads this clock.
RateLimiter::Clock::time_point fakeNow = RateLimiter::Clock::time_point(std::chrono::hours(1000));
RateLimiter::Clock::time_point readFakeClock() {
    return fakeNow;
}

} // namespace

class RoomServiceTest : public QObject {
    Q_OBJECT
private slots:
    void aReceivedListKeepsTheViewsOfKnownRoomsAndDropsTheOthers() {
        Chat chat;
        chat.storeRoom("r2");
        chat.storeRoom("r3");
        QSignalSpy updates(chat.service.get(), &RoomService::RoomsUpdated);
        chat.receive({chat.room("r1"), chat.room("r2")});
        QCOMPARE(chat.roomIds(), (QStringList{"r1", "r2"}));
        QCOMPARE(updates.count(), 1);
        QPointer<Room> first = chat.service->getRoom("r1");
        QPointer<Room> second = chat.service->getRoom("r2");

        const auto newer = chat.room("r1");
        chat.receive({chat.room("r3"), newer});
        QCOMPARE(chat.service->getRoom("r1"), first.data());
        QCOMPARE(first->getRoomPtr(), newer);
        QVERIFY(second.isNull());
        QCOMPARE(chat.roomIds(), (QStringList{"r1", "r3"}));

        // An answer of another kind leaves the list as it was.
        chat.service->HandleReceivedRooms(nullptr);
        QCOMPARE(chat.roomIds(), (QStringList{"r1", "r3"}));
    }

    void theOpenRoomMissingFromAListIsClosedAndItsViewOutlivesItsPage() {
        Chat chat;
        chat.storeRoom("r2");
        chat.receive({chat.room("r1"), chat.room("r2")});
        chat.open("r2");
        QPointer<Room> open = chat.service->getRoom("r2");
        QCOMPARE(chat.service->getActiveRoom(), open.data());
        chat.arrive(chat.message("m1", "r2", kAnn, 1000), chat.room("r2"));
        QCOMPARE(chat.messageIds(), (QStringList{"m1"}));
        QSignalSpy left(chat.service.get(), &RoomService::RoomLeft);
        QSignalSpy changed(chat.service.get(), &RoomService::ActiveRoomChanged);

        chat.receive({chat.room("r1")});
        QCOMPARE(chat.service->getActiveRoom(), nullptr);
        QVERIFY(changed.count() >= 1);
        QCOMPARE(left.count(), 1);
        QCOMPARE(chat.service->getMessageList()->size(), 0);
        QCOMPARE(chat.roomIds(), (QStringList{"r1"}));
        // The user is on the overview; the room's view goes once the event loop has run.
        const auto* top = qobject_cast<GuiPage*>(chat.stack.peek());
        QVERIFY(top != nullptr);
        QCOMPARE(top->pageTag(), PageTag::Overview);
        QVERIFY(!open.isNull());
        TAVIMO_AWAIT(open.isNull(), 30, "the open room's page to be closed");
    }

    void newRoomsThatAreNotShown_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("withMessage");
        QTest::addColumn<bool>("shown");
        QTest::newRow("not created") << int(vantorel::RoomStatusNotCreated) << "Lunch" << true << false;
        QTest::newRow("delete pending") << int(vantorel::RoomStatusDeletePending) << "Lunch" << true << false;
        QTest::newRow("delete pending, step 2")
            << int(vantorel::RoomStatusDeletePendingStep2) << "Lunch" << true << false;
        QTest::newRow("creation pending")
            << int(vantorel::RoomStatusCreationPending) << "Lunch" << false << true;
        QTest::newRow("call room without messages")
            << int(vantorel::RoomStatusCreated) << "sip:bob@example.org" << false << false;
        QTest::newRow("call room with a message")
            << int(vantorel::RoomStatusCreated) << "sip:bob@example.org" << true << true;
        QTest::newRow("bare sip: without messages")
            << int(vantorel::RoomStatusCreated) << "sip:" << false << false;
        QTest::newRow("short subject without messages")
            << int(vantorel::RoomStatusCreated) << "sip" << false << true;
    }
    void newRoomsThatAreNotShown() {
        QFETCH(int, status);
        QFETCH(QString, subject);
        QFETCH(bool, withMessage);
        QFETCH(bool, shown);
        Chat chat;
        chat.storeRoom("r2", status, subject.toStdString());
        const auto last = withMessage ? chat.message("m1", "r2", kAnn, 1000) : nullptr;
        chat.receive({chat.room("r2", last)});
        QCOMPARE(chat.service->getRoom("r2") != nullptr, shown);
    }

    void aShownRoomKeepsItsViewWhileTheListHoldsIt() {
        Chat chat;
        chat.receive({chat.room("r1")});
        QPointer<Room> view = chat.service->getRoom("r1");
        chat.storeRoom("r1", vantorel::RoomStatusDeletePending);
        chat.receive({chat.room("r1")});
        QCOMPARE(chat.service->getRoom("r1"), view.data());
        chat.storeRoom("r2", vantorel::RoomStatusCreated, "sip:bob@example.org");
        chat.receive({chat.room("r1"), chat.room("r2")});
        QVERIFY(chat.service->getRoom("r2") == nullptr);
        chat.receive({chat.room("r1"), chat.room("r2", chat.message("m1", "r2", kAnn, 1000))});
        QVERIFY(chat.service->getRoom("r2") != nullptr);
    }

    void theRoomOrder_data() {
        // Each room: id, favourite, sent time of its last message (0: none), created.
        QTest::addColumn<QStringList>("rooms");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("newest last message first")
            << QStringList{"a 0 1000 1", "b 0 3000 1", "c 0 2000 1"} << QStringList{"b", "c", "a"};
        QTest::newRow("favourites first, newest among them")
            << QStringList{"a 0 9000 1", "b 1 1000 1", "c 1 2000 1"} << QStringList{"c", "b", "a"};
        QTest::newRow("a room not yet created before created ones")
            << QStringList{"a 0 9000 1", "b 0 0 0", "c 0 0 1"} << QStringList{"b", "a", "c"};
        QTest::newRow("rooms without messages keep their order")
            << QStringList{"c 0 0 1", "a 0 0 1", "b 0 1000 1"} << QStringList{"b", "c", "a"};
        QTest::newRow("a favourite without messages before others")
            << QStringList{"a 0 5000 1", "b 1 0 1"} << QStringList{"b", "a"};
    }
    void theRoomOrder() {
        QFETCH(QStringList, rooms);
        QFETCH(QStringList, expected);
        Chat chat;
        std::vector<std::shared_ptr<vantorel::Room>> created;
        std::vector<std::shared_ptr<vantorel::Room>> listed;
        std::int64_t messageNumber = 0;
        for (const QString& line : rooms) {
            const QStringList parts = line.split(' ');
            const std::string id = parts[0].toStdString();
            const std::int64_t sent = parts[2].toLongLong();
            chat.storeRoom(id, vantorel::RoomStatusCreated, "Room " + id, parts[1].toInt());
            const auto last =
                sent != 0 ? chat.message("m" + std::to_string(++messageNumber), id, kAnn, sent) : nullptr;
            created.push_back(chat.room(id, last));
            // A room not yet created is shown only when it already had a view.
            chat.storeRoom(id, parts[3].toInt(), "Room " + id, parts[1].toInt());
            listed.push_back(chat.room(id, last));
        }
        chat.receive(created);
        chat.receive(listed);
        QCOMPARE(chat.roomIds(), expected);
    }

    void roomListRequestsAreThrottledToOneInFiveSeconds() {
        contactstest::QtLogLines log;
        const auto start = fakeNow;
        Chat chat({.clock = &readFakeClock});
        const QString request = QStringLiteral("Actually update room list");
        QCOMPARE(log.count(request), 1);
        const auto listChanged = [&chat] {
            chat.service->HandleRoomListUpdated(std::make_shared<vantorel::RoomListUpdated>());
        };
        fakeNow = start + std::chrono::milliseconds(4'990);
        listChanged();
        listChanged();
        chat.service->HandleUserUpdatedEvent(nullptr);
        QCOMPARE(log.count(request), 1);
        TAVIMO_AWAIT_COMPARE(log.count(request), 2, 30, "the second room list request after the user update");
        // Five seconds after the last request the next one goes at once.
        fakeNow = start + std::chrono::milliseconds(10'000);
        listChanged();
        QCOMPARE(log.count(request), 3);
        fakeNow += std::chrono::hours(1);
    }

    void teamChangesRenewTheRoomListThrottled() {
        EnrolledMessenger enrolled;
        QVERIFY(enrolled.start(QStringLiteral("RoomServiceTest")));
        ContactCache directory(enrolled.messenger());
        ContactService contacts(&directory, enrolled.messenger(), nullptr);
        // The contact service's own first answer is in before the requests are counted.
        QSignalSpy teams(&contacts, &ContactService::TeamsUpdated);
        TAVIMO_AWAIT(!teams.isEmpty(), 30, "the contact service's first teams answer");
        contactstest::QtLogLines log;
        const auto start = fakeNow;
        Chat chat({.clock = &readFakeClock}, &contacts);
        const QString request = QStringLiteral("Actually update room list");
        QCOMPARE(log.count(request), 1);
        fakeNow = start + std::chrono::milliseconds(4'990);
        emit contacts.TeamsUpdated(nullptr);
        emit contacts.TeamsUpdated(nullptr);
        TAVIMO_AWAIT_COMPARE(log.count(request), 2, 30,
                             "the second room list request, five seconds after the first");
        fakeNow = start + std::chrono::milliseconds(10'000);
        emit contacts.TeamsUpdated(nullptr);
        TAVIMO_AWAIT_COMPARE(log.count(request), 3, 30,
                             "the third room list request, ten seconds after the first");
        fakeNow += std::chrono::hours(1);
    }

    void aSubjectChangeOfTheOpenRoomAddsItsMessage() {
        Chat chat;
        chat.receive({chat.room("r1")});
        chat.open("r1");
        QSignalSpy finished(chat.service.get(), &RoomService::SubjectChangedFinished);
        QSignalSpy roomUpdates(chat.service.get(), &RoomService::RoomUpdated);
        chat.service->RoomSubjectChangedEvent(
            std::make_shared<vantorel::RoomSubjectChanged>(chat.room("r1")));
        QCOMPARE(finished.count(), 0);
        QCOMPARE(roomUpdates.count(), 0);
        QCOMPARE(chat.rows(), QStringList());

        chat.sdk.db->setRoomSubject("Dinner", "r1");
        chat.sdk.storeMessage({.id = "s1", .userId = kAnn, .content = "Dinner", .type = 1, .sent = 5000});
        const auto change = vantorel::MessageLoader(chat.sdk.db, chat.sdk.engine).getMessage("s1");
        QVERIFY(change != nullptr);
        chat.service->RoomSetSubjectEvent(std::make_shared<vantorel::RoomSetSubjectResp>(
            request(vantorel::CommonHeaderType::ROOM_SET_SUBJECT), chat.room("r1", change), true));
        QCOMPARE(chat.rows(), (QStringList{"s1"}));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0), (QVariantList{"r1", true}));
        QCOMPARE(roomUpdates.count(), 1);
        QCOMPARE(chat.service->getRoom("r1")->subject(), QStringLiteral("Dinner"));
        QCOMPARE(chat.service->getRoom("r1")->lastActivity(), QDateTime::fromMSecsSinceEpoch(5000));
    }

    // The rename's outcome names its room: a refusal ends the wait with failure; another
    // member's rename of any room ends no wait.
    void aRenamesOutcomeIsReportedForItsOwnRoomOnly() {
        Chat chat;
        chat.storeRoom("r2");
        chat.receive({chat.room("r1"), chat.room("r2")});
        chat.open("r1");
        const QString before = chat.service->getRoom("r1")->subject();
        QSignalSpy finished(chat.service.get(), &RoomService::SubjectChangedFinished);

        chat.service->RoomSetSubjectEvent(std::make_shared<vantorel::RoomSetSubjectResp>(
            request(vantorel::CommonHeaderType::ROOM_SET_SUBJECT), chat.room("r1"), false));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0), (QVariantList{"r1", false}));
        QCOMPARE(chat.service->getRoom("r1")->subject(), before);

        chat.sdk.db->setRoomSubject("Renamed elsewhere", "r2");
        chat.service->RoomSubjectChangedEvent(std::make_shared<vantorel::RoomSubjectChanged>(chat.room("r2")));
        QCOMPARE(chat.service->getRoom("r2")->subject(), QStringLiteral("Renamed elsewhere"));
        QCOMPARE(finished.count(), 1);
    }

    void aRoomWithoutMessagesHasNoTimeOfActivity() {
        Chat chat;
        chat.receive({chat.room("r1")});
        QVERIFY(!chat.service->getRoom("r1")->lastActivity().isValid());
    }

    void anAdminChangeOfAnotherMemberChangesTheMemberList() {
        contactstest::QtLogLines log;
        Chat chat;
        chat.receive({chat.room("r1")});
        Room* view = chat.service->getRoom("r1");
        RoomMemberModel* members = view->members();
        // -1: not a member.
        const auto adminOf = [members](const QString& id) {
            for (int row = 0; row < members->rowCount(); ++row) {
                const QModelIndex index = members->index(row, 0);
                if (index.data(RoomMemberModel::IdRole).toString() == id) {
                    return index.data(RoomMemberModel::IsAdminRole).toString() == QStringLiteral("admin") ? 1
                                                                                                          : 0;
                }
            }
            return -1;
        };
        const auto ann = chat.sdk.storedPerson(kAnn);
        const QString annId = QString::fromStdString(ann->getId());
        const int before = adminOf(annId);
        QVERIFY(before != -1);
        const auto sdkRoomBefore = view->getRoomPtr();
        chat.service->handleAdminChangedEvent(
            std::make_shared<vantorel::AdminChange>("r1", ann, before == 0));
        QCOMPARE(adminOf(annId), 1 - before);
        QCOMPARE(view->getRoomPtr(), sdkRoomBefore);

        chat.service->handleAdminChangedEvent(std::make_shared<vantorel::AdminChange>("r9", ann, true));
        QCOMPARE(
            log.count(QStringLiteral("Received admin state change for room \"r9\" which we don't know about, "
                                     "ignore")),
            1);
    }

    void newMessagesAreLoudOrSilent_data() {
        QTest::addColumn<bool>("atBottom");
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("inOpenList");
        QTest::addColumn<bool>("unread");
        QTest::newRow("open room, user reading its end") << true << "r1"
                                                         << "ann" << true << false;
        QTest::newRow("open room, user elsewhere") << false << "r1"
                                                   << "ann" << true << true;
        QTest::newRow("other room, user reading the open room's end") << true << "r2"
                                                                      << "ann" << false << true;
        QTest::newRow("other room") << false << "r2"
                                    << "ann" << false << true;
        QTest::newRow("own message from another device") << false << "r1"
                                                         << "me" << true << false;
    }
    void newMessagesAreLoudOrSilent() {
        QFETCH(bool, atBottom);
        QFETCH(QString, roomId);
        QFETCH(QString, sender);
        QFETCH(bool, inOpenList);
        QFETCH(bool, unread);
        Chat chat({.notificationQuiet = std::chrono::milliseconds(1)});
        chat.storeRoom("r2");
        chat.receive({chat.room("r1"), chat.room("r2")});
        chat.open("r1");
        chat.service->setSupressActiveRoomNotifications(atBottom);
        QSignalSpy counts(chat.service.get(), &RoomService::UnreadMessagesUpdated);
        const std::string room = roomId.toStdString();
        chat.arrive(chat.message("m1", room, sender == "me" ? kMe : kAnn, 1000), chat.room(room));
        QCOMPARE(chat.messageIds(), inOpenList ? QStringList{"m1"} : QStringList());
        QCOMPARE(chat.unreadIds(), unread ? QStringList{"m1"} : QStringList());
        QCOMPARE(counts.count(), unread ? 1 : 0);
        if (unread) {
            QCOMPARE(counts.at(0).at(0).toInt(), 1);
            TAVIMO_AWAIT_COMPARE(chat.batchCount(), std::size_t{1}, 30,
                                 "the unread message's notification batch");
        }
    }

    void aMessageShownAlreadyIsNeverAddedTwice() {
        Chat chat;
        chat.receive({chat.room("r1")});
        chat.open("r1");
        const auto first = chat.message("m1", "r1", kAnn, 1000);
        const auto second = chat.message("m2", "r1", kAnn, 2000);
        chat.arrive(second, chat.room("r1"));
        chat.arrive(second, chat.room("r1"));
        QCOMPARE(chat.messageIds(), (QStringList{"m2"}));
        QCOMPARE(chat.unreadIds(), (QStringList{"m2"}));
        // A page asked for before m2 arrived also holds it.
        vantorel::MessageList page;
        page.addMessage(first);
        page.addMessage(second);
        // The answer to the page that opening the room asked for, the first of the service.
        chat.service->GetMessagesResponseEvent(std::make_shared<vantorel::GetMessagesResp>(
                                                   request(vantorel::CommonHeaderType::GET_MESSAGES), page),
                                               1, chat.service->getActiveRoom(), {});
        QCOMPARE(chat.messageIds(), (QStringList{"m2", "m1"}));
    }

    // Messages of different rooms may reach the engine in another order than they were sent
    // (a new room's first message waits for the room to be made): the dashboard still lists
    // them newest first; messages sent in the same second keep their order of arrival, as in
    // the open room.
    void unreadMessagesAreListedNewestFirstWhateverTheirArrival_data() {
        QTest::addColumn<std::vector<int>>("sentSeconds");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("in the order sent") << std::vector<int>{1, 2, 3} << QStringList{"m3", "m2", "m1"};
        QTest::newRow("the oldest last") << std::vector<int>{2, 3, 1} << QStringList{"m2", "m1", "m3"};
        QTest::newRow("the newest first") << std::vector<int>{3, 1, 2} << QStringList{"m1", "m3", "m2"};
        QTest::newRow("in one second") << std::vector<int>{5, 5, 4} << QStringList{"m1", "m2", "m3"};
    }
    void unreadMessagesAreListedNewestFirstWhateverTheirArrival() {
        QFETCH(std::vector<int>, sentSeconds);
        QFETCH(QStringList, listed);
        Chat chat;
        chat.storeRoom("r2");
        chat.receive({chat.room("r1"), chat.room("r2")});
        for (std::size_t index = 0; index < sentSeconds.size(); ++index) {
            const std::string room = index % 2 == 0 ? "r1" : "r2";
            chat.arrive(chat.message("m" + std::to_string(index + 1), room, kAnn, sentSeconds[index] * 1000),
                        chat.room(room));
        }
        QCOMPARE(chat.unreadIds(), listed);
    }

    void pagesOfAnEarlierRequestAreDropped() {
        contactstest::QtLogLines log;
        Chat chat;
        chat.receive({chat.room("r1")});
        Room* room = chat.service->getRoom("r1");
        const auto pageOf = [](std::initializer_list<std::shared_ptr<vantorel::Message>> messages) {
            vantorel::MessageList page;
            for (const auto& message : messages) {
                page.addMessage(message);
            }
            return std::make_shared<vantorel::GetMessagesResp>(
                request(vantorel::CommonHeaderType::GET_MESSAGES), page);
        };
        int done = 0;
        const auto onDone = [&done](vantorel::GetMessagesRespPtr) { ++done; };
        const auto m1 = chat.message("m1", "r1", kAnn, 1000);
        const auto m2 = chat.message("m2", "r1", kAnn, 2000);
        emit chat.service->GetMessagesResponseReceived(pageOf({m1, m2}), 7, room, onDone);
        TAVIMO_AWAIT_COMPARE(log.count(QStringLiteral("Discarding message load 0!=7")), 1, 30,
                             "the log line discarding the out-of-date message page");
        QCOMPARE(done, 0);
        QCOMPARE(chat.rows(), QStringList());

        emit chat.service->GetMessagesResponseReceived(pageOf({}), 0, room, onDone);
        TAVIMO_AWAIT_COMPARE(log.count(QStringLiteral("applying new messages with 0 messages")), 1, 30,
                             "the log line applying an empty message page");
        // The current request's asker hears that its page was empty.
        QCOMPARE(done, 1);
        QCOMPARE(chat.rows(), QStringList());

        // m2 is unread: the divider goes between it and m1.
        chat.markRead("m1");
        chat.receive({chat.room("r1")});
        emit chat.service->GetMessagesResponseReceived(pageOf({m1, m2}), 0, chat.service->getRoom("r1"),
                                                       onDone);
        TAVIMO_AWAIT_COMPARE(done, 2, 30, "the message load's completion callback");
        QCOMPARE(chat.rows(), (QStringList{"m2", "new", "m1"}));
    }

    void readMarksMoveTheDivider() {
        Chat chat;
        chat.receive({chat.room("r1")});
        chat.open("r1");
        // As they come: the room's unread count grows with each.
        const auto m1 = chat.message("m1", "r1", kAnn, 1000);
        chat.markRead("m1");
        chat.arrive(m1, chat.room("r1"));
        const auto m2 = chat.message("m2", "r1", kAnn, 2000);
        chat.arrive(m2, chat.room("r1"));
        const auto m3 = chat.message("m3", "r1", kAnn, 3000);
        chat.arrive(m3, chat.room("r1"));
        QCOMPARE(chat.rows(), (QStringList{"m3", "m2", "new", "m1"}));
        QCOMPARE(chat.unreadIds(), (QStringList{"m3", "m2", "m1"}));
        QSignalSpy readBy(chat.service.get(), &RoomService::MessageReadByUpdated);
        QSignalSpy counts(chat.service.get(), &RoomService::UnreadMessagesUpdated);
        const auto readUpdate = [&chat](const std::shared_ptr<vantorel::Message>& message,
                                        const std::string& reader) {
            chat.service->MessageReadEvent(std::make_shared<vantorel::MessageReadUpdate>(
                message, chat.sdk.storedPerson(reader), chat.room("r1"), test::kNow));
        };

        // Another member's receipt changes the read-by data only.
        readUpdate(m2, kBob);
        QCOMPARE(readBy.count(), 1);
        QCOMPARE(counts.count(), 0);
        QCOMPARE(chat.unreadIds(), (QStringList{"m3", "m2", "m1"}));

        chat.markRead("m2");
        readUpdate(m2, kMe);
        QCOMPARE(chat.unreadIds(), (QStringList{"m3", "m1"}));
        QCOMPARE(counts.count(), 1);
        QCOMPARE(counts.at(0).at(0).toInt(), 2);
        QCOMPARE(chat.rows(), (QStringList{"m3", "new", "m2", "m1"}));

        chat.markRead("m3");
        readUpdate(m3, kMe);
        QCOMPARE(chat.rows(), (QStringList{"m3", "m2", "m1"}));

        // The room marked read empties its part of the dashboard.
        chat.service->HandleRoomMarkAsReceived(std::make_shared<vantorel::RoomMarkAsReadResp>(
            request(vantorel::CommonHeaderType::ROOM_MARK_AS_READ), chat.room("r1"), true));
        QCOMPARE(chat.unreadIds(), QStringList());
        QCOMPARE(counts.last().at(0).toInt(), 0);
    }

    void theTypingLine_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        const QString long45 = QString(45, 'x');
        QTest::newRow("two") << QStringList{"Anna", "Bo"} << "Anna, Bo is typing...";
        QTest::newRow("a long name") << QStringList{long45} << QString(40, 'x') + "... is typing...";
        QTest::newRow("a long line") << QStringList{QString(30, 'a'), QString(30, 'b'), QString(30, 'c')}
                                     << QString(30, 'a') + ", " + QString(30, 'b') + ", " + QString(16, 'c') +
                                            "... is typing...";
        QTest::newRow("nobody") << QStringList() << QString();
    }
    void theTypingLine() {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QCOMPARE(RoomService::composeText(names), text);
    }

    void typingIsShownForTheOpenRoomOnly() {
        Chat chat;
        chat.storeRoom("r2");
        chat.receive({chat.room("r1"), chat.room("r2")});
        chat.open("r1");
        QSignalSpy typing(chat.service.get(), &RoomService::ComposeUpdated);
        const std::vector<std::shared_ptr<vantorel::Participant>> ann{chat.sdk.storedPerson(kAnn)};
        chat.service->RoomComposeUpdatedEvent(
            std::make_shared<vantorel::RoomComposeUpdate>(chat.room("r2"), ann));
        QCOMPARE(typing.count(), 0);
        chat.service->RoomComposeUpdatedEvent(
            std::make_shared<vantorel::RoomComposeUpdate>(chat.room("r1"), ann));
        chat.service->RoomComposeUpdatedEvent(std::make_shared<vantorel::RoomComposeUpdate>(
            chat.room("r1"), std::vector<std::shared_ptr<vantorel::Participant>>{}));
        QCOMPARE(typing.count(), 2);
        QCOMPARE(typing.at(0).at(0).toString(), QStringLiteral("Ann is typing..."));
        QCOMPARE(typing.at(1).at(0).toString(), QString());
    }

    void updatesKeepTheViewsOfLoadedMessages() {
        Chat chat;
        chat.receive({chat.room("r1")});
        chat.open("r1");
        chat.arrive(chat.message("m1", "r1", kMe, 1000), chat.room("r1"));
        chat.arrive(chat.message("m2", "r1", kAnn, 2000), chat.room("r1"));
        Message* own = chat.service->getMessageList()->findMessage("m1");
        QSignalSpy states(chat.service.get(), &RoomService::MessageStateUpdated);
        chat.sdk.sql("UPDATE messages SET status = ? WHERE id = 'm1';",
                     {vantorel::ChatMessageStatusDelivered});
        const auto delivered = chat.sdk.load("m1");
        chat.service->MessageDeliveredEvent(
            std::make_shared<vantorel::MessageDelivered>(delivered, chat.room("r1")));
        QCOMPARE(states.count(), 1);
        QCOMPARE(chat.service->getMessageList()->findMessage("m1"), own);
        QCOMPARE(own->getSdkMessage(), delivered);

        // An edit reaches the message in both lists.
        chat.sdk.sql("UPDATE messages SET content = 'edited' WHERE id = 'm2';");
        const auto edited = chat.sdk.load("m2");
        chat.service->handleMessageEdited(
            std::make_shared<vantorel::RoomMessageEdited>(chat.room("r1"), edited, false));
        QCOMPARE(chat.service->getMessageList()->findMessage("m2")->getSdkMessage(), edited);
        QCOMPARE(chat.service->getUnreadMessagesList()->findMessage("m2")->getSdkMessage(), edited);
    }

    void theOpenRoomsSelectionAnswersForItsList() {
        Chat chat;
        chat.receive({chat.room("r1")});
        chat.open("r1");
        chat.arrive(chat.message("m1", "r1", kAnn, 1000), chat.room("r1"));
        MessageList* list = chat.service->getMessageList();
        QVERIFY(!list->isAnyMessageSelected());
        list->onSelectClicked(QStringLiteral("m1"));
        QVERIFY(list->isSelected(QStringLiteral("m1")));
        QVERIFY(chat.service->getRoom("r1")->getMessageSelection()->contains(
            list->findMessage(QStringLiteral("m1"))->getSendTimestamp()));
    }

    void aDeletedMessage_data() {
        QTest::addColumn<bool>("keepEntry");
        QTest::newRow("entry kept") << true;
        QTest::newRow("entry removed") << false;
    }
    void aDeletedMessage() {
        QFETCH(bool, keepEntry);
        Chat chat;
        ON_CALL(*chat.sdk.engine, isFeatureEnabled(vantorel::FeatureKeepDeletedMessageEntryInMessageList))
            .WillByDefault(::testing::Return(keepEntry));
        ON_CALL(*chat.sdk.engine, getMessage(::testing::_)).WillByDefault([&chat](const std::string& id) {
            return chat.sdk.load(id);
        });
        chat.receive({chat.room("r1")});
        chat.open("r1");
        chat.arrive(chat.message("m1", "r1", kAnn, 1000), chat.room("r1"));
        chat.arrive(chat.message("m2", "r1", kAnn, 2000), chat.room("r1"));
        QSignalSpy counts(chat.service.get(), &RoomService::UnreadMessagesUpdated);
        chat.sdk.sql("UPDATE messages SET status = ? WHERE id = 'm2';", {vantorel::ChatMessageStatusDeleted});

        chat.service->handleRoomDeletedMessage(
            std::make_shared<vantorel::RoomDeleteMessageResp>(
                request(vantorel::CommonHeaderType::ROOM_DELETE_MESSAGE), chat.room("r1"), true),
            QStringLiteral("m2"));
        if (keepEntry) {
            QCOMPARE(chat.messageIds(), (QStringList{"m2", "m1"}));
            QVERIFY(chat.service->getMessageList()->findMessage("m2")->isDeleted());
            QVERIFY(chat.service->getUnreadMessagesList()->findMessage("m2")->isDeleted());
            QCOMPARE(counts.count(), 0);
        } else {
            QCOMPARE(chat.messageIds(), (QStringList{"m1"}));
            QCOMPARE(chat.unreadIds(), (QStringList{"m1"}));
            QCOMPARE(counts.count(), 1);
            QCOMPARE(counts.at(0).at(0).toInt(), 1);
        }
    }

    void fiveMessagesInABurstGiveOneNotification() {
        std::mutex mutex;
        std::vector<std::pair<std::size_t, std::chrono::steady_clock::time_point>> flushes;
        NotificationBatcher batcher(std::chrono::milliseconds(500),
                                    [&](const NotificationBatcher::Messages& batch) {
                                        const std::lock_guard lock(mutex);
                                        flushes.emplace_back(batch.size(), std::chrono::steady_clock::now());
                                    });
        messagestest::SdkChat sdk;
        std::chrono::steady_clock::time_point lastPush;
        for (int index = 0; index < 5; ++index) {
            if (index > 0) {
                QTest::qWait(100);
            }
            lastPush = std::chrono::steady_clock::now();
            batcher.push(sdk.message({.id = "m" + std::to_string(index), .userId = kAnn}));
        }
        const auto flushed = [&] {
            const std::lock_guard lock(mutex);
            return flushes.size();
        };
        TAVIMO_AWAIT_COMPARE(flushed(), std::size_t{1}, 30, "the notification batch's flush");
        const std::lock_guard lock(mutex);
        QCOMPARE(flushes.front().first, std::size_t{5});
        QVERIFY(flushes.front().second - lastPush >= std::chrono::milliseconds(500));
    }
};

TAVIMO_TEST_CLASS(RoomServiceTest);
#include "RoomServiceTest.moc"
