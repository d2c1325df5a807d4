#include "tavimo/models/messages/UnreadMessageList.h"

#include <QDebug>

UnreadMessageList::UnreadMessageList(QObject* parent) : MessageList(false, parent) {}

UnreadMessageList::~UnreadMessageList() = default;

void UnreadMessageList::removeMessage(const QString& messageId) {
    idIndex_.remove(messageId);
    const auto found = std::find_if(items_.begin(), items_.end(),
                                    [&messageId](const Message* row) { return row->getId() == messageId; });
    if (found == items_.end()) {
        qWarning().noquote() << "No unread message found matching messsageId: " + messageId;
        return;
    }
    const auto index = static_cast<int>(found - items_.begin());
    if (index == 0) {
        qWarning() << "No date divider precedes message";
        removeRowAt(0);
        return;
    }
    removeRowAt(index);
    if (isDateDividerAt(index - 1) && (index >= size() || isDateDividerAt(index))) {
        removeRowAt(index - 1);
    }
}

void UnreadMessageList::removeMessagesForRoom(const QString& roomId) {
    for (int i = size() - 1; i >= 0; --i) {
        if (i >= size()) {
            continue;
        }
        const bool ofRoom = !roomId.isEmpty() && items_[i]->getRoomId() == roomId;
        const bool emptyDivider = isDateDividerAt(i) && (i == size() - 1 || isDateDividerAt(i + 1));
        if (ofRoom || emptyDivider) {
            removeRowAt(i);
        }
    }
}

void UnreadMessageList::removeAt(int index) {
    if (index < 0 || index >= size()) {
        return;
    }
    removeRowAt(index);
}
