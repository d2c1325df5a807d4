#pragma once

#include "tavimo/models/messages/Message.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class MessageSelection;

// The rows of one message view, newest first: chat messages, subject and member changes, date
// dividers and at most one "new messages" divider. Chat messages are found by id; a room's
// list puts a date divider on the older side of each day's messages by itself. Owns its rows.
// Selection questions go to the selection of the owner's open room (its "activeRoom").
class MessageList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Message lists belong to the room service")
    Q_PROPERTY(bool anyMessageSelected READ isAnyMessageSelected NOTIFY anyMessageSelectedUpdated)
public:
    // The parent is the owner; date dividers only with insertDividers.
    MessageList(bool insertDividers, QObject* parent);
    ~MessageList() override;

    Q_INVOKABLE int size() const { return static_cast<int>(items_.size()); }
    Q_INVOKABLE bool isAnyMessageSelected() const;
    Q_INVOKABLE void selectAllMessages();

    // The row at the index, which must lie within the list.
    Message* at(int index) const { return items_.at(index); }

    // The index must lie within 0 … size.
    void insertMessage(int index, Message* message);
    void prependMessage(Message* message) { insertMessage(0, message); }
    void appendMessage(Message* message) { insertMessage(size(), message); }
    // At the place its send time gives among the rows, newest first.
    void insertSorted(Message* message);
    // Above the row at the index (the number of unread messages); once, and never at either end.
    void insertNewMessagesDivider(int index);
    void removeNewMessagesDivider();
    bool removeMessage(const QString& messageId);
    Message* findMessage(const QString& messageId) const { return idIndex_.value(messageId); }
    int messageCount() const { return static_cast<int>(idIndex_.size()); }
    bool isSelected(const QString& messageId) const;

public slots:
    void clear();
    // A click that selects a message: Ctrl keeps the existing selection, Shift selects the
    // range from the message clicked before. Without the click's modifiers (a number of
    // Qt::KeyboardModifiers), the keys held now count.
    void onSelectClicked(const QString& messageId);
    void onSelectClicked(const QString& messageId, int modifiers);

signals:
    void preItemInserted(int index);
    void postItemInserted();
    void preItemRemoved(int index);
    void postItemRemoved();
    void preItemsCleared();
    void postItemsCleared();
    // Rows start … end (inclusive) whose "selected" role changed.
    void itemUpdated(qsizetype start, qsizetype end);
    void anyMessageSelectedUpdated();

protected:
    // Removes and deletes the row, with its signals.
    void removeRowAt(int index);
    bool isDateDividerAt(int index) const;

    QList<Message*> items_;
    QHash<QString, Message*> idIndex_;

private:
    // The selection of the owner's open room; null without one.
    MessageSelection* activeSelection() const;
    void insertRow(int index, Message* row);
    // The date of the first row from the index on that has one.
    QDate firstDateFrom(int index) const;
    void insertDateDividerFor(int& index, const Message* message);

    bool insertDividers_;
    bool newMessagesDividerPresent_ = false;
};
