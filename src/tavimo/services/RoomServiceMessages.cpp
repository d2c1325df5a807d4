/*
 * Applies the SDK's message events and answers to the lists behind the user interface: messageList
 * for the open room and unreadMessagesList across rooms. New messages arrive through
 * HandleReceivedMessage, older ones in pages through GetMessagesResponseEvent, and both turn SDK
 * messages into view objects with createMessage. Rows are matched by message id, which keeps a
 * message that arrives by two routes from being listed twice. One message may have a separate view
 * object in each list, so a change of state may have to reach both. Handlers that add or remove
 * unread rows change the list first and then announce the count taken from it.
 */
#include "communication-sdk/BaseParticipant.h"
#include "communication-sdk/Feature.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/MessageParticipantChange.h"
#include "communication-sdk/MessageQuery.h"
#include "communication-sdk/MessageSubjectChange.h"
#include "communication-sdk/MessageType.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/log/DesktopLog.h"
#include "tavimo/models/messages/Attachment.h"
#include "tavimo/models/messages/MessageNormal.h"
#include "tavimo/models/messages/MessageParticipantChanged.h"
#include "tavimo/models/messages/MessageSubjectChanged.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/services/NotificationService.h"
#include "tavimo/services/RoomService.h"

#include <QElapsedTimer>

namespace {

constexpr qsizetype kLongestTypingName = 40;
constexpr qsizetype kLongestTypingLine = 80;

// The dots come on top of the limit: a text of 41 characters cut at 40 becomes 43 long, while one
// of exactly 40 stays whole.
QString cut(const QString& text, qsizetype length) {
    return text.size() > length ? text.left(length) + QStringLiteral("...") : text;
}

// A null message gives an empty id, which findLoadedMessage treats as not found.
QString idOf(const std::shared_ptr<vantorel::Message>& message) {
    return message ? QString::fromStdString(message->getMessageId()) : QString();
}

} // namespace

// Gives a new view object for the caller to put into a list, or nullptr for a null message and for
// types that have no view here. Callers must therefore test the result before inserting it.
Message* RoomService::createMessage(const std::shared_ptr<vantorel::Message>& message, Room* room) {
    if (!message) {
        return nullptr;
    }
    switch (message->getMessageType()) {
    case vantorel::MessageTypeNormal:
        return new MessageNormal(std::dynamic_pointer_cast<vantorel::MessageNormal>(message), room);
    case vantorel::MessageTypeSubjectChange:
        return new MessageSubjectChanged(std::dynamic_pointer_cast<vantorel::MessageSubjectChange>(message),
                                         room);
    case vantorel::MessageTypeParticipantChange:
        return new MessageParticipantChanged(
            std::dynamic_pointer_cast<vantorel::MessageParticipantChange>(message), room);
    default:
        qCInfo(lcRoomService) << "Received unhandled message of type " << message->getMessageType();
        return nullptr;
    }
}

// "Anna" and "Ben" give "Anna, Ben is typing...". Two names of 50 characters are first cut to 43
// each with their dots, joined to 88, then cut to 80 plus dots before the ending is added. No
// names give an empty text without the ending.
QString RoomService::composeText(const QStringList& firstNames) {
    if (firstNames.isEmpty()) {
        return {};
    }
    QStringList names;
    for (const QString& name : firstNames) {
        names << cut(name, kLongestTypingName);
    }
    return cut(names.join(QStringLiteral(", ")), kLongestTypingLine) + QStringLiteral(" is typing...");
}

// The number comes from the list and not from the SDK, so the list has to be changed before this
// is called.
void RoomService::emitUnreadCount() {
    emit UnreadMessagesUpdated(unreadMessagesList->messageCount());
}

void RoomService::MessageReceivedEvent(vantorel::MessageReceivedPtr event) {
    HandleReceivedMessage(event->getRoom(), event->getMessage());
}

// A message that could not be decrypted takes the same way as a readable one: it is listed,
// counted and notified.
void RoomService::NonDecryptableMessageReceived(vantorel::NonDecryptableMessageReceivedPtr event) {
    HandleReceivedMessage(event->getRoom(), event->getMessage());
}

