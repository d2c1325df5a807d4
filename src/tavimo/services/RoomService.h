#pragma once

#include "tavimo/bridge/DesktopMessenger.h"
#include "tavimo/models/RateLimiter.h"
#include "tavimo/models/export/ExportFormat.h"
#include "tavimo/models/messages/MessageList.h"
#include "tavimo/models/messages/UnreadMessageList.h"
#include "tavimo/services/NotificationBatcher.h"

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class Attachment;
class CallDirectory;
class Contact;
class ContactCache;
class ContactService;
class EmojiReaction;
class Message;
class MessageNormal;
class NotificationService;
class Room;
class RoomFilter;
class StackModel;
class Team;
class WorkerPool;

namespace vantorel {
class BaseParticipant;
class BaseParticipantList;
class Message;
class MessageNormal;
class Room;
} // namespace vantorel

// What the room service is built with besides its owners; the defaults are the program's,
// tests replace them.
struct RoomServiceOptions {
    // The SDK facade that requests go to; the messenger when null.
    vantorel::Messenger* sdk = nullptr;
    // The contacts of the room views; the contact service's cache when null.
    ContactCache* contacts = nullptr;
    // Turns contact ids into SDK participants and teams; the contact service when null.
    const CallDirectory* directory = nullptr;
    RateLimiter::ClockReading clock = &RateLimiter::Clock::now;
    // Shows the new-message and expiry notifications.
    NotificationService* notifications = nullptr;
    // Receives each batch of new messages on the batcher's thread in place of the
    // notification service.
    NotificationBatcher::Flush notify;
    std::chrono::nanoseconds notificationQuiet = std::chrono::milliseconds(500);
    // The folder of decrypted attachment copies, with its closing "/"; without one (empty)
    // no copy is made.
    QString temporaryFolder;
};

// The single owner of the chat state that QML shows: the room list in its order, the open
// room, the open room's messages and the dashboard's unread messages. It follows the SDK's
// events (received queued on the GUI thread) and the answers of its own requests, which the
// SDK's callbacks hand over to the GUI thread without touching anything of the service there.
// The room views and the message lists belong to it. GUI thread only, apart from the
// notification batcher's worker.
class RoomService : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_MOC_INCLUDE("tavimo/models/rooms/Room.h")
    Q_MOC_INCLUDE("tavimo/models/rooms/RoomFilter.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/Contact.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/Team.h")
    Q_MOC_INCLUDE("tavimo/models/messages/EmojiReaction.h")
    Q_MOC_INCLUDE("tavimo/models/messages/MessageNormal.h")
    Q_PROPERTY(QList<Room*> roomList READ roomList NOTIFY RoomsUpdated)
    Q_PROPERTY(Room* activeRoom READ getActiveRoom NOTIFY ActiveRoomChanged)
    Q_PROPERTY(MessageList* messageList READ getMessageList NOTIFY MessagesUpdated)
    Q_PROPERTY(MessageList* unreadMessagesList READ getUnreadMessagesList NOTIFY UnreadMessagesUpdated)
    Q_PROPERTY(int unreadMessageCount READ unreadMessageCount CONSTANT)
    Q_PROPERTY(int activeRoomUnreadMessageCount READ activeRoomUnreadMessageCount CONSTANT)
    Q_PROPERTY(bool supressActiveRoomNotifications READ getSupressActiveRoomNotifications WRITE
                   setSupressActiveRoomNotifications)
