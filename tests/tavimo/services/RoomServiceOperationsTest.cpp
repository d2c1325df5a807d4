// What QML asks of the room service, over rooms and messages stored in a keyed main database:
// rooms opened, found and made for contact ids, the composed message sent with its echo, and
// the open room's pages as the user scrolls. The engine's send, page and delete requests are
// recorded; pages are answered from the stored messages by the SDK's own message query.

#include "tavimo/services/RoomService.h"

#include "QtLogLines.h"
#include "RoomServiceChat.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageList.h"
#include "communication-sdk/MessageQuery.h"
#include "communication-sdk/RoomMessages.h"
#include "objects/MessageLoader.h"
#include "support/TestRegistry.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/navigation/GuiPage.h"
#include "tavimo/navigation/PageTag.h"
#include "tavimo/navigation/RoomPage.h"
#include "tavimo/navigation/StatelessPage.h"

#include <QJSEngine>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using messagestest::kAnn;
using messagestest::kBob;
using roomservicetest::Chat;
using roomservicetest::request;

// 130 messages leave 110 older ones once two pages of ten are shown, so a scroll that asks for 120
// more reaches the end of the history within its last piece.
constexpr int kHistory = 130;

// (anchor, count) of a page request: the id of the message the page is to be older than, or
// empty for the newest page.
using PageRequest = std::pair<QString, std::uint32_t>;

// Pads the number to three digits, so 7 gives "m007" and the ids sort as text in the order of
// their numbers.
std::string messageId(int number) {
    return QStringLiteral("m%1").arg(number, 3, 10, QLatin1Char('0')).toStdString();
}

// The chat with the engine's requests recorded: pages are answered at once from the stored
// messages (m001 oldest … m130 newest in room r1) unless answering is off; then they are held.
struct RecordingChat : Chat {
    std::vector<PageRequest> pages;
    // Turned off, a request is still recorded in pages, but its answer waits in held until the
    // test calls answerHeld, so the test decides when a page arrives.
    bool answering = true;
    std::deque<std::function<void()>> held;
    // Nothing answers a send by itself: the test calls the stored callback, and may answer several
    // sends in another order than they were made.
    std::vector<std::pair<std::shared_ptr<vantorel::MessageNormal>, vantorel::ResultCallback>> sends;
    std::vector<vantorel::ResultCallback> roomDeletions;

    // Stores the messages and sets the engine's answers before r1 is handed to the service at the
    // end, so that whatever the service asks from then on is recorded. Tests that need no history
    // pass 0.
    explicit RecordingChat(int stored = kHistory) {
        using ::testing::_;
        // Read, so that the first page is not widened to hold them.
        for (int number = 1; number <= stored; ++number) {
            // The send time grows with the number, m001 at 1000 and m130 at 130000, which makes
            // the highest number the newest message.
            message(messageId(number), "r1", kAnn, 1000 * number);
            markRead(messageId(number));
        }
        ON_CALL(*sdk.engine, getMessages(_, _, _, _))
            .WillByDefault([this](std::shared_ptr<vantorel::MessageQuery> query, std::uint32_t offset,
                                  std::uint32_t count, vantorel::ResultCallback callback) {
                // A query without a room is neither recorded nor answered, so pages holds requests
                // for room messages alone and the tests can compare it as a whole.
                if (query->getRoom()) {
                    const auto& anchor = query->getOlderThan();
                    pages.emplace_back(anchor ? QString::fromStdString(anchor->messageId) : QString(), count);
                    // Query, offset, count and callback are captured by value because a held
                    // answer runs long after this call has returned. The messages are read from
                    // the database when the answer runs, not when the page was asked for.
                    auto answer = [this, query, offset, count, callback] {
                        callback(pageOf(query, offset, count));
                    };
                    if (answering) {
                        // Runs the callback before getMessages returns, so the service gets the
                        // answer before it has the request's id.
                        answer();
                    } else {
                        held.push_back(std::move(answer));
                    }
                }
                // Every request gets the same id; the tests tell requests apart by their order in
                // the recorded containers.
                return std::string("request");
            });
        ON_CALL(*sdk.engine, sendMessage(_, _, _))
            .WillByDefault([this](std::shared_ptr<vantorel::Room>, std::shared_ptr<vantorel::MessageNormal> message,
                                  vantorel::ResultCallback callback) {
                // The message is kept with its callback so that a test can read the id the service
                // gave it and look for that id among the shown rows.
                sends.emplace_back(std::move(message), std::move(callback));
                return std::string("request");
            });
        ON_CALL(*sdk.engine, deleteRoom(_, _, _))
            .WillByDefault([this](std::shared_ptr<vantorel::Room>, vantorel::ForceDeleteRoom,
                                  vantorel::ResultCallback callback) {
                // Holds the confirmation back, which lets a test look at the state between asking
                // for the deletion and the server's answer.
                roomDeletions.push_back(std::move(callback));
                return std::string("request");
            });
        sdk.storeCreatedRooms();
        receive({room("r1")});
    }

