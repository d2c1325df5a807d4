/*
 * Sets up and takes down the room service and keeps its list of room views in step with the SDK.
 * Messenger events are connected as queued, so their handlers run on the service's own thread. A
 * refresh goes from updateRooms through a rate limiter to doUpdateRooms, and its answer reaches
 * HandleReceivedRooms, which updates known views, adds new ones and discards those no longer
 * received. Events about a single room look up its view by id and pass it the newer SDK room. When
 * a view goes, the lists that show its rows or messages let go of them before it is deleted.
 */
#include "communication-sdk/Message.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomStatus.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/log/DesktopLog.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/navigation/PageTag.h"
#include "tavimo/navigation/StackModel.h"
#include "tavimo/navigation/StatelessPage.h"
#include "tavimo/services/ContactService.h"
#include "tavimo/services/NotificationService.h"
#include "tavimo/services/RoomService.h"

#include <QHash>
#include <algorithm>
#include <exception>

namespace {

// Five seconds, the interval handed to the limiter of room list requests.
constexpr std::int64_t kRoomListIntervalNanoseconds = 5'000'000'000;

// Chooses who shows new messages: a function from the options first, then the notification
// service, and failing both a warning in the log. The result can be called in each case. The
// second choice holds a plain pointer, so the notification service has to live as long as the
// batcher may flush.
NotificationBatcher::Flush notifierOf(const RoomService::Options& options) {
    if (options.notify) {
        return options.notify;
    }
    if (NotificationService* notifications = options.notifications) {
        return [notifications](const NotificationBatcher::Messages& messages) {
            notifications->showNewMessages(messages);
        };
    }
    return [](const NotificationBatcher::Messages& messages) {
        qCWarning(lcRoomService) << "No notification service for" << messages.size() << "new messages";
    };
}

bool isFavourite(const Room* room) {
    return room->isFavorite();
}

// Reads through the view's SDK room without a check, so the view must hold one.
std::shared_ptr<vantorel::Message> lastMessageOf(const Room* room) {
    return room->getRoomPtr()->getLastMessage();
}

// A cache given in the options goes before that of the contact service. With neither, the result
// is null.
ContactCache* contactsOf(const ContactService* contactService, const RoomServiceOptions& options) {
    if (options.contacts != nullptr || contactService == nullptr) {
        return options.contacts;
    }
    return contactService->getContactCache();
}

} // namespace

// An SDK or directory given in the options takes the place of the messenger or the contact
// service, which otherwise serve as both. Messenger, contact service and stack may each be null;
// their connections are then left out.
RoomService::RoomService(DesktopMessenger* desktopMessenger, ContactService* contactsOfService, StackModel* stack,
                         QObject* parent, Options options)
    : QObject(parent), liveness_(std::make_shared<Liveness>()), messenger(desktopMessenger),
      sdk(options.sdk != nullptr ? options.sdk : desktopMessenger), contactService(contactsOfService),
      directory(options.directory != nullptr ? options.directory : contactsOfService),
      contacts(contactsOf(contactsOfService, options)), roomStack(stack),
      notifications(options.notifications), messageList(new MessageList(true, this)),
      unreadMessagesList(new UnreadMessageList(this)),
      roomListLimiter(kRoomListIntervalNanoseconds, options.clock),
      notificationBatcher(options.notificationQuiet, notifierOf(options)),
      temporaryFolder_(options.temporaryFolder) {
    // Set before the first requests go out at the end of this constructor; the destructor takes it
    // back.
    liveness_->service = this;
    // The service emits these four signals to itself from SDK callbacks. The queued connection
    // moves the work to the service's own thread, where the views and lists may be touched.
    connect(this, &RoomService::UpdatedRoomsReceived, this, &RoomService::HandleReceivedRooms,
            Qt::QueuedConnection);
    connect(this, &RoomService::GetMessagesResponseReceived, this, &RoomService::GetMessagesResponseEvent,
            Qt::QueuedConnection);
    connect(this, &RoomService::GetUnreadMessagesResponseReceived, this,
            &RoomService::GetUnreadMessagesResponseEvent, Qt::QueuedConnection);
    connect(this, &RoomService::MessageDeletedReceived, this, &RoomService::handleRoomDeletedMessage,
            Qt::QueuedConnection);
    if (messenger != nullptr) {
        connectEvents(messenger);
    }
    if (contactService != nullptr) {
        connect(contactService, &ContactService::TeamsUpdated, this, &RoomService::updateRooms,
                Qt::QueuedConnection);
    }
    if (roomStack != nullptr) {
        // Direct, so that activeRoom has already changed when a call on the stack returns.
        // dropActiveRoom relies on this when it checks whether the page change closed the room.
        connect(roomStack, &StackModel::TopChanged, this, &RoomService::updateActiveRoom,
                Qt::DirectConnection);
    }
    connect(&roomListLimiter, &RateLimiter::Triggered, this, &RoomService::doUpdateRooms,
            Qt::DirectConnection);
    // Asked for last, when the slots that take the answers are connected.
    updateRooms();
    fetchUnreadMessages();
}

