#pragma once

#include "tavimo/models/messages/MessageList.h"
#include "tavimo/models/messages/UnreadMessageList.h"

#include <QObject>
#include <QPointer>

// Stands in for the program's "Manager" on the dashboard: its room service, call service and
// router are this object unless another room service is given. It holds an unread message
// list, says whether a call is active, and counts the pushes of the create pages and the
// requests to mark every room read (which empty its list, as the room service does).
class DashboardManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* roomService READ roomService NOTIFY roomServiceChanged)
    Q_PROPERTY(QObject* callService READ self CONSTANT)
    Q_PROPERTY(QObject* router READ self CONSTANT)
    Q_PROPERTY(MessageList* unreadMessagesList READ unreadMessagesList NOTIFY UnreadMessagesUpdated)
    Q_PROPERTY(bool isInCall READ isInCall NOTIFY ActiveCallUpdated)
public:
    DashboardManager() : unread_(new UnreadMessageList(this)) {}

    QObject* self() { return this; }
    QObject* roomService() const { return roomService_; }
    UnreadMessageList* unreadMessagesList() const { return unread_; }
    bool isInCall() const { return inCall_; }

    // The room service that the page sees: none, this object, or a real one.
    void setRoomService(QObject* service) {
        roomService_ = service;
        emit roomServiceChanged();
    }
    void setInCall(bool inCall) {
        inCall_ = inCall;
        emit ActiveCallUpdated();
    }
    // Tells the page that the unread list changed, as the room service does.
    void unreadChanged() { emit UnreadMessagesUpdated(unread_->messageCount()); }

    Q_INVOKABLE void markAllRoomsAsRead() {
        ++markAllRequests;
        unread_->clear();
        unreadChanged();
    }
    Q_INVOKABLE void PushNewMessage() { ++newMessagePushes; }
    Q_INVOKABLE void PushNewCall() { ++newCallPushes; }

    int markAllRequests = 0;
    int newMessagePushes = 0;
    int newCallPushes = 0;

signals:
    void roomServiceChanged();
    void UnreadMessagesUpdated(int count);
    void ActiveCallUpdated();

private:
    UnreadMessageList* unread_;
    QPointer<QObject> roomService_ = this;
    bool inCall_ = false;
};
