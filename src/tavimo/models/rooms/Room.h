#pragma once

#include "tavimo/models/RateLimiter.h"
#include "tavimo/models/messages/MessageRoomView.h"
#include "tavimo/models/messages/MessageSelection.h"
#include "tavimo/models/rooms/RoomMemberModel.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

#include "communication-sdk/BaseParticipantList.h"

class Contact;
class ContactCache;
class ContactList;
class ExpiryInfo;
class IdentifiedMimeContent;
class MessageNormal;
class TeamList;

namespace vantorel {
class Attachment;
class MessageNormal;
class Messenger;
class Participant;
class Room;
class Team;
} // namespace vantorel

// The view model of one chat room: the SDK room it shows, its members and permissions, the
// selection of its messages, and the draft of the next message, which is stored in the SDK
// at most once a second while the user types. The message views of the room are its children
// and reach the SDK room through it. GUI thread only.
class Room : public QObject, public MessageRoomView {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("tavimo/models/contacts/Contact.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/ContactList.h")
    Q_MOC_INCLUDE("tavimo/items/IdentifiedMimeContent.h")
    Q_MOC_INCLUDE("tavimo/models/messages/ExpiryInfo.h")
    Q_MOC_INCLUDE("tavimo/models/messages/MessageNormal.h")
    Q_PROPERTY(QString roomId READ roomId CONSTANT)
    Q_PROPERTY(bool hasTeams READ hasTeams CONSTANT)
    Q_PROPERTY(QString subject READ subject NOTIFY RoomUpdated)
    Q_PROPERTY(QList<Contact*> contacts READ contacts NOTIFY RoomUpdated)
    Q_PROPERTY(ContactList* contactList READ contactList NOTIFY RoomUpdated)
    Q_PROPERTY(RoomMemberModel* members READ members CONSTANT)
    Q_PROPERTY(QString draftText READ draftText WRITE setDraftText NOTIFY DraftUpdated)
    Q_PROPERTY(QString editId READ editId WRITE setEditId NOTIFY EditIdUpdated)
    Q_PROPERTY(bool isUnread READ isUnread NOTIFY RoomUpdated)
    Q_PROPERTY(bool isNotCreated READ isNotCreated NOTIFY RoomUpdated)
    Q_PROPERTY(QList<QVariant> attachmentsToNextMessage READ attachmentsToNextMessage NOTIFY AttachmentsUpdated)
    Q_PROPERTY(MessageNormal* replyingToNextMessage READ replyingToNextMessage NOTIFY ReplyStateUpdated)
    Q_PROPERTY(ExpiryInfo* nextMessageExpiry READ nextMessageExpiry NOTIFY ExpiryUpdated)
    Q_PROPERTY(bool isSubjectEditable READ isSubjectEditable NOTIFY RoomUpdated)
    Q_PROPERTY(bool isMemberListEditable READ isMemberListEditable NOTIFY RoomUpdated)
    Q_PROPERTY(bool isAdminListEditable READ isAdminListEditable NOTIFY RoomUpdated)
    Q_PROPERTY(bool canLeave READ canLeave NOTIFY RoomUpdated)
    Q_PROPERTY(bool isReadOnly READ isReadOnly NOTIFY readOnlyChanged)
    Q_PROPERTY(bool isSingleParticipantRoom READ isSingleParticipantRoom NOTIFY RoomUpdated)
    Q_PROPERTY(uint unreadMessageCount READ unreadMessageCount NOTIFY RoomUpdated)
    Q_PROPERTY(bool hasDraft READ hasDraft NOTIFY DraftUpdated)
    Q_PROPERTY(bool isMessageSendable READ isMessageSendable NOTIFY DraftUpdated)
    Q_PROPERTY(bool displayAdminUi READ displayAdminUi NOTIFY RoomUpdated)
    Q_PROPERTY(bool isFavorite READ isFavorite WRITE setIsFavorite NOTIFY FavoriteUpdated)
    Q_PROPERTY(bool readStatusForAll READ readStatusForAll CONSTANT)
    Q_PROPERTY(QDateTime lastActivity READ lastActivity NOTIFY RoomUpdated)
public:
    // The room must not be empty; the messenger and the contact cache are not owned and must
    // outlive the room.
    Room(std::shared_ptr<vantorel::Room> room, vantorel::Messenger* messenger, ContactCache* cache,
         QObject* parent = nullptr);
    // As above; a non-empty list of participants replaces the contacts that the room gave.
    Room(std::shared_ptr<vantorel::Room> room, const std::vector<std::shared_ptr<vantorel::Participant>>& participants,
         vantorel::Messenger* messenger, ContactCache* cache, QObject* parent = nullptr);
    // As above; a non-empty list of teams replaces the teams that the room gave.
    Room(std::shared_ptr<vantorel::Room> room, const std::vector<std::shared_ptr<vantorel::Team>>& teams,
         vantorel::Messenger* messenger, ContactCache* cache, QObject* parent = nullptr);
    ~Room() override;