public:
    using Options = RoomServiceOptions;
    // Called on the GUI thread with a page once it has been added to the open room's list, or
    // with an empty page when the room had no older messages.
    using DoneUpdating = std::function<void(vantorel::GetMessagesRespPtr)>;

    // The messenger's event signals are followed when it is given. The contact service knows
    // the own user, gives the room views their contacts and its team changes renew the room
    // list; the room stack's top page decides the open room.
    RoomService(DesktopMessenger* desktopMessenger, ContactService* contactsOfService, StackModel* stack,
                QObject* parent, Options options = Options());
    ~RoomService() override;

    QList<Room*> roomList() const { return rooms; }
    Room* getActiveRoom() const { return activeRoom; }
    MessageList* getMessageList() const { return messageList; }
    MessageList* getUnreadMessagesList() const { return unreadMessagesList; }
    int unreadMessageCount() const;
    int activeRoomUnreadMessageCount() const;
    bool getSupressActiveRoomNotifications() const { return supressActiveRoomNotifications; }
    void setSupressActiveRoomNotifications(bool supress) { supressActiveRoomNotifications = supress; }

    // The room in the list with the id; null when there is none.
    Q_INVOKABLE Room* getRoom(const QString& roomId) const;
    Q_INVOKABLE bool isActiveRoom(const QString& roomId) const;
    // Makes the room (null: none) the open one. A room not yet created that is not listed
    // joins the list while it is open; one the user left without writing leaves it again.
    Q_INVOKABLE void activateRoom(Room* room);
    Q_INVOKABLE void activateRoom(const QString& roomId);
    Q_INVOKABLE void clearActiveRoom();
    // Removes the temporary attachment folder.
    void clear();

    // The direct room with the person or team, made in the SDK when there is none yet.
    Q_INVOKABLE Room* getRoomForContact(Contact* contact);
    Q_INVOKABLE Room* getRoomForTeam(Team* team);
    Q_INVOKABLE void activateDMRoom(Contact* contact);
    Q_INVOKABLE void activateDMRoom(Team* team);
    // Whether a new direct room may be made for the ids: one person or team without a
    // listed direct room. Only asks; nothing is made.
    Q_INVOKABLE bool canCreateNewDMRoom(const QStringList& participants) const;
    // Finds or makes the room for the ids; null when none resolves or the SDK refuses. The
    // room is not listed until it is opened.
    Q_INVOKABLE Room* createRoomFromParticipants(const QStringList& idList, const QString& subject = QString());
    // Why the SDK would refuse a new room of these ids with this title, as a sentence for the
    // user; empty when it would not. An empty title (a direct room, or a name made from the
    // members) is no problem.
    Q_INVOKABLE QString roomCreationProblem(const QStringList& idList, const QString& subject) const;
    Q_INVOKABLE void createAndActivateRoom(const QStringList& participants, const QString& roomName = QString());
    // The first direct room, else the room with the newest last message; rooms with a team
    // are passed over.
    Q_INVOKABLE Room* selectBestRoom(const QList<Room*>& rooms) const;
    // A new filter for the caller to own.
    Q_INVOKABLE RoomFilter* getRoomFilter() const;

    Q_INVOKABLE void addContactsToActiveRoom(const QStringList& selectedRecipientsList);
    Q_INVOKABLE void removeContactFromActiveRoom(Contact* contact);
    // Renames the open room; SubjectChangedFinished tells how it ended.
    Q_INVOKABLE void changeSubject(const QString& newSubject);
    // Deletes the open room; the user is taken to the overview at once.
    Q_INVOKABLE void deleteActiveRoom();
    Q_INVOKABLE void compose();
    // Sends the open room's composed message, shown at once; a failed send takes it out again.
    Q_INVOKABLE void sendMessage();
    Q_INVOKABLE void deleteMessage(MessageNormal* message);
    Q_INVOKABLE void markMessageAsReply(MessageNormal* message);
    Q_INVOKABLE void toggleEmoji(MessageNormal* message, EmojiReaction* emoji);
    Q_INVOKABLE void toggleEmoji(MessageNormal* message, const QString& emoji);
    Q_INVOKABLE void markRoomAsRead(const QString& roomId);
    Q_INVOKABLE void markAllRoomsAsRead();

    // Requests the open room's next page of at least the count (all its unread messages on
    // the first): the messages just older than the pages loaded so far, or the newest after
    // a reset, which starts the room's list afresh and drops pages still on their way.
    void updateMessages(bool reset, std::uint32_t messageCountToLoad = 10, DoneUpdating doneUpdatingMessages = {});
    Q_INVOKABLE void onVisibleMessagesChanged(double averageVisibleMessages);
    Q_INVOKABLE void onScrollChanged(double secondsFromTop, double scrollSpeedInMessagesPerSecond,
                                     bool scrollAnimationRunning);
    Q_INVOKABLE void fallbackLoadMoreMessages(const QJSValue& doneUpdatingMessages = QJSValue());
    // Centres the list on the message, loading older pages until it is there.
    Q_INVOKABLE void scrollToMessage(Message* message);
    Q_INVOKABLE void scrollToMessage(const QString& messageId);

    Q_INVOKABLE Message* getMessage(const QString& messageId) const;
    Q_INVOKABLE QStringList getMessageReadBy(const QString& messageId) const;
    Q_INVOKABLE QStringList getMessageNotReadBy(const QString& messageId) const;
    Q_INVOKABLE QStringList getContactIdsForRoom(const QString& roomId) const;
    Q_INVOKABLE void activateMessageExpiry(const QString& messageId);
    Q_INVOKABLE bool hasTeams() const;
    Q_INVOKABLE void searchForNewRooms();

    // The view of a message for the room view, which becomes its parent; null for a kind
    // that has no view.
    static Message* createMessage(const std::shared_ptr<vantorel::Message>& message, Room* room);
    // The typing line for the first names of those who type; empty for nobody.
    static QString composeText(const QStringList& firstNames);

    // Export of rooms to files (RoomServiceExport.cpp). The save dialog's filters, one per
    // format: the PDF variants, then JSON.
    Q_INVOKABLE QStringList getExportFormats() const;
    // Exports the open room in the format of the filter's index; ExportFinished follows once.
    Q_INVOKABLE void exportRoom(const QUrl& path, int formatIndex, bool filter = false);
    // Every room as "PDF/A without images" into the folder, each under a name of its own.
    Q_INVOKABLE void massPdfExport(const QUrl& folder);
    static QList<ExportFormat> exportFormats();
    // Where the exports are written: the SDK's output thread only hands them over.
    static WorkerPool& exportPool();
    // At exit, while the application still stands: finishes the exports that run, then ends
    // the threads that built their pages, whose font caches go with the application's fonts.
    static void finishExports();

    // Attachments as files (RoomServiceAttachments.cpp). Writes the decrypted content to the
    // path the save dialog gave; false (logged) when that failed.
    Q_INVOKABLE bool downloadAttachment(const QString& path, Attachment* attachment);
    // Opens a decrypted copy in the temporary folder with the desktop's default application;
    // a copy that could run as a program is opened only after AttachmentOpenConfirmation.
    Q_INVOKABLE void viewAttachment(Attachment* attachment);
    // Opens a copy that viewAttachment asked to confirm; nothing outside the temporary folder.
    Q_INVOKABLE void openConfirmedAttachment(const QString& path);
    // "latitude,longitude" of a location attachment, each with 10 decimals; empty when none.
    Q_INVOKABLE QString getLocationFromAttachment(Attachment* attachment);
    Q_INVOKABLE QString getPreviewPathForAttachment(Attachment* attachment) const;
    Q_INVOKABLE void deleteTempAttachmentFiles();


