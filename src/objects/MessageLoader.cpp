/*
 * Loads messages in two steps: a statement selects the ids of a page, then each id is read again
 * as a full row and built as the class of its stored kind. Public calls end in buildMessage, which
 * may call back into getMessage when an expiry original links to its visible copy. A set of
 * visited ids travels along that descent and ends it when links form a circle. What a list shows
 * is decided by isListed, which has to agree with the conditions given to the statement.
 */
#include "objects/MessageLoader.h"

#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MessageExpiryState.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/MessageParticipantChange.h"
#include "communication-sdk/MessageParticipantInfo.h"
#include "communication-sdk/MessageQuery.h"
#include "communication-sdk/MessageSubjectChange.h"
#include "communication-sdk/MessageType.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"
#include "db/DatabaseResult.h"
#include "db/DatabaseResultRow.h"
#include "db/MessageIdQuery.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"
#include "misc/timetext.h"
#include "objects/MessageExpiryOriginal.h"

#include <cstdint>
#include <utility>

namespace vantorel {

namespace {

// Stored kinds beyond the message types (see the messages table).
constexpr std::int64_t kFirstFormChange = 2;
// These values are compared with the messagetype column, so they must match the rows already
// stored.
constexpr std::int64_t kParticipantInfo = 4;
constexpr std::int64_t kJsonFormChange = 5;
constexpr std::int64_t kLastKnownKind = 10;

} // namespace

// Both pointers are dereferenced without a check in later calls, so neither may be null.
MessageLoader::MessageLoader(std::shared_ptr<Database> database, std::shared_ptr<MessengerImpl> engine)
    : database_(std::move(database)), engine_(std::move(engine)) {}

MessageList MessageLoader::getMessages(const std::shared_ptr<MessageQuery>& query, int count, int offset) {
    MessageIdQuery ids;
    ids.searchText = query->getSearchText();
    if (query->getSender()) {
        ids.userId = query->getSender()->getId();
    }
    if (query->getRoom()) {
        ids.roomId = query->getRoom()->getRoomId();
    }
    // Ignoring own messages is expressed as a status filter, and there is only one status to
    // filter by. It therefore wins over a status set in the query, which is only reported in the
    // log.
    if (query->getIgnoreOwn()) {
        if (query->hasMessageStatus()) {
            VLOG_WARNING("MessageQuery::setIgnoreOwn cannot be combined with MessageQuery::setMessageStatus - will "
                         "search for messages with status ChatMessageStatusReceived");
        }
        ids.status = ChatMessageStatusReceived;
    } else if (query->hasMessageStatus()) {
        ids.status = query->getMessageStatus();
    }
    // Read once and used for both the statement and isListed, so that the two cannot disagree
    // within a page.
    const bool keepDeleted = engine_->isFeatureEnabled(FeatureKeepDeletedMessageEntryInMessageList);
    ids.withoutDeleted = !keepDeleted;
    ids.unreadOnly = query->isUnreadOnly();
    ids.olderThan = query->getOlderThan();
    ids.offset = offset;
    ids.count = count;
    ids.descending = query->getSortOrder() != 0;
    ids.now = static_cast<std::int64_t>(currentTimeMs());

    // The statement has left out what the list does not show; the same test runs again on
    // the objects, which reflect the rows as they are now.
    MessageList messages;
    for (const DatabaseResultRow& row : database_->queryMessageIds(ids)) {
        std::shared_ptr<Message> message = getMessage(row.getText("messageid"));
        // The message is empty when its row has gone since the statement ran or its kind is
        // unknown; it is then left out and the page gets shorter.
        if (message && isListed(*message, !ids.searchText.empty(), keepDeleted)) {
            messages.addMessage(std::move(message));
        }
    }
    return messages;
}

bool MessageLoader::isListed(const Message& message, bool searching, bool keepDeleted) const {
    if (message.getMessageType() != MessageTypeNormal) {
        return true;
    }
    // Only a search looks at the expiry state: a message that is neither Normal nor Visible is
    // dropped, so that a hit does not reveal text that cannot be read now. Without a search such a
    // message stays listed.
    if (searching) {
        const auto* normal = dynamic_cast<const MessageNormal*>(&message);
        const auto state = normal ? normal->getExpiryState(true) : MessageExpiryState::Normal;
        if (state != MessageExpiryState::Normal && state != MessageExpiryState::Visible) {
            return false;
        }
    }
    return keepDeleted || message.getStatus() != ChatMessageStatusDeleted;
}

std::shared_ptr<Message> MessageLoader::getLastMessage(const std::shared_ptr<Room>& room) {
    auto query = std::make_shared<MessageQuery>();
    query->setRoom(room);
    // With a count of 1 the sort order of the query makes no difference. The empty check below is
    // needed because operator[] does not test its index.
    const MessageList messages = getMessages(query, 1, 0);
    return messages.isEmpty() ? nullptr : messages[0];
}

std::shared_ptr<Message> MessageLoader::getListedMessage(const DatabaseResultRow& row, bool keepDeleted) {
    // Each outermost load starts with a fresh set; sharing one between loads would make a later
    // original lose its copy just because that message had been loaded before.
    Visited visited;
    std::shared_ptr<Message> message = buildMessage(row, visited);
    return message && isListed(*message, false, keepDeleted) ? message : nullptr;
}

std::shared_ptr<Message> MessageLoader::getMessage(const std::string& messageId) {
    Visited visited;
    return getMessage(messageId, visited);
}

std::shared_ptr<Message> MessageLoader::getMessage(const std::string& messageId, Visited& visited) {
    // Kept in a local because buildMessage reads the row by reference, also after loading a linked
    // message.
    const DatabaseResult rows = database_->getMessage(messageId);
    return rows.empty() ? nullptr : buildMessage(rows.front(), visited);
}

std::shared_ptr<Message> MessageLoader::buildMessage(const DatabaseResultRow& row, Visited& visited) {
    const std::string messageId = row.getText("messageid");
    // Entered before the links are followed, so that a message linking to itself is caught too.
    visited.insert(messageId);
    const std::int64_t kind = row.getInt("messagetype");
    std::shared_ptr<Message> message;
    if (kind < 0 || kind > kLastKnownKind) {
        VLOG_ERROR("Wrong messagetype with messageId=%s: %d", messageId.c_str(), static_cast<int>(kind));
        return nullptr;
    }
    switch (kind) {
    case MessageTypeSubjectChange:
        message = std::make_shared<MessageSubjectChange>(row, engine_);
        break;
    case kFirstFormChange:
        message = std::make_shared<MessageParticipantChange>(row, database_, engine_,
                                                             MessageParticipantChange::kFirstForm);
        break;
    case MessageTypeExpiryOriginal:
        message = buildExpiryOriginal(row, visited);
        break;
    case kParticipantInfo:
        message = std::make_shared<MessageParticipantInfo>(row, engine_);
        break;
    case kJsonFormChange:
        message = std::make_shared<MessageParticipantChange>(row, database_, engine_,
                                                             MessageParticipantChange::kJsonForm);
        break;
    // A kind within the accepted range but without a case of its own is built as a normal message;
    // only kinds below 0 or above kLastKnownKind are refused.
    default:
        message = std::make_shared<MessageNormal>(row, database_, engine_);
        break;
    }
    // Needed for each kind: Message::getRoom returns null without a database, and the row
    // constructor of Message does not take one.
    message->setDatabase(database_);
    return message;
}

std::shared_ptr<Message> MessageLoader::buildExpiryOriginal(const DatabaseResultRow& row, Visited& visited) {
    const std::string copyId = row.getText("content");
    std::shared_ptr<MessageNormal> copy;
    if (!copyId.empty()) {
        // If original A links to original B and B links back to A, the set holds A and B when B is
        // built. B then gets no copy, and the descent ends instead of recursing forever.
        if (visited.count(copyId) != 0) {
            VLOG_WARNING("Expiry original %s links to message %s, which is already being loaded: no visible copy",
                         row.getText("messageid").c_str(), copyId.c_str());
        } else {
            VLOG(1, "We have a linkMessage (%s). Load it...", copyId.c_str());
            const std::shared_ptr<Message> linked = getMessage(copyId, visited);
            // The type test guards the unchecked cast below. A missing row or a message of another
            // kind leaves the copy empty, and the original is still built.
            if (linked && linked->getMessageType() == MessageTypeNormal) {
                copy = std::static_pointer_cast<MessageNormal>(linked);
            }
        }
    }
    return std::make_shared<MessageExpiryOriginal>(row, database_, engine_, std::move(copy));
}

} // namespace vantorel
