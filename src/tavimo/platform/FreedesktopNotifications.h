#pragma once

#include "tavimo/platform/ToastRequest.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>

// The program's desktop notifications, as a client of the freedesktop notification server
// (org.freedesktop.Notifications on the session bus). Requests may come from any thread; they
// are sent one after the other on the helper's own thread, each once the server has answered
// the one before, so that a tag always names the notification the server last gave it. The
// caller never waits for the server.
//
// A pressed button comes back as its argument "key=value"; the callback gets the text before
// the first "=" as key and all after it as value, on the helper's thread. Actions of
// notifications this helper did not show (the server tells every client) are ignored.
class FreedesktopNotifications : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const QString& key, const QString& value)>;

    FreedesktopNotifications(const QDBusConnection& bus, Callback callback, QObject* parent = nullptr);

    // Any thread.
    void showNotification(const ToastRequest& request);
    // Any thread; read when the next notification is built.
    void setScreenLocked(bool locked);

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    void sendNext();
    void removeByTag(const QString& tag);
    void notify(const ToastRequest& request);
    void shown(const QString& tag, uint id);
    void forget(uint id);

    QDBusConnection bus_;
    Callback callback_;
    std::atomic<bool> screenLocked_ = false;
    std::deque<ToastRequest> queue_;
    // A Notify call is on its way to the server.
    bool sending_ = false;
    QHash<QString, uint> idsByTag_;
    QSet<uint> shownIds_;
};
