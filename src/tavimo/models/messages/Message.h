#pragma once

#include "tavimo/models/messages/Attachment.h"
#include "tavimo/models/messages/EmojiReaction.h"
#include "tavimo/models/messages/MessageExpiryStates.h"
#include "tavimo/models/messages/MessageStates.h"
#include "tavimo/models/messages/MessageTypes.h"
#include "tavimo/models/messages/ReadByModel.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vantorel {
class Message;
class Participant;
} // namespace vantorel

// One row of a message list: the properties QML reads, with the answers of a row that has
// nothing to show. The kinds of rows override what they have. A row backed by an SDK message
// keeps that snapshot until a newer one arrives through updateMessagePtr.
class Message : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Messages are made by the room service")
    Q_PROPERTY(MessageTypes::MessageType messageType READ messageType CONSTANT)
    Q_PROPERTY(MessageStates::MessageState status READ getStatus NOTIFY StatusUpdated)
    Q_PROPERTY(QString messageId READ getId CONSTANT)
    Q_PROPERTY(bool reply READ isReply CONSTANT)
    Q_PROPERTY(bool isSenderMe READ isSenderMe CONSTANT)
    Q_PROPERTY(bool isDecryptable READ isDecryptable CONSTANT)
    Q_PROPERTY(bool isDeleteable READ isDeleteable NOTIFY StatusUpdated)
    Q_PROPERTY(bool isDeleted READ isDeleted NOTIFY StatusUpdated)
    Q_PROPERTY(bool isEditable READ isEditable NOTIFY EditTimeout)
    Q_PROPERTY(bool isEdited READ isEdited NOTIFY Edited)
    Q_PROPERTY(bool hasAttachments READ hasAttachments NOTIFY StatusUpdated)
    Q_PROPERTY(bool readByAnybody READ isReadByAnybody NOTIFY ReadByUpdated)
    Q_PROPERTY(QList<Attachment*> attachments READ getAttachments NOTIFY AttachmentsUpdated)
    Q_PROPERTY(QString text READ getText NOTIFY TextUpdated)
    Q_PROPERTY(QString authorName READ getAuthorName CONSTANT)
    Q_PROPERTY(QString dateText READ dateText CONSTANT)
    Q_PROPERTY(Message* repliesTo READ getRepliesTo NOTIFY ReplyUpdated)
    Q_PROPERTY(QList<EmojiReaction*> reactions READ getReactions NOTIFY ReactionsUpdated)
    Q_PROPERTY(int readByCount READ getReadByCount NOTIFY ReadByUpdated)
    Q_PROPERTY(QString readByText READ getReadByText NOTIFY ReadByUpdated)
    Q_PROPERTY(ReadByModel* readBy READ getReadBy NOTIFY ReadByUpdated)
    Q_PROPERTY(QDateTime sendTimestamp READ getSendTimestamp CONSTANT)
    Q_PROPERTY(QDateTime lastTimestamp READ getLastTimestamp NOTIFY Edited)
    // The roles of these three keep the values of the row's creation; a bubble that follows a
    // started timer or a changed visibility window reads them here.
    Q_PROPERTY(bool hasExpiry READ hasExpiry NOTIFY ExpiryUpdated)
    Q_PROPERTY(MessageExpiryStates::MessageExpiryState expiryState READ getExpiryState NOTIFY ExpiryUpdated)
    Q_PROPERTY(QString expiryInfoText READ getExpiryInfoText NOTIFY ExpiryUpdated)
public:
    Message(std::shared_ptr<vantorel::Message> message, QObject* parent);
    ~Message() override;

    MessageTypes::MessageType messageType() const { return messageType_; }
    MessageStates::MessageState getStatus() const;
    // The message state of an SDK status (vantorel::ChatMessageStatus); an unknown one is
    // logged and shown as failed.
    static MessageStates::MessageState stateOfSdkStatus(int status);
    bool isDeleted() const { return getStatus() == MessageStates::DELETED; }
    // getDate as "dddd, MMMM dd, yy" with English names.
    QString dateText() const;

    virtual std::shared_ptr<vantorel::Participant> getAuthor() const;
    virtual bool isSenderMe() const;
    virtual bool isDecryptable() const;
    virtual QString getNewSubject() const;
    virtual QDate getDate() const;
    virtual QString getParticipantName() const;
    virtual QString getText() const;
    virtual QDateTime getSendTimestamp() const;
    virtual QDateTime getLastTimestamp() const;
    virtual QString getId() const;
    virtual QString getRoomId() const;
    virtual QString getAuthorName() const;
    virtual bool isUnread() const;
    virtual bool hasAttachments() const;
    virtual QList<Attachment*> getAttachments();
    virtual bool hasExpiry() const;
    virtual MessageExpiryStates::MessageExpiryState getExpiryState() const;
    virtual QString getExpiryInfoText() const;
    // Takes a newer snapshot of the same message and announces what changed.
    virtual void updateMessagePtr(const std::shared_ptr<vantorel::Message>& newMessage);
    virtual void activateMessageExpiry();
    bool isReply() { return getRepliesTo() != nullptr; }
    virtual Message* getRepliesTo();
    virtual QList<EmojiReaction*> getReactions() const;
    virtual int getReadByCount() const;
    virtual QString getReadByText() const;
    bool isReadByAnybody() const { return getReadByCount() > 0; }
    virtual ReadByModel* getReadBy() const;
    virtual bool isDeleteable() const;
    virtual bool isEditable();
    virtual bool isEdited() const;
    virtual void updateAttachments();

    const std::shared_ptr<vantorel::Message>& getSdkMessage() const { return sdkMessage_; }

    // Flashes the row until a view that shows it acknowledges it.
    void requestAttention();

public slots:
    void acknowledgeAttention();

signals:
    void flashAttention();
    void AttachmentsUpdated();
    void ReactionsUpdated();
    void StatusUpdated();
    void TextUpdated();
    void ReadByUpdated();
    void ReplyUpdated();
    void Edited();
    void RecentEdit();
    void EditTimeout();
    void ExpiryUpdated();

protected:
    void setMessageType(MessageTypes::MessageType type) { messageType_ = type; }

    std::shared_ptr<vantorel::Message> sdkMessage_;

private slots:
    void attentionEvent();

private:
    bool attentionRequested_ = false;
    MessageTypes::MessageType messageType_ = MessageTypes::NORMAL;
};
