#include "tavimo/platform/FreedesktopNotifications.h"

#include "support/DBusMock.h"
#include "support/TestRegistry.h"

#include <QtTest>
#include <optional>
#include <utility>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// The arguments of Notify, by position.
enum NotifyArgument { App, ReplacesId, Icon, Summary, Body, Actions, Hints, Timeout };

ToastRequest callRequest(const QString& callId) {
    return {callId,
            QStringLiteral("Incoming call"),
            QStringLiteral("Incoming call from Ann Lee"),
            ToastRequest::Call,
            {{QStringLiteral("AnswerCall"), QStringLiteral("Answer"), callId},
             {QStringLiteral("RejectCall"), QStringLiteral("Reject"), callId}}};
}

ToastRequest messageRequest(const QString& tag = {}) {
    return {tag,
            QStringLiteral("New message from Ann Lee"),
            QStringLiteral("See you at 5"),
            ToastRequest::Message,
            {{QStringLiteral("ShowRoom"), QStringLiteral("Show"), QStringLiteral("room-1")}}};
}

} // namespace

class FreedesktopNotificationsTest : public QObject {
    Q_OBJECT
public:
    FreedesktopNotificationsTest()
        : mock_(QStringLiteral("notification_daemon"), QStringLiteral("org.freedesktop.Notifications"), kPath,
                DBusMock::Kind::Session) {}

private slots:
    void initTestCase() { QVERIFY(mock_.start()); }

    void init() {
        mock_.call(kPath, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("ClearCalls"));
        pressed_.clear();
        notifications_.emplace(mock_.connection(), [this](const QString& key, const QString& value) {
            pressed_.append({key, value});
        });
    }

    void cleanup() { notifications_.reset(); }

    void messageAndCallNotificationsCarryTheirTextsButtonsAndUrgency() {
        notifications_->showNotification(messageRequest());
        notifications_->showNotification(callRequest(QStringLiteral("call-1")));
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 2, 10000);

        const QVariantList message = notifyCalls().at(0);
        QCOMPARE(message.at(App).toString(), QCoreApplication::applicationName());
        QCOMPARE(message.at(ReplacesId).toUInt(), 0u);
        QCOMPARE(message.at(Summary).toString(), QStringLiteral("New message from Ann Lee"));
        QCOMPARE(message.at(Body).toString(), QStringLiteral("See you at 5"));
        QCOMPARE(message.at(Actions).toStringList(), QStringList({"ShowRoom=room-1", "Show"}));
        QCOMPARE(message.at(Hints).toMap().value("urgency").toInt(), 1);
        QCOMPARE(message.at(Hints).toMap().value("category").toString(), QStringLiteral("im.received"));
        QCOMPARE(message.at(Timeout).toInt(), -1);

