/*
 * Answers who has received and who has read one message. The constructor resolves the message's
 * global id and copies the receipts from the database into two maps keyed by user id, and the
 * queries then look only at those maps. An object therefore shows the state at construction, and
 * later receipts need a new object.
 */
#include "communication-sdk/RoomMessageStatus.h"

#include "communication-sdk/Message.h"
#include "communication-sdk/Participant.h"
#include "db/Database.h"

namespace vantorel {

namespace {

// A receipt counts when its column holds a nonzero integer; NULL or another kind of value
// leaves the user out.
void addReceipt(std::map<std::string, int64_t>& receipts, const DatabaseResultRow& row, const char* column,
                const std::string& userId) {
    const DatabaseResultValue& value = row.findValue(column);
    if (value.type == DatabaseResultValue::Int && value.integer != 0) {
        // A later row for the same user overwrites the earlier value.
        receipts[userId] = value.integer;
    }
}

bool hasReceipt(const std::map<std::string, int64_t>& receipts, const std::shared_ptr<Participant>& participant) {
    return participant && receipts.contains(participant->getId());
}

} // namespace

RoomMessageStatus::RoomMessageStatus(const std::shared_ptr<MessengerImpl>& engine,
                                     const std::shared_ptr<Database>& database,
                                     const std::shared_ptr<Message>& message) {
    // With a missing argument both maps stay empty, so every query answers false.
    if (!engine || !database || !message) {
        return;
    }
    std::string globalId = message->getGlobalId();
    if (globalId.empty()) {
        // A message object without a global id may still have one in its database row, looked up
        // by the local message id. If that is empty too, no receipts are read.
        globalId = getFirstRowText(database->getMessage(message->getMessageId()), "globalid");
    }
    if (!globalId.empty()) {
        readReceipts(*database, globalId);
    }
}

void RoomMessageStatus::readReceipts(Database& database, const std::string& globalId) {
    for (const DatabaseResultRow& row : database.getMessageStatuses(globalId)) {
        const std::string userId = row.getText("userid");
        addReceipt(mRead, row, "read", userId);
        addReceipt(mDelivered, row, "delivered", userId);
    }
}

bool RoomMessageStatus::isReadBy(const std::shared_ptr<Participant>& participant) const {
    return hasReceipt(mRead, participant);
}

bool RoomMessageStatus::isDeliveredTo(const std::shared_ptr<Participant>& participant) const {
    return hasReceipt(mDelivered, participant);
}

} // namespace vantorel
