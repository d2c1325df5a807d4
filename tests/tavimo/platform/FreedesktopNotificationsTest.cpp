/*
 * Checks the desktop notifications against a mock notification daemon on D-Bus. The daemon is
 * started once for the class, while each test gets an emptied call record and a new
 * FreedesktopNotifications object. Requests go in through showNotification(), and the tests read
 * what arrived from the mock's recorded calls; button presses travel the other way, from the mock
 * through the callback into pressed_. Calls arrive asynchronously, so a test waits for the
 * expected number before it reads one by index.
 */
#include "tavimo/platform/FreedesktopNotifications.h"

#include "support/NotificationDaemonMock.h"
#include "support/TestRegistry.h"

#include <QtTest>
#include <optional>
#include <utility>

namespace {

using enum NotificationDaemonMock::NotifyArgument;

// The call id serves as the tag, by which a later request replaces or removes the notification,
// and as the value of both buttons.
ToastRequest callRequest(const QString& callId) {
    return {callId,
            QStringLiteral("Incoming call"),
            QStringLiteral("Incoming call from Ann Lee"),
            ToastRequest::Call,
            {{QStringLiteral("AnswerCall"), QStringLiteral("Answer"), callId},
             {QStringLiteral("RejectCall"), QStringLiteral("Reject"), callId}}};
}

// Without an argument the tag is empty, so such messages stand alone and do not replace one
// another.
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
private slots:
    void initTestCase() { QVERIFY(mock_.start()); }

    void init() {
        mock_.clearCalls();
        pressed_.clear();
        // The object uses the mock's own connection, so the desktop's real notification server is
        // not involved. Building it anew means that no tag or lock state carries over from the
        // test before.
        notifications_.emplace(mock_.connection(), [this](const QString& key, const QString& value) {
            pressed_.append({key, value});
        });
    }

    void cleanup() { notifications_.reset(); }

    void messageAndCallNotificationsCarryTheirTextsButtonsAndUrgency() {
        notifications_->showNotification(messageRequest());
        notifications_->showNotification(callRequest(QStringLiteral("call-1")));
        QTRY_COMPARE_WITH_TIMEOUT(mock_.notifyCalls().size(), 2, 10000);

        const QVariantList message = mock_.notifyCalls().at(0);
        QCOMPARE(message.at(App).toString(), QCoreApplication::applicationName());
        QCOMPARE(message.at(ReplacesId).toUInt(), 0u);
        QCOMPARE(message.at(Summary).toString(), QStringLiteral("New message from Ann Lee"));
        QCOMPARE(message.at(Body).toString(), QStringLiteral("See you at 5"));
        // Actions are a flat list of pairs, key then label. The key carries the button's argument
        // after an equals sign, since the server hands back only the key when the button is
        // pressed.
        QCOMPARE(message.at(Actions).toStringList(), QStringList({"ShowRoom=room-1", "Show"}));
        // In the desktop notification specification urgency 0 is low, 1 normal and 2 critical.
        QCOMPARE(message.at(Hints).toMap().value("urgency").toInt(), 1);
        QCOMPARE(message.at(Hints).toMap().value("category").toString(), QStringLiteral("im.received"));
        // -1 leaves the duration to the server, whereas the 0 expected for the call below means
        // that it does not expire.
        QCOMPARE(message.at(Timeout).toInt(), -1);

        const QVariantList call = mock_.notifyCalls().at(1);
        QCOMPARE(call.at(Summary).toString(), QStringLiteral("Incoming call"));
        QCOMPARE(call.at(Actions).toStringList(),
                 QStringList({"AnswerCall=call-1", "Answer", "RejectCall=call-1", "Reject"}));
        QCOMPARE(call.at(Hints).toMap().value("urgency").toInt(), 2);
        QCOMPARE(call.at(Timeout).toInt(), 0); // rings until dealt with
    }

