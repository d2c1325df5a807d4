#pragma once

// Rows for message lists: chat message views of the SDK's own messages at chosen local times,
// and an owner whose active room has a selection of send times.

#include "SdkChat.h"
#include "communication-sdk/MessageSubjectChange.h"
#include "tavimo/models/messages/ActiveMessageSelection.h"
#include "tavimo/models/messages/MessageNormal.h"
#include "tavimo/models/messages/MessageSubjectChanged.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <algorithm>
#include <memory>
#include <string>

namespace messagestest {

// Milliseconds since the epoch of a local time on a day of November 2023.
inline qint64 at(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2023, 11, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

// Views of stored messages of room r1, children of one room view.
class MessageRows {
public:
    MessageRows() : room(std::make_unique<RoomView>(chat.room())) {}

    MessageNormal* message(const std::string& id, qint64 sent, const std::string& userId = kAnn) {
        return new MessageNormal(
            chat.message({.id = id, .userId = userId, .content = "text " + id, .sent = sent}), room.get());
    }
    MessageSubjectChanged* subjectChange(const std::string& subject, qint64 sent) {
        auto change = std::make_shared<vantorel::MessageSubjectChange>(subject, chat.engine);
        change->setSent(sent);
        change->setRoomId("r1");
        return new MessageSubjectChanged(change, room.get());
    }

    SdkChat chat;
    std::unique_ptr<RoomView> room;
};

// The room service as a message list sees it: an active room (or none) whose selection is a
// set of send times. A click selects its message alone, adds it with Control, and with Shift
// selects every time from the last plain click's on.
class SelectionOwner : public QObject, public ActiveMessageSelection {
public:
    bool hasActiveRoom() const override { return activeRoom; }
    bool isSelected(const QDateTime& sendTime) const override {
        return std::any_of(ranges.begin(), ranges.end(), [&sendTime](const auto& range) {
            return sendTime >= range.first && sendTime <= range.second;
        });
    }
    std::pair<QDateTime, QDateTime> updateSelection(const QDateTime& sendTime, bool preserveExisting,
                                                    bool selectRange) override {
        if (selectRange && anchor.isValid()) {
            ranges = {{std::min(anchor, sendTime), std::max(anchor, sendTime)}};
            return ranges.front();
        }
        if (!preserveExisting) {
            ranges.clear();
        }
        anchor = sendTime;
        ranges.push_back({sendTime, sendTime});
        return ranges.back();
    }

    bool activeRoom = true;
    QDateTime anchor;
    std::vector<std::pair<QDateTime, QDateTime>> ranges;
};

} // namespace messagestest
