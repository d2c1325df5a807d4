/*
 * Supplies the answers of a plain message row: status, text, time and ids come from the held SDK
 * snapshot, the rest are fixed defaults that subclasses override. A row may have no snapshot, so
 * the getters that read it check for null first. updateMessagePtr swaps the snapshot and signals
 * what differs. requestAttention, acknowledgeAttention and attentionEvent share one flag, which
 * keeps a flash repeating until it is acknowledged.
 */
#include "tavimo/models/messages/Message.h"

#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/Participant.h"

#include <QDebug>
#include <QLocale>
#include <QTimer>
#include <utility>

namespace {

// How often a requested flash repeats until a view acknowledges it: once a frame.
constexpr int kAttentionRetryMilliseconds = 16;

} // namespace

Message::Message(std::shared_ptr<vantorel::Message> message, QObject* parent)
    : QObject(parent), sdkMessage_(std::move(message)) {}

Message::~Message() = default;

MessageStates::MessageState Message::stateOfSdkStatus(int status) {
    switch (status) {
    case vantorel::ChatMessageStatusUnknown:
    case vantorel::ChatMessageStatusSent:
    case vantorel::ChatMessageStatusPending:
        // Sent still counts as pending; it takes delivery, receipt or reading to make the row OK.
        return MessageStates::PENDING;
    case vantorel::ChatMessageStatusDelivered:
    case vantorel::ChatMessageStatusReceived:
    case vantorel::ChatMessageStatusRead:
        return MessageStates::OK;
    case vantorel::ChatMessageStatusErrorSent:
    case vantorel::ChatMessageStatusErrorReceive:
        return MessageStates::FAILED;
    case vantorel::ChatMessageStatusDeleted:
        return MessageStates::DELETED;
    default:
        qInfo().noquote() << "Found unknown message status: " + QString::number(status);
        return MessageStates::FAILED;
    }
}

MessageStates::MessageState Message::getStatus() const {
    // A row without an SDK message, such as a divider, reports FAILED, so the status means
    // something only for rows that have one.
    return sdkMessage_ ? stateOfSdkStatus(sdkMessage_->getStatus()) : MessageStates::FAILED;
}

QString Message::dateText() const {
    // The English locale is fixed, so the system language has no influence: 7 March 2025 reads
    // "Friday, March 07, 25". getDate is virtual, which lets a divider show its own day here. An
    // invalid date gives an empty text.
    return QLocale(QLocale::English).toString(getDate(), QStringLiteral("dddd, MMMM dd, yy"));
}

std::shared_ptr<vantorel::Participant> Message::getAuthor() const {
    return nullptr;
}

bool Message::isSenderMe() const {
    return false;
}

bool Message::isDecryptable() const {
    return true;
}

QString Message::getNewSubject() const {
    return QString();
}

QDate Message::getDate() const {
    // The timestamp is in local time, so this is the calendar day in the user's time zone.
    return getSendTimestamp().date();
}

QString Message::getParticipantName() const {
    return QString();
}

QString Message::getText() const {
    return sdkMessage_ ? QString::fromStdString(sdkMessage_->getMessageText()) : QString();
}

QDateTime Message::getSendTimestamp() const {
    return sdkMessage_ ? QDateTime::fromMSecsSinceEpoch(sdkMessage_->getSent()) : QDateTime();
}

QDateTime Message::getLastTimestamp() const {
    return getSendTimestamp();
}

QString Message::getId() const {
    return sdkMessage_ ? QString::fromStdString(sdkMessage_->getMessageId()) : QString();
}

QString Message::getRoomId() const {
    return sdkMessage_ ? QString::fromStdString(sdkMessage_->getRoomId()) : QString();
}

QString Message::getAuthorName() const {
    return QString();
}

bool Message::isUnread() const {
    return sdkMessage_ && !sdkMessage_->getRead();
}

bool Message::hasAttachments() const {
    return false;
}

QList<Attachment*> Message::getAttachments() {
    return {};
}

bool Message::hasExpiry() const {
    return false;
}

MessageExpiryStates::MessageExpiryState Message::getExpiryState() const {
    return MessageExpiryStates::NORMAL;
}

QString Message::getExpiryInfoText() const {
    return QString();
}

void Message::updateMessagePtr(const std::shared_ptr<vantorel::Message>& newMessage) {
    // The swap comes before the signals because a slot may read the properties at once and must
    // get the new values. Passing the object already held announces nothing, as both sides are
    // then read from the same snapshot.
    const std::shared_ptr<vantorel::Message> previous = std::exchange(sdkMessage_, newMessage);
    // -1 stands for having no snapshot, so gaining or losing one normally counts as a status
    // change.
    const int previousStatus = previous ? previous->getStatus() : -1;
    const int newStatus = newMessage ? newMessage->getStatus() : -1;
    // The raw SDK statuses are compared, not the mapped ones: going from delivered to read emits
    // the signal although both map to OK.
    if (previousStatus != newStatus) {
        emit StatusUpdated();
    }
    const std::string previousText = previous ? previous->getMessageText() : std::string();
    const std::string newText = newMessage ? newMessage->getMessageText() : std::string();
    if (previousText != newText) {
        emit TextUpdated();
    }
}

void Message::activateMessageExpiry() {}

Message* Message::getRepliesTo() {
    return nullptr;
}

QList<EmojiReaction*> Message::getReactions() const {
    return {};
}

int Message::getReadByCount() const {
    return 0;
}

QString Message::getReadByText() const {
    return QString();
}

ReadByModel* Message::getReadBy() const {
    return nullptr;
}

bool Message::isDeleteable() const {
    return false;
}

bool Message::isEditable() {
    return false;
}

bool Message::isEdited() const {
    return false;
}

void Message::updateAttachments() {}

void Message::requestAttention() {
    // Must be set before the signal: a view may acknowledge directly from its slot, and setting
    // the flag afterwards would undo that.
    attentionRequested_ = true;
    emit flashAttention();
    // With this row as the context object, the timer does not fire once the row is deleted.
    QTimer::singleShot(kAttentionRetryMilliseconds, this, &Message::attentionEvent);
}

void Message::acknowledgeAttention() {
    attentionRequested_ = false;
}

void Message::attentionEvent() {
    // An acknowledgement does not stop the pending timer; it takes effect here, where the chain
    // ends by not starting another round.
    if (!attentionRequested_) {
        return;
    }
    qDebug() << "Retrying attention";
    requestAttention();
}
