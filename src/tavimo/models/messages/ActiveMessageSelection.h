#pragma once

#include <QDateTime>
#include <utility>

// What a message list needs of its owner (the room service): the selection of messages in the
// active room, by send time. The owner implements it beside QObject, so that a list reaches it
// from its parent.
class ActiveMessageSelection {
public:
    virtual ~ActiveMessageSelection() = default;
    virtual bool hasActiveRoom() const = 0;
    // False without an active room.
    virtual bool isSelected(const QDateTime& sendTime) const = 0;
    // Changes the active room's selection for a click on the message sent at the time; the
    // interval (bounds included) whose rows may have changed. Only called with an active room.
    virtual std::pair<QDateTime, QDateTime> updateSelection(const QDateTime& sendTime, bool preserveExisting,
                                                            bool selectRange) = 0;

protected:
    ActiveMessageSelection() = default;
    ActiveMessageSelection(const ActiveMessageSelection&) = default;
    ActiveMessageSelection& operator=(const ActiveMessageSelection&) = default;
};