// Queued throughout: a handler runs from the service's event loop after the emitting code has gone
// on, even if the messenger emits from another thread. Qt copies the arguments for this, so the
// type of a new event must be known to its meta-type system.
void RoomService::connectEvents(DesktopMessenger* events) {
    const auto queued = Qt::QueuedConnection;
    connect(events, &DesktopMessenger::MessageReceived, this, &RoomService::MessageReceivedEvent, queued);
    connect(events, &DesktopMessenger::nonDecryptableMessageReceived, this,
            &RoomService::NonDecryptableMessageReceived, queued);
    connect(events, &DesktopMessenger::MessageDelivered, this, &RoomService::MessageDeliveredEvent, queued);
    connect(events, &DesktopMessenger::MessageRead, this, &RoomService::MessageReadEvent, queued);
    connect(events, &DesktopMessenger::RoomDeleted, this, &RoomService::RoomDeletedEvent, queued);
    connect(events, &DesktopMessenger::RoomParticipantChanged, this,
            &RoomService::RoomParticipantChangedEvent, queued);
    connect(events, &DesktopMessenger::RoomSubjectChanged, this, &RoomService::RoomSubjectChangedEvent,
            queued);
    connect(events, &DesktopMessenger::RoomSetSubject, this, &RoomService::RoomSetSubjectEvent, queued);
    connect(events, &DesktopMessenger::RoomListUpdated, this, &RoomService::HandleRoomListUpdated, queued);
    connect(events, &DesktopMessenger::AttachmentDownloaded, this, &RoomService::AttachmentDownloadedEvent,
            queued);
    connect(events, &DesktopMessenger::AttachmentProgress, this, &RoomService::AttachmentProgressEvent,
            queued);
    connect(events, &DesktopMessenger::MessageExpiryUpdated, this, &RoomService::MessageExpiryUpdatedEvent,
            queued);
    connect(events, &DesktopMessenger::MessageTimerStarted, this, &RoomService::MessageTimerStartedEvent,
            queued);
    connect(events, &DesktopMessenger::RoomMarkAsReceived, this, &RoomService::HandleRoomMarkAsReceived,
            queued);
    connect(events, &DesktopMessenger::RoomComposeUpdated, this, &RoomService::RoomComposeUpdatedEvent,
            queued);
    connect(events, &DesktopMessenger::UserUpdated, this, &RoomService::HandleUserUpdatedEvent, queued);
    connect(events, &DesktopMessenger::roomJoined, this, &RoomService::handleRoomJoined, queued);
    connect(events, &DesktopMessenger::roomLeft, this, &RoomService::handleRoomLeft, queued);
    connect(events, &DesktopMessenger::roomMembersSet, this, &RoomService::handleRoomMembersSet, queued);
    connect(events, &DesktopMessenger::roomMembersAdded, this, &RoomService::handleRoomMembersAdded, queued);
    connect(events, &DesktopMessenger::roomMembersRemoved, this, &RoomService::handleRoomMembersRemoved,
            queued);
    connect(events, &DesktopMessenger::emojiReactionReceived, this, &RoomService::handleEmojiReactionReceived,
            queued);
    connect(events, &DesktopMessenger::emojiReactionToggled, this, &RoomService::handleEmojiReactionToggled,
            queued);
    connect(events, &DesktopMessenger::roomGetDraftReceived, this, &RoomService::handleRoomDraftReceived,
            queued);
    connect(events, &DesktopMessenger::roomSetDraftRespReceived, this,
            &RoomService::handleRoomSetDraftReceived, queued);
    connect(events, &DesktopMessenger::roomDeleteDraftRespReceived, this,
            &RoomService::handleRoomDeleteDraftReceived, queued);
    connect(events, &DesktopMessenger::messageDeletedByRemoteReceived, this,
            &RoomService::messageDeletedByRemote, queued);
    connect(events, &DesktopMessenger::messageEditedByRemoteReceived, this, &RoomService::handleMessageEdited,
            queued);
    connect(events, &DesktopMessenger::messageEditedResponseReceived, this,
            &RoomService::handleMessageEditResponse, queued);
    connect(events, &DesktopMessenger::adminChangeReceived, this, &RoomService::handleAdminChangedEvent,
            queued);
    connect(events, &DesktopMessenger::FavouriteRoomsUpdated, this, &RoomService::handleFavouriteRoomsUpdated,
            queued);
}

