#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vantorel {

class Database;
class Message;
class MessengerImpl;
class Participant;

// Who has received and who has read one message of a room: the receipts stored for the
// message when the record was made. It does not follow later receipts.
class RoomMessageStatus {
public:
    // Without an engine or a database, or for a message that has no global id (neither on
    // the object nor in its stored row), nobody has received or read it.
    RoomMessageStatus(const std::shared_ptr<MessengerImpl>& engine, const std::shared_ptr<Database>& database,
                      const std::shared_ptr<Message>& message);

    bool isReadBy(const std::shared_ptr<Participant>& participant) const;
    bool isDeliveredTo(const std::shared_ptr<Participant>& participant) const;

private:
    void readReceipts(Database& database, const std::string& globalId);

    // User id to the time of the receipt (ms since the epoch); only nonzero times count.
    std::map<std::string, int64_t> mRead;
    std::map<std::string, int64_t> mDelivered;
};

} // namespace vantorel