    QString roomId() const { return roomId_; }
    Q_INVOKABLE bool hasTeams() const;
    QString subject() const;
    QList<Contact*> contacts() const;
    ContactList* contactList() const { return contactList_; }
    RoomMemberModel* members() { return &members_; }
    QString draftText() const { return draftText_; }
    void setDraftText(const QString& text);
    QString editId() const { return editId_; }
    void setEditId(const QString& id);
    bool isUnread() const { return isUnread_; }
    bool isNotCreated() const;
    QList<QVariant> attachmentsToNextMessage() const;
    // The view of the message that the next message replies to, or null.
    MessageNormal* replyingToNextMessage() const { return replyView_; }
    // A new window of the draft for each read, or null when the draft has none. The object has
    // no parent: QML's collector deletes the ones QML reads, a C++ caller deletes its own.
    ExpiryInfo* nextMessageExpiry() const;
    bool isSubjectEditable() const { return permissions_.subjectEditable; }
    bool isMemberListEditable() const { return permissions_.memberListEditable; }
    bool isAdminListEditable() const { return permissions_.adminListEditable; }
    bool canLeave() const { return permissions_.canLeave; }
    bool isReadOnly() const { return isReadOnly_; }
    bool isSingleParticipantRoom() const;
    uint unreadMessageCount() const;
    bool hasDraft() const;
    bool isMessageSendable() const;
    bool displayAdminUi() const { return permissions_.displayAdminUi; }
    bool isFavorite() const { return isFavorite_; }
    void setIsFavorite(bool favorite);
    bool readStatusForAll() const { return readStatusForAll_; }
    // When the room's newest message was sent; invalid while the room has none.
    QDateTime lastActivity() const { return lastActivity_; }

    Q_INVOKABLE void setIsAdmin(Contact* contact, bool isAdmin);
    // False when the file cannot become an attachment (it does not exist, for one).
    Q_INVOKABLE bool addAttachmentToNextMessage(const QString& path);
    Q_INVOKABLE void removeAttachmentFromNextMessage(int index);
    Q_INVOKABLE void addExpiryToNextMessage(const QDateTime& fromDate, const QDateTime& toDate, int seconds);
    Q_INVOKABLE void clearNextMessageExpiry();
    Q_INVOKABLE bool tryAddMIMEcontent(IdentifiedMimeContent* mimeContent);

    void updateRoomPtr(std::shared_ptr<vantorel::Room> room);
    std::shared_ptr<vantorel::Room> getRoomPtr() const override { return room_; }
    // Hands the draft over for sending: empty when it has no content. The composer is cleared
    // either way.
    std::shared_ptr<vantorel::MessageNormal> takeNextMessage();
    // A draft that the SDK delivered.
    void setDraft(std::shared_ptr<vantorel::MessageNormal> draft);
    // The next message replies to the message of this view; null: to none. The room keeps a
    // view of its own, so the given one may go.
    void markMessageAsReply(const MessageNormal* message);
    void markAsRead();
    void updateAdminStatus(const std::shared_ptr<vantorel::Participant>& participant, bool isAdmin);
    // False when the request could not be handed to the SDK; its answer reaches the room
    // service through the event bridge.
    bool changeSubject(const QString& subject);
    QStringList getContactIds() const;
    vantorel::BaseParticipantList getBaseParticipants() const;
    MessageSelection* getMessageSelection() { return &selection_; }
    bool canDeleteMessages() const override { return permissions_.canDeleteMessages; }

signals:
    void RoomUpdated();
    void AttachmentsUpdated();
    void ExpiryUpdated();
    void ReplyStateUpdated();
    void DraftUpdated();
    void readOnlyChanged();
    void EditIdUpdated();
    void FavoriteUpdated();

private slots:
    void saveDraft();

private:
    // What the user may do here, as the SDK room decides it; taken with each newer room so
    // that no property read reaches the database.
    struct Permissions {
        bool subjectEditable = false;
        bool memberListEditable = false;
        bool adminListEditable = false;
        bool canLeave = false;
        bool displayAdminUi = false;
        bool canDeleteMessages = false;
    };

    Permissions readPermissions() const;
    void takeMembers();
    const std::shared_ptr<vantorel::MessageNormal>& getOrCreateNextMessage();
    using AttachmentMaker = std::function<std::shared_ptr<vantorel::Attachment>()>;
    // Adds the attachment that make() creates, under the name unless it is null: false, with a
    // warning, when the SDK throws or the next message refuses it (empty, over the size limit).
    bool addToNextMessage(const char* what, const AttachmentMaker& make, const QString& name);
    void setReplyTo(std::shared_ptr<vantorel::MessageNormal> message);
    void dropReplyView();
    void setExpiry(const QDateTime& fromDate, const QDateTime& toDate, int seconds);

    vantorel::Messenger* messenger_;
    std::shared_ptr<vantorel::Room> room_;
    std::shared_ptr<vantorel::MessageNormal> nextMessage_;
    ContactList* contactList_;
    TeamList* teamList_;
    MessageSelection selection_;
    RoomMemberModel members_;
    RateLimiter limiter_;
    Permissions permissions_;
    bool isReadOnly_ = false;
    bool isUnread_ = false;
    bool isFavorite_ = false;
    bool readStatusForAll_ = false;
    QString subject_;
    QDateTime lastActivity_;
    QString roomId_;
    QString editId_;
    QString draftText_;
    // A child of the room, so that it finds the room as its message views do.
    MessageNormal* replyView_ = nullptr;
};