RoomService::~RoomService() {
    qCDebug(lcRoomService) << "Destroying room service";
    {
        // The pointer is taken back first, and under the mutex, so that code holding the lock does
        // not see it change halfway. After that the views can be taken apart.
        const std::lock_guard lock(liveness_->mutex);
        liveness_->service = nullptr;
    }
    activeRoom = nullptr;
    // The message views are children of the room views.
    messageList->clear();
    // Both message lists are emptied before the views are deleted, since their rows would
    // otherwise point at deleted children.
    unreadMessagesList->clear();
    qDeleteAll(rooms);
    // qDeleteAll deletes the views but leaves their pointers in the list.
    rooms.clear();
    notificationBatcher.stop();
}

// Removes temporary attachment files only; rooms, messages and counts stay as they are.
void RoomService::clear() {
    qCDebug(lcRoomService) << "Clearing roomservice";
    deleteTempAttachmentFiles();
}

int RoomService::unreadMessageCount() const {
    return callSdk("Reading the unread count", 0,
                   [this] { return static_cast<int>(sdk->getNofUnreadMessages()); });
}

int RoomService::activeRoomUnreadMessageCount() const {
    return activeRoom != nullptr ? static_cast<int>(activeRoom->unreadMessageCount()) : 0;
}

// Searches the listed views only. The open room can be missing from the list, which is why isOpen
// and takeMembershipOutcome look at activeRoom as well.
Room* RoomService::getRoom(const QString& roomId) const {
    const auto found = std::find_if(rooms.begin(), rooms.end(),
                                    [&roomId](const Room* room) { return room->roomId() == roomId; });
    return found != rooms.end() ? *found : nullptr;
}

// Only triggers the limiter; the request is made in doUpdateRooms when the limiter signals. A
// burst of events therefore need not cause a request for each.
void RoomService::updateRooms() {
    qCDebug(lcRoomService) << "Update room list";
    roomListLimiter.Trigger();
}

void RoomService::doUpdateRooms() {
    qCDebug(lcRoomService) << "Actually update room list";
    // The answer comes on the SDK's output thread: it is only handed over.
    callSdk("Requesting the room list", std::string(), [this] {
        return sdk->getRoomList(true, handOver([](RoomService& service, vantorel::EventPtr answer) {
                                    emit service.UpdatedRoomsReceived(
                                        std::dynamic_pointer_cast<vantorel::GetRoomListResp>(answer));
                                }));
    });
}