// Updates the room's row, the open room's list, the order of the rooms, and then, for loud
// messages by others, the unread list and the notifications. The early return after sorting
// separates the two halves, so own and silent messages still move their room.
void RoomService::HandleReceivedMessage(std::shared_ptr<vantorel::Room> room,
                                        std::shared_ptr<vantorel::MessageNormal> message) {
    if (!room || !message) {
        qCWarning(lcRoomService) << "New message event without its room or message";
        return;
    }
    const bool inOpenRoom = isOpen(room);
    // Only the room the user is reading at its newest end is silent; every other room
    // still notifies and counts as unread.
    const bool loud = !(supressActiveRoomNotifications && inOpenRoom);
    const bool own = message->isSentByMe();
    qCInfo(lcRoomService).nospace() << "Reacting to new " << (loud ? "loud " : "silent ") << " message by "
                                    << (own ? "self" : "some") << " in " << (inOpenRoom ? "open " : "other")
                                    << " room:" << QString::fromStdString(room->getRoomId());
    // No view means that the room is not listed yet, so a row is created for it. Otherwise its SDK
    // pointer has now been refreshed, which the unread count used for the divider relies on.
    Room* view = updateRoomPtr(room);
    if (view == nullptr) {
        rooms << createRoom(room);
    } else if (inOpenRoom) {
        // The message goes in before the divider is placed, because the divider's position is
        // counted over the unread messages, including this one.
        insertIntoOpenRoom(message);
        if (loud) {
            placeNewMessagesDivider();
        } else {
            activeRoom->markAsRead();
        }
    }
    sortRooms();
    if (own || !loud) {
        return;
    }
    if (Room* owner = getOrCreateRoom(QString::fromStdString(message->getRoomId()))) {
        // An answer to fetchUnreadMessages may already have brought this message; a second row
        // would count it twice.
        if (unreadMessagesList->findMessage(idOf(message)) == nullptr) {
            // At its send time's place: messages of different rooms may arrive in another order
            // than they were sent (a new room's first one waits until the room is made).
            if (Message* unread = createMessage(message, owner)) {
                unreadMessagesList->insertSorted(unread);
            }
        }
    }
    // Reached even when no row was added above, so the notification does not depend on the unread
    // list.
    notificationBatcher.push(message);
    emitUnreadCount();
}

// Needs an open room, since the view is created for activeRoom; the callers check isOpen first. A
// message already in the list is left as it is.
void RoomService::insertIntoOpenRoom(const std::shared_ptr<vantorel::Message>& message) {
    if (!message || messageList->findMessage(idOf(message)) != nullptr) {
        return;
    }
    if (Message* view = createMessage(message, activeRoom)) {
        messageList->insertSorted(view);
    }
}

// Needs an open room, as activeRoom is read without a check. With an unread count of 0 the list is
// left without a divider.
void RoomService::placeNewMessagesDivider() {
    // The divider moves with the count: it is taken out and put back above the unread ones.
    messageList->removeNewMessagesDivider();
    if (const uint unread = activeRoom->unreadMessageCount(); unread != 0) {
        messageList->insertNewMessagesDivider(static_cast<int>(unread));
    }
}

// Adds one page of older messages to the open room's list. The callback runs for a page with
// messages and for an empty one, but not for an outdated load or a missing answer.
void RoomService::GetMessagesResponseEvent(
    vantorel::GetMessagesRespPtr response, int sequenceNumber, Room* room,
    std::function<void(vantorel::GetMessagesRespPtr)> doneUpdatingMessages) {
    QElapsedTimer timer;
    timer.start();
    const int current = messageLoadSequence.load();
    // A differing number means that another load has begun since this one was requested: an answer
    // numbered 4 is dropped once the counter stands at 5. It returns before touching pageOnItsWay,
    // which by then belongs to the newer load.
    if (current != sequenceNumber) {
        qCWarning(lcRoomService).nospace() << "Discarding message load " << current << "!=" << sequenceNumber;
        return;
    }
    pageOnItsWay = false;
    if (!response) {
        qCWarning(lcRoomService) << "A page of messages without an answer";
        // The pages waiting would start at the same place.
        waitingPages.clear();
        return;
    }
    const auto& messages = response->getMessages();
    qCDebug(lcRoomService) << "applying new messages with" << messages.size() << "messages at "
                           << messageList->size();
    if (messages.isEmpty()) {
        // The room has no older messages for the pages waiting either. The page's own waiter
        // still hears of the end.
        waitingPages.clear();
        if (doneUpdatingMessages) {
            doneUpdatingMessages(response);
        }
        return;
    }
    // Taken from the page rather than from the rows, so the paging position moves on even if this
    // message is skipped below as a duplicate or for its type.
    oldestPaged = messages[0];
    // A page comes oldest first and extends the list towards older messages.
    for (int index = messages.size() - 1; index >= 0; --index) {
        const auto& message = messages[index];
        // The message may already have been inserted by a new message event while the page was on
        // its way.
        if (messageList->findMessage(idOf(message)) != nullptr) {
            continue;
        }
        if (Message* view = createMessage(message, room)) {
            // The list runs from newest to oldest: a page m1, m2, m3 is walked backwards and
            // appended as m3, m2, m1.
            messageList->appendMessage(view);
        }
    }
    // Only after the rows are in, because the unread messages may reach into the page just added.
    if (room != nullptr) {
        messageList->insertNewMessagesDivider(static_cast<int>(room->unreadMessageCount()));
    }
    qCDebug(lcRoomService) << "Applied messages, finished with " << messageList->size() << "messages";
    // The page's waiter hears of it before the next page is requested at the end.
    if (doneUpdatingMessages) {
        doneUpdatingMessages(response);
    }
    const double milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // The division is sound because an empty page has returned earlier.
    qCDebug(lcRoomService).nospace() << "Loaded " << messages.size() << " messages in " << milliseconds
                                     << " ms (" << milliseconds / static_cast<double>(messages.size())
                                     << "ms/message)";
    // Only a page with messages leads to the next request; the empty and missing answers have
    // cleared the waiting pages instead.
    sendNextPage();
}