signals:
    void RoomsUpdated();
    void RoomsExistingUpdated();
    void MessagesUpdated();
    void UnreadMessagesUpdated(int count);
    void ActiveRoomChanged();
    void RoomUpdated(Room* room);
    void MessageReadByUpdated(QString messageId);
    void RoomLeft();
    void UpdatedRoomsReceived(vantorel::GetRoomListRespPtr response);
    void GetMessagesResponseReceived(vantorel::GetMessagesRespPtr response, int sequenceNumber, Room* room,
                                     std::function<void(vantorel::GetMessagesRespPtr)> doneUpdatingMessages);
    void GetUnreadMessagesResponseReceived(vantorel::GetMessagesRespPtr response);
    void MessageDeletedReceived(vantorel::RoomDeleteMessageRespPtr response, QString id);
    // The outcome of this user's rename of the room `roomId`: after the room's view has taken
    // the new subject when it succeeded, at once when the request could not be sent. Renames
    // by other members do not end here.
    void SubjectChangedFinished(const QString& roomId, bool success);
    void UpdateMessageListWithNewMessageResponseReceived(vantorel::EventPtr eventResult, bool isSenderMe);
    void MessageStateUpdated(QString messageId);
    void MessageListScrollPositionChanged(QString roomId, int index);
    void MessageListScrollCenter(int index);
    void ReceivedNewMessage(QString roomId);
    void MessageExpiryChanged(QString messageId);
    void ComposeUpdated(QString message);
    // Once per export that asked for it, on the GUI thread: whether the file was written and
    // what to tell the user.
    void ExportFinished(bool success, QString message);
    // The decrypted copy at the path could run as a program: the user is asked first.
    void AttachmentOpenConfirmation(QString path);

