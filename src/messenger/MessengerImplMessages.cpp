// The engine's message operations: sending, editing, deleting, reactions, read marks and the
// pending list go to the chat handler on the core thread, message pages to the SDK thread;
// the unread count, the next readable time and the standard messages are read and written
// here at once.

#include "messenger/MessengerImpl.h"

#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/MessageQuery.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "communication-sdk/StandardMessage.h"
#include "communication-sdk/StandardMessages.h"
#include "communication-sdk/Time.h"
#include "db/Database.h"
#include "db/Transaction.h"
#include "handlers/chat/ChatHandler.h"
#include "misc/Uuid.h"
#include "misc/log.h"

#include <utility>

namespace vantorel {

// ---- Requests ----

std::string MessengerImpl::sendMessage(std::shared_ptr<Room> room, std::shared_ptr<MessageNormal> message,
                                       ResultCallback callback) {
    // The guard runs first, so that neither the log line nor the post happens for a closed
    // database.
    checkDatabaseOpen("std::string MessengerImpl::sendMessage(std::shared_ptr<Room>, std::shared_ptr<MessageNormal>, "
                      "ResultCallback)",
                      __LINE__);
    // The text is the user's: it never goes into the log.
    VLOG(1, "sendMessage(%s, '***')", room ? room->getRoomId().c_str() : "");
    // Room and message are moved away here, so the log line above has to read the room id before
    // this. A null room is logged as an empty id and still passed on for the chat handler to
    // judge.
    return postToCore(std::make_shared<RoomSendMessageReq>(std::move(room), std::move(message)), std::move(callback));
}

std::string MessengerImpl::editMessage(std::shared_ptr<MessageNormal> message, const std::string& text,
                                       ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::editMessage(std::shared_ptr<MessageNormal>, const std::string&, "
                      "ResultCallback)",
                      __LINE__);
    // The text is the user's: it never goes into the log.
    VLOG(1, "editMessage(%s, '***')", message ? message->getMessageId().c_str() : "");
    // The new text travels beside the message: the message object itself is not changed here.
    return postToCore(std::make_shared<RoomEditMessageReq>(std::move(message), text), std::move(callback));
}

std::string MessengerImpl::deleteMessage(std::shared_ptr<MessageNormal> message, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::deleteMessage(std::shared_ptr<MessageNormal>, ResultCallback)",
                      __LINE__);
    // Only posts the wish to delete; the message is still there when this returns.
    return postToCore(std::make_shared<RoomDeleteMessageReq>(std::move(message)), std::move(callback));
}

// The chat handler decides whether the reaction may change, whatever the database's state.
std::string MessengerImpl::toggleEmojiReaction(std::shared_ptr<MessageNormal> message, const std::string& emoji,
                                               ResultCallback callback) {
    return postToCore(std::make_shared<ToggleEmojiReactionReq>(std::move(message), emoji), std::move(callback));
}

std::string MessengerImpl::markRoomAsRead(std::shared_ptr<Room> room, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::markRoomAsRead(std::shared_ptr<Room>, ResultCallback)", __LINE__);
    return postToCore(std::make_shared<RoomMarkAsReadReq>(std::move(room)), std::move(callback));
}

std::string MessengerImpl::getPendingMessages(ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getPendingMessages(ResultCallback)", __LINE__);
    // The list is delivered through the callback, since the core thread puts it together later.
    return postToCore(std::make_shared<GetPendingMessagesReq>(), std::move(callback));
}

// ---- Message pages ----

std::string MessengerImpl::getMessages(std::shared_ptr<Room> room, std::uint32_t offset, std::uint32_t count,
                                       bool ignoreOwn, ResultCallback callback) {
    // Shorthand for a query that names just the room and whether own messages are left out. The
    // database guard is not needed here, as the overload called below has it.
    auto query = std::make_shared<MessageQuery>();
    query->setRoom(std::move(room));
    query->setIgnoreOwn(ignoreOwn);
    return getMessages(std::move(query), offset, count, std::move(callback));
}

std::string MessengerImpl::getMessages(std::shared_ptr<MessageQuery> query, std::uint32_t offset,
                                       std::uint32_t count, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getMessages(std::shared_ptr<MessageQuery>, std::uint32_t, "
                      "std::uint32_t, ResultCallback)",
                      __LINE__);
    const auto request = std::make_shared<GetMessagesReq>(std::move(query), offset, count);
    // Set before posting, because the SDK thread may take up the request at once. The local
    // pointer keeps the request alive, so its id can still be read after the post.
    request->setCallback(std::move(callback));
    postToSdk(request);
    return request->getRequestId();
}