    // The SDK's page as its message query gives it: oldest first.
    std::shared_ptr<vantorel::GetMessagesResp> pageOf(const std::shared_ptr<vantorel::MessageQuery>& query,
                                                      std::uint32_t offset, std::uint32_t count) const {
        // The loader takes the count before the offset, the reverse of the engine's request, and
        // both as int; swapping them would still compile.
        return std::make_shared<vantorel::GetMessagesResp>(
            request(vantorel::CommonHeaderType::GET_MESSAGES),
            vantorel::MessageLoader(sdk.db, sdk.engine)
                .getMessages(query, static_cast<int>(count), static_cast<int>(offset)));
    }
    // Answers the page held longest.
    void answerHeld() {
        // Taken out of the queue before it runs, since an answer can lead the service to ask for
        // its next page, which may itself be added to held. A page must be waiting: front() of an
        // empty deque is undefined.
        const auto answer = std::move(held.front());
        held.pop_front();
        answer();
    }
    // Opens r1 and waits for its first page.
    void openFirstRoom(int shown = 10) {
        // The expected count is the smaller of ten and the number of messages stored in r1: 10 for
        // a history of 12 or 130, and 1 where a test stores a single message.
        open("r1");
        QTRY_COMPARE(messageIds().size(), shown);
    }
    // The open room's rows without the new-messages divider.
    QStringList shown() const { return rows().filter(QRegularExpression(QStringLiteral("^(?!new$)"))); }
    // A new message of Ann's, newer than every other.
    void newMessage(int number) { arrive(message(messageId(number), "r1", kAnn, 1000 * number), room("r1")); }
    // The view of a new room, not yet made on the server, as a page hands it to the service.
    Room* newRoom(const std::string& id) {
        // The room is stored but not listed. The service deletes the returned view when it drops
        // the room, so tests hold it in a QPointer, which then turns null.
        sdk.storeRoom({.id = id, .subject = id, .created = vantorel::RoomStatusNotCreated});
        return new Room(room(id), &messenger, &cache, service.get());
    }
    // Stores the room with one other member and no more; the service knows it only after the test
    // has passed it to receive.
    void storeDirectRoom(const std::string& id, const std::string& userId) {
        sdk.storeRoom({.id = id, .subject = ""});
        sdk.db->addUserToRoom(userId, id, 1);
    }
};

} // namespace

