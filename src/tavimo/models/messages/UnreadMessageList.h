#pragma once

#include "tavimo/models/messages/MessageList.h"

// The dashboard's unread messages of all rooms: a message list without automatic date
// dividers, from which messages leave by id or by room.
class UnreadMessageList : public MessageList {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Message lists belong to the room service")
public:
    explicit UnreadMessageList(QObject* parent);
    ~UnreadMessageList() override;

    // With a date divider that is left without messages.
    void removeMessage(const QString& messageId);
    void removeMessagesForRoom(const QString& roomId);
    // An index outside the list is ignored.
    void removeAt(int index);
};
