/*
 * Turns one SDK chat message into what its bubble shows and keeps that in step as newer SDK
 * snapshots arrive. The constructor and updateMessagePtr both lead to takeMessage, which swaps the
 * snapshot, refreshes the views already made and emits the change signals. Attachments, the reply
 * target and editability are worked out when first asked for and cached; later snapshots refresh
 * only what has been asked for. Text is built by static functions: placeholderText decides whether
 * the real text may be shown, then markdown HTML or escaped plain text is prepared. Time checks
 * made here go through clock_.
 */
#include "tavimo/models/messages/MessageNormal.h"

#include "communication-sdk/Attachment.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/EmojiReaction.h"
#include "communication-sdk/MessageExpiryState.h"
#include "communication-sdk/MessageFormat.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/Time.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/models/messages/ExpiryInfo.h"
#include "tavimo/models/messages/MessageRoomView.h"
#include "tavimo/text/DesktopHelpers.h"
#include "tavimo/text/TextConversions.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace {

// Capture 1 holds the slash of a closing tag and is empty for an opening one, so a single
// replacement can serve both.
const QRegularExpression& strikethroughTag() {
    static const QRegularExpression pattern(QStringLiteral("<(/?)del>"));
    return pattern;
}

// makeLinksRich relies on the group numbers: capture 2 is the scheme with its "://" and stays
// unset when the text has none. Adding a group before it would shift that number. The name must
// end in a dot and 2 to 6 lowercase letters, with at least two characters before that dot.
const QRegularExpression& linkPattern() {
    static const QRegularExpression pattern(QStringLiteral(
        R"((([a-z]+:\/\/)?((www\.)?[-a-zA-Z0-9@:%._\+~#=]{2,256}\.[a-z]{2,6}\b([-a-zA-Z0-9@:%_\+.~#?&//=]*))))"));
    return pattern;
}

// The context is the class name, so these free functions share the translations of the class.
QString translated(const char* text) {
    return QCoreApplication::translate("MessageNormal", text);
}

// Only web addresses become links with the scheme they carry; "javascript://…" and other
// schemes stay text.
bool isWebScheme(const QString& scheme) {
    return scheme == u"http://" || scheme == u"https://";
}

// An edit this recent still draws the reader's eye to the message.
constexpr qint64 kRecentEditSeconds = 900;

QDateTime systemClock() {
    return QDateTime::currentDateTime();
}

// The user's answer to deleting a message whose edit left no text.
bool askToDelete() {
    QMessageBox box(QMessageBox::Question, QString(), translated("Do you want to delete the message?"));
    box.setWindowModality(Qt::ApplicationModal);
    box.setInformativeText(translated("Delete message?"));
    QPushButton* deleteButton = box.addButton(translated("Delete"), QMessageBox::YesRole);
    box.addButton(translated("Cancel"), QMessageBox::NoRole);
    // Blocks until the user answers. Only a click on the delete button counts as a yes; whatever
    // else ends the dialog means no.
    box.exec();
    return box.clickedButton() == deleteButton;
}

// Each emoji with the senders who reacted with it, in the order of the SDK list.
using ReactionGroups = std::vector<std::pair<std::string, EmojiReaction::Authors>>;

// Null entries are skipped, and a linear search keeps the emojis in order of first appearance. For
// example, A by Q, B by R and A by S give A with Q and S, then B with R.
ReactionGroups groupReactions(const std::vector<std::shared_ptr<vantorel::EmojiReaction>>& reactions) {
    ReactionGroups groups;
    for (const auto& reaction : reactions) {
        if (!reaction) {
            continue;
        }
        auto group = std::find_if(groups.begin(), groups.end(), [&reaction](const auto& entry) {
            return entry.first == reaction->getEmoji();
        });
        if (group == groups.end()) {
            // insert returns an iterator to the new entry; the old end iterator is no longer valid
            // once the vector has grown.
            group = groups.insert(groups.end(), {reaction->getEmoji(), {}});
        }
        group->second.push_back(reaction->getParticipant());
    }
    return groups;
}

} // namespace

