#pragma once

#include "communication-sdk/CommonHeader.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/MessageExpiryState.h"
#include "communication-sdk/MessageVersion.h"
#include "communication-sdk/TextWithMentions.h"

#include <memory>
#include <string>
#include <vector>

namespace vantorel {

class Attachment;
class Database;
class DatabaseResultRow;
class EmojiReaction;
class Participant;
class Time;

// The mentions of known participants in a message's text, with that text.
using MentionResult = TextWithMentions;

// A chat message: the draft being written, a message sent or received, and, as plain
// carriers, the hidden reaction and notice rows. A draft (status Unknown or Draft) is changed
// on the object; a sent message only through requests to the engine, whose outcome is seen by
// loading the message again. Not guarded: one thread changes a message at a time.
class MessageNormal : public Message {
public:
    // The 300-second window in which an own message may be edited.
    static constexpr int kEditTimeoutSeconds = 300;

    // A new own message with the format that this client and the server allow.
    MessageNormal(const std::string& text, std::weak_ptr<MessengerImpl> engine);
    // From a row of the message queries, with its sender, attachments, reply and reactions. A
    // deleted message keeps none of them, only its archived copy, unless withDeletedContent.
    // The engine's error passes while its database is closed.
    MessageNormal(const DatabaseResultRow& row, const std::shared_ptr<Database>& database,
                  std::weak_ptr<MessengerImpl> engine, bool withDeletedContent = false);
    ~MessageNormal() override;

    // The content, or for a markdown message that this client cannot show, its plain text.
    std::string getMessageText() const override;
    // The content rendered from markdown, whatever the format.
    std::string getHtmlText() const;
    std::string getPlainText() const;
    // In a draft, replaces the content and chooses the format again; false otherwise.
    bool setMessageText(const std::string& text);
    // Markdown when this client has the capability and the feature is on; otherwise plain text.
    void setFormatBasedOnCapability();

    // With includeAll false, only attachments within the size limit that have bytes.
    std::vector<std::shared_ptr<Attachment>> getAttachments(bool includeAll) const;
    bool hasAttachments(bool includeAll) const;
    // Runs every check and logs each failure; false when any failed.
    bool addAttachment(const std::shared_ptr<Attachment>& attachment);
    // In a draft, drops every entry that is this object and detaches it from its message,
    // true also when it was not listed; false in another status.
    bool removeAttachment(const std::shared_ptr<Attachment>& attachment);
    bool removeAllAttachments();

    // In a draft: makes this a reply to the message, or clears the reply when it is empty; a
    // message without a global id cannot be replied to and leaves the reply as it was.
    void markAsReplyTo(const std::shared_ptr<MessageNormal>& message);
    // Looks the message up through the engine; an unknown id clears the reply.
    void markAsReplyTo(const std::string& messageId);
    std::shared_ptr<MessageNormal> getReplyTo() const { return replyTo_; }
    bool isReply() const { return replyTo_ != nullptr; }

    // An own message in its room that allows editing, pending, sent or delivered, and, unless
    // ignoreTime, still within the edit window.
    bool isEditable(bool ignoreTime) const;
    // The same at the given time (milliseconds since the epoch).
    bool isEditableAt(bool ignoreTime, std::int64_t now) const;
    int getEditTimeout() const { return kEditTimeoutSeconds; }
    std::int64_t getEditDeadline() const;

    // Requests to the engine, which checks them on its own thread and answers through the
    // callback; each returns the request id, or "" when the engine has gone. The edit window
    // (getEditDeadline) is not enforced here.
    std::string editMessage(const std::string& text, ResultCallback callback);
    std::string deleteMessage(ResultCallback callback);
    std::string toggleEmojiReaction(const std::string& emoji, ResultCallback callback);

    // The own participant as sender; the message counts as own even when the engine has gone.
    void setSenderToMe();

    // The edit history, oldest first, ending with the current text.
    std::vector<MessageVersion> getOldVersions() const;
    MentionResult getMentions() const;
    bool mentionsMe() const;

    // With force, or with sent messages expiring too, the state follows the times; otherwise
    // only whether the content was overwritten.
    MessageExpiryState getExpiryState(bool force) const;
    // Whether the own sent messages expire as well; true when the engine has gone.
    bool expireMessageAlsoForSender() const;

    // For a deleted message, its archived copy while the text is kept; empty otherwise.
    std::shared_ptr<MessageNormal> getOriginalDeletedMessage() const { return originalDeleted_; }

    std::shared_ptr<Participant> getSender() const { return sender_; }
    bool isSentByMe() const { return own_; }
    int getFormat() const { return format_; }
    bool isDecryptable() const { return decryptable_; }
    // Empty when never edited.
    std::shared_ptr<Time> getEdited() const { return edited_; }
    std::vector<std::shared_ptr<EmojiReaction>> getReactions() const { return reactions_; }
    // The visibility window: seconds to stay readable once opened (0: none, or started), and
    // the times after which the message is gone and before which it may not be read. The
    // setters change only the object.
    int getVisibleDuration() const { return visibleDuration_; }
    void setVisibleDuration(int seconds);
    std::shared_ptr<Time> getVisibleNotAfter() const { return visibleNotAfter_; }
    void setVisibleNotAfter(const std::shared_ptr<Time>& time);
    std::shared_ptr<Time> getVisibleNotBefore() const { return visibleNotBefore_; }
    void setVisibleNotBefore(const std::shared_ptr<Time>& time);
    int getVisibleDurationLocked() const { return visibleDurationLocked_; }
    // Starts the reading time of a message being opened: its end becomes its not-after time,
    // in the object and in its row.
    void startExpireTimer();

protected:
    std::string content_;

private:
    // The local ids of the messages being built above this one through replies and archived
    // copies, so that stored references that run in a circle end.
    using ReplyChain = std::vector<std::string>;

    MessageNormal(const DatabaseResultRow& row, const std::shared_ptr<Database>& database,
                  std::weak_ptr<MessengerImpl> engine, bool withDeletedContent, ReplyChain chain);
    void fillFromRow(const DatabaseResultRow& row, const std::shared_ptr<Database>& database,
                     const ReplyChain& chain);
    void loadReplyTo(const std::string& replyId, const std::shared_ptr<Database>& database,
                     const ReplyChain& chain);
    void loadAttachments(const std::shared_ptr<Database>& database);
    void loadReactions(const std::shared_ptr<Database>& database);
    void loadOriginalDeletedMessage(const ReplyChain& chain);
    bool isDraft() const;
    std::shared_ptr<MessageNormal> self();
    void addAttachmentToList(const std::shared_ptr<Attachment>& attachment);
    void setReplyTo(const std::shared_ptr<MessageNormal>& message);

    std::vector<std::shared_ptr<Attachment>> attachments_;
    std::shared_ptr<Participant> sender_;
    bool own_ = true;
    int visibleDuration_ = 0;
    std::shared_ptr<Time> visibleNotAfter_;
    std::shared_ptr<Time> visibleNotBefore_;
    int visibleDurationLocked_ = 0;
    std::vector<std::shared_ptr<EmojiReaction>> reactions_;
    bool decryptable_ = true;
    int format_ = 1;
    std::shared_ptr<Time> edited_;
    std::shared_ptr<MessageNormal> replyTo_;
    std::shared_ptr<MessageNormal> originalDeleted_;
};

} // namespace vantorel