// Tells which rooms get no new view. It is asked only for rooms without one: a listed room that
// reaches such a state keeps its view as long as it is received.
bool RoomService::isHiddenNewRoom(const vantorel::Room& room) {
    switch (room.getStatus()) {
    case vantorel::RoomStatusNotCreated:
    case vantorel::RoomStatusDeletePending:
    case vantorel::RoomStatusDeletePendingStep2:
        return true;
    default:
        break;
    }
    // A call's room that never had a message.
    const QString subject = QString::fromStdString(room.getSubject(false));
    // A room titled "sip:100" stays out while it has no message. Once it has one, the next room
    // list brings it in.
    return subject.size() >= 4 && subject.startsWith(QLatin1String("sip:")) && !room.getLastMessage();
}

// Brings the views in line with the received list. With views of A and B and a list of B and C, A
// is discarded, B gets the new SDK room and C gets a view. Existing views are kept, so pointers to
// them stay valid.
void RoomService::HandleReceivedRooms(vantorel::GetRoomListRespPtr response) {
    if (!response) {
        qCWarning(lcRoomService) << "HandleReceivedRooms without a room list";
        return;
    }
    const auto& received = response->getRooms();
    qCDebug(lcRoomService) << "HandleReceivedRooms" << received.size();
    // Holds the received rooms that have no view matched to them yet. QHash keeps no order, so the
    // order of arrival is remembered beside it.
    QHash<QString, std::shared_ptr<vantorel::Room>> byId;
    std::vector<QString> order;
    for (const auto& room : received) {
        const QString id = room ? QString::fromStdString(room->getRoomId()) : QString();
        // A room the engine hides (a deleted room whose messages it keeps, a direct room the
        // user deleted) is left out, unless it is the open one.
        if (room && (!room->isHidden() || isOpen(room)) && !byId.contains(id)) {
            // The first of several rooms with the same id counts, so an id appears in the order
            // once.
            byId.insert(id, room);
            order.push_back(id);
        }
    }
    QList<Room*> gone;
    // From the end, because takeAt moves the rows behind the one it removes.
    for (qsizetype index = rooms.size() - 1; index >= 0; --index) {
        Room* view = rooms.at(index);
        const auto found = byId.find(view->roomId());
        if (found == byId.end()) {
            gone << rooms.takeAt(index);
            continue;
        }
        view->updateRoomPtr(found.value());
        // What is left in the hash after this loop are the rooms without a view.
        byId.erase(found);
    }
    for (const QString& id : order) {
        // Ids matched above are no longer found here and are skipped.
        const auto found = byId.constFind(id);
        if (found != byId.constEnd() && !isHiddenNewRoom(*found.value())) {
            rooms << createRoom(found.value());
        }
    }
    // The remaining views are sorted and announced before the others are deleted. Those are
    // already out of the list, so the sort does not touch them.
    sortRooms();
    discardRooms(gone);
}

// Takes views that the caller has already removed from the list, and deletes them after everything
// that shows them has let go.
void RoomService::discardRooms(const QList<Room*>& gone) {
    if (gone.isEmpty()) {
        return;
    }
    // The lists that show rooms drop their rows first: a row whose view has gone reads as null.
    emit RoomsUpdated();
    // The message views are children of their room's view: they leave the lists first.
    const int unreadBefore = unreadMessagesList->messageCount();
    for (Room* room : gone) {
        unreadMessagesList->removeMessagesForRoom(room->roomId());
    }
    // The count is announced once for all the rooms, and only if unread messages were really
    // removed.
    if (unreadMessagesList->messageCount() != unreadBefore) {
        emitUnreadCount();
    }
    for (Room* room : gone) {
        // The open room may still be on a page, so its view is deleted later; the others are
        // deleted at once.
        if (room == activeRoom) {
            dropActiveRoom();
        } else {
            forgetShownMessagesOf(room);
            delete room;
        }
    }
}

