#pragma once

#include "communication-sdk/CallEvents.h"
#include "communication-sdk/ChatEvents.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class FreedesktopNotifications;
struct ToastRequest;

namespace vantorel {
class Call;
class MessageNormal;
} // namespace vantorel

// Decides what the program's desktop notifications say (incoming and missed calls, new
// messages, messages that become visible or expire) and turns the buttons pressed on them into signals on the
// GUI thread. The controller owns it on the GUI thread. No text of a message or notification is logged.
//
// Answer and Reject act only on the call whose incoming-call notification is the one shown
// last, and only while that call is still ringing: a notification left from an earlier call,
// or one pressed after the call was answered in the window, changes no call.
class NotificationService : public QObject {
    Q_OBJECT
public:
    // What a new-message notification tells of one message.
    struct NewMessage {
        QString roomId;
        QString roomSubject;
        // A direct room with exactly one participant besides the user.
        bool fromOnePerson = false;
        QString senderName;
        // The message's display text without markup, or the placeholder that stands for it.
        QString text;
    };

    explicit NotificationService(QObject* parent = nullptr,
                                 const QDBusConnection& bus = QDBusConnection::sessionBus());

    void showIncomingCall(const std::shared_ptr<vantorel::Call>& call);
    void removeCallNotification(const std::shared_ptr<vantorel::Call>& call);
    // The event names the call and the participant who was missed.
    void showMissedCall(const vantorel::CallRespPtr& event);
    // Any thread: reads the messages' rooms from the SDK where it is called.
    void showNewMessages(const std::vector<std::shared_ptr<vantorel::MessageNormal>>& messages);
    // Any thread.
    void showNewMessages(const QList<NewMessage>& messages);
    // Kind 0: the message has become visible; otherwise it has expired.
    void showMessageExpiry(const vantorel::MessageExpiryUpdatePtr& event);
    void setScreenLocked(bool locked);

signals:
    void callAnswered(const QString& callId);
    void callRejected(const QString& callId);
    void showRoom(const QString& roomId);
    void showMessage(const QString& messageId);

private:
    void onNotificationInvoked(const QString& key, const QString& value);
    bool isRinging(const QString& callId) const;
    void show(const ToastRequest& request);

    FreedesktopNotifications* notifications_;
    // The call of the incoming-call notification shown last.
    std::weak_ptr<vantorel::Call> ringingCall_;
};
