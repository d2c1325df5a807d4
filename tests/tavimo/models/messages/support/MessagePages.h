#pragma once

// Pages of an engine's room as the message model's rows: the engine answers on its own thread,
// and the views are made on the GUI thread, children of the open room's view, as the room
// service makes them.

#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageList.h"
#include "communication-sdk/Room.h"
#include "tavimo/models/messages/MessageList.h"
#include "tavimo/models/messages/messageModel.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/services/RoomService.h"

#include <QMetaObject>
#include <QObject>
#include <QVariant>
#include <memory>

namespace messagestest {

// Asks the room for its newest messages; once the engine answers, their views go into the list
// on the context's thread. The list, the view and the context must outlive the answer.
inline void loadPage(const std::shared_ptr<vantorel::Room>& room, MessageList& list, Room* view,
                     QObject& context) {
    room->getMessages(50, 0, [&context, &list, view](vantorel::EventPtr event) {
        const auto page = std::dynamic_pointer_cast<vantorel::GetMessagesResp>(event);
        if (!page) {
            return;
        }
        const vantorel::MessageList messages = page->getMessages();
        QMetaObject::invokeMethod(
            &context,
            [&list, view, messages] {
                for (int i = 0; i < messages.size(); ++i) {
                    if (Message* row = RoomService::createMessage(messages[i], view)) {
                        list.insertSorted(row);
                    }
                }
            },
            Qt::QueuedConnection);
    });
}

// The value of the role, by its QML name, in the row.
inline QVariant role(const messageModel& model, int row, const QByteArray& name) {
    return model.data(model.index(row), model.roleNames().key(name, -1));
}

// The row of the message with the id; -1 when the model has none.
inline int rowOf(const messageModel& model, const QString& id) {
    for (int row = 0; row < model.rowCount(); ++row) {
        if (role(model, row, "id").toString() == id) {
            return row;
        }
    }
    return -1;
}

} // namespace messagestest