// Asks for the unread messages of all rooms, with the SDK's unread count as the upper limit of the
// request. A count of 0 sends no request.
void RoomService::fetchUnreadMessages() {
    const std::uint64_t unread =
        callSdk("Reading the unread count", std::uint64_t{0}, [this] { return sdk->getNofUnreadMessages(); });
    if (unread == 0) {
        return;
    }
    auto query = std::make_shared<vantorel::MessageQuery>();
    query->setUnreadOnly(true);
    callSdk("Requesting the unread messages", std::string(), [&] {
        return sdk->getMessages(query, 0, static_cast<std::uint32_t>(unread),
                                handOver([](RoomService& service, vantorel::EventPtr answer) {
                                    // The answer is passed on through a signal instead of being
                                    // applied in the callback. An answer of another type is cast
                                    // to null, which GetUnreadMessagesResponseEvent logs and
                                    // ignores.
                                    emit service.GetUnreadMessagesResponseReceived(
                                        std::dynamic_pointer_cast<vantorel::GetMessagesResp>(answer));
                                }));
    });
}

// The answer replaces the whole list and is not merged into it; a missing answer returns before
// the clearing and so keeps the old rows.
void RoomService::GetUnreadMessagesResponseEvent(vantorel::GetMessagesRespPtr response) {
    if (!response) {
        qCWarning(lcRoomService) << "Unread messages without an answer";
        return;
    }
    unreadMessagesList->clear();
    const auto& messages = response->getMessages();
    for (int index = 0; index < messages.size(); ++index) {
        const auto& message = messages[index];
        // Messages without a room, or of a type without a view, are left out and therefore not
        // counted either.
        Room* room = message ? getOrCreateRoom(QString::fromStdString(message->getRoomId())) : nullptr;
        if (Message* view = room != nullptr ? createMessage(message, room) : nullptr) {
            // Each message goes to the front, so an answer m1, m2, m3 ends up as m3, m2, m1.
            unreadMessagesList->prependMessage(view);
        }
    }
    qCDebug(lcRoomService) << "Unread messages updated";
    emitUnreadCount();
}

// The open room's list is searched first. If both lists hold the message, only that list's view is
// returned; updateLoadedMessage is the one that reaches both.
Message* RoomService::findLoadedMessage(const QString& id) const {
    if (id.isEmpty()) {
        return nullptr;
    }
    Message* found = messageList->findMessage(id);
    return found != nullptr ? found : unreadMessagesList->findMessage(id);
}

void RoomService::updateLoadedMessage(const std::shared_ptr<vantorel::Message>& message) {
    const QString id = idOf(message);
    for (const MessageList* list :
         {static_cast<MessageList*>(messageList), static_cast<MessageList*>(unreadMessagesList)}) {
        if (Message* view = list->findMessage(id)) {
            view->updateMessagePtr(message);
        }
    }
}

