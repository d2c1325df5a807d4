#pragma once

#include "communication-sdk/MessageExpiryState.h"
#include "tavimo/models/messages/MessageSdkBacked.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantorel {
class EmojiReaction;
class MessageNormal;
} // namespace vantorel

// A chat message as its bubble shows it: the display text (placeholders for messages that
// cannot or may not be shown, the SDK's HTML of markdown, and escaped plain text with mention
// and web links), the reply target, attachments, reactions, the edit window, expiry and
// whether it may be deleted.
class MessageNormal : public MessageSdkBacked {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Messages are made by the room service")
public:
    // The current time; the edit window and recent edits are measured by it.
    using Clock = std::function<QDateTime()>;
    // Asks the user whether a message whose edit left no text is to be deleted.
    using DeleteConfirmation = std::function<bool()>;

    // The parent is the message's room view (a MessageRoomView).
    MessageNormal(std::shared_ptr<vantorel::MessageNormal> message, QObject* parent);
    ~MessageNormal() override;

    // For tests: the time to measure by, and the answer to the delete question.
    void setClock(Clock clock);
    void setDeleteConfirmation(DeleteConfirmation confirmation);

    const std::shared_ptr<vantorel::MessageNormal>& getMessagePtr() const { return sdkNormal_; }

    std::shared_ptr<vantorel::Participant> getAuthor() const override;
    bool isSenderMe() const override;
    bool isDecryptable() const override;
    QString getText() const override;
    QDateTime getLastTimestamp() const override;
    QString getAuthorName() const override;
    bool hasAttachments() const override;
    QList<Attachment*> getAttachments() override;
    bool hasExpiry() const override;
    MessageExpiryStates::MessageExpiryState getExpiryState() const override;
    QString getExpiryInfoText() const override;
    void updateMessagePtr(const std::shared_ptr<vantorel::Message>& newMessage) override;
    void activateMessageExpiry() override;
    Message* getRepliesTo() override;
    QList<EmojiReaction*> getReactions() const override;
    bool isDeleteable() const override;
    bool isEditable() override;
    bool isEdited() const override;
    void updateAttachments() override;

    // The editor's rich text back to a message text: an edit, or, when it leaves nothing but
    // white space, a delete after the user confirmed it.
    Q_INVOKABLE void saveEdit(const QString& newContent);
    Q_INVOKABLE QString getEditText() const;
    // Closes the edit window once its deadline has passed, or waits for the deadline.
    void scheduleEditTimeout();
    // Keeps one reaction entry per emoji in step with the SDK's reactions, most authors first.
    void updateReactions(const std::vector<std::shared_ptr<vantorel::EmojiReaction>>& sdkReactions);

    // Rich: the HTML subset of QML text; otherwise plain text (notifications, export).
    static QString getDisplayText(const std::shared_ptr<vantorel::MessageNormal>& message, bool rich);
    static QString getFormattedText(const std::shared_ptr<vantorel::MessageNormal>& message, bool rich);
    static QString toRichText(const QString& text);
    // The SDK's HTML of a markdown message as QML shows it (struck-through text as "s").
    static QString markdownHtmlToRichText(QString html);

    // What stands in place of the text, if anything, for a message in this state: expiry is
    // the SDK's expiry state of the message.
    static std::optional<QString> placeholderText(bool decryptable, int status, bool own, int expiry,
                                                  bool rich);

private:
    // The SDK's answer for the current time of the clock.
    bool editableNow() const;
    void takeMessage(const std::shared_ptr<vantorel::MessageNormal>& newMessage);
    void updateReplyTarget();
    void emitEditSignals(const std::shared_ptr<vantorel::MessageNormal>& previous);
    bool computeDeleteable() const;
    void deleteAfterConfirmation();
    vantorel::MessageExpiryState sdkExpiryState() const;

    std::shared_ptr<vantorel::MessageNormal> sdkNormal_;
    // Empty until first asked for; then the reply target's view (made here, deleted with this
    // message), or null when the message replies to nothing.
    std::optional<QPointer<Message>> repliesToCache_;
    QList<Attachment*> attachments_;
    QList<EmojiReaction*> reactions_;
    QString displayText_;
    bool deleteable_ = false;
    std::optional<bool> editableCache_;
    Clock clock_;
    DeleteConfirmation confirmDelete_;
};

// Web and mail addresses in escaped text as links.
QString makeLinksRich(const QString& text);