// Empties the shown list if it holds a message of this room. One such row is enough, because the
// whole list goes. The room is only compared, not read.
void RoomService::forgetShownMessagesOf(const Room* room) {
    // The open room's list keeps the rows of the room last open after it was closed; they
    // are children of its view.
    for (int index = 0; index < messageList->size(); ++index) {
        if (messageList->at(index)->parent() == room) {
            // A page on its way would bring more rows of the room.
            forgetShownPages();
            return;
        }
    }
}

// Closes the open room after it has left the list. A room must be open when this is called.
void RoomService::dropActiveRoom() {
    // Kept because the page change below can set activeRoom to null or to another room.
    Room* dropped = activeRoom;
    qCInfo(lcRoomService) << "The open room" << dropped->roomId() << "left the room list";
    // Taking the user to the overview closes the open room through the stack's top change;
    // the view stays alive until the page that showed it has gone.
    if (roomStack != nullptr) {
        roomStack->replace({new StatelessPage(PageTag::Overview)});
    }
    // Still the same room if there is no stack, or if the change of page did not close it.
    if (activeRoom == dropped) {
        clearActiveRoom();
    }
    // Pages still on their way belong to the room that went.
    forgetShownPages();
    emit RoomLeft();
    dropped->deleteLater();
}

// Favourites come first. If both rooms have a message, the later one goes ahead: 250 before 100.
// Otherwise a room not created yet goes before a created one, and after that a room with a message
// before one without. Equal times give false both ways.
bool RoomService::roomBefore(const Room* a, const Room* b) {
    if (isFavourite(a) != isFavourite(b)) {
        return isFavourite(a);
    }
    const auto lastA = lastMessageOf(a);
    const auto lastB = lastMessageOf(b);
    if (lastA && lastB) {
        return static_cast<std::uint64_t>(lastA->getSent()) > static_cast<std::uint64_t>(lastB->getSent());
    }
    if (a->isNotCreated() != b->isNotCreated()) {
        return a->isNotCreated();
    }
    return lastA && !lastB;
}

// The sort is stable, so rooms that compare as equal keep their places and rows do not jump. The
// signal is sent even if the order stays the same; callers that added or removed a view count on
// it.
void RoomService::sortRooms() {
    std::stable_sort(rooms.begin(), rooms.end(), &RoomService::roomBefore);
    emit RoomsUpdated();
}

Room* RoomService::viewOf(const std::shared_ptr<vantorel::Room>& room) const {
    return room ? getRoom(QString::fromStdString(room->getRoomId())) : nullptr;
}

// Compares ids and not pointers, since an event may bring another SDK object for the same room.
bool RoomService::isOpen(const std::shared_ptr<vantorel::Room>& room) const {
    return activeRoom != nullptr && room && activeRoom->roomId() == QString::fromStdString(room->getRoomId());
}

// Without a contact service or an own contact, no participant counts as the user.
bool RoomService::isSelf(const std::shared_ptr<vantorel::BaseParticipant>& participant) const {
    const Contact* self = contactService != nullptr ? contactService->getSelf() : nullptr;
    return self != nullptr && participant && QString::fromStdString(participant->getId()) == self->id();
}

// Gives the listed view a newer SDK room. Sorting comes after that, because roomBefore reads the
// last message through the view's SDK room. An unknown room is logged and gives null.
Room* RoomService::updateRoomPtr(const std::shared_ptr<vantorel::Room>& room) {
    Room* view = viewOf(room);
    if (view == nullptr) {
        qCWarning(lcRoomService) << "Discarding room update for unknown room: "
                                 << (room ? QString::fromStdString(room->getRoomId()) : QString());
        return nullptr;
    }
    view->updateRoomPtr(room);
    sortRooms();
    emit RoomUpdated(view);
    return view;
}

// Makes a view but does not list it; that is up to the caller.
Room* RoomService::createRoom(std::shared_ptr<vantorel::Room> room) {
    return new Room(std::move(room), sdk, contacts, this);
}

