#include "objects/MessageNormal.h"

#include "communication-sdk/AttachmentTransferStatus.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MessageFormat.h"
#include "communication-sdk/MessageType.h"
#include "handlers/MarkdownParser.h"
#include "messenger/MessengerImpl.h"
#include "misc/enumNames.h"
#include "misc/log.h"
#include "objects/Attachment.h"
#include "objects/EmojiReaction.h"
#include "objects/Participant.h"
#include "objects/Time.h"

#include <algorithm>
#include <utility>

namespace vantorel {

MessageNormal::MessageNormal(const std::string& text, std::weak_ptr<MessengerImpl> engine)
    : Message(MessageTypeNormal, std::move(engine)), content_(text) {
    setFormatBasedOnCapability();
}

MessageNormal::~MessageNormal() = default;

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
    if (format_ == Markdown && !engine->hasCapability(MARKDOWN)) {
        MarkdownParser parser;
        return parser.toPlainText(content_);
    }
    return content_;
}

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
    format_ = engine->hasCapability(MARKDOWN) && engine->isFeatureEnabled(FeatureAllowMarkdownMessage)
                  ? Markdown
                  : Plaintext;
}

std::vector<std::shared_ptr<Attachment>> MessageNormal::getAttachments(bool includeAll) const {
    if (includeAll) {
        return attachments_;
    }
    std::vector<std::shared_ptr<Attachment>> usable;
    std::copy_if(attachments_.begin(), attachments_.end(), std::back_inserter(usable),
                 [](const std::shared_ptr<Attachment>& attachment) {
                     return !attachment->exceedsSizeLimit() && attachment->getSize() != 0;
                 });
    return usable;
}

bool MessageNormal::hasAttachments(bool includeAll) const {
    return !getAttachments(includeAll).empty();
}

bool MessageNormal::addAttachment(const std::shared_ptr<Attachment>& attachment) {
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
    if (owner && owner->getMessageId() != messageId_) {
        VLOG_WARNING("Trying to add attachment, which is already added to a message, to a new message");
        accepted = false;
    }
    if (!accepted) {
        return false;
    }
    attachment->setStatus(AttachmentTransferOutgoing);
    attachment->setMessage(std::static_pointer_cast<MessageNormal>(shared_from_this()));
    addAttachmentToList(attachment);
    return true;
}

void MessageNormal::addAttachmentToList(const std::shared_ptr<Attachment>& attachment) {
    attachments_.push_back(attachment);
}

bool MessageNormal::removeAttachment(const std::shared_ptr<Attachment>& attachment) {
    VLOG(1, "MessageNormal::removeAttachment with id %s", attachment->getAttachmentId().c_str());
    if (!isDraft()) {
        VLOG_WARNING("Not able to remove attachment in state %s", chatMessageStatusToString(status_));
        return false;
    }
    std::erase(attachments_, attachment);
    attachment->clearMessage();
    return true;
}

bool MessageNormal::removeAllAttachments() {
    if (!isDraft()) {
        VLOG_WARNING("Not able to remove attachments in state %s", chatMessageStatusToString(status_));
        return false;
    }
    for (const auto& attachment : std::vector<std::shared_ptr<Attachment>>(attachments_)) {
        removeAttachment(attachment);
    }
    return true;
}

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
    markAsReplyTo(engine->getMessage(messageId));
}

void MessageNormal::setReplyTo(const std::shared_ptr<MessageNormal>& message) {
    replyTo_ = message;
}

std::int64_t MessageNormal::getEditDeadline() const {
    return sent_ + static_cast<std::int64_t>(kEditTimeoutSeconds) * 1000;
}

void MessageNormal::setSenderToMe() {
    const auto engine = getMessengerImpl();
    if (engine) {
        sender_ = engine->getOwnParticipant();
    } else {
        VLOG_WARNING(
            "setSenderToMe called on MessageNormal with invalid MessengerImplPtr - probably an old object");
    }
    own_ = true;
}

} // namespace vantorel
