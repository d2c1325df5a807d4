/*
 * Drives the mock notification server for tests: it reads back the calls the server logged and
 * sends the signals a desktop would send when the user acts. lastShownId adds a probe to that log,
 * which notifyCalls filters out by its application name.
 */
#include "NotificationDaemonMock.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QSignalSpy>

namespace {

const QString kProbe = QStringLiteral("probe");

} // namespace

const QString NotificationDaemonMock::kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString NotificationDaemonMock::kInterface = QStringLiteral("org.freedesktop.Notifications");

NotificationDaemonMock::NotificationDaemonMock()
    : DBusMock(QStringLiteral("notification_daemon"), kInterface, kPath, Kind::Session) {}

void NotificationDaemonMock::clearCalls() const {
    call(kPath, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("ClearCalls"));
}

QList<QVariantList> NotificationDaemonMock::notifyCalls() const {
    QList<QVariantList> sent = calls(QStringLiteral("Notify"));
    sent.removeIf([](const QVariantList& notify) { return notify.value(App) == kProbe; });
    return sent;
}

QList<QVariantList> NotificationDaemonMock::closeCalls() const {
    return calls(QStringLiteral("CloseNotification"));
}

uint NotificationDaemonMock::lastShownId() const {
    QDBusMessage probe =
        QDBusMessage::createMethodCall(kInterface, kPath, kInterface, QStringLiteral("Notify"));
    probe << kProbe << 0u << QString() << kProbe << QString() << QStringList() << QVariantMap() << -1;
    QDBusPendingCallWatcher watcher(connection().asyncCall(probe));
    // The watcher reports the reply through the event loop, which wait() runs for up to ten
    // seconds.
    QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
    if (!finished.wait(10000)) {
        qWarning() << "The notification server did not answer the probe";
        return 0;
    }
    // Rests on ids that count up by one: if the probe gets 5, the notification before it had 4.
    // The probe uses up an id too, so ask once after a notification; a second probe would get 6
    // and answer 5.
    return QDBusPendingReply<uint>(watcher).value() - 1;
}

void NotificationDaemonMock::invoke(uint id, const QString& action) const {
    emitSignal(kInterface, QStringLiteral("ActionInvoked"), QStringLiteral("us"), {id, action});
}

void NotificationDaemonMock::closed(uint id, uint reason) const {
    emitSignal(kInterface, QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {id, reason});
}