// Each test builds its own RecordingChat, so none depends on what another left behind. A plain
// comparison right after a call asserts that the effect is there when the call returns; the QTRY
// forms are for effects that come through the event loop.
class RoomServiceOperationsTest : public QObject {
    Q_OBJECT
private slots:
    // Takes one unmade room through the navigation stack. The active room follows the page on top,
    // while the room's place in the list follows whether its page is on the stack at all, so the
    // two change at different steps.
    void aRoomNotYetCreatedIsListedOnlyWhileItIsShownOrHasADraft() {
        RecordingChat chat;
        QPointer<Room> fresh = chat.newRoom("n1");
        QVERIFY(fresh != nullptr);
        QCOMPARE(chat.roomIds(), QStringList{"r1"});

        chat.stack.push(new RoomPage(fresh));
        QCOMPARE(chat.service->getActiveRoom(), fresh.data());
        QCOMPARE(chat.roomIds(), (QStringList{fresh->roomId(), "r1"}));
        // A page above it keeps it: its page is still on the stack.
        chat.stack.push(new StatelessPage(PageTag::Contacts));
        QCOMPARE(chat.service->getActiveRoom(), nullptr);
        QCOMPARE(chat.roomIds().size(), 2);

        // Opening the room again changes nothing.
        chat.service->activateRoom(fresh.data());
        // The spy and the request count start after the first activateRoom, which does make the
        // room active again from the contacts page; the repeated call alone is measured.
        QSignalSpy changed(chat.service.get(), &RoomService::ActiveRoomChanged);
        const std::size_t requests = chat.pages.size();
        chat.service->activateRoom(fresh.data());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(chat.pages.size(), requests);

        // Leaving it without writing, its page gone, removes it; its view goes.
        chat.stack.replace({new RoomPage(chat.service->getRoom("r1"))});
        QCOMPARE(chat.service->getActiveRoom(), chat.service->getRoom("r1"));
        QCOMPARE(chat.roomIds(), QStringList{"r1"});
        // The list is shorter as soon as the page is replaced, but the view is destroyed later, so
        // this has to wait.
        QTRY_VERIFY(fresh.isNull());

        // With a draft it stays.
        QPointer<Room> drafted = chat.newRoom("n2");
        chat.stack.replace({new RoomPage(drafted)});
        // The draft must be there before the page is replaced, because that is when the service
        // decides whether the room stays listed.
        drafted->setDraftText(QStringLiteral("Soon"));
        chat.stack.replace({new RoomPage(chat.service->getRoom("r1"))});
        QVERIFY(chat.roomIds().contains(drafted->roomId()));
    }

    // Opens the unmade room without a page on the stack, so its removal comes from clearActiveRoom
    // itself. The second half does the same with r1, which the service received as a listed room
    // and which must survive being closed.
    void closingTheOpenRoomRemovesAPlaceholderAndKeepsAListedRoom() {
        RecordingChat chat;
        QPointer<Room> fresh = chat.newRoom("n1");
        chat.service->activateRoom(fresh.data());
        QCOMPARE(chat.roomIds().size(), 2);
        QSignalSpy updates(chat.service.get(), &RoomService::RoomsUpdated);
        chat.service->clearActiveRoom();
        QCOMPARE(chat.service->getActiveRoom(), nullptr);
        QCOMPARE(chat.roomIds(), QStringList{"r1"});
        // Taking the placeholder out is announced once; a second signal would mean the list was
        // rebuilt twice for one close.
        QCOMPARE(updates.count(), 1);
        QTRY_VERIFY(fresh.isNull());

        chat.openFirstRoom();
        chat.service->clearActiveRoom();
        QCOMPARE(chat.roomIds(), QStringList{"r1"});
        QVERIFY(chat.service->getRoom("r1") != nullptr);
    }

    void aClosedRoomThatLeavesTheListTakesItsShownMessagesAlong() {
        RecordingChat chat;
        chat.storeRoom("r2");
        chat.receive({chat.room("r1"), chat.room("r2")});
        chat.openFirstRoom();
        chat.stack.replace({new StatelessPage(PageTag::Overview)});
        QCOMPARE(chat.service->getActiveRoom(), nullptr);
        // No room is open: the list keeps what it showed.
        QCOMPARE(chat.messageIds().size(), 10);
        // Taken before the new list arrives, as r1 can no longer be looked up by its id
        // afterwards.
        QPointer<Room> gone = chat.service->getRoom("r1");
        // The received list replaces the old one: r1 is missing from it and so leaves. The view
        // and the shown messages must be gone when receive returns, hence the checks without
        // waiting.
        chat.receive({chat.room("r2")});
        QVERIFY(gone.isNull());
        QCOMPARE(chat.service->getMessageList()->size(), 0);
    }

