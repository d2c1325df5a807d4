#pragma once

#include "tavimo/models/messages/Message.h"

#include <QDate>

// A divider row: the calendar day of the messages on its newer side, or the "new messages"
// line above the unread messages. No SDK message stands behind it.
class MessageDateDivider : public Message {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Dividers are made by the message list")
public:
    // The date is invalid for a new-messages divider.
    MessageDateDivider(QDate date, MessageTypes::MessageType type, QObject* parent);
    ~MessageDateDivider() override;

    QDate getDate() const override { return date_; }
    QString getText() const override { return QString(); }
    QDateTime getSendTimestamp() const override { return QDateTime(); }
    QDateTime getLastTimestamp() const override { return QDateTime(); }
    QString getId() const override { return QString(); }
    QString getRoomId() const override { return QString(); }
    bool isUnread() const override { return false; }

private:
    QDate date_;
};
