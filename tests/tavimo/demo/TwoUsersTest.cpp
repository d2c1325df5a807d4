// Two users' programs side by side, as scripts/run and scripts/run --user bob start them:
// Alice's and Bob's own windows, each on an X server of its own, enrolled at the demo
// organisation and driven by object names through the window driver. Each finds the room
// the organisation's colleague opened for them in the side menu, opens it from there and
// reads the greeting; the two talk in it, Alice's mention of Bob reaching him as a pill;
// Alice's open room reads Bob's next message at once; a message in a room Bob is not reading
// badges that room and notifies him (his program on a session bus with a notification
// server), one in the room he reads does neither; the side menu's search finds the room by
// its subject and only it.

#include "DemoFlow.h"
#include "DriverSteps.h"
#include "UserWindow.h"
#include "support/NotificationDaemonMock.h"
#include "support/TestRegistry.h"

#include <QJsonObject>
#include <QtTest>

using namespace driversteps;

namespace {
// A mention of a person drawn as the program's pill.
const QString kMentionPill = QStringLiteral("src=\"image://mention/");
const QString kReadText = QStringLiteral("Once more in Welcome");
const QString kOtherRoomText = QStringLiteral("Over here in our own room");
} // namespace

class TwoUsersTest : public DemoFlow {
    Q_OBJECT
public:
    TwoUsersTest() : DemoFlow(QStringLiteral("The two programs' flow"), {&alice_, &bob_}) {}

private slots:
    // The colleague's greeting leaves the room unread until its user has looked at it for two
    // seconds at its newest message in the active window.
    void eachOpensTheWelcomeRoomFromTheSideMenu() {
        for (UserWindow* user : {&alice_, &bob_}) {
            const QString failed = walk(
                *user, {waitFor(QStringLiteral("roomListModel"), QStringLiteral("count"), QStringLiteral("1"),
                                kOverSipMilliseconds),
                        waitForText(QStringLiteral("Welcome")),
                        waitFor(QStringLiteral("unreadBadge"), QStringLiteral("visible"), QStringLiteral("true"),
                                kOverSipMilliseconds),
                        click(QStringLiteral("room_0")),
                        waitFor(QStringLiteral("roomNameItem"), QStringLiteral("text"), QStringLiteral("Welcome"),
                                kShownMilliseconds),
                        waitForTextHeld(QStringLiteral("messageText"), QStringLiteral("Welcome")),
                        waitGone(QStringLiteral("unreadBadge"), kShownMilliseconds)});
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
    }

    // Alice writes with an emoji and a mention of Bob and sends with Enter while Bob has the
    // room open; Bob answers. Pictures of both windows at the end stay in the working folder as
    // "two-users-<user>-room.png".
    void theTwoTalkInTheRoom() {
        const QString failed = play(
            {{&alice_, {click(QStringLiteral("messageTextEdit")), type(QStringLiteral("Hello Bob \U0001F600 @Bob"))}},
             // The typing line names people by their first names.
             {&bob_, {waitFor(QStringLiteral("isTyping"), QStringLiteral("text"), QStringLiteral("Alice is typing..."),
                              kOverSipMilliseconds)}},
             {&alice_,
              // Enter takes the mention search's first match as a pill; the next one sends.
              {key(QStringLiteral("Return")),
               waitFor(QStringLiteral("messageTextEdit"), QStringLiteral("text"), kMentionPill, kShownMilliseconds,
                       QStringLiteral("waitContains")),
               mark(QStringLiteral("sendStatus"), QStringLiteral("text")), key(QStringLiteral("Return")),
               // However briefly it was shown.
               waitPassed(QStringLiteral("sendStatus"), QStringLiteral("text"), QStringLiteral("Sending"),
                          kShownMilliseconds),
               waitFor(QStringLiteral("sendStatus"), QStringLiteral("text"), QStringLiteral("Sent"),
                       kOverSipMilliseconds),
               waitFor(QStringLiteral("messageTextEdit"), QStringLiteral("length"), QStringLiteral("0"),
                       kShownMilliseconds)}},
             {&bob_,
              {waitForTextHeld(QStringLiteral("messageText"), QStringLiteral("Hello Bob ")),
               // The emoji drawn as the program's picture of it, not as a character of a font.
               waitForTextHeld(QStringLiteral("messageText"), QStringLiteral(R"(src="/images/emoji/1f600.svg#1f600")")),
               waitForTextHeld(QStringLiteral("messageText"), kMentionPill),
               click(QStringLiteral("messageTextEdit")), type(QStringLiteral("Hi Alice")),
               key(QStringLiteral("Return"))}},
             {&alice_, {waitForTextHeld(QStringLiteral("messageText"), QStringLiteral("Hi Alice"))}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        for (UserWindow* user : {&alice_, &bob_}) {
            const QString notSaved = savePicture(*user, QStringLiteral("two-users-%1-room.png").arg(user->name()));
            QVERIFY2(notSaved.isEmpty(), qPrintable(notSaved));
        }
    }

    // While Alice reads the room at its newest message in the active window, Bob's next
    // message there is read at once.
    void theOpenRoomReadsArrivalsAtOnce() {
        const QString failed = play({{&bob_, {type(QStringLiteral("Still here")), key(QStringLiteral("Return"))}},
                                     {&alice_,
                                      {waitForTextHeld(QStringLiteral("messageText"), QStringLiteral("Still here")),
                                       waitGone(QStringLiteral("unreadBadge"), kShownMilliseconds)}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // Bob reads "Welcome" at its newest message while Alice writes there, then makes their
    // direct room and writes there: his side menu lists that room on top, badged, and his
    // notification server shows that message alone.
    void aMessageInAnotherRoomBadgesAndNotifies() {
        notifications_.clearCalls();
        QList<QJsonObject> otherRoom = openNewConversation();
        otherRoom << pickPerson(QStringLiteral("Bob"), 0)
                  << waitShown(QStringLiteral("createButton"), QStringLiteral("text"), QStringLiteral("Create"))
                  << click(QStringLiteral("createButton"))
                  << sendInOpenedRoom(QStringLiteral("Bob Demo"), kOtherRoomText);
        const QString failed = play(
            {{&alice_, {click(QStringLiteral("messageTextEdit")), type(kReadText), key(QStringLiteral("Return"))}},
             {&bob_, {waitForTextHeld(QStringLiteral("messageText"), kReadText)}},
             {&alice_, otherRoom},
             {&bob_,
              {waitOverSip(QStringLiteral("roomListModel"), QStringLiteral("count"), QStringLiteral("2")),
               waitOverSip(QStringLiteral("room_0/name"), QStringLiteral("text"), QStringLiteral("Alice Demo")),
               waitShown(QStringLiteral("room_0/unreadBadge"), QStringLiteral("visible"), QStringLiteral("true")),
               waitShown(QStringLiteral("roomNameItem"), QStringLiteral("text"), QStringLiteral("Welcome"))}}});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const auto shown = [&] { return notifications_.notifyCalls(); };
        QVERIFY2(QTest::qWaitFor([&] { return !shown().isEmpty(); }, kOverSipMilliseconds),
                 "Bob's notification server showed nothing within two minutes");
        // A notification of the room he reads would have come before, or in the same batch.
        QCOMPARE(shown().size(), 1);
        const QVariantList notified = shown().constFirst();
        QCOMPARE(notified.at(NotificationDaemonMock::Summary).toString(),
                 QStringLiteral("New message from Alice Demo"));
        QCOMPARE(notified.at(NotificationDaemonMock::Body).toString(), kOtherRoomText);
    }

    void theSideMenuSearchFindsTheRoomBySubject() {
        const QString failed = walk(
            alice_, {click(QStringLiteral("searchButtom")),
                     waitFor(QStringLiteral("roomSearchText"), QStringLiteral("activeFocus"), QStringLiteral("true"),
                             kShownMilliseconds),
                     type(QStringLiteral("Welc")),
                     waitFor(QStringLiteral("roomListModel"), QStringLiteral("count"), QStringLiteral("1"),
                             kShownMilliseconds),
                     type(QStringLiteral("xyz")),
                     waitFor(QStringLiteral("roomListModel"), QStringLiteral("count"), QStringLiteral("0"),
                             kShownMilliseconds)});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

protected:
    QString prepare() override {
        if (!notifications_.start()) {
            return QStringLiteral("the notification server for Bob did not start");
        }
        bob_.setSessionBus(notifications_.address());
        return {};
    }

private:
    NotificationDaemonMock notifications_;
    UserWindow alice_{QStringLiteral("alice")};
    UserWindow bob_{QStringLiteral("bob")};
};

TAVIMO_TEST_CLASS(TwoUsersTest);

#include "TwoUsersTest.moc"