    void mayANewDirectRoomBeMade_data() {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("allowed");
        // Bob alone would be allowed, as the last row shows, so it is the second id that makes
        // this one fail.
        QTest::newRow("two people") << QStringList{"ann@example.org", "bob@example.org"} << false;
        QTest::newRow("nobody known") << QStringList{"nobody@example.org"} << false;
        QTest::newRow("a person with a listed direct room") << QStringList{"ann@example.org"} << false;
        QTest::newRow("a person without one") << QStringList{"bob@example.org"} << true;
    }
    // The answer is yes for exactly one known person who has no listed direct room. The room count
    // afterwards shows that asking neither made nor listed a room.
    void mayANewDirectRoomBeMade() {
        QFETCH(QStringList, ids);
        QFETCH(bool, allowed);
        RecordingChat chat;
        chat.storeDirectRoom("dm-ann", kAnn);
        chat.receive({chat.room("r1"), chat.room("dm-ann")});
        QCOMPARE(chat.service->canCreateNewDMRoom(ids), allowed);
        QCOMPARE(chat.roomIds().size(), 2);
    }

    // What the SDK would refuse is said before a room is made: titles it does not take.
    void aRoomTheSdkWouldRefuseIsNamedBeforeMaking_data() {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("subject");
        // Only whether this is empty matters: any text stands for an expected refusal, and the
        // wording itself is checked by its opening words in the test.
        QTest::addColumn<QString>("problem");
        const QStringList two{"ann@example.org", "bob@example.org"};
        const QString title = QStringLiteral("title");
        QTest::newRow("a plain title") << two << "Launch plans" << "";
        QTest::newRow("no title") << two << "" << "";
        QTest::newRow("blank at the end") << two << "Launch " << title;
        QTest::newRow("blank at the start") << two << " Launch" << title;
        QTest::newRow("only blanks") << two << "   " << title;
        QTest::newRow("a control character") << two << "Launch\tplans" << title;
        QTest::newRow("a private-use character") << two << QString::fromUtf8("Launch \uE000") << title;
        QTest::newRow("a noncharacter") << two << QString::fromUtf8("Launch \uFDD0") << title;
        QTest::newRow("letters beyond ASCII") << two << QString::fromUtf8("Zoë's café") << "";
        QTest::newRow("a team") << QStringList{"crew"} << "Crew" << "";
    }
    void aRoomTheSdkWouldRefuseIsNamedBeforeMaking() {
        QFETCH(QStringList, ids);
        QFETCH(QString, subject);
        QFETCH(QString, problem);
        RecordingChat chat(0);
        // The team is stored for every row, though just the last one names it; without it "crew"
        // would be an unknown id.
        chat.sdk.team("crew", "Crew", {kAnn, kBob});
        const QString said = chat.service->roomCreationProblem(ids, subject);
        if (problem.isEmpty()) {
            QCOMPARE(said, QString());
        } else {
            QVERIFY2(said.startsWith("A title cannot"), qPrintable(said));
        }
    }

    // Checks the ranking: a direct room goes before the others, a room with a team comes last, and
    // between equals the later last message wins. The best room is never put first in the lists
    // below, except where it is alone, so taking the first entry would fail.
    void theBestOfSeveralRooms() {
        RecordingChat chat(0);
        chat.sdk.storeRoom({.id = "g2", .subject = "Newer"});
        chat.storeDirectRoom("d1", kBob);
        chat.sdk.storeRoom({.id = "t1", .subject = "Team"});
        chat.sdk.team("crew", "Crew", {kAnn, kBob});
        chat.sdk.db->addTeamToRoom("crew", "t1");
        // Gives the room a last message of Ann's sent at the given time, which is the time the
        // rooms are compared by.
        const auto last = [&chat](const std::string& roomId, std::int64_t sent) {
            return chat.room(roomId, chat.message(roomId + "-last", roomId, kAnn, sent));
        };
        chat.receive({last("r1", 5000), last("g2", 9000), last("d1", 1000), last("t1", 20000)});
        const auto rooms = [&chat](const QStringList& ids) {
            QList<Room*> list;
            for (const QString& id : ids) {
                list << chat.service->getRoom(id);
            }
            return list;
        };
        const auto best = [&](const QStringList& ids) {
            Room* room = chat.service->selectBestRoom(rooms(ids));
            return room != nullptr ? room->roomId() : QString();
        };
        // d1 wins although its last message, at 1000, is the oldest of the three.
        QCOMPARE(best({"g2", "d1", "r1"}), QStringLiteral("d1"));
        // t1 has the latest message, at 20000, but holds a team, so the choice is between g2 at
        // 9000 and r1 at 5000.
        QCOMPARE(best({"t1", "r1", "g2"}), QStringLiteral("g2"));
        QCOMPARE(best({"t1"}), QStringLiteral("t1"));
        QCOMPARE(best({}), QString());
    }

