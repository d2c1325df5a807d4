// The visibility window of stored messages: releasing a message once its not-before time has
// passed (a received one as a new unread copy) and expiring it once its not-after time has
// passed. The next due time of each kind is kept so that a check costs nothing until then.

#include "communication-sdk/Attachment.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MessageNormal.h"
#include "db/Database.h"
#include "db/StoredMessageKind.h"
#include "handlers/chat/ChatHandler.h"
#include "misc/Uuid.h"
#include "misc/log.h"
#include "misc/timetext.h"

namespace vantorel {

namespace {

// Each kind of change has its own cached due time in an atomic, and a check returns early until
// that time has passed or the caller forces it. It then handles all rows its query yields, sets
// their lock value, posts an update for each and reads the next due time. Code that adds or
// removes messages has to call setExpiryTimes, or a check goes on waiting for the old time.
// FeatureAlsoExpireSentMessages decides whether messages that were not received are treated like
// received ones.
constexpr int kBecameVisible = 0;
constexpr int kExpired = 1;

// Whole seconds, as the log has always shown them; "" for no time.
std::string logTime(int64_t milliseconds) {
    if (milliseconds == 0) {
        return {};
    }
    std::string text = formatIsoTime(milliseconds);
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        // Removes the dot and the three digits after it, so an ending such as ".250Z" becomes "Z".
        text.erase(dot, 4);
    }
    return text;
}

// A null column becomes 0, which isDue and logTime both read as no time.
int64_t firstTime(const DatabaseResult& rows, const char* column) {
    return isFirstRowNull(rows, column) ? 0 : getFirstRowInt(rows, column);
}

void storeNextTime(std::atomic<int64_t>& next, int64_t value, const char* what) {
    // The exchange stores the new time and returns the old one in one step, so the log line
    // appears only when the time changes.
    if (next.exchange(value) != value) {
        VLOG_INFO("Next %s is at %s (%llu)", what, logTime(value).c_str(),
                  static_cast<unsigned long long>(value));
    }
}

} // namespace

void ChatHandler::setExpiryTimes() {
    VLOG(1, "ChatHandler::setExpiryTimes");
    updateNextExpiry();
    updateNextVisible();
}

// Releases are handled before expiries. With force set, both queries run even if nothing is due by
// the cached times.
void ChatHandler::checkExpiry(bool force) {
    checkExpiryVisible(force);
    checkExpiryExpired(force);
}

bool ChatHandler::isDue(int64_t time) const {
    // The comparison is strict: a time of 1000 is not due at 1000 but is at 1001.
    return time != 0 && time < now();
}

void ChatHandler::updateNextVisible() {
    if (const auto db = database()) {
        storeNextTime(nextVisibleTime_, firstTime(db->getNextVisibleTime(), "next_visible"),
                      "visible message");
    }
}

void ChatHandler::updateNextExpiry() {
    const auto db = database();
    if (!db) {
        return;
    }
    // The feature must choose the query here just as it does in checkExpiryExpired, or the next
    // time would be taken from other messages than the check handles.
    const DatabaseResult next =
        isFeatureOn(FeatureAlsoExpireSentMessages) ? db->getNextExpiryIncludingKept() : db->getNextExpiry();
    storeNextTime(nextExpiryTime_, firstTime(next, "next_expiry"), "expiring message");
}

void ChatHandler::checkExpiryVisible(bool force) {
    const auto db = database();
    if (!db || (!force && !isDue(nextVisibleTime_))) {
        return;
    }
    VLOG(3, "ChatHandler::checkExpiryVisible(force=%d)", force ? 1 : 0);
    const bool alsoSent = isFeatureOn(FeatureAlsoExpireSentMessages);
    for (const auto& row : db->getMessagesBecomingVisible()) {
        const std::string id = row.getText("messageid");
        // A received message is always released through a copy, any other only with the feature
        // on. In both cases the original is locked and reported under its own id.
        if (row.getInt("status") != ChatMessageStatusReceived && !alsoSent) {
            VLOG_INFO("Message %s has become visible, no new message created", id.c_str());
        } else {
            releaseWithCopy(id);
        }
        db->setMessageVisibleDurationLocked(kReleasedLock, id);
        postExpiryUpdate(id, kBecameVisible);
    }
    updateNextVisible();
}

void ChatHandler::releaseWithCopy(const std::string& messageId) {
    const auto db = database();
    const std::string copyId = Uuid::generate().toString();
    // The copy has to be made first, because the original's content is overwritten below; made
    // later, it would hold its own id in place of the text.
    db->insertVisibleCopyOfMessage(copyId, messageId);
    db->setMessageType(kExpiryOriginalType, messageId);
    db->clearMessageGlobalId(messageId);
    db->setMessageVisibleDurationLocked(kReleasedLock, copyId);
    db->setMessageContent(copyId, messageId);
    db->moveMessageAttachments(copyId, messageId);
    // The copy is the message to read; the original only records its arrival.
    db->markMessageRead(messageId);
    VLOG_INFO("Message %s has become visible, new message with id %s created", messageId.c_str(),
              copyId.c_str());
}

void ChatHandler::checkExpiryExpired(bool force) {
    const auto db = database();
    if (!db || (!force && !isDue(nextExpiryTime_))) {
        return;
    }
    VLOG(3, "ChatHandler::checkExpiryExpired(force=%d)", force ? 1 : 0);
    const bool alsoSent = isFeatureOn(FeatureAlsoExpireSentMessages);
    for (const auto& row : alsoSent ? db->getExpiredMessagesIncludingKept() : db->getExpiredMessages()) {
        const std::string id = row.getText("messageid");
        // Content is kept only for a message that was not received while the feature is off; it
        // then just gets another lock value.
        expireMessage(id, row.getInt("status") != ChatMessageStatusReceived && !alsoSent);
        VLOG_INFO("Message %s has expired", id.c_str());
        postExpiryUpdate(id, kExpired);
    }
    updateNextExpiry();
}

void ChatHandler::expireMessage(const std::string& messageId, bool keepContent) {
    const auto db = database();
    if (keepContent) {
        db->setMessageVisibleDurationLocked(kContentKeptLock, messageId);
        return;
    }
    // The attachments go with the content, as with a deletion: their files and their rows,
    // which hold their names, are removed.
    if (const auto message = getNormalMessage(messageId, false)) {
        for (const auto& attachment : message->getAttachments(true)) {
            deleteAttachmentFiles(*attachment);
        }
    }
    db->deleteMessageAttachments(messageId);
    db->deleteMessageEdits(messageId);
    db->setMessageContent(kOverwritten, messageId);
    db->setMessageVisibleDurationLocked(kOverwrittenLock, messageId);
}

void ChatHandler::postExpiryUpdate(const std::string& messageId, int kind) {
    // The message is loaded after the change, so the event shows its new state. If it cannot be
    // loaded, the room is null as well.
    const auto message = getMessage(messageId);
    const auto room = message ? getRoom(message->getRoomId()) : nullptr;
    send(std::make_shared<MessageExpiryUpdate>(message, room, kind));
}

} // namespace vantorel
