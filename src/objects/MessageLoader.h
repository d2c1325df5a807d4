#pragma once

#include "communication-sdk/MessageList.h"

#include <memory>
#include <set>
#include <string>

namespace vantorel {

class Database;
class DatabaseResultRow;
class Message;
class MessageQuery;
class MessengerImpl;
class Room;

// Builds message objects from their rows, each as the class of its stored kind: one message,
// a page of the messages a query asks for, or a room's last message. Holds nothing between
// calls but its two pointers; every call builds new objects.
class MessageLoader {
public:
    MessageLoader(std::shared_ptr<Database> database, std::shared_ptr<MessengerImpl> engine);

    // The page of the query's messages: the newest count of them (-1: all) after skipping
    // offset, from the query's anchor on when it has one, in the query's order (oldest first
    // unless asked otherwise). Offsets count listed messages: deleted messages that the list
    // does not show, and while searching the messages that cannot be read now, are left out by
    // the statement itself, so a page is short only at the end of the history. The query
    // must not be empty.
    MessageList getMessages(const std::shared_ptr<MessageQuery>& query, int count, int offset);
    // Empty when there is no row, or its kind is unknown.
    std::shared_ptr<Message> getMessage(const std::string& messageId);
    // The room's newest listed message; empty when it has none.
    std::shared_ptr<Message> getLastMessage(const std::shared_ptr<Room>& room);
    // The message of the row (as Database::getMessage reads it) when a list shows it: for the
    // room list, which has read the row of each room's newest listed message, the room's last
    // message.
    std::shared_ptr<Message> getListedMessage(const DatabaseResultRow& row, bool keepDeleted);

private:
    // The ids being built above this one through expiry originals' links, so that stored
    // links that run in a circle end.
    using Visited = std::set<std::string>;

    std::shared_ptr<Message> getMessage(const std::string& messageId, Visited& visited);
    // Empty when the row's kind is unknown.
    std::shared_ptr<Message> buildMessage(const DatabaseResultRow& row, Visited& visited);
    std::shared_ptr<Message> buildExpiryOriginal(const DatabaseResultRow& row, Visited& visited);
    bool isListed(const Message& message, bool searching, bool keepDeleted) const;

    std::shared_ptr<Database> database_;
    std::shared_ptr<MessengerImpl> engine_;
};

} // namespace vantorel
