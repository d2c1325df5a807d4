#include "tavimo/services/NotificationService.h"

#include "MockEngine.h"
#include "MockFactory.h"
#include "communication-sdk/Call.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "misc/log.h"
#include "support/DBusMock.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QtTest>
#include <thread>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// The arguments of Notify, by position.
enum NotifyArgument { App, ReplacesId, Icon, Summary, Body, Actions, Hints, Timeout };

using NewMessage = NotificationService::NewMessage;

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
public:
    NotificationServiceTest()
        : mock_(QStringLiteral("notification_daemon"), QStringLiteral("org.freedesktop.Notifications"), kPath,
                DBusMock::Kind::Session) {}

private slots:
    void initTestCase() { QVERIFY(mock_.start()); }

    void init() {
        mock_.call(kPath, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("ClearCalls"));
        service_ = std::make_unique<NotificationService>(nullptr, mock_.connection());
    }

    void cleanup() { service_.reset(); }

    void newMessagesAreToldOneByOneOrAsABatch() {
        const NewMessage direct{QStringLiteral("room-d"), QString(), true, QStringLiteral("Ann Lee"),
                                QStringLiteral("See you at 5")};
        const NewMessage inZeta{QStringLiteral("room-z"), QStringLiteral("Zeta"), false,
                                QStringLiteral("Bo Ek"), QStringLiteral("one")};
        const NewMessage inAlpha{QStringLiteral("room-a"), QStringLiteral("Alpha"), false,
                                 QStringLiteral("Cy Oz"), QStringLiteral("two")};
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
        for (const MessagesCase& messages : cases) {
            service_->showNewMessages(messages.messages);
        }
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), cases.size(), 10000);
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const QVariantList sent = notifyCalls().at(i);
            const QByteArray context = cases[i].name;
            QVERIFY2(sent.at(Summary).toString() == cases[i].title, context);
            QVERIFY2(sent.at(Body).toString() == cases[i].text, context);
            QVERIFY2(sent.at(Actions).toStringList() == cases[i].actions, context);
            QVERIFY2(sent.at(ReplacesId).toUInt() == 0, context); // messages never replace each other
        }
    }

    void noMessageTextReachesTheLog() {
        const QString secret = QStringLiteral("the launch code is 0000");
        capturedLog().clear();
        const QtMessageHandler previous = qInstallMessageHandler(&capture);
        service_->showNewMessages(QList<NewMessage>{
            {QStringLiteral("room-d"), QString(), true, QStringLiteral("Ann Lee"), secret}});
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 1, 10000);
        invoke(lastShownId(), QStringLiteral("ShowRoom=room-d"));
        QSignalSpy shown(service_.get(), &NotificationService::showRoom);
        QVERIFY(shown.wait(10000));
        qInstallMessageHandler(previous);
        QCOMPARE(notifyCalls().at(0).at(Body).toString(), secret);
        for (const QString& line : capturedLog()) {
            QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    void aMessageThatBecomesVisibleAndThenExpiresKeepsOneNotification() {
        const auto room = std::make_shared<vantorel::Room>("Alpha", false, engine_);
        const auto message = std::make_shared<vantorel::MessageNormal>("not for the notification", engine_);
        service_->showMessageExpiry(std::make_shared<vantorel::MessageExpiryUpdate>(message, room, 0));
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 1, 10000);
        const uint shown = lastShownId();
        service_->showMessageExpiry(std::make_shared<vantorel::MessageExpiryUpdate>(message, room, 1));
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 2, 10000);

        const QString roomId = QString::fromStdString(room->getRoomId());
        const QStringList texts{"Message is now available", "Message is no longer available"};
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QVariantList sent = notifyCalls().at(i);
            QCOMPARE(sent.at(Summary).toString(), QStringLiteral("Alpha"));
            QCOMPARE(sent.at(Body).toString(), texts[i]);
            QCOMPARE(sent.at(Actions).toStringList(), QStringList({"ShowRoom=" + roomId, "Show"}));
        }
        QCOMPARE(notifyCalls().at(1).at(ReplacesId).toUInt(), shown); // tagged with the message's id
    }

    void theIncomingAndTheMissedCallShareTheCallsNotification() {
        const auto call = callWith(vantorel::CallStateIncoming);
        service_->showIncomingCall(call);
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 1, 10000);
        const QString id = QString::fromStdString(call->getId());
        const QVariantList incoming = notifyCalls().at(0);
        QCOMPARE(incoming.at(Summary).toString(), QStringLiteral("Incoming call"));
        QCOMPARE(incoming.at(Body).toString(), QStringLiteral("Incoming call from Ann Lee"));
        QCOMPARE(incoming.at(Actions).toStringList(),
                 QStringList({"AnswerCall=" + id, "Answer", "RejectCall=" + id, "Reject"}));
        const uint shown = lastShownId();

        service_->showIncomingCall(call);
        service_->showMissedCall(std::make_shared<vantorel::CallResp>(call, ann_));
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 3, 10000);
        QCOMPARE(notifyCalls().at(1).at(ReplacesId).toUInt(), shown);
        const QVariantList missed = notifyCalls().at(2);
        QCOMPARE(missed.at(ReplacesId).toUInt(), shown);
        QCOMPARE(missed.at(Summary).toString(), QStringLiteral("Missed call"));
        QCOMPARE(missed.at(Body).toString(), QStringLiteral("Missed call from Ann Lee"));
        QCOMPARE(missed.at(Actions).toStringList(), QStringList());

        service_->removeCallNotification(call);
        QTRY_COMPARE_WITH_TIMEOUT(mock_.calls(QStringLiteral("CloseNotification")).size(), 1, 10000);
        QCOMPARE(mock_.calls(QStringLiteral("CloseNotification")).at(0).at(0).toUInt(), shown);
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
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 1, 10000);
        const uint earlierNotification = lastShownId();
        service_->showIncomingCall(ringing);
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 2, 10000);
        const uint ringingNotification = lastShownId();

        // A stale notification: the earlier call's id is no longer the ringing call's.
        invoke(earlierNotification, "RejectCall=" + earlierId);
        invoke(ringingNotification, "AnswerCall=" + ringingId);
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 10000);
        QCOMPARE(answered.at(0).at(0).toString(), ringingId);

        // Answered in the window meanwhile: the notification's Reject must not end the call.
        ringing->setParticipantCallState(ann_, vantorel::CallStateCallRunning);
        invoke(ringingNotification, "RejectCall=" + ringingId);
        // A later button, handled after the ones before it, shows that those were dropped.
        service_->showNewMessages(
            QList<NewMessage>{{QStringLiteral("room=1==x"), QString(), true, QString(), QString()}});
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 3, 10000);
        invoke(lastShownId(), QStringLiteral("ShowRoom=room=1==x"));
        QTRY_COMPARE_WITH_TIMEOUT(room.size(), 1, 10000);
        QCOMPARE(room.at(0).at(0).toString(), QStringLiteral("room=1==x")); // "=" inside the value
        QCOMPARE(rejected.size(), 0);
        QCOMPARE(answered.size(), 1);
    }