// Only the open room's list is searched for the message, but the room's row is refreshed and the
// rooms sorted in either case.
void RoomService::MessageDeliveredEvent(const vantorel::MessageDeliveredPtr& event) {
    qCDebug(lcRoomService) << "Message delivered";
    updateRoomPtr(event->getRoom());
    const QString id = idOf(event->getMessage());
    if (Message* view = messageList->findMessage(id)) {
        // The view gets the new state before the signal, so that whoever reacts to it reads the
        // current values.
        view->updateMessagePtr(event->getMessage());
        emit MessageStateUpdated(id);
    }
    sortRooms();
}

// Covers two cases: someone else's reading only changes who has read the message, while the user's
// own also takes it out of the unread list. A message in neither list ends the handling at once.
void RoomService::MessageReadEvent(vantorel::MessageReadUpdatePtr event) {
    const QString id = idOf(event->getMessage());
    Message* view = findLoadedMessage(id);
    if (view == nullptr) {
        return;
    }
    view->updateMessagePtr(event->getMessage());
    emit MessageReadByUpdated(id);
    const auto& reader = event->getParticipant();
    if (!reader || !reader->isMe()) {
        return;
    }
    // The view found above may be the row removed here, so it must not be used after this line.
    unreadMessagesList->removeMessage(id);
    emitUnreadCount();
    Room* room = viewOf(event->getRoom());
    if (room == nullptr) {
        return;
    }
    // The room's pointer is refreshed before the divider is placed, as the divider reads the
    // room's unread count.
    room->updateRoomPtr(event->getRoom());
    if (room == activeRoom) {
        placeNewMessagesDivider();
    }
}

// When something was unread, all of the room's rows leave the unread list at once, and the divider
// goes too if the room is open. The count is announced last, from the shortened list.
void RoomService::HandleRoomMarkAsReceived(vantorel::RoomMarkAsReadRespPtr response) {
    if (!response->getHadUnread()) {
        qCDebug(lcRoomService) << "Skipping marking room as read because nothing was done";
        return;
    }
    updateRoomPtr(response->getRoom());
    const auto& room = response->getRoom();
    if (room) {
        unreadMessagesList->removeMessagesForRoom(QString::fromStdString(room->getRoomId()));
    }
    if (isOpen(room)) {
        messageList->removeNewMessagesDivider();
    }
    emitUnreadCount();
}

void RoomService::MessageExpiryUpdatedEvent(vantorel::MessageExpiryUpdatePtr event) {
    // The lists show the message in its new state.
    updateLoadedMessage(event->getMessage());
    if (notifications != nullptr) {
        notifications->showMessageExpiry(event);
    }
    emit MessageExpiryChanged(idOf(event->getMessage()));
    emitUnreadCount();
}

void RoomService::MessageTimerStartedEvent(vantorel::MessageTimerStartedPtr event) {
    const QString id = idOf(event->getMessage());
    // The signal goes out only for a loaded message, whereas MessageExpiryUpdatedEvent sends it in
    // any case.
    if (Message* view = findLoadedMessage(id)) {
        view->updateMessagePtr(event->getMessage());
        emit MessageExpiryChanged(id);
    }
}

void RoomService::handleMessageEdited(vantorel::RoomMessageEditedPtr event) {
    updateLoadedMessage(event->getMessage());
}

void RoomService::handleMessageEditResponse(vantorel::RoomEditMessageRespPtr response) {
    // A failed edit leaves the rows in both lists as they were.
    if (!response->getSuccess()) {
        qCWarning(lcRoomService) << "Failed to edit message" << QString::fromStdString(response->getName());
        return;
    }
    updateLoadedMessage(response->getMessage());
}

void RoomService::messageDeletedByRemote(vantorel::RoomMessageDeletedPtr event) {
    DeleteLoadedMessage(QString::fromStdString(event->getMessageId()));
}

// The id travels beside the response so that a failure can be logged even when there is no
// response. The rows go only after the SDK reports success.
void RoomService::handleRoomDeletedMessage(vantorel::RoomDeleteMessageRespPtr response, QString id) {
    if (!response || !response->getSuccess()) {
        qCWarning(lcRoomService) << "Failed to delete message" << id;
        return;
    }
    DeleteLoadedMessage(id);
}

