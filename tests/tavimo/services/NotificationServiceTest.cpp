/*
 * Checks which desktop notifications the service sends and how it reacts to their buttons, with a
 * mock in the place of the notification daemon. The mock runs for the whole class, while init()
 * and cleanup() give each test a service of its own on the mock's connection. Outgoing calls
 * arrive asynchronously, so a test first waits for the expected number of recorded calls and only
 * then reads their arguments by position. In the other direction a test invokes a button by
 * notification id and action key and watches the service's signals. The id that the mock gave out
 * last links a notification to its later replacement, closing or button.
 */
#include "tavimo/services/NotificationService.h"

#include "MockEngine.h"
#include "MockFactory.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "misc/log.h"
#include "support/NotificationDaemonMock.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QtTest>
#include <thread>

namespace {

using enum NotificationDaemonMock::NotifyArgument;

using NewMessage = NotificationService::NewMessage;

// One batch passed to a single showNewMessages() call, and the one notification expected for it.
// The actions alternate key and label: "ShowRoom=room-d" is the key that comes back when the
// button labelled "Show" is pressed.
struct MessagesCase {
    const char* name;
    QList<NewMessage> messages;
    QString title;
    QString text;
    QStringList actions;
};

} // namespace

class NotificationServiceTest : public QObject {
    Q_OBJECT
private slots:
    // The mock must run before init() asks for its connection. If it does not start, QtTest runs
    // none of the test functions.
    void initTestCase() { QVERIFY(mock_.start()); }

    // Calls recorded by the test before are dropped, so that the counts awaited in each test start
    // at zero.
    void init() {
        mock_.clearCalls();
        service_ = std::make_unique<NotificationService>(nullptr, mock_.connection());
    }

    // Runs after a failed test too. Without it the old service would still exist while init()
    // constructs the next one on the same connection.
    void cleanup() { service_.reset(); }