MessageNormal::MessageNormal(std::shared_ptr<vantorel::MessageNormal> message, QObject* parent)
    : MessageSdkBacked(message, parent), clock_(systemClock), confirmDelete_(askToDelete) {
    // Set before takeMessage, which therefore finds the same object as its previous snapshot: the
    // text is built, and no edit is reported for a message that was just made.
    sdkNormal_ = message;
    if (message) {
        takeMessage(message);
    }
    setMessageType(MessageTypes::NORMAL);
}

MessageNormal::~MessageNormal() {
    // The reply view is a child of the room view, so that it finds its room; it is this
    // message's all the same.
    if (repliesToCache_ && *repliesToCache_) {
        // The inner pointer is a QPointer, so it is already null if the room view deleted this
        // child first, and nothing is deleted twice.
        delete repliesToCache_->data();
    }
}

// A running edit timer keeps its delay; the new clock counts from the next check on.
void MessageNormal::setClock(Clock clock) {
    clock_ = std::move(clock);
}

void MessageNormal::setDeleteConfirmation(DeleteConfirmation confirmation) {
    confirmDelete_ = std::move(confirmation);
}

std::shared_ptr<vantorel::Participant> MessageNormal::getAuthor() const {
    return sdkNormal_ ? sdkNormal_->getSender() : nullptr;
}

bool MessageNormal::isSenderMe() const {
    return sdkNormal_ && sdkNormal_->isSentByMe();
}

// A row without an SDK message counts as decryptable.
bool MessageNormal::isDecryptable() const {
    return !sdkNormal_ || sdkNormal_->isDecryptable();
}

QString MessageNormal::getText() const {
    return displayText_;
}

// The edit time if there is a valid one, otherwise the send time.
QDateTime MessageNormal::getLastTimestamp() const {
    const QDateTime edited = sdkNormal_ ? desktophelpers::toQDateTime(sdkNormal_->getEdited()) : QDateTime();
    return edited.isValid() ? edited : getSendTimestamp();
}

QString MessageNormal::getAuthorName() const {
    const auto author = getAuthor();
    return author ? QString::fromStdString(author->getName(vantorel::FirstLast)) : QString();
}

bool MessageNormal::hasAttachments() const {
    return sdkNormal_ && !sdkNormal_->getAttachments(true).empty();
}

QList<Attachment*> MessageNormal::getAttachments() {
    // Views are made on the first call that finds attachments and are children of this message,
    // which deletes them. An empty list is not remembered as an answer, so the SDK is asked again
    // next time.
    if (attachments_.isEmpty() && sdkNormal_) {
        for (const auto& attachment : sdkNormal_->getAttachments(true)) {
            attachments_.append(new Attachment(attachment, this));
        }
    }
    return attachments_;
}

void MessageNormal::updateAttachments() {
    if (!sdkNormal_) {
        return;
    }
    // Views not made yet are made from the newest SDK message when first asked for.
    for (const auto& attachment : sdkNormal_->getAttachments(true)) {
        // Matched by id, so the order of the SDK list does not matter. The Attachment objects stay
        // the same, and pointers handed out by getAttachments remain valid.
        const auto view =
            std::find_if(attachments_.begin(), attachments_.end(), [&attachment](Attachment* shown) {
                return shown->getAttachmentId() == attachment->getAttachmentId();
            });
        if (view != attachments_.end()) {
            (*view)->updateAttachmentPtr(attachment);
            // Emitted after the pointer is replaced, so that a listener reading the view in its
            // slot gets the new data.
            emit(*view)->AttachmentUpdated();
        }
    }
}

vantorel::MessageExpiryState MessageNormal::sdkExpiryState() const {
    if (!sdkNormal_) {
        return vantorel::MessageExpiryState::Normal;
    }
    return callSdk("Reading the expiry state", vantorel::MessageExpiryState::Normal,
                   [this] { return sdkNormal_->getExpiryState(true); });
}

// True for every state but Normal, so also for a message that is visible right now or already
// expired.
bool MessageNormal::hasExpiry() const {
    return sdkExpiryState() != vantorel::MessageExpiryState::Normal;
}