public slots:
    void updateActiveRoom(QObject* roomStackTop);

    // Room list and room events.
    void HandleReceivedRooms(vantorel::GetRoomListRespPtr response);
    void HandleRoomListUpdated(vantorel::RoomListUpdatedPtr event);
    void HandleUserUpdatedEvent(vantorel::UserUpdatedPtr event);
    void handleFavouriteRoomsUpdated(vantorel::FavoriteRoomsUpdatedPtr event);
    void handleRoomJoined(vantorel::RoomJoinedPtr event);
    void handleRoomLeft(vantorel::RoomLeftPtr event);
    // Outcomes of member changes: the room's view shows its stored members; a refusal is logged.
    void handleRoomMembersSet(vantorel::RoomSetParticipantsRespPtr response);
    void handleRoomMembersAdded(vantorel::RoomAddParticipantsRespPtr response);
    void handleRoomMembersRemoved(vantorel::RoomRemoveParticipantRespPtr response);
    void RoomDeletedEvent(vantorel::RoomDeletedPtr event);
    void RoomSetSubjectEvent(vantorel::RoomSetSubjectRespPtr response);
    void RoomSubjectChangedEvent(vantorel::RoomSubjectChangedPtr event);
    void handleAdminChangedEvent(vantorel::AdminChangePtr event);
    void handleRoomDraftReceived(vantorel::RoomGetDraftRespPtr event);
    void handleRoomSetDraftReceived(vantorel::RoomSetDraftRespPtr event);
    void handleRoomDeleteDraftReceived(vantorel::RoomDeleteDraftRespPtr event);

    // Message events.
    void MessageReceivedEvent(vantorel::MessageReceivedPtr event);
    void NonDecryptableMessageReceived(vantorel::NonDecryptableMessageReceivedPtr event);
    void GetMessagesResponseEvent(vantorel::GetMessagesRespPtr response, int sequenceNumber, Room* room,
                                  std::function<void(vantorel::GetMessagesRespPtr)> doneUpdatingMessages);
    void GetUnreadMessagesResponseEvent(vantorel::GetMessagesRespPtr response);
    void MessageDeliveredEvent(const vantorel::MessageDeliveredPtr& event);
    void MessageReadEvent(vantorel::MessageReadUpdatePtr event);
    void HandleRoomMarkAsReceived(vantorel::RoomMarkAsReadRespPtr response);
    void MessageExpiryUpdatedEvent(vantorel::MessageExpiryUpdatePtr event);
    void MessageTimerStartedEvent(vantorel::MessageTimerStartedPtr event);
    void handleMessageEdited(vantorel::RoomMessageEditedPtr event);
    void handleMessageEditResponse(vantorel::RoomEditMessageRespPtr response);
    void handleRoomDeletedMessage(vantorel::RoomDeleteMessageRespPtr response, QString id);
    void handleEmojiReactionReceived(vantorel::EmojiReactionReceivedPtr event);
    void handleEmojiReactionToggled(vantorel::ToggleEmojiReactionRespPtr response);
    void RoomComposeUpdatedEvent(vantorel::RoomComposeUpdatePtr event);
    void RoomParticipantChangedEvent(const vantorel::RoomParticipantChangePtr& event);
    void AttachmentProgressEvent(vantorel::AttachmentProgressUpdatePtr event);
    void AttachmentDownloadedEvent(vantorel::AttachmentDownloadUpdatePtr event);

private slots:
    void updateRooms();
    void doUpdateRooms();