// Shared by remote and own deletions. With the feature on, the row stays and takes the state of
// the SDK's copy of the message; with it off, the row leaves both lists.
void RoomService::DeleteLoadedMessage(const QString& id) {
    qCDebug(lcRoomService) << "About to delete message with id:" << id;
    const bool keepEntry = callSdk("Reading a feature", false, [this] {
        return sdk->isFeatureEnabled(vantorel::FeatureKeepDeletedMessageEntryInMessageList);
    });
    if (keepEntry) {
        const auto message = callSdk("Loading a deleted message", std::shared_ptr<vantorel::MessageNormal>(),
                                     [&] { return sdk->getMessage(id.toStdString()); });
        // If the message could not be loaded, the row stays unchanged.
        if (message) {
            updateLoadedMessage(message);
        }
        return;
    }
    messageList->removeMessage(id);
    // A message listed only in the open room leaves this count as it was, for example 3 before and
    // 3 after, and then no signal is sent.
    const int unreadBefore = unreadMessagesList->messageCount();
    unreadMessagesList->removeMessage(id);
    // The dashboard's count and the badge follow the list.
    if (unreadMessagesList->messageCount() != unreadBefore) {
        emitUnreadCount();
    }
}

void RoomService::handleEmojiReactionReceived(vantorel::EmojiReactionReceivedPtr event) {
    // The test for an open room is needed as well: with none open, an unknown room's null view
    // would equal the null activeRoom and pass.
    if (activeRoom == nullptr || viewOf(event->getRoom()) != activeRoom) {
        return;
    }
    if (Message* view = messageList->findMessage(idOf(event->getMessage()))) {
        view->updateMessagePtr(event->getMessage());
    }
}

void RoomService::handleEmojiReactionToggled(vantorel::ToggleEmojiReactionRespPtr response) {
    const QString id = idOf(response->getMessage());
    qCDebug(lcRoomService) << "Toggling emoji in " << id;
    // No room is compared here; a message outside the open room's list is simply not found.
    if (Message* view = messageList->findMessage(id)) {
        view->updateMessagePtr(response->getMessage());
    }
}

void RoomService::RoomComposeUpdatedEvent(vantorel::RoomComposeUpdatePtr event) {
    if (!isOpen(event->getRoom())) {
        return;
    }
    QStringList names;
    for (const auto& participant : event->getComposers()) {
        // A null participant adds an empty name instead of being dropped, so the text still says
        // that someone is typing.
        names << (participant ? QString::fromStdString(participant->getFirstName()) : QString());
    }
    // Without composers the text is empty, and sending it replaces the previous line.
    emit ComposeUpdated(composeText(names));
}

// The room's own data is refreshed for any room, but the marker row is added only to the open one,
// and not when the change concerns the user or names no participant.
void RoomService::RoomParticipantChangedEvent(const vantorel::RoomParticipantChangePtr& event) {
    updateRoomPtr(event->getRoom());
    if (!isOpen(event->getRoom())) {
        return;
    }
    const auto change = std::dynamic_pointer_cast<vantorel::MessageParticipantChange>(event->getMessage());
    const auto participant = change ? change->getParticipant() : nullptr;
    if (!participant || isSelf(participant)) {
        return;
    }
    qCDebug(lcRoomService) << "Adding in new participant changed marker";
    insertIntoOpenRoom(event->getMessage());
}

void RoomService::AttachmentProgressEvent(vantorel::AttachmentProgressUpdatePtr event) {
    const QString roomId = QString::fromStdString(event->getRoomId());
    const QString attachmentId = QString::fromStdString(event->getAttachmentId());
    // The message can have a view in each list, with attachments of its own, so the search does
    // not end with the first list.
    for (const MessageList* list :
         {static_cast<MessageList*>(unreadMessagesList), static_cast<MessageList*>(messageList)}) {
        bool found = false;
        for (int index = 0; index < list->size() && !found; ++index) {
            Message* row = list->at(index);
            // Comparing the room first avoids going through the attachments of other rooms, which
            // the unread list also holds.
            if (row->getRoomId() != roomId) {
                continue;
            }
            for (Attachment* attachment : row->getAttachments()) {
                if (QString::fromStdString(attachment->getAttachmentId()) == attachmentId) {
                    attachment->setProgress(event->getProgress());
                    // The break leaves only the inner loop; this flag ends the walk over the rows
                    // of the current list.
                    found = true;
                    break;
                }
            }
        }
    }
}

void RoomService::AttachmentDownloadedEvent(vantorel::AttachmentDownloadUpdatePtr event) {
    if (Message* view = findLoadedMessage(idOf(event->getMessage()))) {
        view->updateMessagePtr(event->getMessage());
        // Sent by the view itself, after its pointer was replaced, so listeners find the
        // downloaded attachment's state.
        emit view->AttachmentsUpdated();
    }
}