MessageExpiryStates::MessageExpiryState MessageNormal::getExpiryState() const {
    const auto state = static_cast<int>(sdkExpiryState());
    // The states are carried over by number, so both enums must keep the same values. A number
    // outside TOOEARLY … ORIGINAL becomes NORMAL.
    return state >= MessageExpiryStates::TOOEARLY && state <= MessageExpiryStates::ORIGINAL
               ? static_cast<MessageExpiryStates::MessageExpiryState>(state)
               : MessageExpiryStates::NORMAL;
}

QString MessageNormal::getExpiryInfoText() const {
    // Made for this one text and gone with it.
    return sdkNormal_ ? ExpiryInfo(sdkNormal_, clock_()).getInfoText() : QString();
}

void MessageNormal::updateMessagePtr(const std::shared_ptr<vantorel::Message>& newMessage) {
    auto typed = std::dynamic_pointer_cast<vantorel::MessageNormal>(newMessage);
    // A null pointer or another kind of message fails the cast; the row then keeps its old
    // snapshot, in the base class too.
    if (!typed) {
        qWarning() << "Ignoring a message that is no chat message for" << getId();
        return;
    }
    takeMessage(typed);
}

// Needs a non-null message. The snapshot is swapped first because the helpers below read
// sdkNormal_, while the old one is kept for comparing edit time and expiry.
void MessageNormal::takeMessage(const std::shared_ptr<vantorel::MessageNormal>& newMessage) {
    qDebug() << "Updating message " << getId() << "in room " << getRoomId() << "(" << getRoomPtr().get()
             << ") with" << newMessage.get();
    const std::shared_ptr<vantorel::MessageNormal> previous = std::exchange(sdkNormal_, newMessage);
    // Called by its qualified name: the virtual call would land in this class's updateMessagePtr
    // and recurse through takeMessage.
    MessageSdkBacked::updateMessagePtr(newMessage);
    const bool textChanged =
        !previous || previous == newMessage || previous->getMessageText() != newMessage->getMessageText();
    if (textChanged) {
        displayText_ = getDisplayText(newMessage, true);
    }
    updateReplyTarget();
    // Left empty while nobody has asked. Filling it here would make isEditable return early and
    // never start the edit timer.
    if (editableCache_) {
        const bool editable = editableNow();
        if (editable != *editableCache_) {
            editableCache_ = editable;
            emit EditTimeout();
        }
    }
    // isDeleteable returns this stored answer, so it reflects the room's permission as of the
    // latest snapshot.
    deleteable_ = computeDeleteable();
    updateAttachments();
    updateReactions(newMessage->getReactions());
    emitEditSignals(previous);
    // The old state counts as well, so that a message which has just stopped expiring still
    // announces the change.
    const bool expiryBefore = previous && previous != newMessage &&
                              previous->getExpiryState(true) != vantorel::MessageExpiryState::Normal;
    // The visibility window's text moves on with the clock: every snapshot of an expiring
    // message may change it.
    if (hasExpiry() || expiryBefore) {
        emit ExpiryUpdated();
    }
    if (hasExpiry() || textChanged) {
        emit TextUpdated();
    }
}

void MessageNormal::updateReplyTarget() {
    // Does nothing if the target was never asked for or there is none to refresh.
    if (!repliesToCache_ || !*repliesToCache_) {
        return;
    }
    if (const auto target = sdkNormal_->getReplyTo()) {
        (*repliesToCache_)->updateMessagePtr(target);
        return;
    }
    (*repliesToCache_)->deleteLater();
    // The optional stays filled, now with a null pointer. That means "replies to nothing", whereas
    // an empty optional would make getRepliesTo look again. The old view goes through deleteLater
    // because slots or QML may still be using it.
    repliesToCache_ = QPointer<Message>();
    emit ReplyUpdated();
}

