#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace vantorel {

class Database;
class DatabaseResultRow;
class MessengerImpl;
class Room;
class Time;

// One row of the messages table as it was when the object was built: a chat message, an event
// between messages (subject or member change) or one of the hidden control rows. Newer states
// are had by loading the message again. The engine and the database are held weakly, so that a
// message kept by the application after the engine is gone degrades instead of keeping them alive.
class Message : public std::enable_shared_from_this<Message> {
public:
    // A new message: a fresh id, sent and read now, status unknown, no room and no global id yet.
    Message(int type, std::weak_ptr<MessengerImpl> messenger);
    // From a row of the message queries (columns messageid, sent, messagetype, status, roomid,
    // read, globalid); a NULL read time means unread.
    Message(const DatabaseResultRow& row, std::weak_ptr<MessengerImpl> messenger);
    virtual ~Message();

    // The text to display; the events and control rows have none.
    virtual std::string getMessageText() const;

    std::string getMessageId() const { return messageId_; }
    std::string getGlobalId() const { return globalId_; }
    std::string getRoomId() const { return roomId_; }
    // Files the message under the room before it is stored.
    void setRoomId(std::string roomId) { roomId_ = std::move(roomId); }
    // A MessageType, or the stored kind code for the hidden control rows.
    int getMessageType() const { return type_; }
    // A ChatMessageStatus.
    int getStatus() const { return status_; }
    const std::int64_t& getSent() const { return sent_; }
    void setSent(std::int64_t sent) { sent_ = sent; }
    // Empty while the message is unread.
    std::shared_ptr<Time> getRead() const { return read_; }

    void setDatabase(const std::shared_ptr<Database>& database);

    // The message's room with its last message, loaded afresh on every call; empty when the
    // engine or the database has gone or the room cannot be loaded.
    std::shared_ptr<Room> getRoom() const;

    // Two objects for the same stored message are equal, whatever state each was built from.
    bool operator==(const Message& other) const { return messageId_ == other.messageId_; }

protected:
    // Empty when the database or the engine has gone away.
    std::shared_ptr<Database> getDatabase() const { return database_.lock(); }
    std::shared_ptr<MessengerImpl> getMessengerImpl() const { return messenger_.lock(); }

    int type_ = 0;
    std::string globalId_;
    std::string messageId_;
    std::int64_t sent_ = 0;
    int status_ = 0;
    std::string roomId_;
    std::weak_ptr<Database> database_;
    std::shared_ptr<Time> read_;
    std::weak_ptr<MessengerImpl> messenger_;
};

} // namespace vantorel