        const QVariantList call = notifyCalls().at(1);
        QCOMPARE(call.at(Summary).toString(), QStringLiteral("Incoming call"));
        QCOMPARE(call.at(Actions).toStringList(),
                 QStringList({"AnswerCall=call-1", "Answer", "RejectCall=call-1", "Reject"}));
        QCOMPARE(call.at(Hints).toMap().value("urgency").toInt(), 2);
        QCOMPARE(call.at(Timeout).toInt(), 0); // rings until dealt with
    }

    void aTagReplacesTheNotificationShownWithItAndARemovalClosesIt() {
        // Sent together: the second waits for the server's id of the first.
        notifications_->showNotification(callRequest(QStringLiteral("call-1")));
        notifications_->showNotification(callRequest(QStringLiteral("call-1")));
        notifications_->showNotification(messageRequest());
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 3, 10000);
        const uint callNotification = notifyCalls().at(1).at(ReplacesId).toUInt();
        QVERIFY(callNotification != 0);
        QCOMPARE(notifyCalls().at(2).at(ReplacesId).toUInt(), 0u); // an empty tag replaces nothing

        notifications_->showNotification({QString(), {}, {}, ToastRequest::Removal, {}});
        notifications_->showNotification({QStringLiteral("call-2"), {}, {}, ToastRequest::Removal, {}});
        notifications_->showNotification({QStringLiteral("call-1"), {}, {}, ToastRequest::Removal, {}});
        QTRY_COMPARE_WITH_TIMEOUT(closeCalls().size(), 1, 10000);
        QCOMPARE(closeCalls().at(0).at(0).toUInt(), callNotification);

        // Once removed, the tag starts afresh.
        notifications_->showNotification(callRequest(QStringLiteral("call-1")));
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 4, 10000);
        QCOMPARE(notifyCalls().at(3).at(ReplacesId).toUInt(), 0u);
    }

    void aPressedButtonReachesTheCallbackSplitAtItsFirstEquals() {
        ToastRequest request = callRequest(QStringLiteral("call-1"));
        request.buttons[1].value = QStringLiteral("a=b==c");
        notifications_->showNotification(request);
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 1, 10000);
        const uint shown = lastShownId();
        const uint foreign = shown + 1; // the probe's own notification

        invoke(shown, QStringLiteral("default")); // the body: no argument
        invoke(foreign, QStringLiteral("RejectCall=x"));
        invoke(shown, QStringLiteral("RejectCall=a=b==c"));
        QTRY_COMPARE_WITH_TIMEOUT(pressed_.size(), 1, 10000);
        QCOMPARE(pressed_.at(0).first, QStringLiteral("RejectCall"));
        QCOMPARE(pressed_.at(0).second, QStringLiteral("a=b==c"));

        // A closed notification's buttons are gone.
        mock_.emitSignal(kInterface, QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {shown, 2u});
        invoke(shown, QStringLiteral("AnswerCall=call-1"));
        invoke(shown, QStringLiteral("RejectCall=again"));
        QTest::qWait(200);
        QCOMPARE(pressed_.size(), 1);
    }

    void whileTheScreenIsLockedCallsHaveNoButtonsAndMessagesNoBanner() {
        notifications_->setScreenLocked(true);
        notifications_->showNotification(callRequest(QStringLiteral("call-1")));
        notifications_->showNotification(messageRequest());
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 2, 10000);
        QCOMPARE(notifyCalls().at(0).at(Actions).toStringList(), QStringList());
        QCOMPARE(notifyCalls().at(1).at(Actions).toStringList(), QStringList({"ShowRoom=room-1", "Show"}));
        QCOMPARE(notifyCalls().at(1).at(Hints).toMap().value("urgency").toInt(), 0);
    }

    void aRefusedNotificationIsLoggedAndTheNextOneStillGoes() {
        // The server refuses notifications titled "refuse", and serves others as before.
        const QDBusMessage replaced = mock_.call(
            kPath, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"),
            {kInterface, QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"), QStringLiteral("u"),
             QStringLiteral("if args[3] == 'refuse':\n"
                            "    raise dbus.exceptions.DBusException('refused', name='org.example.Refused')\n"
                            "ret = args[1] or self.next_id\n"
                            "self.next_id += 0 if args[1] else 1\n")});
        QVERIFY2(replaced.type() == QDBusMessage::ReplyMessage, qPrintable(replaced.errorMessage()));
        QTest::ignoreMessage(QtWarningMsg, "Notification not shown: \"org.example.Refused\"");
        ToastRequest refused = callRequest(QStringLiteral("call-1"));
        refused.title = QStringLiteral("refuse");
        notifications_->showNotification(refused);
        notifications_->showNotification(callRequest(QStringLiteral("call-1")));
        QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 2, 10000);
        // The refused one got no id: the tag names nothing yet.
        QCOMPARE(notifyCalls().at(1).at(ReplacesId).toUInt(), 0u);
    }

private:
    // The program's notifications, without the test's probes.
    QList<QVariantList> notifyCalls() const {
        QList<QVariantList> sent = mock_.calls(QStringLiteral("Notify"));
        sent.removeIf([](const QVariantList& call) { return call.value(App) == QStringLiteral("probe"); });
        return sent;
    }
    QList<QVariantList> closeCalls() const { return mock_.calls(QStringLiteral("CloseNotification")); }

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

    DBusMock mock_;
    std::optional<FreedesktopNotifications> notifications_;
    QList<std::pair<QString, QString>> pressed_;
};

TAVIMO_TEST_CLASS(FreedesktopNotificationsTest);

#include "FreedesktopNotificationsTest.moc"