    void newMessagesAreToldOneByOneOrAsABatch() {
        // A direct room comes without a subject: its title names the sender alone, while the group
        // titles below name the subject and the sender.
        const NewMessage direct{QStringLiteral("room-d"), QString(), true, QStringLiteral("Ann Lee"),
                                QStringLiteral("See you at 5")};
        const NewMessage inZeta{QStringLiteral("room-z"), QStringLiteral("Zeta"), false,
                                QStringLiteral("Bo Ek"), QStringLiteral("one")};
        const NewMessage inAlpha{QStringLiteral("room-a"), QStringLiteral("Alpha"), false,
                                 QStringLiteral("Cy Oz"), QStringLiteral("two")};
        // A single message shows its own text, several show a count and the subjects, each subject
        // once. The ShowRoom key carries a room id only if the whole batch is from one room: Zeta,
        // Alpha, Zeta gives "3 New messages", "Alpha, Zeta" and an empty id, while Alpha twice
        // keeps room-a.
        const QList<MessagesCase> cases{
            {"one in a direct room",
             {direct},
             "New message from Ann Lee",
             "See you at 5",
             {"ShowRoom=room-d", "Show"}},
            {"one in a group", {inZeta}, "New message in Zeta by Bo Ek", "one", {"ShowRoom=room-z", "Show"}},
            {"three in two rooms, subjects sorted",
             {inZeta, inAlpha, inZeta},
             "3 New messages",
             "New messages in: Alpha, Zeta",
             {"ShowRoom=", "Show"}},
            {"two in one room",
             {inAlpha, inAlpha},
             "2 New messages",
             "New messages in: Alpha",
             {"ShowRoom=room-a", "Show"}},
        };
        // The batches are all sent before the first check, so the notification at index i belongs
        // to case i only as long as each batch makes exactly one call and their order is kept.
        for (const MessagesCase& messages : cases) {
            service_->showNewMessages(messages.messages);
        }
        QTRY_COMPARE_WITH_TIMEOUT(mock_.notifyCalls().size(), cases.size(), 10000);
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const QVariantList sent = mock_.notifyCalls().at(i);
            // Passed to the checks so that a failure names the batch and not just the line in the
            // loop.
            const QByteArray context = cases[i].name;
            QVERIFY2(sent.at(Summary).toString() == cases[i].title, context);
            QVERIFY2(sent.at(Body).toString() == cases[i].text, context);
            QVERIFY2(sent.at(Actions).toStringList() == cases[i].actions, context);
            QVERIFY2(sent.at(ReplacesId).toUInt() == 0, context); // messages never replace each other
        }
    }

    void noMessageTextReachesTheLog() {
        const QString secret = QStringLiteral("the launch code is 0000");
        // The list is static and outlives a test, so lines of an earlier run are removed first.
        capturedLog().clear();
        const QtMessageHandler previous = qInstallMessageHandler(&capture);
        service_->showNewMessages(QList<NewMessage>{
            {QStringLiteral("room-d"), QString(), true, QStringLiteral("Ann Lee"), secret}});
        QTRY_COMPARE_WITH_TIMEOUT(mock_.notifyCalls().size(), 1, 10000);
        // The spy is made only after the button is invoked, which relies on the service hearing of
        // it no sooner than wait() runs the event loop.
        mock_.invoke(mock_.lastShownId(), QStringLiteral("ShowRoom=room-d"));
        QSignalSpy shown(service_.get(), &NotificationService::showRoom);
        QVERIFY(shown.wait(10000));
        qInstallMessageHandler(previous);
        // Shows that the text did pass through the service. Without this the search of the log
        // would also succeed for a message that was never handled.
        QCOMPARE(mock_.notifyCalls().at(0).at(Body).toString(), secret);
        for (const QString& line : capturedLog()) {
            QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    void aMessageThatBecomesVisibleAndThenExpiresKeepsOneNotification() {
        const auto room = std::make_shared<vantorel::Room>("Alpha", false, engine_);
        const auto message = std::make_shared<vantorel::MessageNormal>("not for the notification", engine_);
        // The last argument selects the text: 0 gives "Message is now available", the 1 further
        // down gives "Message is no longer available".
        service_->showMessageExpiry(std::make_shared<vantorel::MessageExpiryUpdate>(message, room, 0));
        QTRY_COMPARE_WITH_TIMEOUT(mock_.notifyCalls().size(), 1, 10000);
        // Read before the second update is sent, because that one has to name this id as the
        // notification it replaces.
        const uint shown = mock_.lastShownId();
        service_->showMessageExpiry(std::make_shared<vantorel::MessageExpiryUpdate>(message, room, 1));
        QTRY_COMPARE_WITH_TIMEOUT(mock_.notifyCalls().size(), 2, 10000);

        const QString roomId = QString::fromStdString(room->getRoomId());
        const QStringList texts{"Message is now available", "Message is no longer available"};
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QVariantList sent = mock_.notifyCalls().at(i);
            QCOMPARE(sent.at(Summary).toString(), QStringLiteral("Alpha"));
            // The body is compared as a whole, so the message's own text cannot appear beside the
            // fixed sentence.
            QCOMPARE(sent.at(Body).toString(), texts[i]);
            QCOMPARE(sent.at(Actions).toStringList(), QStringList({"ShowRoom=" + roomId, "Show"}));
        }
        QCOMPARE(mock_.notifyCalls().at(1).at(ReplacesId).toUInt(), shown); // tagged with the message's id
    }

    void theIncomingAndTheMissedCallShareTheCallsNotification() {
        const auto call = callWith(vantorel::CallStateIncoming);
        service_->showIncomingCall(call);
        QTRY_COMPARE_WITH_TIMEOUT(mock_.notifyCalls().size(), 1, 10000);
        const QString id = QString::fromStdString(call->getId());
        const QVariantList incoming = mock_.notifyCalls().at(0);
        QCOMPARE(incoming.at(Summary).toString(), QStringLiteral("Incoming call"));
        QCOMPARE(incoming.at(Body).toString(), QStringLiteral("Incoming call from Ann Lee"));
        QCOMPARE(incoming.at(Actions).toStringList(),
                 QStringList({"AnswerCall=" + id, "Answer", "RejectCall=" + id, "Reject"}));
        const uint shown = mock_.lastShownId();

        // Showing the same call again must replace its notification and not add a second one, so
        // the second Notify call carries the id of the first.
        service_->showIncomingCall(call);
        service_->showMissedCall(std::make_shared<vantorel::CallResp>(call, ann_));
        QTRY_COMPARE_WITH_TIMEOUT(mock_.notifyCalls().size(), 3, 10000);
        QCOMPARE(mock_.notifyCalls().at(1).at(ReplacesId).toUInt(), shown);
        const QVariantList missed = mock_.notifyCalls().at(2);
        QCOMPARE(missed.at(ReplacesId).toUInt(), shown);
        QCOMPARE(missed.at(Summary).toString(), QStringLiteral("Missed call"));
        QCOMPARE(missed.at(Body).toString(), QStringLiteral("Missed call from Ann Lee"));
        // A missed call has nothing left to answer or reject, so the buttons of the incoming call
        // must be gone.
        QCOMPARE(missed.at(Actions).toStringList(), QStringList());

        // The id must still be known after two replacements: the close call names the number given
        // out for the first showing.
        service_->removeCallNotification(call);
        QTRY_COMPARE_WITH_TIMEOUT(mock_.closeCalls().size(), 1, 10000);
        QCOMPARE(mock_.closeCalls().at(0).at(0).toUInt(), shown);
    }

    void answerAndRejectActOnlyOnTheRingingCall() {
        QSignalSpy answered(service_.get(), &NotificationService::callAnswered);
        QSignalSpy rejected(service_.get(), &NotificationService::callRejected);
        QSignalSpy room(service_.get(), &NotificationService::showRoom);
        const auto earlier = callWith(vantorel::CallStateIncoming);
        const auto ringing = callWith(vantorel::CallStateIncoming);
        const QString earlierId = QString::fromStdString(earlier->getId());
        const QString ringingId = QString::fromStdString(ringing->getId());
        service_->showIncomingCall(earlier);
        QTRY_COMPARE_WITH_TIMEOUT(mock_.notifyCalls().size(), 1, 10000);
        const uint earlierNotification = mock_.lastShownId();
        // The later call takes over as the ringing one, although the earlier call's notification
        // has not been closed.
        service_->showIncomingCall(ringing);
        QTRY_COMPARE_WITH_TIMEOUT(mock_.notifyCalls().size(), 2, 10000);
        const uint ringingNotification = mock_.lastShownId();

        // A stale notification: the earlier call's id is no longer the ringing call's.
        mock_.invoke(earlierNotification, "RejectCall=" + earlierId);
        mock_.invoke(ringingNotification, "AnswerCall=" + ringingId);
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 10000);
        QCOMPARE(answered.at(0).at(0).toString(), ringingId);

        // Answered in the window meanwhile: the notification's Reject must not end the call.
        ringing->setParticipantCallState(ann_, vantorel::CallStateCallRunning);
        // The id still matches the ringing call, so only the call's state, now running, can make
        // the service drop this press.
        mock_.invoke(ringingNotification, "RejectCall=" + ringingId);
        // A later button, handled after the ones before it, shows that those were dropped.
        service_->showNewMessages(
            QList<NewMessage>{{QStringLiteral("room=1==x"), QString(), true, QString(), QString()}});
        QTRY_COMPARE_WITH_TIMEOUT(mock_.notifyCalls().size(), 3, 10000);
        // The key is split at the first "=" only: "ShowRoom=room=1==x" gives the action ShowRoom
        // and the room id "room=1==x".
        mock_.invoke(mock_.lastShownId(), QStringLiteral("ShowRoom=room=1==x"));
        QTRY_COMPARE_WITH_TIMEOUT(room.size(), 1, 10000);
        QCOMPARE(room.at(0).at(0).toString(), QStringLiteral("room=1==x")); // "=" inside the value
        QCOMPARE(rejected.size(), 0);
        QCOMPARE(answered.size(), 1);
    }