void MessengerImpl::handleGetMessagesRequest(const std::shared_ptr<GetMessagesReq>& request) {
    // Works on a local pointer taken under the lock, so the handler stays alive for this call even
    // if a stop releases the member meanwhile.
    if (const auto chat = underLock(mChatHandler)) {
        chat->handleGetMessagesRequest(request);
        return;
    }
    // Only a started engine's SDK thread calls this; after stop nobody waits for the page.
    VLOG_WARNING("GetMessagesReq without chat handling - not answered");
}

// ---- Reads of the main database ----

std::uint64_t MessengerImpl::getNofUnreadMessages() {
    // Asks the database on the caller's thread, so the number is current at the moment of the call
    // and the caller waits for the query.
    checkDatabaseOpen("std::uint64_t MessengerImpl::getNofUnreadMessages()", __LINE__);
    return static_cast<std::uint64_t>(getMainDatabase()->getNofUnreadMessages());
}

std::shared_ptr<Time> MessengerImpl::getTimestampOfNextMessageBecomingReadable() {
    checkDatabaseOpen("std::shared_ptr<Time> MessengerImpl::getTimestampOfNextMessageBecomingReadable()", __LINE__);
    const DatabaseResult rows = getMainDatabase()->getNextVisibleTime();
    // There are two ways to have no such time: no row at all, or a row whose value is NULL. Both
    // give a null pointer, which the caller must check for; without the NULL test the missing
    // value would be read as a number.
    if (rows.empty() || rows.front().isNull("next_visible")) {
        return nullptr;
    }
    return std::make_shared<Time>(rows.front().getInt("next_visible"));
}

// Sends the event straight from the calling thread, with no request and no database check.
void MessengerImpl::notifyMessageTimerStarted(std::shared_ptr<MessageNormal> message) {
    sendEvent(std::make_shared<MessageTimerStarted>(std::move(message)));
}

std::shared_ptr<MessageNormal> MessengerImpl::createMessage(const std::string& text) {
    // The message gets a weak reference, so a message the application keeps does not keep the
    // engine alive. Nothing is stored or sent until the message is passed to sendMessage.
    return std::make_shared<MessageNormal>(text, weak_from_this());
}

// ---- Standard messages ----

std::shared_ptr<StandardMessages> MessengerImpl::getStandardMessages() {
    checkDatabaseOpen("std::shared_ptr<StandardMessages> MessengerImpl::getStandardMessages()", __LINE__);
    std::vector<std::shared_ptr<StandardMessage>> messages;
    // The messages keep the order in which the database returns the rows, which is how the order
    // saved by saveStandardMessages comes back.
    for (const auto& row : getMainDatabase()->getStandardMessages()) {
        messages.push_back(std::make_shared<StandardMessage>(row));
    }
    return std::make_shared<StandardMessages>(std::move(messages));
}

// One transaction: the user's order is stored whole or not at all.
void MessengerImpl::saveStandardMessages(const std::vector<std::shared_ptr<StandardMessage>>& messages) {
    checkDatabaseOpen("void MessengerImpl::saveStandardMessages(const std::vector<std::shared_ptr<StandardMessage>>&)",
                      __LINE__);
    const auto db = getMainDatabase();
    Transaction transaction(*db);
    // The old order is cleared first and then built up by appending. For the list B, A, C, B is
    // moved to the end, then A behind it, then C, which gives exactly that order. Messages not in
    // the list are not moved.
    db->resetStandardMessageOrder();
    for (const auto& message : messages) {
        // Null entries are skipped and do not leave a gap in the order.
        if (message) {
            db->moveStandardMessageToEnd(message->getId());
        }
    }
    // Makes the new order permanent. An exception before this point leaves the function without a
    // commit, so the steps above do not take effect.
    transaction.commit();
}

void MessengerImpl::addStandardMessage(const std::string& text) {
    checkDatabaseOpen("void MessengerImpl::addStandardMessage(const std::string&)", __LINE__);
    // Each message gets a new id, so adding the same text twice gives two entries that can be
    // renamed or removed separately.
    getMainDatabase()->insertStandardMessage(Uuid::generate().toString(), text);
}

void MessengerImpl::removeStandardMessage(std::shared_ptr<StandardMessage> message) {
    checkDatabaseOpen("void MessengerImpl::removeStandardMessage(std::shared_ptr<StandardMessage>)", __LINE__);
    // A null message is ignored, but only after the guard: a closed database is reported even
    // then.
    if (message) {
        getMainDatabase()->deleteStandardMessage(message->getId());
    }
}

void MessengerImpl::renameStandardMessage(std::shared_ptr<StandardMessage> message, const std::string& text) {
    checkDatabaseOpen("void MessengerImpl::renameStandardMessage(std::shared_ptr<StandardMessage>, const "
                      "std::string&)",
                      __LINE__);
    if (message) {
        // The database call takes the text first and the id second. The StandardMessage object
        // passed in keeps its old text; a new getStandardMessages call reads the changed one.
        getMainDatabase()->renameStandardMessage(text, message->getId());
    }
}

} // namespace vantorel
