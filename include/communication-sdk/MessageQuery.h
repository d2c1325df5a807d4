#pragma once

#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageAnchor.h"

#include <memory>
#include <optional>
#include <string>

namespace vantorel {

class Message;
class Participant;
class Room;

// The filter and order of one page of messages, which the message loader turns into its
// statement. Made with std::make_shared; the application may fill it.
class MessageQuery {
public:
    // Only messages of this room; empty: every room.
    void setRoom(std::shared_ptr<Room> room);
    std::shared_ptr<Room> getRoom() const { return room_; }
    // Only received messages.
    void setIgnoreOwn(bool ignoreOwn);
    bool getIgnoreOwn() const { return ignoreOwn_; }
    // Only messages of this sender; empty: anyone's.
    void setSender(std::shared_ptr<Participant> sender);
    std::shared_ptr<Participant> getSender() const { return sender_; }
    // Only messages in this status; without one, every status but Draft.
    void setMessageStatus(ChatMessageStatus status);
    bool hasMessageStatus() const { return messageStatus_.has_value(); }
    // Only meaningful when hasMessageStatus.
    ChatMessageStatus getMessageStatus() const { return messageStatus_.value_or(ChatMessageStatusUnknown); }
    // Only normal messages whose text holds this text; empty: no text filter.
    void setSearchText(std::string text);
    std::string getSearchText() const { return searchText_; }
    // Only messages without a read time.
    void setUnreadOnly(bool unreadOnly);
    bool isUnreadOnly() const { return unreadOnly_; }
    // 0: oldest first; any other value: newest first.
    void setSortOrder(int sortOrder);
    int getSortOrder() const { return sortOrder_; }
    // Only messages older than the anchor (usually the oldest message of the page shown before):
    // the next page back costs the same at any depth. Offsets then count from the anchor.
    void setOlderThan(std::optional<MessageAnchor> anchor);
    // Anchored on the message's send time and id.
    void setOlderThan(const Message& message);
    const std::optional<MessageAnchor>& getOlderThan() const { return olderThan_; }

private:
    std::shared_ptr<Room> room_;
    bool ignoreOwn_ = false;
    std::shared_ptr<Participant> sender_;
    std::optional<ChatMessageStatus> messageStatus_;
    std::string searchText_;
    bool unreadOnly_ = false;
    int sortOrder_ = 0;
    std::optional<MessageAnchor> olderThan_;
};

} // namespace vantorel