private:
    // A call with Ann in the given state. Legs are added on the SDK's core thread; the engine
    // is a stand-in that dials nobody.
    std::shared_ptr<vantorel::Call> callWith(vantorel::CallState state) {
        std::shared_ptr<vantorel::Call> call;
        std::thread core([&] {
            vantorel::setThreadName("CoreTest");
            call = std::make_shared<vantorel::Call>(engine_);
            call->addParticipant(ann_, false);
            call->setParticipantCallState(ann_, state);
        });
        // The thread writes to the local variable by reference, so it must have ended before the
        // pointer is read and returned.
        core.join();
        return call;
    }

    // The message handler is a plain function without an object, so the lines it collects are kept
    // in a static list.
    static QStringList& capturedLog() {
        static QStringList lines;
        return lines;
    }
    static void capture(QtMsgType, const QMessageLogContext&, const QString& line) { capturedLog() << line; }

    NotificationDaemonMock mock_;
    std::unique_ptr<NotificationService> service_;
    // A NiceMock answers calls without an expectation with default values and prints no warning
    // about them.
    std::shared_ptr<testing::NiceMock<vantorel::test::MockEngine>> engine_ =
        vantorel::test::makeMock<testing::NiceMock<vantorel::test::MockEngine>>();
    // First and last name make up the "Ann Lee" of the call texts. The empty weak pointer means
    // that no messenger stands behind her.
    std::shared_ptr<vantorel::Participant> ann_ = std::make_shared<vantorel::Participant>(
        "sip:ann@example.org", "Ann", "Lee", vantorel::TavimoUser, std::weak_ptr<vantorel::MessengerImpl>());
};

TAVIMO_TEST_CLASS(NotificationServiceTest);

#include "NotificationServiceTest.moc"
