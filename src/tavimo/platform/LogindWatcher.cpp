/*
 * Turns logind's D-Bus signals into Qt signals and keeps the file descriptor that delays a
 * suspend. The constructor subscribes to the sleep signal and starts the lookup of the session,
 * whose answer brings the subscriptions for lock and unlock. The owner takes and releases the
 * delay, and delayWanted_ decides whether a descriptor that arrives later is still kept.
 */
#include "tavimo/platform/LogindWatcher.h"

#include "tavimo/log/DesktopLog.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
constexpr int kCallTimeoutMs = 5000;

QDBusMessage managerCall(const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, method);
    message.setArguments(arguments);
    return message;
}

} // namespace

LogindWatcher::LogindWatcher(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
    // A failed subscription is logged and nothing more: the session watch below is started in
    // either case.
    if (!bus_.connect(kService, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
                      SLOT(onPrepareForSleep(bool)))) {
        qCCritical(lcPlatSleep) << "Failed to register for Suspend/Resume notifications. Error:"
                                << bus_.lastError().message();
    }
    watchSession();
}

// "auto": the caller's session, or the user's graphical session when the program runs
// outside one.
void LogindWatcher::watchSession() {
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(managerCall(QStringLiteral("GetSession"), {QStringLiteral("auto")}), kCallTimeoutMs),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        if (reply.isError()) {
            qCWarning(lcPlatSleep) << "No session to watch for locks:" << reply.error().message();
            return;
        }
        const QString path = reply.value().path();
        // Lock and Unlock are signals of the session object, whose path is known only from this
        // reply, so they cannot be connected in the constructor.
        bus_.connect(kService, path, kSession, QStringLiteral("Lock"), this, SLOT(onLock()));
        bus_.connect(kService, path, kSession, QStringLiteral("Unlock"), this, SLOT(onUnlock()));
    });
}

void LogindWatcher::takeSleepDelay() {
    if (delayWanted_) {
        return;
    }
    // Set before the call goes out, so that a second call finds it while the answer is still
    // pending and does not ask for another inhibitor.
    delayWanted_ = true;
    // Inhibit takes what, who, why and mode, in that order. The mode "delay" only postpones the
    // suspend, where "block" would refuse it.
    const QDBusMessage inhibit =
        managerCall(QStringLiteral("Inhibit"),
                    {QStringLiteral("sleep"), QCoreApplication::applicationName(),
                     QStringLiteral("The messenger closes its databases"), QStringLiteral("delay")});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(inhibit, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
        if (reply.isError()) {
            qCWarning(lcPlatSleep) << "No delay before suspend:" << reply.error().message();
            // Without this the early return above would stop each later attempt to take the delay.
            delayWanted_ = false;
        } else if (delayWanted_) {
            // The member's copy keeps the descriptor open after the reply and its watcher are
            // gone. When the delay was released meanwhile, no copy is made and the descriptor
            // closes with the reply.
            delay_ = reply.value();
            qCDebug(lcPlatSleep) << "Suspend delay taken";
        }
    });
}

void LogindWatcher::releaseSleepDelay() {
    delayWanted_ = false;
    // The last copy of the descriptor closes it, which tells logind.
    delay_ = QDBusUnixFileDescriptor();
}

void LogindWatcher::onPrepareForSleep(bool start) {
    emit prepareForSleep(start);
}

void LogindWatcher::onLock() {
    emit lockChanged(true);
}

void LogindWatcher::onUnlock() {
    emit lockChanged(false);
}