    // Only the ampersand and the angle brackets are replaced; quotes stay. The "entity" row holds
    // text that already looks escaped: it must be escaped once more, so "&lt;" is sent as
    // "&amp;lt;" and the reader sees what was typed.
    void othersMarkupReachesTheServerEscaped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sent");
        QTest::newRow("picture") << QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\">")
                                 << QStringLiteral("&lt;img src=\"http://127.0.0.1:9/x.png\"&gt;");
        QTest::newRow("link") << QStringLiteral("<a href=\"https://host\">see</a>")
                              << QStringLiteral("&lt;a href=\"https://host\"&gt;see&lt;/a&gt;");
        QTest::newRow("entity") << QStringLiteral("&lt;b&gt; & &amp;")
                                << QStringLiteral("&amp;lt;b&amp;gt; &amp; &amp;amp;");
        QTest::newRow("plain") << QStringLiteral("See you at 5") << QStringLiteral("See you at 5");
    }

    void othersMarkupReachesTheServerEscaped() {
        QFETCH(QString, text);
        QFETCH(QString, sent);
        ToastRequest request = messageRequest();
        request.title = text;
        request.text = text;
        notifications_->showNotification(request);
        QTRY_COMPARE_WITH_TIMEOUT(mock_.notifyCalls().size(), 1, 10000);
        QCOMPARE(mock_.notifyCalls().at(0).at(Summary).toString(), sent);
        QCOMPARE(mock_.notifyCalls().at(0).at(Body).toString(), sent);
    }

    void aTagReplacesTheNotificationShownWithItAndARemovalClosesIt() {
        // Sent together: the second waits for the server's id of the first.
        notifications_->showNotification(callRequest(QStringLiteral("call-1")));
        notifications_->showNotification(callRequest(QStringLiteral("call-1")));
        notifications_->showNotification(messageRequest());
        QTRY_COMPARE_WITH_TIMEOUT(mock_.notifyCalls().size(), 3, 10000);
        // The second call names the id that the server gave to the first, and the same id must
        // appear in the close call below.
        const uint callNotification = mock_.notifyCalls().at(1).at(ReplacesId).toUInt();
        QVERIFY(callNotification != 0);
        QCOMPARE(mock_.notifyCalls().at(2).at(ReplacesId).toUInt(), 0u); // an empty tag replaces nothing

        // The removals with an empty and with an unknown tag go first. Had either of them led to a
        // close call, it would be recorded ahead of the one for "call-1", and the comparison of
        // the first recorded id would notice it.
        notifications_->showNotification({QString(), {}, {}, ToastRequest::Removal, {}});
        notifications_->showNotification({QStringLiteral("call-2"), {}, {}, ToastRequest::Removal, {}});
        notifications_->showNotification({QStringLiteral("call-1"), {}, {}, ToastRequest::Removal, {}});
        QTRY_COMPARE_WITH_TIMEOUT(mock_.closeCalls().size(), 1, 10000);
        QCOMPARE(mock_.closeCalls().at(0).at(0).toUInt(), callNotification);

        // Once removed, the tag starts afresh.
        notifications_->showNotification(callRequest(QStringLiteral("call-1")));
        QTRY_COMPARE_WITH_TIMEOUT(mock_.notifyCalls().size(), 4, 10000);
        QCOMPARE(mock_.notifyCalls().at(3).at(ReplacesId).toUInt(), 0u);
    }

    void aPressedButtonReachesTheCallbackSplitAtItsFirstEquals() {
        ToastRequest request = callRequest(QStringLiteral("call-1"));
        // A value with equals signs of its own shows where the key is cut: "RejectCall=a=b==c"
        // must give "RejectCall" and "a=b==c".
        request.buttons[1].value = QStringLiteral("a=b==c");
        notifications_->showNotification(request);
        QTRY_COMPARE_WITH_TIMEOUT(mock_.notifyCalls().size(), 1, 10000);
        const uint shown = mock_.lastShownId();
        const uint foreign = shown + 1; // the probe's own notification

        mock_.invoke(shown, QStringLiteral("default")); // the body: no argument
        mock_.invoke(foreign, QStringLiteral("RejectCall=x"));
        // The valid press is sent last. Once it has arrived, the two before it have been delivered
        // as well, so a count of one shows that they were ignored.
        mock_.invoke(shown, QStringLiteral("RejectCall=a=b==c"));
        QTRY_COMPARE_WITH_TIMEOUT(pressed_.size(), 1, 10000);
        QCOMPARE(pressed_.at(0).first, QStringLiteral("RejectCall"));
        QCOMPARE(pressed_.at(0).second, QStringLiteral("a=b==c"));

        // A closed notification's buttons are gone.
        mock_.closed(shown, 2u);
        mock_.invoke(shown, QStringLiteral("AnswerCall=call-1"));
        mock_.invoke(shown, QStringLiteral("RejectCall=again"));
        // Nothing is expected to happen, so there is no condition to wait for; the pause gives an
        // unwanted press time to arrive.
        QTest::qWait(200);
        QCOMPARE(pressed_.size(), 1);
    }

    void whileTheScreenIsLockedCallsHaveNoButtonsAndMessagesNoBanner() {
        // The lock state is set before the requests, as it shapes what is sent. The call loses its
        // buttons, while the message keeps its button and drops from urgency 1 to 0.
        notifications_->setScreenLocked(true);
        notifications_->showNotification(callRequest(QStringLiteral("call-1")));
        notifications_->showNotification(messageRequest());
        QTRY_COMPARE_WITH_TIMEOUT(mock_.notifyCalls().size(), 2, 10000);
        QCOMPARE(mock_.notifyCalls().at(0).at(Actions).toStringList(), QStringList());
        QCOMPARE(mock_.notifyCalls().at(1).at(Actions).toStringList(),
                 QStringList({"ShowRoom=room-1", "Show"}));
        QCOMPARE(mock_.notifyCalls().at(1).at(Hints).toMap().value("urgency").toInt(), 0);
    }

    void aRefusedNotificationIsLoggedAndTheNextOneStillGoes() {
        // The server refuses notifications titled "refuse", and serves others as before.
        const QDBusMessage replaced = mock_.call(
            NotificationDaemonMock::kPath, QStringLiteral("org.freedesktop.DBus.Mock"),
            QStringLiteral("AddMethod"),
            {NotificationDaemonMock::kInterface, QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"),
             QStringLiteral("u"),
             QStringLiteral("if args[3] == 'refuse':\n"
                            "    raise dbus.exceptions.DBusException('refused', name='org.example.Refused')\n"
                            "ret = args[1] or self.next_id\n"
                            "self.next_id += 0 if args[1] else 1\n")});
        // In the Python body args[1] is the id to replace and args[3] the title. A given id is
        // returned unchanged; otherwise next_id is handed out and then advanced by one. Nothing in
        // this test puts the earlier method back.
        QVERIFY2(replaced.type() == QDBusMessage::ReplyMessage, qPrintable(replaced.errorMessage()));
        // This must be registered before the warning appears. QtTest also fails the test if the
        // message never comes.
        QTest::ignoreMessage(QtWarningMsg, "Notification not shown: \"org.example.Refused\"");
        ToastRequest refused = callRequest(QStringLiteral("call-1"));
        refused.title = QStringLiteral("refuse");
        notifications_->showNotification(refused);
        // Sent with the same tag before the refusal is known, so it also shows that a failed
        // request does not hold up the one waiting behind it.
        notifications_->showNotification(callRequest(QStringLiteral("call-1")));
        QTRY_COMPARE_WITH_TIMEOUT(mock_.notifyCalls().size(), 2, 10000);
        // The refused one got no id: the tag names nothing yet.
        QCOMPARE(mock_.notifyCalls().at(1).at(ReplacesId).toUInt(), 0u);
    }

private:
    NotificationDaemonMock mock_;
    // Declared after mock_ and therefore destroyed before it, so the connection outlives its user.
    std::optional<FreedesktopNotifications> notifications_;
    QList<std::pair<QString, QString>> pressed_;
};

TAVIMO_TEST_CLASS(FreedesktopNotificationsTest);

#include "FreedesktopNotificationsTest.moc"