private:
    // The room order: favourites first, then the newer last message, then rooms not yet
    // created, then rooms with a last message.
    static bool roomBefore(const Room* a, const Room* b);
    static bool isHiddenNewRoom(const vantorel::Room& room);

    void connectEvents(DesktopMessenger* events);
    void sortRooms();
    Room* updateRoomPtr(const std::shared_ptr<vantorel::Room>& room);
    Room* createRoom(std::shared_ptr<vantorel::Room> room);
    Room* getOrCreateRoom(const QString& roomId);
    Room* viewOf(const std::shared_ptr<vantorel::Room>& room) const;
    bool isOpen(const std::shared_ptr<vantorel::Room>& room) const;
    // Whether the participant is the own contact of the contact service.
    bool isSelf(const std::shared_ptr<vantorel::BaseParticipant>& participant) const;
    void handleSubjectChange(const std::shared_ptr<vantorel::Room>& room);
    // A member change's outcome: a refusal is logged; after a change the room's view, listed or
    // open, reads its members again from the stored room.
    void takeMembershipOutcome(const QString& roomId, bool success, const char* change);
    // Rooms already taken out of the room list go, with their messages; the lists showing
    // rooms hear of it before the views are deleted.
    void discardRooms(const QList<Room*>& gone);
    // The open room left the room list: the user is taken to the overview and the view is
    // deleted once no page shows it.
    void dropActiveRoom();
    void fetchUnreadMessages();
    void emitUnreadCount();

    void HandleReceivedMessage(std::shared_ptr<vantorel::Room> room,
                               std::shared_ptr<vantorel::MessageNormal> message);
    // A message of the open room at its place by send time, unless it is shown already.
    void insertIntoOpenRoom(const std::shared_ptr<vantorel::Message>& message);
    void messageDeletedByRemote(vantorel::RoomMessageDeletedPtr event);
    void DeleteLoadedMessage(const QString& id);
    // The views of the message in both lists take the newer SDK message.
    void updateLoadedMessage(const std::shared_ptr<vantorel::Message>& message);
    // The view in the open room's list, else the dashboard's.
    Message* findLoadedMessage(const QString& id) const;
    void placeNewMessagesDivider();
    // Pages are asked for one after the other: each starts just below the oldest message of
    // the pages before it, which is known once the page before has arrived.
    void sendNextPage();
    // The pages on their way and those waiting are dropped; their done-callbacks are not called.
    void dropPagesOnTheirWay();
    // The open room's list starts afresh: no rows, and the next page is the newest.
    void forgetShownPages();
    QString temporaryFolder() const;
    // The decrypted copy of the attachment in the folder (inside the temporary folder, made
    // owner-only) under its safe name; empty when it could not be written.
    QString decryptedCopy(Attachment& attachment, const QString& folder) const;
    void ExportSpecificRoom(const QUrl& target, int formatIndex, Room* room, bool emitWhenDone, bool useSelection);

    // A room that is in the list only because it is open: not created, no draft, no page
    // on the stack shows it.
    bool isPlaceholder(const Room* room) const;
    // Takes the placeholder out of the list and deletes it with the messages shown of it.
    void discardPlaceholder(Room* room);
    // Empties the open room's list when it shows messages of the room, whose view goes.
    void forgetShownMessagesOf(const Room* room);
    // The listed view of the SDK room, or the open room's; a new one otherwise.
    Room* viewFor(const std::shared_ptr<vantorel::Room>& room);
    Room* directRoomWith(const std::shared_ptr<vantorel::BaseParticipant>& participant);
    // Teams first, then people, each in the order of the ids; unknown ids are left out.
    vantorel::BaseParticipantList findParticipants(const QStringList& ids) const;
    std::shared_ptr<vantorel::Room> openSdkRoom() const;
    void handleSentMessage(const vantorel::RoomSendMessageRespPtr& response, const QString& messageId);
    void handleRoomDeleted(const std::shared_ptr<vantorel::RoomDeleteResp>& response, const QString& roomId);
    // The ids of the members who read the message of the open room's list (or who did not).
    QStringList readers(const QString& messageId, bool read) const;

    // What the SDK's callbacks reach from its output thread: the service while it lives.
    struct Liveness {
        std::mutex mutex;
        RoomService* service = nullptr;
    };
    // A callback that hands the SDK's answer to the service unless the service has gone.
    template <class Deliver> vantorel::ResultCallback handOver(Deliver deliver) const {
        return [liveness = liveness_, deliver](vantorel::EventPtr answer) {
            const std::lock_guard lock(liveness->mutex);
            if (liveness->service != nullptr) {
                deliver(*liveness->service, std::move(answer));
            }
        };
    }

    std::shared_ptr<Liveness> liveness_;
    DesktopMessenger* messenger;
    vantorel::Messenger* sdk;
    ContactService* contactService;
    const CallDirectory* directory;
    ContactCache* contacts;
    StackModel* roomStack;
    NotificationService* notifications;
    MessageList* messageList;
    std::uint32_t loadedMessageCount = 0;
    // A page asked for that waits for the one on its way.
    struct WaitingPage {
        std::uint32_t count = 0;
        DoneUpdating done;
    };
    std::deque<WaitingPage> waitingPages;
    bool pageOnItsWay = false;
    // The oldest message of the pages loaded so far; none before the first.
    std::shared_ptr<vantorel::Message> oldestPaged;
    UnreadMessageList* unreadMessagesList;
    QList<Room*> rooms;
    Room* activeRoom = nullptr;
    bool supressActiveRoomNotifications = false;
    std::atomic<int> messageLoadSequence{0};
    RateLimiter roomListLimiter;
    NotificationBatcher notificationBatcher;
    QString temporaryFolder_;
};