// Falls back to the SDK for a room without a listed view. The view made then is not listed, and
// the result is null if the SDK has no such room or cannot be asked.
Room* RoomService::getOrCreateRoom(const QString& roomId) {
    if (Room* known = getRoom(roomId)) {
        return known;
    }
    const auto room = callSdk("Loading a room", std::shared_ptr<vantorel::Room>(),
                              [&] { return sdk->getRoomFromRoomId(roomId.toStdString()); });
    qCDebug(lcRoomService) << "Loading in sdk room " << room.get() << " for id " << roomId;
    if (!room) {
        qCCritical(lcRoomService) << "Unknown roomID: " << roomId;
        return nullptr;
    }
    return createRoom(room);
}

// The event's content is not used; the whole list is asked for again.
void RoomService::HandleRoomListUpdated(vantorel::RoomListUpdatedPtr) {
    qCDebug(lcRoomService) << "HandleRoomListUpdated";
    updateRooms();
}

void RoomService::HandleUserUpdatedEvent(vantorel::UserUpdatedPtr) {
    qCDebug(lcRoomService) << "HandleUserUpdatedEvent";
    updateRooms();
}

// The sort asks each view whether it is a favourite, so new favourites move up without a new room
// list.
void RoomService::handleFavouriteRoomsUpdated(vantorel::FavoriteRoomsUpdatedPtr) {
    qCDebug(lcRoomService) << "Updating room list due to favourite change";
    sortRooms();
}

// Changes a view that is already listed. For a new room updateRoomPtr only logs, and the view
// comes with the next room list.
void RoomService::handleRoomJoined(vantorel::RoomJoinedPtr event) {
    updateRoomPtr(event->getRoom());
}

// The view stays in the list with its new state; leaving a room does not remove it here.
void RoomService::handleRoomLeft(vantorel::RoomLeftPtr event) {
    updateRoomPtr(event->getRoom());
}

void RoomService::handleRoomMembersSet(vantorel::RoomSetParticipantsRespPtr response) {
    const auto& room = response->getRoom();
    // Without a room the id is empty; for a refused change it is used in the log only.
    takeMembershipOutcome(room ? QString::fromStdString(room->getRoomId()) : QString(),
                          response->getSuccess(), "Setting the members of");
}

void RoomService::handleRoomMembersAdded(vantorel::RoomAddParticipantsRespPtr response) {
    takeMembershipOutcome(QString::fromStdString(response->getRoomId()), response->getSuccess(),
                          "Adding members to");
}

void RoomService::handleRoomMembersRemoved(vantorel::RoomRemoveParticipantRespPtr response) {
    const auto& room = response->getRoom();
    takeMembershipOutcome(room ? QString::fromStdString(room->getRoomId()) : QString(),
                          response->getSuccess(), "Removing a member from");
}

// A member change of a room the organisation has made is stored at once, while its
// announcement waits for the chat room's own report: the view follows the stored room now.
void RoomService::takeMembershipOutcome(const QString& roomId, bool success, const char* change) {
    if (!success) {
        qCWarning(lcRoomService).noquote() << change << "room" << roomId << "was refused";
        return;
    }
    // The open room is looked at first, since getRoom would miss it if it is not listed.
    Room* view = activeRoom != nullptr && activeRoom->roomId() == roomId ? activeRoom : getRoom(roomId);
    if (view == nullptr) {
        return;
    }
    const auto stored = callSdk("Loading a room", std::shared_ptr<vantorel::Room>(),
                                [&] { return sdk->getRoomFromRoomId(roomId.toStdString()); });
    if (!stored) {
        qCWarning(lcRoomService) << "The room" << roomId << "of a member change can no longer be read";
        return;
    }
    view->updateRoomPtr(stored);
    // No sort is needed for this change, because members play no part in roomBefore.
    emit RoomUpdated(view);
}

// Only logged. Views are taken out by HandleReceivedRooms or handleRoomDeleted.
void RoomService::RoomDeletedEvent(vantorel::RoomDeletedPtr event) {
    qCInfo(lcRoomService) << "I left room " << QString::fromStdString(event->getRoomId());
}

