/*
 * Keeps the rows of a message list, newest first, and owns them. Rows enter through insertRow and
 * leave through removeRowAt or clear, each of which emits a signal before and after the change so
 * that a listener can follow it. idIndex_ finds normal messages by id and has to change together
 * with items_. Selection is not stored here: it belongs to the open room, is asked for by send
 * time, and changes to it are announced as a range of rows.
 */
#include "tavimo/models/messages/MessageList.h"

#include "tavimo/models/messages/MessageDateDivider.h"
#include "tavimo/models/messages/MessageSelection.h"
#include "tavimo/models/rooms/Room.h"

#include <QGuiApplication>
#include <algorithm>

namespace {

// The bounds of "everything": selecting from the one to the other selects every message.
constexpr qint64 kEarliest = -(qint64{1} << 62);
constexpr qint64 kLatest = (qint64{1} << 62) - 1;

} // namespace

MessageList::MessageList(bool insertDividers, QObject* parent)
    : QObject(parent), insertDividers_(insertDividers) {}

MessageList::~MessageList() {
    qDeleteAll(items_);
}

// Looked up on each call, so a change of the open room takes effect at once. Callers must expect
// null, which they treat as nothing being selected.
MessageSelection* MessageList::activeSelection() const {
    // The owner (the room service) shows its open room as the property "activeRoom".
    Room* room = parent() != nullptr ? parent()->property("activeRoom").value<Room*>() : nullptr;
    return room != nullptr ? room->getMessageSelection() : nullptr;
}

bool MessageList::isDateDividerAt(int index) const {
    return index >= 0 && index < size() && items_[index]->messageType() == MessageTypes::DATE_DIVIDER;
}

void MessageList::insertRow(int index, Message* row) {
    emit preItemInserted(index);
    items_.insert(index, row);
    emit postItemInserted();
}

// Searches towards older rows and skips those without a date, such as the new-messages divider.
QDate MessageList::firstDateFrom(int index) const {
    for (int i = index; i < size(); ++i) {
        const QDate date = items_[i]->getDate();
        if (date.isValid()) {
            return date;
        }
    }
    return QDate();
}

// Takes the index by reference because the message's place may move. Take rows [message of 3 May,
// divider of 3 May] and index 2: another message of 3 May steps back to 1, where the divider's own
// date matches and none is added. A message of 2 May finds no date from 2 on, so a divider goes in
// at 2, and the message inserted there next pushes it to 3.
void MessageList::insertDateDividerFor(int& index, const Message* message) {
    const QDate date = message->getDate();
    // A message of the divider's day goes on its newer side.
    if (isDateDividerAt(index - 1) && items_[index - 1]->getDate() == date) {
        --index;
    }
    if (firstDateFrom(index) != date) {
        insertRow(index, new MessageDateDivider(date, MessageTypes::DATE_DIVIDER, nullptr));
    }
}

void MessageList::insertMessage(int index, Message* message) {
    if (message->messageType() == MessageTypes::NORMAL) {
        if (insertDividers_) {
            insertDateDividerFor(index, message);
        }
        // A repeated id makes the index point to the row inserted last.
        idIndex_.insert(message->getId(), message);
    }
    insertRow(index, message);
    // The new row may fall into a time range that is already selected, which can change whether
    // anything is.
    if (const auto* selection = activeSelection();
        selection && selection->contains(message->getSendTimestamp())) {
        emit anyMessageSelectedUpdated();
    }
}

void MessageList::insertSorted(Message* message) {
    const QDateTime sent = message->getSendTimestamp();
    // Rows as new as the message or newer come first; a divider's invalid time is older than any.
    const auto position = std::partition_point(items_.begin(), items_.end(), [&sent](const Message* row) {
        const QDateTime rowSent = row->getSendTimestamp();
        return rowSent.isValid() && rowSent >= sent;
    });
    insertMessage(static_cast<int>(position - items_.begin()), message);
}

void MessageList::insertNewMessagesDivider(int index) {
    // At index 0 there would be no newer row for the line to stand above; an index equal to the
    // size is accepted and appends it.
    if (newMessagesDividerPresent_ || index <= 0 || index > size()) {
        return;
    }
    insertMessage(index, new MessageDateDivider(QDate(), MessageTypes::NEW_MESSAGES_DIVIDER, nullptr));
    newMessagesDividerPresent_ = true;
}