    // Sends two messages and answers them in reverse order, the second accepted and the first
    // refused, so that a failure which removed the newest echo, or all of them, would show.
    void aSentMessageShowsAtOnceAndLeavesAgainWhenTheSendFails() {
        RecordingChat chat;
        chat.openFirstRoom();
        Room* room = chat.service->getActiveRoom();
        room->setDraftText(QStringLiteral("Hello"));
        chat.service->sendMessage();
        QCOMPARE(chat.sends.size(), std::size_t{1});
        const QString echo = QString::fromStdString(chat.sends[0].first->getMessageId());
        QVERIFY(!echo.isEmpty());
        // The ten messages of the first page and the echo, there before the engine has answered
        // anything.
        QCOMPARE(chat.shown().size(), 11);
        QVERIFY(chat.shown().contains(echo));
        QVERIFY2(!room->hasDraft(), "the composer is empty");

        room->setDraftText(QStringLiteral("World"));
        chat.service->sendMessage();
        const QString kept = QString::fromStdString(chat.sends[1].first->getMessageId());
        chat.sends[1].second(std::make_shared<vantorel::RoomSendMessageResp>(
            request(vantorel::CommonHeaderType::ROOM_SEND_MESSAGE), chat.room("r1")));
        // The third argument makes this a failed answer. It belongs to the first message, so its
        // echo goes while the second stays: ten stored messages and one sent make 11 again.
        chat.sends[0].second(std::make_shared<vantorel::RoomSendMessageResp>(
            request(vantorel::CommonHeaderType::ROOM_SEND_MESSAGE), chat.room("r1"), "refused"));
        QTRY_VERIFY(!chat.shown().contains(echo));
        QVERIFY(chat.shown().contains(kept));
        QCOMPARE(chat.shown().size(), 11);

        // The next page starts below the oldest message of the pages, whatever was sent since.
        chat.service->updateMessages(false, 10);
        // The first page ran from m130 down to m121, so m121 is the anchor; an echo's id must not
        // take its place.
        QCOMPARE(chat.pages.back(), PageRequest("m121", 10));

        // Nothing to send.
        contactstest::QtLogLines log;
        chat.service->sendMessage();
        QCOMPARE(log.count(QStringLiteral("Trying to send a message but no draft is available")), 1);
        QCOMPARE(chat.sends.size(), std::size_t{2});
    }