void MessageNormal::emitEditSignals(const std::shared_ptr<vantorel::MessageNormal>& previous) {
    const QDateTime before = previous ? desktophelpers::toQDateTime(previous->getEdited()) : QDateTime();
    const QDateTime after = desktophelpers::toQDateTime(sdkNormal_->getEdited());
    // Two invalid dates compare equal, so a message that was never edited stops here.
    if (before == after) {
        return;
    }
    emit Edited();
    // With 900 seconds, an edit made at 12:00:00 is recent at 12:14:59 and no longer at 12:15:00,
    // since the comparison is strict.
    if (after.isValid() && after.addSecs(kRecentEditSeconds) > clock_()) {
        emit RecentEdit();
    }
}

bool MessageNormal::computeDeleteable() const {
    const int status = sdkNormal_->getStatus();
    // The room view is missing when the parent is not one; nothing can be deleted then. Only the
    // user's own messages qualify, and not those already deleted or failed in sending.
    return roomView() && roomView()->canDeleteMessages() && sdkNormal_->isSentByMe() &&
           status != vantorel::ChatMessageStatusDeleted && status != vantorel::ChatMessageStatusErrorSent;
}

void MessageNormal::activateMessageExpiry() {
    qDebug() << "*****Starting message expiry";
    if (sdkNormal_) {
        // The lambda returns true only to give callSdk a value; the result is not used.
        callSdk("Starting the expiry timer", false, [this] {
            sdkNormal_->startExpireTimer();
            return true;
        });
    }
}

Message* MessageNormal::getRepliesTo() {
    if (!repliesToCache_) {
        const auto target = sdkNormal_ ? sdkNormal_->getReplyTo() : nullptr;
        // The parent is the room view, not this message, because a row finds its room through its
        // parent. A missing target is cached as null, so the SDK is asked only once.
        repliesToCache_ = target ? new MessageNormal(target, parent()) : nullptr;
        // The cast gives null for a missing target. The reply view shares this message's clock, so
        // both measure time alike.
        if (auto* view = qobject_cast<MessageNormal*>(repliesToCache_->data())) {
            view->setClock(clock_);
        }
    }
    return repliesToCache_->data();
}

QList<EmojiReaction*> MessageNormal::getReactions() const {
    return reactions_;
}

bool MessageNormal::isDeleteable() const {
    return deleteable_;
}

bool MessageNormal::editableNow() const {
    return sdkNormal_ && callSdk("Reading editability", false, [this] {
               return sdkNormal_->isEditableAt(false, clock_().toMSecsSinceEpoch());
           });
}

bool MessageNormal::isEditable() {
    if (editableCache_) {
        return *editableCache_;
    }
    editableCache_ = editableNow();
    qDebug() << "Loading editability for message " << getId() << " as " << *editableCache_;
    // Only an open window needs a timer; a closed one is just remembered as false.
    if (*editableCache_) {
        scheduleEditTimeout();
    }
    // Read again from the cache, because scheduleEditTimeout sets it to false if the window closed
    // in the meantime.
    return *editableCache_;
}

// Serves both as the starter and as the slot of its own timer: each run checks again and either
// closes the window or waits for what is left. It reads the deadline from the current snapshot, so
// a changed deadline is noticed when the timer fires.
void MessageNormal::scheduleEditTimeout() {
    if (!editableNow()) {
        qDebug() << "Edit timeout for" << getId();
        editableCache_ = false;
        emit EditTimeout();
        return;
    }
    // A deadline at 600000 ms with the clock at 540000 ms leaves 60000 ms, one minute. The very
    // coarse timer is accurate only to about a second; if it fires early, the check above simply
    // waits again. Passing this as context cancels the call when the message is destroyed.
    const qint64 remaining = sdkNormal_->getEditDeadline() - clock_().toMSecsSinceEpoch();
    qDebug() << "Edit timer will expire in" << remaining << "ms for message" << getId();
    QTimer::singleShot(std::chrono::milliseconds(remaining), Qt::VeryCoarseTimer, this,
                       &MessageNormal::scheduleEditTimeout);
}

bool MessageNormal::isEdited() const {
    return sdkNormal_ && sdkNormal_->getEdited();
}