void MessageList::removeNewMessagesDivider() {
    if (items_.isEmpty()) {
        return;
    }
    const auto divider = std::find_if(items_.begin(), items_.end(), [](const Message* row) {
        return row->messageType() == MessageTypes::NEW_MESSAGES_DIVIDER;
    });
    if (divider != items_.end()) {
        removeRowAt(static_cast<int>(divider - items_.begin()));
    }
    newMessagesDividerPresent_ = false;
}

void MessageList::removeRowAt(int index) {
    emit preItemRemoved(index);
    Message* row = items_.takeAt(index);
    // The row is compared as well as the id, so removing one of two rows with the same id keeps an
    // entry that points to the other. This has to happen before the delete, since it reads the
    // row.
    if (row->messageType() == MessageTypes::NORMAL && idIndex_.value(row->getId()) == row) {
        idIndex_.remove(row->getId());
    }
    delete row;
    emit postItemRemoved();
}

bool MessageList::removeMessage(const QString& messageId) {
    // The index rejects unknown ids without a scan. Dividers are not in it, so their empty id does
    // not match them here.
    if (!idIndex_.contains(messageId)) {
        return false;
    }
    for (int i = size() - 1; i >= 0; --i) {
        if (items_[i]->getId() == messageId) {
            removeRowAt(i);
            return true;
        }
    }
    return false;
}

void MessageList::clear() {
    if (items_.isEmpty()) {
        return;
    }
    emit preItemsCleared();
    newMessagesDividerPresent_ = false;
    for (Message* row : std::as_const(items_)) {
        // Deletion waits for the event loop, so a slot or binding still using a row during this
        // call does not lose it midway.
        row->deleteLater();
    }
    items_.clear();
    idIndex_.clear();
    emit postItemsCleared();
}

bool MessageList::isSelected(const QString& messageId) const {
    const Message* row = messageId.isEmpty() ? nullptr : idIndex_.value(messageId);
    const auto* selection = activeSelection();
    return row && selection && selection->contains(row->getSendTimestamp());
}

bool MessageList::isAnyMessageSelected() const {
    const auto* selection = activeSelection();
    return selection && std::any_of(items_.begin(), items_.end(), [selection](const Message* row) {
               const QDateTime sent = row->getSendTimestamp();
               // Dividers have no valid time and are left out before the selection is asked.
               return sent.isValid() && selection->contains(sent);
           });
}

void MessageList::onSelectClicked(const QString& messageId) {
    // Asks for the keys held down at this moment instead of relying on the last event received.
    onSelectClicked(messageId, QGuiApplication::queryKeyboardModifiers().toInt());
}

void MessageList::onSelectClicked(const QString& messageId, int modifiers) {
    const Message* clicked = messageId.isEmpty() ? nullptr : idIndex_.value(messageId);
    auto* selection = activeSelection();
    if (!clicked || !selection) {
        return;
    }
    const TimeInterval changed = selection->UpdateSelection(
        clicked->getSendTimestamp(), modifiers & Qt::ControlModifier, modifiers & Qt::ShiftModifier);
    // The changed rows are reported as one span. If rows 2, 3 and 5 lie in the interval and row 4
    // is a divider, the signal covers 2 to 5.
    int first = -1;
    int last = -1;
    for (int i = 0; i < size(); ++i) {
        const QDateTime sent = items_[i]->getSendTimestamp();
        if (sent.isValid() && changed.contains(sent)) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    if (first >= 0) {
        emit itemUpdated(first, last);
    }
    emit anyMessageSelectedUpdated();
}

void MessageList::selectAllMessages() {
    auto* selection = activeSelection();
    if (!selection) {
        return;
    }
    // Acts like a plain click on the earliest time followed by a Shift click on the latest; the
    // order matters, because the second extends from the first.
    selection->UpdateSelection(QDateTime::fromMSecsSinceEpoch(kEarliest), false, false);
    selection->UpdateSelection(QDateTime::fromMSecsSinceEpoch(kLatest), false, true);
    if (!items_.isEmpty()) {
        emit itemUpdated(0, size() - 1);
    }
    emit anyMessageSelectedUpdated();
}