    // The expected counts fit one and a half times the speed, cut to a whole number, plus one, and
    // at least ten: 40 gives 60 and so 61, 119.5 / 1.5 gives 119.5 and so 120, and 2 gives 3,
    // raised to 10. Negative speed is scrolling up.
    void scrollingNearTheTopLoadsAheadInPiecesOfFifty_data() {
        QTest::addColumn<double>("secondsFromTop");
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("animation");
        QTest::addColumn<bool>("pageOnItsWay");
        QTest::addColumn<QList<PageRequest>>("expected");
        // Twenty messages are shown, down to m111. The first 50 are m110 to m061, so the second
        // piece is asked for below m061.
        QTest::newRow("fast: 61 in two")
            << 0.2 << -40.0 << false << false << QList<PageRequest>{{"m111", 50}, {"m061", 11}};
        QTest::newRow("faster: 120 in three") << 0.2 << -(119.5 / 1.5) << false << false
                                              << QList<PageRequest>{{"m111", 50}, {"m061", 50}, {"m011", 20}};
        QTest::newRow("slow: at least 10")
            << 0.2 << -2.0 << false << false << QList<PageRequest>{{"m111", 10}};
        QTest::newRow("far from the top") << 0.6 << -40.0 << false << false << QList<PageRequest>{};
        QTest::newRow("while animating") << 0.2 << -40.0 << true << false << QList<PageRequest>{};
        QTest::newRow("scrolling down") << 0.2 << 5.0 << false << false << QList<PageRequest>{};
        // The page of 30 already asked for covers the ten that this slow scroll wants, so nothing
        // is added.
        QTest::newRow("a larger page on its way") << 0.2 << -2.0 << false << true << QList<PageRequest>{};
    }
    void scrollingNearTheTopLoadsAheadInPiecesOfFifty() {
        QFETCH(double, secondsFromTop);
        QFETCH(double, speed);
        QFETCH(bool, animation);
        QFETCH(bool, pageOnItsWay);
        QFETCH(QList<PageRequest>, expected);
        RecordingChat chat;
        chat.openFirstRoom();
        chat.service->updateMessages(false, 10);
        QTRY_COMPARE(chat.messageIds().size(), 20);
        if (pageOnItsWay) {
            // Must be off before the next request, or that page would have arrived by the time of
            // the scroll.
            chat.answering = false;
            chat.service->updateMessages(false, 30);
        }
        // Skips the requests made while setting up. The lambda reads the vector afresh on each
        // call, since it grows while the pieces come in.
        const std::size_t before = chat.pages.size();
        const auto made = [&chat, before] {
            return QList<PageRequest>(chat.pages.begin() + static_cast<std::ptrdiff_t>(before),
                                      chat.pages.end());
        };
        chat.service->onScrollChanged(secondsFromTop, speed, animation);
        // Each piece is asked for once the one before has arrived, below its oldest message.
        QCOMPARE(made(), expected.mid(0, 1));
        QTRY_COMPARE(made(), expected);
        int asked = 0;
        for (const PageRequest& page : expected) {
            asked += static_cast<int>(page.second);
        }
        if (!pageOnItsWay) {
            // The cap matters for the 120: the last piece asks for 20 below m011, where ten are
            // left, so 130 rows are shown and not 140.
            QTRY_COMPARE(chat.messageIds().size(), std::min(20 + asked, kHistory));
        }
    }

    // Page requests go to the engine one at a time: the 10 is held there while the 20 waits inside
    // the service. A reset must overtake both, or a reopened room would stay blank until the old
    // page came.
    void aResetDropsThePagesOnTheirWayAndWaitsForNone() {
        RecordingChat chat;
        chat.openFirstRoom();
        chat.answering = false;
        chat.service->updateMessages(false, 10);
        chat.service->updateMessages(false, 20);
        QCOMPARE(chat.pages.back(), PageRequest("m121", 10));
        QCOMPARE(chat.held.size(), std::size_t{1});

        // Reopened: the newest page goes at once, the pages of the old list never.
        contactstest::QtLogLines log;
        chat.service->updateMessages(true, 10);
        QCOMPARE(chat.pages.back(), PageRequest("", 10));
        // Held answers come out oldest first, so this is the page of the list before the reset. It
        // is dropped and logged; the next answer brings the newest page.
        chat.answerHeld();
        QTRY_COMPARE(log.count(QStringLiteral("Discarding message load")), 1);
        chat.answerHeld();
        QTRY_COMPARE(chat.messageIds().size(), 10);
        QCOMPARE(chat.messageIds().first(), QStringLiteral("m130"));
        // The opening page, the one below m121 and the newest page again; the waiting 20 never
        // reached the engine.
        QCOMPARE(chat.pages.size(), std::size_t{3});
    }

    // Of 12 messages the first page shows m012 to m003. The three requests queue up: the one below
    // m003 brings the last two, the one below m001 brings none, and with that the third is dropped
    // unsent.
    void aPageWithoutMessagesEndsThePagesWaiting() {
        RecordingChat chat(12);
        chat.openFirstRoom();
        contactstest::QtLogLines log;
        for (int page = 0; page < 3; ++page) {
            chat.service->updateMessages(false, 10);
        }
        QTRY_COMPARE(log.count(QStringLiteral("applying new messages with 0 messages")), 1);
        QCOMPARE(chat.messageIds().size(), 12);
        QCOMPARE(chat.pages, (std::vector<PageRequest>{{"", 10}, {"m003", 10}, {"m001", 10}}));
    }