QString MessageNormal::getEditText() const {
    return sdkNormal_ ? textforms::messageToEditText(sdkNormal_->getMentions()) : QString();
}

void MessageNormal::saveEdit(const QString& newContent) {
    if (!sdkNormal_) {
        return;
    }
    const QByteArray text = textforms::richTextToMessageText(newContent);
    // Trimming is only for the test; the text goes to the SDK with its outer white space. The
    // shown text is not touched here, it changes in takeMessage.
    if (!QString::fromUtf8(text).trimmed().isEmpty()) {
        callSdk("Editing a message", std::string(),
                [&] { return sdkNormal_->editMessage(text.toStdString(), {}); });
        return;
    }
    deleteAfterConfirmation();
}

// An edit that leaves no text never reaches the SDK as an edit: it is a delete, or nothing.
void MessageNormal::deleteAfterConfirmation() {
    // Asks the SDK room directly instead of using deleteable_, and does so before the question, so
    // the user is never asked about a delete that is not permitted.
    const auto room = getRoomPtr();
    if (!room ||
        !callSdk("Reading the delete permission", false, [&] { return room->canDeleteMessages(); })) {
        qWarning() << "Tried to edit message emtpy, but we cannot delete. Msg =" << getId();
        return;
    }
    if (confirmDelete_()) {
        callSdk("Deleting a message", std::string(), [this] { return sdkNormal_->deleteMessage({}); });
    } else {
        qDebug() << "Discarding whitespace edit";
    }
}

void MessageNormal::updateReactions(
    const std::vector<std::shared_ptr<vantorel::EmojiReaction>>& sdkReactions) {
    ReactionGroups groups = groupReactions(sdkReactions);
    bool changed = false;
    // Runs backwards so that removeAt does not shift entries still to be visited.
    for (qsizetype index = reactions_.size() - 1; index >= 0; --index) {
        EmojiReaction* reaction = reactions_[index];
        const auto group = std::find_if(groups.begin(), groups.end(), [reaction](const auto& entry) {
            return entry.first == reaction->emojiText();
        });
        if (group == groups.end()) {
            qDebug() << "removing reaction" << reaction->emoji() << "@" << index;
            reactions_.removeAt(index);
            // QML may still hold it until its next frame.
            reaction->deleteLater();
            changed = true;
        } else {
            reaction->setAuthors(std::move(group->second));
            // Groups that match a shown reaction are taken out, so what remains after the loop are
            // the new emojis.
            groups.erase(group);
        }
    }
    for (auto& [emoji, authors] : groups) {
        qDebug() << "Added reaction " << QString::fromStdString(emoji) << "at index" << reactions_.size();
        auto* reaction = new EmojiReaction(emoji, this);
        reactions_.append(reaction);
        reaction->setAuthors(std::move(authors));
        changed = true;
    }
    // Looks for a neighbour with more authors than the one before it. Shown A:3, B:1 and SDK
    // groups A:1, C:2 lead to A:1, C:2 here, which is then sorted to C:2, A:1. The stable sort
    // keeps equal counts in their order, so entries do not jump about.
    const bool unsorted =
        std::adjacent_find(reactions_.begin(), reactions_.end(), [](auto* left, auto* right) {
            return left->reactionCount() < right->reactionCount();
        }) != reactions_.end();
    if (unsorted) {
        std::stable_sort(reactions_.begin(), reactions_.end(), [](auto* left, auto* right) {
            return left->reactionCount() > right->reactionCount();
        });
    }
    // Covers changes to the list itself; new authors that leave the entries and their order alone
    // emit nothing here.
    if (unsorted || changed) {
        emit ReactionsUpdated();
    }
}