// Reports the end of a change the user asked for. The view is updated before the signal goes out,
// so listeners already read the new subject. The signal is also sent on failure, with an empty id
// if the response has no room.
void RoomService::RoomSetSubjectEvent(vantorel::RoomSetSubjectRespPtr response) {
    const auto& room = response->getRoom();
    const bool success = response->getSuccess();
    if (success && room) {
        handleSubjectChange(room);
    }
    emit SubjectChangedFinished(room ? QString::fromStdString(room->getRoomId()) : QString(), success);
}

void RoomService::RoomSubjectChangedEvent(vantorel::RoomSubjectChangedPtr event) {
    handleSubjectChange(event->getRoom());
}

// Both subject events end here. If they report the same change, the second finds equal subjects
// and stops, so the view is not updated twice.
void RoomService::handleSubjectChange(const std::shared_ptr<vantorel::Room>& room) {
    Room* view = viewOf(room);
    if (view == nullptr) {
        return;
    }
    const auto subjectOf = [](const vantorel::Room& sdkRoom) {
        // A read that fails gives an empty subject; if both fail they count as equal and nothing
        // changes.
        return callSdk("Reading a subject", std::string(), [&] { return sdkRoom.getSubject(false); });
    };
    // Has to be read before updateRoomPtr, which replaces the SDK room holding the old subject.
    const std::string oldSubject = subjectOf(*view->getRoomPtr());
    const std::string newSubject = subjectOf(*room);
    if (oldSubject == newSubject) {
        return;
    }
    qCDebug(lcRoomService) << "Subject of room" << view->roomId() << "changed from" << oldSubject.size()
                           << "to" << newSubject.size() << "bytes";
    updateRoomPtr(room);
    // Only the open room has a message list on show, so for other rooms the updated view is
    // enough.
    if (isOpen(room)) {
        insertIntoOpenRoom(room->getLastMessage());
    }
}

// Handles two cases. If the user's own status changed, the whole room is loaded again; for another
// member only that member's status is set in the view.
void RoomService::handleAdminChangedEvent(vantorel::AdminChangePtr event) {
    const QString roomId = QString::fromStdString(event->getRoomId());
    const auto& participant = event->getParticipant();
    qCDebug(lcRoomService) << "About to update admin status of"
                           << (participant ? QString::fromStdString(participant->getId()) : QString()) << "in"
                           << roomId << "to" << (event->getAdmin() ? "admin" : "muggle");
    Room* view = getRoom(roomId);
    if (view == nullptr) {
        qCWarning(lcRoomService) << "Received admin state change for room" << roomId
                                 << "which we don't know about, ignore";
        return;
    }
    if (participant && participant->isMe()) {
        const auto room = callSdk("Reloading a room", std::shared_ptr<vantorel::Room>(),
                                  [&] { return sdk->getRoomFromRoomId(roomId.toStdString()); });
        // If the room cannot be loaded, the view keeps the one it has.
        if (room) {
            view->updateRoomPtr(room);
        }
        return;
    }
    view->updateAdminStatus(participant, event->getAdmin());
}

// The draft goes to the listed view of the room. viewOf also gives null for an event without a
// room, so both cases end in the warning.
void RoomService::handleRoomDraftReceived(vantorel::RoomGetDraftRespPtr event) {
    Room* view = viewOf(event->getRoom());
    if (view == nullptr) {
        qCWarning(lcRoomService) << "Updated draft for non non-found room"
                                 << (event->getRoom() ? QString::fromStdString(event->getRoom()->getRoomId())
                                                      : QString());
        return;
    }
    view->setDraft(event->getDraft());
}

// Connected like the other events, but the answer to storing a draft changes nothing in the view.
void RoomService::handleRoomSetDraftReceived(vantorel::RoomSetDraftRespPtr) {}

// Likewise for a deleted draft: the answer is received and nothing follows from it.
void RoomService::handleRoomDeleteDraftReceived(vantorel::RoomDeleteDraftRespPtr) {}