    void newMessagesLeaveTheNextPageInPlaceAndNoRowComesTwice() {
        RecordingChat chat;
        chat.openFirstRoom();
        chat.newMessage(131);
        chat.newMessage(132);
        chat.service->updateMessages(false, 10);
        QCOMPARE(chat.pages.back(), PageRequest("m121", 10));
        // Ten from the first page, the two new ones, and m120 to m111 from the page just loaded.
        QTRY_COMPARE(chat.messageIds().size(), 22);
        QCOMPARE(chat.messageIds().first(), QStringLiteral("m132"));
        QCOMPARE(chat.messageIds().last(), QStringLiteral("m111"));
        QCOMPARE(chat.messageIds().removeDuplicates(), 0);

        // What the screen can show is loaded already, or loads at least ten.
        const std::size_t before = chat.pages.size();
        chat.service->onVisibleMessagesChanged(4.2);
        QCOMPARE(chat.pages.size(), before);
        // 29.6 rows on the screen round up to 30, more than the 22 loaded. The request is for the
        // full 30, not for the 8 that are missing.
        chat.service->onVisibleMessagesChanged(29.6);
        QCOMPARE(chat.pages.back(), PageRequest("m111", 30));
    }

    // The search loads in pieces of 50: m120 to m071, m070 to m021, then the remaining 20, which
    // hold m010. It stops there because the message is found, not because the history has ended.
    void scrollingToAMessageLoadsOlderPagesUntilItIsThere() {
        RecordingChat chat;
        chat.openFirstRoom();
        QSignalSpy centre(chat.service.get(), &RoomService::MessageListScrollCenter);
        chat.service->scrollToMessage(QStringLiteral("m010"));
        QTRY_VERIFY(chat.messageIds().contains(QStringLiteral("m010")));
        // Row 0 is the newest message and cannot be m010, so a signal with index 0 does not count
        // as the answer.
        QTRY_VERIFY(!centre.isEmpty() && centre.last().first().toInt() != 0);
        QCOMPARE(chat.pages, (std::vector<PageRequest>{{"", 10}, {"m121", 50}, {"m071", 50}, {"m021", 50}}));
        MessageList* list = chat.service->getMessageList();
        const int index = centre.last().first().toInt();
        // Looks the message up at the signalled index instead of expecting a fixed number, as the
        // list can also hold a divider row.
        QCOMPARE(list->at(index)->getId(), QStringLiteral("m010"));

        // A message that is not there: older pages until the room has none.
        contactstest::QtLogLines log;
        chat.service->scrollToMessage(QStringLiteral("m999"));
        QTRY_COMPARE(log.count(QStringLiteral("applying new messages with 0 messages")), 1);
        // One request more than before: everything down to m001 is loaded, so a single empty page
        // ends the search.
        QCOMPARE(chat.pages.size(), std::size_t{5});
        QCOMPARE(chat.pages.back(), PageRequest("m001", 50));

        chat.service->scrollToMessage(QString());
        // The cast picks the overload that takes a message; each overload reports its own kind of
        // missing target in the log.
        chat.service->scrollToMessage(static_cast<Message*>(nullptr));
        QCOMPARE(log.count(QStringLiteral("Cannot scroll to nonexistent message")), 1);
        QCOMPARE(log.count(QStringLiteral("Trying to scroll to null message!")), 1);
    }

    // As the attachment browser does: the room is opened and the message asked for at once,
    // before its first page has arrived, which brings the whole short history; the search's own
    // page then finds nothing older.
    void aMessageAskedForAsTheRoomOpensIsCentredOnceItsPageArrives() {
        RecordingChat chat(5);
        QSignalSpy centre(chat.service.get(), &RoomService::MessageListScrollCenter);
        chat.open(QStringLiteral("r1"));
        chat.service->scrollToMessage(QStringLiteral("m003"));
        QTRY_VERIFY(!centre.isEmpty() && centre.last().first().toInt() != 0);
        // The anchor m001 shows that the search waited for the first page: before it arrived there
        // was no oldest message to start below.
        QCOMPARE(chat.pages.at(1), PageRequest("m001", 50));
        QCOMPARE(chat.service->getMessageList()->at(centre.last().first().toInt())->getId(), QStringLiteral("m003"));
    }