// The order of the checks sets the priority: undecryptable, deleted, own message, then expiry. No
// value means the real text may be shown, while an empty string is a placeholder too and shows
// nothing.
std::optional<QString> MessageNormal::placeholderText(bool decryptable, int status, bool own, int expiry,
                                                      bool rich) {
    const QString open = rich ? QStringLiteral("<i>") : QString();
    const QString close = rich ? QStringLiteral("</i>") : QString();
    if (!decryptable) {
        return open + translated("Message could not be decrypted, please contact sender") + close;
    }
    if (status == vantorel::ChatMessageStatusDeleted) {
        return open + translated("This message has been deleted") + close;
    }
    // Expiry never hides the user's own messages.
    if (own) {
        return std::nullopt;
    }
    switch (static_cast<vantorel::MessageExpiryState>(expiry)) {
    case vantorel::MessageExpiryState::Normal:
    case vantorel::MessageExpiryState::Visible:
        return std::nullopt;
    case vantorel::MessageExpiryState::TooEarly:
    case vantorel::MessageExpiryState::NotOpened:
        return translated("This message is currently locked");
    case vantorel::MessageExpiryState::Expired:
        return translated("This message is no longer available");
    // An expiry state not listed above hides the text instead of revealing it.
    default:
        return QString();
    }
}

QString MessageNormal::getDisplayText(const std::shared_ptr<vantorel::MessageNormal>& message, bool rich) {
    const bool own = message->isSentByMe();
    // The SDK is not asked for the expiry of own messages, as placeholderText ignores it for them.
    const auto expiry = own ? vantorel::MessageExpiryState::Normal : message->getExpiryState(true);
    if (auto placeholder = placeholderText(message->isDecryptable(), message->getStatus(), own,
                                           static_cast<int>(expiry), rich)) {
        return *placeholder;
    }
    return getFormattedText(message, rich);
}

QString MessageNormal::getFormattedText(const std::shared_ptr<vantorel::MessageNormal>& message, bool rich) {
    if (message->getFormat() == vantorel::Markdown) {
        if (!rich) {
            return QString::fromStdString(message->getPlainText());
        }
        return markdownHtmlToRichText(QString::fromStdString(message->getHtmlText()));
    }
    const QString text = QString::fromStdString(message->getMessageText());
    return rich ? toRichText(text) : text;
}

QString MessageNormal::markdownHtmlToRichText(QString html) {
    // "<del>" becomes "<s>" and "</del>" becomes "</s>".
    return html.replace(strikethroughTag(), QStringLiteral("<\\1s>"));
}

// Splits the text at its mentions. Only the stretches between them go through makeLinksRich, so an
// address inside a mention is not linked a second time. Escaping comes before linking, since it
// would otherwise destroy the inserted tags.
QString MessageNormal::toRichText(const QString& text) {
    QString result;
    qsizetype position = 0;
    for (auto it = textforms::mentionMarkup().globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        result +=
            makeLinksRich(textforms::escapeToHtml(text.sliced(position, match.capturedStart() - position)));
        // The id and name come from the sender: neither may open a tag or leave the address.
        result += QStringLiteral(R"(<a href="participant://%1">%2</a>)")
                      .arg(QString::fromLatin1(QUrl::toPercentEncoding(match.captured(1), "@")),
                           match.captured(2).toHtmlEscaped());
        position = match.capturedEnd();
    }
    // The rest after the last mention, or the whole text when there is none.
    result += makeLinksRich(textforms::escapeToHtml(text.sliced(position)));
    // Done last, because escaping would turn the inserted break tags into visible text.
    return result.replace(u'\n', QStringLiteral("<br/>"));
}

// Expects escaped text and returns HTML that must not be escaped again.
QString makeLinksRich(const QString& text) {
    return textforms::replaceMatches(text, linkPattern(), [](const QRegularExpressionMatch& match) {
        const QString matched = match.captured(0);
        QString target;
        // The start is -1 when the optional scheme group took no part in the match.
        if (match.capturedStart(2) >= 0) {
            if (!isWebScheme(match.captured(2))) {
                // Returns the whole match unchanged, so no part of an address with another scheme
                // becomes a link.
                return matched;
            }
            target = matched;
        } else {
            // Without a scheme, an "@" makes it a mail link; anything else is opened over https.
            target =
                (matched.contains(u'@') ? QStringLiteral("mailto:") : QStringLiteral("https://")) + matched;
        }
        return QStringLiteral(R"(<a href="%1">%2</a>)").arg(target, matched);
    });
}
