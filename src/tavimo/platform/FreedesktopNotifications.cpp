#include "tavimo/platform/FreedesktopNotifications.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// A server that does not answer must not hold the queue up for D-Bus's default 25 s.
constexpr int kCallTimeoutMs = 5000;

// The freedesktop urgency levels; the server wants them as a byte.
enum Urgency : uchar { Low = 0, Normal = 1, Critical = 2 };

QDBusMessage methodCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

// Key and label pairs, as the server takes them. A call notification shown while the screen
// is locked has no buttons, so that nobody at the locked machine answers for the user.
QStringList actionsOf(const ToastRequest& request, bool locked) {
    QStringList actions;
    if (request.kind == ToastRequest::Call && locked) {
        return actions;
    }
    for (const ToastButton& button : request.buttons) {
        actions << button.key + QLatin1Char('=') + button.value << button.label;
    }
    return actions;
}

// A call rings until it is dealt with. A message that comes while the screen is locked goes
// to the server's list without a banner, which servers do for low urgency.
QVariantMap hintsOf(const ToastRequest& request, bool locked) {
    if (request.kind == ToastRequest::Call) {
        return {{QStringLiteral("urgency"), QVariant::fromValue<uchar>(Critical)},
                {QStringLiteral("category"), QStringLiteral("x-tavimo.call")},
                {QStringLiteral("sound-name"), QStringLiteral("phone-incoming-call")}};
    }
    return {{QStringLiteral("urgency"), QVariant::fromValue<uchar>(locked ? Low : Normal)},
            {QStringLiteral("category"), QStringLiteral("im.received")}};
}

// Servers take mark-up in bodies (and some in summaries), while both carry names and texts
// that other people chose: a sender's tags must show as typed, not become links or pictures
// the server fetches.
QString escapedMarkup(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return escaped;
}

} // namespace

FreedesktopNotifications::FreedesktopNotifications(const QDBusConnection& bus, Callback callback,
                                                   QObject* parent)
    : QObject(parent), bus_(bus), callback_(std::move(callback)) {
    // Only signals the server's owner sends are taken.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

void FreedesktopNotifications::showNotification(const ToastRequest& request) {
    QMetaObject::invokeMethod(
        this,
        [this, request] {
            queue_.push_back(request);
            sendNext();
        },
        Qt::QueuedConnection);
}

void FreedesktopNotifications::setScreenLocked(bool locked) {
    screenLocked_ = locked;
}

void FreedesktopNotifications::sendNext() {
    while (!sending_ && !queue_.empty()) {
        const ToastRequest request = std::move(queue_.front());
        queue_.pop_front();
        if (request.kind == ToastRequest::Removal) {
            removeByTag(request.tag);
        } else {
            notify(request);
        }
    }
}

void FreedesktopNotifications::removeByTag(const QString& tag) {
    const auto found = idsByTag_.constFind(tag);
    if (tag.isEmpty() || found == idsByTag_.cend()) {
        return;
    }
    QDBusMessage close = methodCall(QStringLiteral("CloseNotification"));
    close << *found;
    // Messages on one connection reach the server in order: the next request needs no answer.
    bus_.asyncCall(close, kCallTimeoutMs);
    forget(*found);
}

void FreedesktopNotifications::notify(const ToastRequest& request) {
    const bool locked = screenLocked_;
    const uint replaces = request.tag.isEmpty() ? 0 : idsByTag_.value(request.tag, 0);
    QDBusMessage message = methodCall(QStringLiteral("Notify"));
    message << QCoreApplication::applicationName() << replaces << QString() << escapedMarkup(request.title)
            << escapedMarkup(request.text) << actionsOf(request, locked) << hintsOf(request, locked)
            << (request.kind == ToastRequest::Call ? 0 : -1);
    sending_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, tag = request.tag](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<uint> reply = *call;
                if (reply.isError()) {
                    qWarning() << "Notification not shown:" << reply.error().name();
                } else {
                    shown(tag, reply.value());
                }
                sending_ = false;
                sendNext();
            });
}

void FreedesktopNotifications::shown(const QString& tag, uint id) {
    shownIds_.insert(id);
    if (!tag.isEmpty()) {
        idsByTag_.insert(tag, id);
    }
}

void FreedesktopNotifications::forget(uint id) {
    shownIds_.remove(id);
    idsByTag_.removeIf([id](const auto& entry) { return entry.value() == id; });
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString& action) {
    const qsizetype separator = action.indexOf(QLatin1Char('='));
    if (!shownIds_.contains(id) || separator < 0) {
        return;
    }
    callback_(action.left(separator), action.mid(separator + 1));
}

void FreedesktopNotifications::onNotificationClosed(uint id, uint reason) {
    qDebug() << "Notification" << id << "closed, reason" << reason;
    forget(id);
}