private:
    // The program's notifications, without the test's probes.
    QList<QVariantList> notifyCalls() const {
        QList<QVariantList> sent = mock_.calls(QStringLiteral("Notify"));
        sent.removeIf([](const QVariantList& call) { return call.value(App) == QStringLiteral("probe"); });
        return sent;
    }

    // The id the server gave last: one below the id of a probe notification of the test's own.
    uint lastShownId() const {
        const QDBusMessage reply =
            mock_.call(kPath, kInterface, QStringLiteral("Notify"),
                       {QStringLiteral("probe"), 0u, QString(), QStringLiteral("probe"), QString(),
                        QStringList(), QVariantMap(), -1});
        return reply.arguments().value(0).toUInt() - 1;
    }

    void invoke(uint id, const QString& action) const {
        mock_.emitSignal(kInterface, QStringLiteral("ActionInvoked"), QStringLiteral("us"), {id, action});
    }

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
        core.join();
        return call;
    }

    static QStringList& capturedLog() {
        static QStringList lines;
        return lines;
    }
    static void capture(QtMsgType, const QMessageLogContext&, const QString& line) { capturedLog() << line; }

    DBusMock mock_;
    std::unique_ptr<NotificationService> service_;
    std::shared_ptr<testing::NiceMock<vantorel::test::MockEngine>> engine_ =
        vantorel::test::makeMock<testing::NiceMock<vantorel::test::MockEngine>>();
    std::shared_ptr<vantorel::Participant> ann_ = std::make_shared<vantorel::Participant>(
        "sip:ann@example.org", "Ann", "Lee", vantorel::TavimoUser, std::weak_ptr<vantorel::MessengerImpl>());
};

TAVIMO_TEST_CLASS(NotificationServiceTest);

#include "NotificationServiceTest.moc"