    void theFallbackLoadCallsBackOnlyWithAFunction() {
        RecordingChat chat;
        chat.openFirstRoom();
        contactstest::QtLogLines log;
        // Called without an argument it only logs; the page count below shows that no messages
        // were requested either.
        chat.service->fallbackLoadMoreMessages();
        QCOMPARE(log.count(QStringLiteral("called with invalid callback")), 1);
        QCOMPARE(chat.pages.size(), std::size_t{1});

        QJSEngine engine;
        // Starts as false, so that true can only come from the callback having run.
        engine.globalObject().setProperty(QStringLiteral("loaded"), false);
        const QJSValue done = engine.evaluate(QStringLiteral("(function() { loaded = true; })"));
        QVERIFY(done.isCallable());
        chat.service->fallbackLoadMoreMessages(done);
        QCOMPARE(chat.pages.back(), PageRequest("m121", 10));
        QTRY_VERIFY(engine.globalObject().property(QStringLiteral("loaded")).toBool());
        QCOMPARE(chat.messageIds().size(), 20);
    }

    // Me as the author appears in neither list: Bob has read the message and Ann has not. An
    // unknown id, an empty one and a closed room all give an empty list.
    void whoReadAMessageOfTheOpenRoom() {
        RecordingChat chat(0);
        chat.sdk.storeMessage({.id = "m1", .userId = messagestest::kMe, .status = vantorel::ChatMessageStatusDelivered});
        // The read receipt is stored under the global id, so m1 has to be linked to g1 for Bob's
        // reading to be found through m1.
        chat.sdk.db->setMessageGlobalId("g1", "m1");
        chat.sdk.readBy("g1", kBob);
        chat.openFirstRoom(1);
        QCOMPARE(chat.service->getMessageReadBy(QStringLiteral("m1")), QStringList{QString::fromStdString(kBob)});
        QCOMPARE(chat.service->getMessageNotReadBy(QStringLiteral("m1")), QStringList{QString::fromStdString(kAnn)});
        QCOMPARE(chat.service->getMessageReadBy(QStringLiteral("m2")), QStringList());
        QCOMPARE(chat.service->getMessageReadBy(QString()), QStringList());
        chat.service->clearActiveRoom();
        QCOMPARE(chat.service->getMessageReadBy(QStringLiteral("m1")), QStringList());
    }

    // Deleting happens in two steps: the overview is shown and the room closed at once, while the
    // room leaves the list only when the engine's callback reports success.
    void deletingTheOpenRoomShowsTheOverviewAndDropsTheRoomOnceConfirmed() {
        RecordingChat chat;
        chat.openFirstRoom();
        QPointer<Room> room = chat.service->getActiveRoom();
        QSignalSpy left(chat.service.get(), &RoomService::RoomLeft);
        chat.service->deleteActiveRoom();
        const auto* top = qobject_cast<GuiPage*>(chat.stack.peek());
        QVERIFY(top != nullptr);
        QCOMPARE(top->pageTag(), PageTag::Overview);
        QCOMPARE(chat.service->getActiveRoom(), nullptr);
        QCOMPARE(chat.roomDeletions.size(), std::size_t{1});

        chat.roomDeletions[0](std::make_shared<vantorel::RoomDeleteResp>(
            request(vantorel::CommonHeaderType::ROOM_DELETE), true));
        QTRY_COMPARE(left.count(), 1);
        // Needs no wait of its own: by the time RoomLeft has been seen, the room is already off
        // the list. Its view is destroyed later.
        QCOMPARE(chat.roomIds(), QStringList());
        QTRY_VERIFY(room.isNull());
    }
};

TAVIMO_TEST_CLASS(RoomServiceOperationsTest);
#include "RoomServiceOperationsTest.moc"
