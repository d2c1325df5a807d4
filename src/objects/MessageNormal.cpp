/*
 * Builds a text message from new text or from a database row, and answers what can be read, shown
 * or done with it. From a row it sets the sender first, then the content, attachments, reply and
 * reactions; replies and the original of a deleted message are further messages built inside it,
 * with a chain of ids to stop circles. The engine is held weakly, so the methods that need it
 * fetch it and fall back when it is gone. Text, attachments and reply can be set by callers while
 * the message is a draft; edits, deletion and reactions are requests passed to the engine.
 */
#include "communication-sdk/MessageNormal.h"

#include "communication-sdk/Attachment.h"
#include "communication-sdk/AttachmentTransferStatus.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/EmojiReaction.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MessageFormat.h"
#include "communication-sdk/MessageType.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/Time.h"
#include "db/Database.h"
#include "db/DatabaseResult.h"
#include "db/DatabaseResultRow.h"
#include "db/StoredMessageKind.h"
#include "handlers/chat/AttachmentLoader.h"
#include "handlers/markdown/MarkdownParser.h"
#include "messenger/MessengerImpl.h"
#include "misc/enumNames.h"
#include "misc/log.h"
#include "misc/timetext.h"

#include <algorithm>
#include <map>
#include <utility>

namespace vantorel {

namespace {

// visible_duration_locked of a message whose content was overwritten.
constexpr int kContentOverwritten = 2;

// 0 in a time column means that there is no such time.
std::shared_ptr<Time> optionalTime(const DatabaseResultRow& row, const char* column) {
    const std::int64_t value = row.getInt(column);
    return value != 0 ? std::make_shared<Time>(value) : nullptr;
}

std::shared_ptr<Participant> participantCreated(MessengerImpl& engine, const std::string& userId) {
    return engine.getParticipantFromUserIdCreate(userId, TavimoUser, "", "");
}

// The engine's request id for the request, or an empty id and the warning when the engine is gone.
template <typename Request>
std::string askEngine(const std::shared_ptr<MessengerImpl>& engine, const char* warning, Request request) {
    if (!engine) {
        VLOG_WARNING("%s", warning);
        return {};
    }
    // The caller's shared pointer lives until the request has returned, so a plain reference is
    // enough here.
    return request(*engine);
}

} // namespace

MessageNormal::MessageNormal(const std::string& text, std::weak_ptr<MessengerImpl> engine)
    : Message(MessageTypeNormal, std::move(engine)), content_(text) {
    // The base class already holds the engine at this point; the format depends on it and becomes
    // Plaintext without one.
    setFormatBasedOnCapability();
}

// The way in for a message that is not built inside another: the empty chain lets the id check
// start with this message.
MessageNormal::MessageNormal(const DatabaseResultRow& row, const std::shared_ptr<Database>& database,
                             std::weak_ptr<MessengerImpl> engine, bool withDeletedContent)
    : MessageNormal(row, database, std::move(engine), withDeletedContent, ReplyChain()) {}

MessageNormal::MessageNormal(const DatabaseResultRow& row, const std::shared_ptr<Database>& database,
                             std::weak_ptr<MessengerImpl> engine, bool withDeletedContent, ReplyChain chain)
    : Message(row, std::move(engine)) {
    // Must come before loadOriginalDeletedMessage, which takes the database from getDatabase() and
    // gives up without one.
    setDatabase(database);
    // The chain is a copy, so this id is seen by the messages built below this one and not by its
    // caller. If A replies to B and B to A, A passes on {A}, B extends it to {A, B}, and B's reply
    // to A is then left out.
    chain.push_back(messageId_);
    const auto messenger = getMessengerImpl();
    if (messenger) {
        sender_ = participantCreated(*messenger, row.getText("userid"));
        // Ownership follows from the sender; without an engine the message counts as somebody
        // else's, which also makes it not editable.
        own_ = sender_ && sender_->isMe();
    } else {
        VLOG_WARNING("Could not get messengerImpl for MessageNormal!");
        own_ = false;
    }
    // A deleted message stays empty itself and keeps its former content in originalDeleted_. The
    // copy stored there is built with withDeletedContent set, so it takes the first branch and
    // does not build a copy of its own.
    if (status_ != ChatMessageStatusDeleted || withDeletedContent) {
        fillFromRow(row, database, chain);
    } else {
        content_.clear();
        format_ = Plaintext;
        loadOriginalDeletedMessage(chain);
    }
}

MessageNormal::~MessageNormal() = default;

void MessageNormal::fillFromRow(const DatabaseResultRow& row, const std::shared_ptr<Database>& database,
                                const ReplyChain& chain) {
    // An undecryptable message is shown as a normal one, with decryptable_ recording the
    // difference.
    if (row.getInt("messagetype") == kUndecryptableType) {
        type_ = MessageTypeNormal;
        decryptable_ = false;
    }
    content_ = row.getText("content");
    format_ = static_cast<int>(row.getInt("messageformat"));
    edited_ = optionalTime(row, "edited");
    visibleNotAfter_ = optionalTime(row, "visible_not_after");
    visibleNotBefore_ = optionalTime(row, "visible_not_before");
    visibleDuration_ = static_cast<int>(row.getInt("visible_duration"));
    visibleDurationLocked_ = static_cast<int>(row.getInt("visible_duration_locked"));
    loadAttachments(database);
    loadReplyTo(row.getText("replyid"), database, chain);
    loadReactions(database);
}

// Every stored attachment of the message, whatever its status.
void MessageNormal::loadAttachments(const std::shared_ptr<Database>& database) {
    attachments_ = AttachmentLoader(database, messenger_).getMessageAttachments(messageId_, true);
}

void MessageNormal::loadReplyTo(const std::string& replyId, const std::shared_ptr<Database>& database,
                                const ReplyChain& chain) {
    if (replyId.empty()) {
        return;
    }
    // The chain holds the ids of the messages now under construction. Without this test, messages
    // that reply to each other would be built inside one another without end.
    if (std::find(chain.begin(), chain.end(), replyId) != chain.end()) {
        VLOG_WARNING("Message %s replies to message %s, which is already being built: the reply is left out",
                     messageId_.c_str(), replyId.c_str());
        return;
    }
    // When the row is no longer there, replyTo_ stays empty and the message loads as if it were no
    // reply.
    const DatabaseResult rows = database->getMessage(replyId);
    if (!rows.empty()) {
        // The reply loads its own reply in the same way, so a whole line of replies is built at
        // once. It ends at a deleted message, an empty reply id, a missing row or an id already in
        // the chain.
        replyTo_ =
            std::shared_ptr<MessageNormal>(new MessageNormal(rows.at(0), database, messenger_, false, chain));
    }
}

void MessageNormal::loadReactions(const std::shared_ptr<Database>& database) {
    const auto engine = getMessengerImpl();
    if (!engine) {
        VLOG_WARNING("MessengerImplPtr for message was not valid");
        // Leaves before reactions_ is cleared, so a list loaded earlier stays.
        return;
    }
    // The rows are replayed in the order the database gives them, and what is left at the end
    // counts. Added, removed and added again by one user gives one reaction; added and then
    // removed gives none.
    std::map<std::string, std::shared_ptr<EmojiReaction>> byKey;
    for (const DatabaseResultRow& row : database->getEmojiReactions(messageId_)) {
        const std::string emoji = row.getText("content");
        const std::string userId = row.getText("userid");
        const std::string key = emoji + "+" + userId;
        const std::int64_t kind = row.getInt("type");
        // A repeated addition by the same user with the same emoji keeps the first object.
        if (kind == kReactionAddedType && byKey.find(key) == byKey.end()) {
            byKey.emplace(key, std::make_shared<EmojiReaction>(emoji, participantCreated(*engine, userId)));
        } else if (kind == kReactionRemovedType) {
            // Erasing a key that is not there does nothing, so a removal without an earlier
            // addition has no effect on later rows.
            byKey.erase(key);
        }
    }
    // Clearing first makes a second load replace the list instead of doubling it. The new order is
    // the byte order of emoji and user id, not the order in which people reacted.
    reactions_.clear();
    for (auto& [key, reaction] : byKey) {
        reactions_.push_back(std::move(reaction));
    }
}

void MessageNormal::loadOriginalDeletedMessage(const ReplyChain& chain) {
    const auto engine = getMessengerImpl();
    const auto database = getDatabase();
    if (!engine || !database) {
        VLOG_WARNING(
            "getOriginalDeletedMessage called on MessageNormal with invalid MessengerImplPtr - probably an "
            "old object");
        return;
    }
    const DatabaseResult rows = database->getMessage(messageId_);
    if (rows.empty()) {
        return;
    }
    // Builds the same message a second time, now with its content. Its id is already in the chain,
    // but only loadReplyTo looks there, so this is not stopped.
    auto original =
        std::shared_ptr<MessageNormal>(new MessageNormal(rows.at(0), database, messenger_, true, chain));
    // Forced, so the time limits count even when FeatureAlsoExpireSentMessages is off. Only an
    // expired original is dropped; one that is too early or not yet opened is kept.
    if (original->getExpiryState(true) != MessageExpiryState::Expired) {
        originalDeleted_ = std::move(original);
    }
}

// The gate for changing text, attachments and reply: once the status is neither of these two,
// those methods refuse.
bool MessageNormal::isDraft() const {
    return status_ == ChatMessageStatusUnknown || status_ == ChatMessageStatusDraft;
}

std::string MessageNormal::getMessageText() const {
    const auto engine = getMessengerImpl();
    if (!engine) {
        VLOG_WARNING(
            "getMessageText called on MessageNormal with invalid MessengerImplPtr - probably an old object");
        return content_;
    }
    // Markdown goes out unchanged when the engine has the capability for it; otherwise the marks
    // are taken out. Without an engine the stored content is returned as it is.
    if (format_ == Markdown && !engine->hasCapability(MARKDOWN)) {
        MarkdownParser parser;
        return parser.toPlainText(content_);
    }
    return content_;
}

// Parses the content as Markdown whatever format_ and the capabilities say, unlike getMessageText;
// getPlainText does the same.
std::string MessageNormal::getHtmlText() const {
    MarkdownParser parser;
    return parser.toHtml(content_);
}

std::string MessageNormal::getPlainText() const {
    MarkdownParser parser;
    return parser.toPlainText(content_);
}

bool MessageNormal::setMessageText(const std::string& text) {
    if (!isDraft()) {
        return false;
    }
    content_ = text;
    // The format is chosen anew with each text, since capability and feature are asked at this
    // moment and not remembered.
    setFormatBasedOnCapability();
    return true;
}

void MessageNormal::setFormatBasedOnCapability() {
    const auto engine = getMessengerImpl();
    if (!engine) {
        VLOG_WARNING(
            "setFormatBasedOnCapability called on MessageNormal with invalid MessengerImplPtr - probably "
            "an old object");
        format_ = Plaintext;
        return;
    }
    // Both are needed: the capability alone does not give Markdown when the feature is switched
    // off.
    format_ = engine->hasCapability(MARKDOWN) && engine->isFeatureEnabled(FeatureAllowMarkdownMessage)
                  ? Markdown
                  : Plaintext;
}

std::vector<std::shared_ptr<Attachment>> MessageNormal::getAttachments(bool includeAll) const {
    if (includeAll) {
        return attachments_;
    }
    // The list is new, but its attachments are the same objects the message holds.
    std::vector<std::shared_ptr<Attachment>> usable;
    std::copy_if(attachments_.begin(), attachments_.end(), std::back_inserter(usable),
                 [](const std::shared_ptr<Attachment>& attachment) {
                     return !attachment->exceedsSizeLimit() && attachment->getSize() != 0;
                 });
    return usable;
}

bool MessageNormal::hasAttachments(bool includeAll) const {
    // With includeAll false, a message whose attachments are all empty or too large counts as
    // having none.
    return !getAttachments(includeAll).empty();
}

bool MessageNormal::addAttachment(const std::shared_ptr<Attachment>& attachment) {
    // All the checks run even after one has failed, so that the log names each reason; nothing is
    // changed until they have all passed.
    bool accepted = true;
    if (!isDraft()) {
        VLOG_WARNING("Trying to add attachment to message with wrong state: %d", status_);
        accepted = false;
    }
    if (attachment->exceedsSizeLimit()) {
        VLOG_WARNING("Trying to add attachment which is larger than size limit to message");
        accepted = false;
    }
    if (attachment->getSize() == 0) {
        VLOG_WARNING("Trying to add attachment of size 0 to message");
        accepted = false;
    }
    const auto owner = attachment->getMessage();
    // Owners are compared by message id, so another object for this same message is not taken for
    // a foreign owner.
    if (owner && owner->getMessageId() != messageId_) {
        VLOG_WARNING("Trying to add attachment, which is already added to a message, to a new message");
        accepted = false;
    }
    if (!accepted) {
        return false;
    }
    attachment->setStatus(AttachmentTransferOutgoing);
    attachment->setMessage(self());
    addAttachmentToList(attachment);
    return true;
}

// Appends without the checks of addAttachment and without touching the attachment's status or
// owner.
void MessageNormal::addAttachmentToList(const std::shared_ptr<Attachment>& attachment) {
    attachments_.push_back(attachment);
}

bool MessageNormal::removeAttachment(const std::shared_ptr<Attachment>& attachment) {
    VLOG(1, "MessageNormal::removeAttachment with id %s", attachment->getAttachmentId().c_str());
    if (!isDraft()) {
        VLOG_WARNING("Not able to remove attachment in state %s", chatMessageStatusToString(status_));
        return false;
    }
    // Compares pointers: this very object is taken out, while a different object with the same
    // attachment id would stay.
    std::erase(attachments_, attachment);
    attachment->clearMessage();
    return true;
}

bool MessageNormal::removeAllAttachments() {
    if (!isDraft()) {
        VLOG_WARNING("Not able to remove attachments in state %s", chatMessageStatusToString(status_));
        return false;
    }
    // Walks over a copy, because removeAttachment erases from attachments_ and would invalidate
    // the iterators of a loop over it.
    for (const auto& attachment : std::vector<std::shared_ptr<Attachment>>(attachments_)) {
        removeAttachment(attachment);
    }
    return true;
}

// A null message is allowed and takes an existing reply away. A refused call leaves the earlier
// reply in place.
void MessageNormal::markAsReplyTo(const std::shared_ptr<MessageNormal>& message) {
    VLOG(1, "Marking message %s as reply to message %s", messageId_.c_str(),
         message ? message->getMessageId().c_str() : "null");
    if (!isDraft()) {
        VLOG_WARNING("Trying to mark as reply to message with wrong state: %d", status_);
        return;
    }
    if (message && message->getGlobalId().empty()) {
        VLOG_WARNING("Reply to message does not have a global id. Message will not be a reply message.");
        return;
    }
    setReplyTo(message);
}

void MessageNormal::markAsReplyTo(const std::string& messageId) {
    const auto engine = getMessengerImpl();
    if (!engine) {
        VLOG_WARNING(
            "markAsReplyTo called on MessageNormal with invalid MessengerImplPtr - probably an old object");
        return;
    }
    // A null result of the lookup is passed on as well, and then clears the reply.
    markAsReplyTo(engine->getMessage(messageId));
}

// Sets the reply without the draft and global id checks of markAsReplyTo.
void MessageNormal::setReplyTo(const std::shared_ptr<MessageNormal>& message) {
    replyTo_ = message;
}

std::int64_t MessageNormal::getEditDeadline() const {
    // Send time in milliseconds, timeout in seconds; the cast comes first so that the product is
    // computed in 64 bits. With a send time of 10,000 and a timeout of 60 seconds the deadline
    // would be 70,000.
    return sent_ + static_cast<std::int64_t>(kEditTimeoutSeconds) * 1000;
}

bool MessageNormal::isEditable(bool ignoreTime) const {
    return isEditableAt(ignoreTime, static_cast<std::int64_t>(currentTimeMs()));
}

// A send time in the future is outside the window as well.
bool MessageNormal::isEditableAt(bool ignoreTime, std::int64_t now) const {
    const bool editableStatus = status_ == ChatMessageStatusPending || status_ == ChatMessageStatusSent ||
                                status_ == ChatMessageStatusDelivered;
    // The deadline itself is already outside the window. ignoreTime lifts only this condition;
    // ownership, status and the room's permission still count.
    const bool inWindow = ignoreTime || (now >= sent_ && now < getEditDeadline());
    if (!own_ || !editableStatus || !inWindow) {
        return false;
    }
    const std::shared_ptr<Room> room = getRoom();
    // A message whose room cannot be found is not editable.
    return room && room->canEditMessages();
}

// Gives the former contents in the database's order, followed by the current one. The current one
// is read from the row, not from content_, so a change made only in memory does not appear.
std::vector<MessageVersion> MessageNormal::getOldVersions() const {
    const auto database = getDatabase();
    if (!database) {
        VLOG_WARNING(
            "getOldVersions called on MessageNormal with invalid DatabasePtr - probably an old object");
        return {};
    }
    std::vector<MessageVersion> versions;
    for (const DatabaseResultRow& row : database->getEditedMessageContents(messageId_)) {
        versions.push_back({row.getText("content"), row.getInt("timestamp")});
    }
    const DatabaseResult current = database->getMessage(messageId_);
    if (!current.empty()) {
        const DatabaseResultRow& row = current.at(0);
        const std::int64_t edited = row.getInt("edited");
        // A message that was never edited has 0 in "edited" and is dated by its send time: edited
        // 0 and sent 5000 give 5000.
        versions.push_back({row.getText("content"), edited != 0 ? edited : row.getInt("sent")});
    }
    return versions;
}

MentionResult MessageNormal::getMentions() const {
    const auto engine = getMessengerImpl();
    if (!engine) {
        VLOG_WARNING(
            "getMentions called on MessageNormal with invalid MessengerImplPtr - probably an old object");
        return {{}, getMessageText()};
    }
    MarkdownParser parser;
    // The parser works on the text as getMessageText gives it, so without the Markdown capability
    // it sees the text with the marks taken out. The callback borrows the local engine pointer and
    // must not outlive this call.
    return parser.getMentions(getMessageText(), [&engine](const std::string& userId) {
        return engine->getParticipantFromUserId(userId);
    });
}

bool MessageNormal::mentionsMe() const {
    const auto engine = getMessengerImpl();
    if (!engine) {
        return false;
    }
    const MentionResult result = getMentions();
    if (result.mentions.empty()) {
        return false;
    }
    const auto me = engine->getOwnParticipant();
    // Participants are compared by value, as the two may be different objects; a mention without a
    // participant is passed over.
    return me && std::any_of(result.mentions.begin(), result.mentions.end(), [&me](const auto& mention) {
               return mention->getParticipant() && *mention->getParticipant() == *me;
           });
}

bool MessageNormal::expireMessageAlsoForSender() const {
    const auto engine = getMessengerImpl();
    // Without an engine the answer is yes, so the time limits stay in force instead of being
    // lifted.
    return !engine || engine->isFeatureEnabled(FeatureAlsoExpireSentMessages);
}

MessageExpiryState MessageNormal::getExpiryState(bool force) const {
    if (type_ == MessageTypeExpiryOriginal) {
        return MessageExpiryState::Original;
    }
    const MessageExpiryState byLock = visibleDurationLocked_ == kContentOverwritten
                                          ? MessageExpiryState::Expired
                                          : MessageExpiryState::Visible;
    // With no limit of any kind the state is Normal, unless the content was overwritten.
    if (visibleDuration_ == 0 && !visibleNotAfter_ && !visibleNotBefore_) {
        return byLock == MessageExpiryState::Expired ? byLock : MessageExpiryState::Normal;
    }
    // With the feature off and no force the times are ignored, and only overwritten content makes
    // the message expired.
    if (!force && !expireMessageAlsoForSender()) {
        return byLock;
    }
    const auto now = static_cast<std::int64_t>(currentTimeMs());
    // Both ends of the window belong to it. For a window from 1000 to 2000 and no duration, 999 is
    // TooEarly, 1000 and 2000 are Visible, and 2001 is Expired.
    if (visibleNotBefore_ && now < visibleNotBefore_->getMilliseconds()) {
        return MessageExpiryState::TooEarly;
    }
    if (visibleNotAfter_ && visibleNotAfter_->getMilliseconds() < now) {
        return MessageExpiryState::Expired;
    }
    // startExpireTimer sets the duration to 0, so one that is still there means that the reading
    // time has not begun.
    return visibleDuration_ != 0 ? MessageExpiryState::NotOpened : MessageExpiryState::Visible;
}

// shared_from_this() needs a shared pointer that already owns the message, so nothing that calls
// this may run in a constructor.
std::shared_ptr<MessageNormal> MessageNormal::self() {
    return std::static_pointer_cast<MessageNormal>(shared_from_this());
}

// Neither checks isEditable() nor changes content_; text and callback go to the engine. Without an
// engine the callback is dropped uncalled, and the empty id is the caller's only sign;
// deleteMessage and toggleEmojiReaction behave the same.
std::string MessageNormal::editMessage(const std::string& text, ResultCallback callback) {
    return askEngine(
        getMessengerImpl(),
        "editMessage called on MessageNormal with invalid MessengerImplPtr - probably an old object",
        [&](MessengerImpl& engine) { return engine.editMessage(self(), text, std::move(callback)); });
}

std::string MessageNormal::deleteMessage(ResultCallback callback) {
    return askEngine(
        getMessengerImpl(),
        "deleteMessage called on MessageNormal with invalid MessengerImplPtr - probably an old object",
        [&](MessengerImpl& engine) { return engine.deleteMessage(self(), std::move(callback)); });
}

std::string MessageNormal::toggleEmojiReaction(const std::string& emoji, ResultCallback callback) {
    return askEngine(getMessengerImpl(), "MessengerImplPtr for message was not valid",
                     [&](MessengerImpl& engine) {
                         return engine.toggleEmojiReaction(self(), emoji, std::move(callback));
                     });
}

void MessageNormal::setSenderToMe() {
    const auto engine = getMessengerImpl();
    if (engine) {
        sender_ = engine->getOwnParticipant();
    } else {
        VLOG_WARNING(
            "setSenderToMe called on MessageNormal with invalid MessengerImplPtr - probably an old object");
    }
    // Set even without an engine; sender_ then keeps its earlier value.
    own_ = true;
}

} // namespace vantorel
