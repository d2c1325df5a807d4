/*
 * Collects the filters and the sort order for a search of messages. The setters only store their
 * values and check nothing, so their order does not matter.
 */
#include "communication-sdk/MessageQuery.h"

#include "communication-sdk/Message.h"

#include <utility>

namespace vantorel {

void MessageQuery::setRoom(std::shared_ptr<Room> room) {
    room_ = std::move(room);
}

void MessageQuery::setIgnoreOwn(bool ignoreOwn) {
    ignoreOwn_ = ignoreOwn;
}

void MessageQuery::setSender(std::shared_ptr<Participant> sender) {
    sender_ = std::move(sender);
}

void MessageQuery::setMessageStatus(ChatMessageStatus status) {
    messageStatus_ = status;
}

void MessageQuery::setSearchText(std::string text) {
    searchText_ = std::move(text);
}

void MessageQuery::setUnreadOnly(bool unreadOnly) {
    unreadOnly_ = unreadOnly;
}

void MessageQuery::setSortOrder(int sortOrder) {
    sortOrder_ = sortOrder;
}

// An empty anchor takes the limit away; the last call of either overload counts.
void MessageQuery::setOlderThan(std::optional<MessageAnchor> anchor) {
    olderThan_ = std::move(anchor);
}

// The id in the anchor can tell apart messages with the same send time.
void MessageQuery::setOlderThan(const Message& message) {
    olderThan_ = MessageAnchor{message.getSent(), message.getMessageId()};
}

} // namespace vantorel
