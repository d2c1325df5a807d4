/*
 * Carries out what the user does with rooms: opening and closing them, finding and making them,
 * changing members and subject, sending and deleting messages, and paging back through old ones.
 * The open room is the view in activeRoom, and most actions start from the SDK room behind it. SDK
 * calls run inside callSdk, which gives a fallback value or false when a call fails, and answers
 * come back later through onGui or handOver. Older messages travel as a queue: updateMessages adds
 * a request, sendNextPage sends one at a time, and messageLoadSequence ties an answer to the list
 * it was asked for.
 */
#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/Team.h"
#include "tavimo/bridge/GuiCall.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/log/DesktopLog.h"
#include "tavimo/models/calls/CallDirectory.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/Team.h"
#include "tavimo/models/messages/EmojiReaction.h"
#include "tavimo/models/messages/Message.h"
#include "tavimo/models/messages/MessageNormal.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/models/rooms/RoomFilter.h"
#include "tavimo/navigation/PageTag.h"
#include "tavimo/navigation/RoomPage.h"
#include "tavimo/navigation/StackModel.h"
#include "tavimo/navigation/StatelessPage.h"
#include "tavimo/services/RoomService.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Smallest page asked for when filling the view or scrolling, and the slack that onScrollChanged
// adds to its count of pending messages.
constexpr std::uint32_t kPageCount = 10;
// onScrollChanged cuts a larger request into pages of this size.
constexpr long kLargestScrollPage = 50;
constexpr std::uint32_t kSearchPage = 50;
constexpr std::uint32_t kNearTheEndPage = 5;
// A scroll target whose row is below this index makes scrollToMessage fetch kNearTheEndPage older
// messages, so that the list does not stop right above it.
constexpr int kNearTheEnd = 5;

QString idOrNull(const Room* room) {
    return room != nullptr ? room->roomId() : QStringLiteral("<nullptr>");
}

QString idOf(const std::shared_ptr<vantorel::Message>& message) {
    return message ? QString::fromStdString(message->getMessageId()) : QString();
}

// Null entries are skipped, so the result can be shorter than the input; the order is kept.
QStringList idsOf(const std::vector<std::shared_ptr<vantorel::Participant>>& participants) {
    QStringList ids;
    for (const auto& participant : participants) {
        if (participant) {
            ids << QString::fromStdString(participant->getId());
        }
    }
    return ids;
}

// Both questions sit in one callSdk, so a failure of either counts as "not a direct room with this
// participant".
bool isDirectRoomWith(const vantorel::Room& room, const std::string& participantId) {
    return callSdk("Reading a room's members", false, [&] {
        return room.isDirectMessage() && room.getBaseParticipants().containsId(participantId, false);
    });
}

} // namespace

// ---- The open room ----

bool RoomService::isActiveRoom(const QString& roomId) const {
    return activeRoom != nullptr && activeRoom->roomId() == roomId;
}

// True for a room that is not created yet, has no draft and is shown by no page of the stack. The
// stack is searched because the callers delete the view on true, and a page may still point at it.
// The room must not be null.
bool RoomService::isPlaceholder(const Room* room) const {
    if (!room->isNotCreated() || room->hasDraft()) {
        return false;
    }
    for (int index = 0; roomStack != nullptr && index < roomStack->length(); ++index) {
        const auto* page = qobject_cast<RoomPage*>(roomStack->at(index));
        if (page != nullptr && page->activeRoom() == room) {
            return false;
        }
    }
    return true;
}

// The rows that are children of the view leave the message list before the view is due for
// deletion. deleteLater keeps the object alive until control is back in the event loop, so callers
// further up may still hold the pointer.
void RoomService::discardPlaceholder(Room* room) {
    rooms.removeAll(room);
    forgetShownMessagesOf(room);
    room->deleteLater();
}

// Makes the given view the open one; null closes the open room. Choosing the room that is already
// open changes nothing and emits nothing.
void RoomService::activateRoom(Room* room) {
    qCInfo(lcRoomService) << "activateRoom from" << idOrNull(activeRoom) << "to" << idOrNull(room);
    if (room == activeRoom) {
        return;
    }
    bool listChanged = false;
    // Judged while activeRoom still names the old room. The removal is only noted in listChanged,
    // so that the list is sorted and announced once, after the new room is in place.
    if (activeRoom != nullptr && isPlaceholder(activeRoom)) {
        qCDebug(lcRoomService) << "Removing uninteresting room: " << activeRoom->roomId();
        discardPlaceholder(activeRoom);
        listChanged = true;
    }
    activeRoom = room;
    // Pages still on their way belong to the room that was open; a new room starts its
    // list afresh.
    if (room == nullptr) {
        // With no open room updateMessages returns at once, so the queue has to be dropped here;
        // for a real room forgetShownPages does it.
        dropPagesOnTheirWay();
    }
    updateMessages(true);
    emit ActiveRoomChanged();
    // A room fresh from createRoomFromParticipants has a view but is in no list yet. Listing it
    // here lets getRoom find it; sortRooms then announces the new row.
    if (room != nullptr && room->isNotCreated() && !rooms.contains(room)) {
        qCDebug(lcRoomService) << "New room not in list:" << room->roomId();
        rooms.prepend(room);
        sortRooms();
        return;
    }
    if (listChanged) {
        sortRooms();
    }
}

void RoomService::activateRoom(const QString& roomId) {
    // getRoom knows listed rooms only: an unknown id gives null and so closes the open room.
    activateRoom(getRoom(roomId));
}

// Runs whenever the top of the stack changes. A page that is not a RoomPage gives null, so leaving
// the room's page closes the room.
void RoomService::updateActiveRoom(QObject* roomStackTop) {
    const auto* page = qobject_cast<RoomPage*>(roomStackTop);
    activateRoom(page != nullptr ? page->activeRoom() : nullptr);
}

// Unlike activateRoom(nullptr) this also runs clear(), which deletes temporary attachment files,
// and emits ActiveRoomChanged even if no room was open.
void RoomService::clearActiveRoom() {
    qCInfo(lcRoomService) << "clearActiveRoom" << idOrNull(activeRoom);
    if (activeRoom != nullptr && isPlaceholder(activeRoom)) {
        qCDebug(lcRoomService) << "Room will be removed";
        discardPlaceholder(activeRoom);
        // Taking one row out leaves the order of the others as it was, so the signal is enough and
        // no sort is needed.
        emit RoomsUpdated();
    }
    activeRoom = nullptr;
    dropPagesOnTheirWay();
    clear();
    emit ActiveRoomChanged();
}

// Null when no room is open. Callers keep the returned shared pointer for the length of their
// work, which holds the SDK room even if the view changes meanwhile.
std::shared_ptr<vantorel::Room> RoomService::openSdkRoom() const {
    return activeRoom != nullptr ? activeRoom->getRoomPtr() : nullptr;
}

// ---- Finding and making rooms ----

Room* RoomService::viewFor(const std::shared_ptr<vantorel::Room>& room) {
    // The listed views are tried first, then the open room, which may be missing from the list.
    // Only then is a view made, so that one room does not get two views. The new view is not
    // listed here.
    if (Room* listed = viewOf(room)) {
        return listed;
    }
    if (isOpen(room)) {
        return activeRoom;
    }
    return createRoom(room);
}

Room* RoomService::directRoomWith(const std::shared_ptr<vantorel::BaseParticipant>& participant) {
    const auto room = callSdk("Finding a direct room", std::shared_ptr<vantorel::Room>(),
                              [&] { return sdk->getDmChatRoom(participant); });
    return room ? viewFor(room) : nullptr;
}

Room* RoomService::getRoomForContact(Contact* contact) {
    if (contact == nullptr) {
        qCWarning(lcRoomService) << "getRoomForContact called without a contact";
        return nullptr;
    }
    return directRoomWith(contact->participant());
}

Room* RoomService::getRoomForTeam(Team* team) {
    if (team == nullptr) {
        qCWarning(lcRoomService) << "getRoomForTeam called without a team";
        return nullptr;
    }
    return directRoomWith(team->record());
}

void RoomService::activateDMRoom(Contact* contact) {
    // If no direct room can be had, null reaches activateRoom and the open room is closed.
    activateRoom(getRoomForContact(contact));
}

void RoomService::activateDMRoom(Team* team) {
    activateRoom(getRoomForTeam(team));
}

// Resolves ids against both kinds of entry, teams before persons. Without a directory the list is
// empty.
vantorel::BaseParticipantList RoomService::findParticipants(const QStringList& ids) const {
    vantorel::BaseParticipantList found;
    if (directory != nullptr) {
        found.addTeams(directory->getTeams(ids));
        found.addParticipants(directory->getParticipants(ids));
    }
    return found;
}

// The one id must resolve to exactly one entry: an unknown id gives a size of 0 and the answer
// false.
bool RoomService::canCreateNewDMRoom(const QStringList& participants) const {
    if (participants.size() != 1) {
        return false;
    }
    const vantorel::BaseParticipantList found = findParticipants(participants);
    if (found.size() != 1) {
        return false;
    }
    // Looked for among the listed rooms: asking the SDK for the direct room would make one.
    const std::string id = found[0]->getId();
    // A room whose members cannot be read counts as no match, so it does not stand in the way of a
    // new direct room.
    return std::none_of(rooms.begin(), rooms.end(),
                        [&id](const Room* room) { return isDirectRoomWith(*room->getRoomPtr(), id); });
}

// Makes a view for a new room, or returns null. Teams go before persons: if the ids name both, the
// room is made with the first team. The view is not put in the list; activateRoom does that for
// rooms not created yet.
Room* RoomService::createRoomFromParticipants(const QStringList& idList, const QString& subject) {
    qCInfo(lcRoomService).noquote().nospace()
        << "Creating new room with {" << idList.join(QStringLiteral(", ")) << "}; subject of "
        << subject.size() << " characters";
    forgetShownPages();
    const auto participants = directory != nullptr ? directory->getParticipants(idList)
                                                   : std::vector<std::shared_ptr<vantorel::Participant>>();
    const auto teams =
        directory != nullptr ? directory->getTeams(idList) : std::vector<std::shared_ptr<vantorel::Team>>();
    const std::string chosenSubject = subject.toStdString();
    if (!teams.empty()) {
        const auto room = callSdk("Making a team room", std::shared_ptr<vantorel::Room>(), [&] {
            // Without a subject this is the team's direct room; with one it is a new room of that
            // title.
            return subject.isEmpty() ? sdk->getDmChatRoom(teams.front())
                                     : sdk->getNewTeamChatRoom(chosenSubject, teams.front(), {});
        });
        return room ? new Room(room, teams, sdk, contacts, this) : nullptr;
    }
    if (participants.empty()) {
        return nullptr;
    }
    const auto room = callSdk("Making a room", std::shared_ptr<vantorel::Room>(), [&] {
        // One person without a subject gives the direct room. One person with a subject, or
        // several persons, give a group.
        if (participants.size() == 1 && subject.isEmpty()) {
            return sdk->getDmChatRoom(participants.front());
        }
        std::string groupSubject = chosenSubject;
        // A group without a subject is named after its members: Ada and Ben give "Ada Ben".
        if (subject.isEmpty()) {
            QStringList names;
            for (const auto& participant : participants) {
                names << QString::fromStdString(participant->getFirstName());
            }
            groupSubject = names.join(QLatin1Char(' ')).toStdString();
        }
        return sdk->getNewGroupChatRoom(groupSubject, participants, {});
    });
    return room ? new Room(room, participants, sdk, contacts, this) : nullptr;
}

// Returns a text for the user, or an empty one if nothing speaks against the choice. It follows
// the same precedence as createRoomFromParticipants: with a team among the ids, the members of the
// first team are counted and single persons are not.
QString RoomService::roomCreationProblem(const QStringList& idList, const QString& subject) const {
    if (directory == nullptr) {
        return {};
    }
    const auto teams = directory->getTeams(idList);
    const std::size_t members = !teams.empty() ? teams.front()->getMembers().size()
                                               : directory->getParticipants(idList).size();
    // A limit that cannot be read is left to the SDK's own refusal.
    const int limit = callSdk("Reading the room size limit", -1, [this] { return sdk->getMaxRoomParticipantsAllowed(); });
    // With a limit of 9, nine members pass and ten are refused. The fallback of -1 fails the first
    // test and skips the check.
    if (limit >= 0 && members > static_cast<std::size_t>(limit)) {
        return tr("A room can have at most %1 other members; %2 are chosen.").arg(limit).arg(members);
    }
    // An empty title needs no check, since the room is then direct or named after its members. A
    // check that fails to run counts as an invalid title.
    const bool validSubject =
        subject.isEmpty() || callSdk("Checking a title", false, [&] { return sdk->isValidSubject(subject.toStdString()); });
    if (!validSubject) {
        return tr("A title cannot begin or end with a blank, nor hold control or private characters.");
    }
    return {};
}

void RoomService::createAndActivateRoom(const QStringList& participants, const QString& roomName) {
    // activateRoom(nullptr) would close the open room, so a failed creation stops here.
    if (Room* room = createRoomFromParticipants(participants, roomName)) {
        activateRoom(room);
    }
}

// Picks one of several rooms. The first direct room without teams wins at once; otherwise the room
// with the latest message wins, so of two groups last written to at 100 and 250 the second is
// taken. Equal times keep the earlier candidate.
Room* RoomService::selectBestRoom(const QList<Room*>& candidates) const {
    Room* best = nullptr;
    std::uint64_t bestSent = 0;
    for (Room* candidate : candidates) {
        const auto room = candidate != nullptr ? candidate->getRoomPtr() : nullptr;
        // The fallback is true here: a room whose teams cannot be read is passed over like one
        // with teams.
        if (!room || callSdk("Reading a room's teams", true, [&] { return room->hasTeams(); })) {
            continue;
        }
        if (callSdk("Reading a room's kind", false, [&] { return room->isDirectMessage(); })) {
            return candidate;
        }
        if (const auto last = room->getLastMessage()) {
            const auto sent = static_cast<std::uint64_t>(last->getSent());
            if (sent > bestSent) {
                bestSent = sent;
                best = candidate;
            }
        }
    }
    // Reached when no candidate without teams had a message. The first entry is then taken as it
    // stands, even if it has teams.
    if (best == nullptr && !candidates.isEmpty()) {
        best = candidates.first();
    }
    return best;
}

RoomFilter* RoomService::getRoomFilter() const {
    // Each call makes a new filter, and this service keeps no pointer to it.
    return new RoomFilter(sdk, directory, contacts);
}

// ---- Membership, subject and deletion ----

void RoomService::addContactsToActiveRoom(const QStringList& selectedRecipientsList) {
    const auto room = openSdkRoom();
    if (!room || directory == nullptr) {
        return;
    }
    const auto participants = directory->getParticipants(selectedRecipientsList);
    // Nothing in the view changes here. handleRoomMembersAdded takes up the response and reloads
    // the room.
    callSdk("Adding members", [&] { sdk->addParticipants(room, participants, {}); });
}

void RoomService::removeContactFromActiveRoom(Contact* contact) {
    if (contact == nullptr) {
        qCCritical(lcRoomService) << "removeContactFromActiveRoom"
                                  << "called with nullptr contact, this should not happen";
        return;
    }
    if (const auto room = openSdkRoom()) {
        callSdk("Removing a member", [&] { sdk->removeParticipant(room, contact->participant(), {}); });
    }
}

void RoomService::changeSubject(const QString& newSubject) {
    if (activeRoom == nullptr) {
        qCWarning(lcRoomService) << "No open room to rename";
        return;
    }
    // A false return is reported at once as a failed change. Otherwise the finishing signal comes
    // from RoomSetSubjectEvent, when the response has arrived.
    if (!activeRoom->changeSubject(newSubject)) {
        emit SubjectChangedFinished(activeRoom->roomId(), false);
    }
}

void RoomService::deleteActiveRoom() {
    const auto room = openSdkRoom();
    if (!room) {
        return;
    }
    qCDebug(lcRoomService) << "Deleting room" << activeRoom->roomId();
    // Copied for the answer, because the page change below closes the room and activeRoom no
    // longer names it by then.
    const QString roomId = activeRoom->roomId();
    callSdk("Deleting a room", [&] {
        sdk->deleteRoom(room, onGui(this, [this, roomId](const vantorel::EventPtr& answer) {
                            handleRoomDeleted(std::dynamic_pointer_cast<vantorel::RoomDeleteResp>(answer), roomId);
                        }));
    });
    // The page is left without waiting for the answer. If the deletion is refused,
    // handleRoomDeleted returns early and the room stays in the list.
    if (roomStack != nullptr) {
        roomStack->replace({new StatelessPage(PageTag::Overview)});
    }
}

void RoomService::handleRoomDeleted(const std::shared_ptr<vantorel::RoomDeleteResp>& response,
                                    const QString& roomId) {
    if (!response || !response->getSuccess()) {
        qCWarning(lcRoomService) << "Failed to delete room" << roomId;
        return;
    }
    QList<Room*> gone;
    // Walks from the end, so that takeAt does not shift the rows still to be visited.
    for (qsizetype index = rooms.size() - 1; index >= 0; --index) {
        if (rooms.at(index)->roomId() == roomId) {
            gone << rooms.takeAt(index);
        }
    }
    // A refresh of the room list may have removed the view before this answer came.
    if (gone.isEmpty()) {
        return;
    }
    // The open room's view is dropped with its page; the others go at once.
    const bool wasOpen = gone.contains(activeRoom);
    discardRooms(gone);
    if (!wasOpen) {
        emit RoomLeft();
    }
}

// ---- Messages ----

void RoomService::compose() {
    const auto room = openSdkRoom();
    if (!room) {
        qCDebug(lcRoomService) << "active room is not set!";
        return;
    }
    callSdk("Telling that the user types", [&] { sdk->sendComposing(room); });
}

void RoomService::sendMessage() {
    qCDebug(lcRoomService) << "sendMessage()";
    const auto room = openSdkRoom();
    if (!room) {
        return;
    }
    const auto draft = activeRoom->takeNextMessage();
    if (!draft) {
        qCCritical(lcRoomService) << "Trying to send a message but no draft is available";
        return;
    }
    // Kept so that handleSentMessage can find the row again if sending fails.
    const QString id = idOf(draft);
    callSdk("Sending a message", [&] {
        sdk->sendMessage(room, draft, onGui(this, [this, id](const vantorel::EventPtr& answer) {
                             handleSentMessage(std::dynamic_pointer_cast<vantorel::RoomSendMessageResp>(answer), id);
                         }));
    });
    // The message is shown without waiting for the answer; handleSentMessage takes it out again on
    // failure.
    insertIntoOpenRoom(draft);
    sortRooms();
}

void RoomService::handleSentMessage(const vantorel::RoomSendMessageRespPtr& response, const QString& messageId) {
    if (!response || !response->getSuccess()) {
        qCWarning(lcRoomService).noquote()
            << "Failed to send message. Error: " + (response ? QString::fromStdString(response->getError())
                                                             : QStringLiteral("no answer"));
        messageList->removeMessage(messageId);
    }
    // A refusal does not end the work: it may still carry a room, which the view then takes over.
    // Only a missing answer stops here.
    if (!response) {
        return;
    }
    qCDebug(lcRoomService) << "New roomptr on send" << response->getRoom().get();
    if (Room* view = viewOf(response->getRoom())) {
        view->updateRoomPtr(response->getRoom());
    }
}

void RoomService::deleteMessage(MessageNormal* message) {
    if (message == nullptr) {
        qCDebug(lcRoomService) << "Trying to delete null message";
        return;
    }
    // Copied because the view of the message may be gone when the answer comes.
    const QString id = message->getId();
    qCDebug(lcRoomService) << "About to delete message:" << id;
    callSdk("Deleting a message", [&] {
        sdk->deleteMessage(message->getMessagePtr(),
                           handOver([id](RoomService& service, vantorel::EventPtr answer) {
                               // The signal is connected as queued, so handleRoomDeletedMessage
                               // runs from the service's event loop and not inside the SDK's
                               // callback.
                               emit service.MessageDeletedReceived(
                                   std::dynamic_pointer_cast<vantorel::RoomDeleteMessageResp>(answer), id);
                           }));
    });
}

void RoomService::markMessageAsReply(MessageNormal* message) {
    if (activeRoom != nullptr) {
        activeRoom->markMessageAsReply(message);
    }
}

void RoomService::toggleEmoji(MessageNormal* message, EmojiReaction* emoji) {
    if (message == nullptr) {
        qCCritical(lcRoomService) << "Toggle emoji on null message!";
        return;
    }
    if (emoji == nullptr) {
        qCCritical(lcRoomService) << "Toggle emoji without a reaction!";
        return;
    }
    qCDebug(lcRoomService) << "Toggle emoji" << emoji->emoji() << "for message" << message->getId();
    callSdk("Toggling a reaction",
            [&] { sdk->toggleEmojiReaction(message->getMessagePtr(), emoji->emojiText(), {}); });
}

void RoomService::toggleEmoji(MessageNormal* message, const QString& emoji) {
    if (message == nullptr) {
        qCCritical(lcRoomService) << "Menu toggle emoji on null message!";
        return;
    }
    qCDebug(lcRoomService) << "Menu toggle emoji" << emoji << "for message" << message->getId();
    callSdk("Toggling a reaction",
            [&] { sdk->toggleEmojiReaction(message->getMessagePtr(), emoji.toStdString(), {}); });
}

void RoomService::markRoomAsRead(const QString& roomId) {
    Room* room = getRoom(roomId);
    // An unknown room counts as having nothing unread, so the test below also guards the null
    // pointer.
    const uint unread = room != nullptr ? room->unreadMessageCount() : 0;
    qCDebug(lcRoomService).nospace() << "Marking room (" << unread << ") as read " << roomId;
    if (unread != 0) {
        room->markAsRead();
    }
}

void RoomService::markAllRoomsAsRead() {
    qCInfo(lcRoomService) << "markAllRoomsAsRead";
    for (Room* room : std::as_const(rooms)) {
        if (room->unreadMessageCount() != 0) {
            room->markAsRead();
        }
    }
}

// ---- Pages of the open room ----

void RoomService::dropPagesOnTheirWay() {
    // Answers carry the number their request was sent under. After this step an answer to request
    // 3 meets the number 4 and can be told from a current one. Clearing pageOnItsWay lets a new
    // page go out without waiting for the old answer.
    ++messageLoadSequence;
    waitingPages.clear();
    pageOnItsWay = false;
}

// The list, the count and oldestPaged describe the same rows and are reset together. If
// oldestPaged stayed, the first page of the next room would start at a message of the previous
// one.
void RoomService::forgetShownPages() {
    dropPagesOnTheirWay();
    messageList->clear();
    loadedMessageCount = 0;
    oldestPaged.reset();
}

// Queues a request for older messages, with an optional callback that travels with the page.
// Without an open room nothing is queued and the callback is not kept.
void RoomService::updateMessages(bool reset, std::uint32_t messageCountToLoad, DoneUpdating doneUpdatingMessages) {
    if (!openSdkRoom()) {
        return;
    }
    if (reset) {
        forgetShownPages();
    }
    // At least the unread messages are asked for: a request for 10 in a room with 30 unread
    // becomes 30.
    const std::uint32_t count = std::max(messageCountToLoad, activeRoom->unreadMessageCount());
    // Written as a subtraction because the sum itself could wrap around. loadedMessageCount counts
    // what was asked for, not what has arrived.
    if (count <= std::numeric_limits<std::uint32_t>::max() - loadedMessageCount) {
        loadedMessageCount += count;
    }
    waitingPages.push_back({count, std::move(doneUpdatingMessages)});
    sendNextPage();
}

// Sends the oldest waiting request unless another page is on its way. Each page starts at
// oldestPaged, so two requests sent together would bring the same messages twice.
void RoomService::sendNextPage() {
    const auto room = openSdkRoom();
    if (pageOnItsWay || waitingPages.empty() || !room) {
        return;
    }
    WaitingPage page = std::move(waitingPages.front());
    waitingPages.pop_front();
    const int sequence = messageLoadSequence.load();
    QElapsedTimer timer;
    timer.start();
    qCDebug(lcRoomService).nospace() << "Fetching " << page.count << " messages older than "
                                     << (oldestPaged ? QString::fromStdString(oldestPaged->getMessageId())
                                                     : QStringLiteral("none"))
                                     << ", from room: " << activeRoom->roomId();
    // Travels with the answer beside the sequence number, to tell which view the page was meant
    // for; the callback itself does not read from it.
    Room* view = activeRoom;
    pageOnItsWay = true;
    const bool asked = callSdk("Requesting messages", [&] {
        sdk->getOlderMessages(room, oldestPaged, page.count,
                              handOver([timer, sequence, view, done = std::move(page.done)](
                                           RoomService& service, vantorel::EventPtr answer) {
                                  qCDebug(lcRoomService) << "Fetched messages in" << timer.elapsed() << "ms";
                                  emit service.GetMessagesResponseReceived(
                                      std::dynamic_pointer_cast<vantorel::GetMessagesResp>(answer), sequence,
                                      view, done);
                              }));
    });
    // No answer will come for a request that was not made. If the flag stayed up, later pages
    // would wait behind it.
    if (!asked) {
        pageOnItsWay = false;
        // Those waiting would start at the same place and be refused alike.
        waitingPages.clear();
    }
}

void RoomService::onVisibleMessagesChanged(double averageVisibleMessages) {
    // Adding a half before rounding goes to the next whole number: 7.2 becomes 7.7 and then 8.
    // With 5 messages loaded, a page of 10 is asked for, since 8 is below kPageCount.
    const long visible = std::lround(averageVisibleMessages + 0.5);
    if (static_cast<long>(loadedMessageCount) >= visible) {
        return;
    }
    const long count = std::max<long>(visible, kPageCount);
    qCDebug(lcRoomService) << "Loading " << count << "extra messages(" << count + loadedMessageCount << "total)";
    updateMessages(false, static_cast<std::uint32_t>(count));
}

// Fetches older messages before the user reaches the top. It acts only on a finite time below half
// a second, with no scroll animation running and a speed that is zero or negative, which means
// upwards.
void RoomService::onScrollChanged(double secondsFromTop, double scrollSpeedInMessagesPerSecond,
                                  bool scrollAnimationRunning) {
    if (!std::isfinite(secondsFromTop) || scrollAnimationRunning || scrollSpeedInMessagesPerSecond > 0 ||
        !(secondsFromTop < 0.5)) {
        return;
    }
    // About one and a half seconds of scrolling at the present speed: -20 messages per second
    // gives 30.5, rounded to 31. At -2 the result is 4, raised to 10.
    long want = std::max<long>(std::lround(0.5 - scrollSpeedInMessagesPerSecond * 1.5), kPageCount);
    // Requested but not yet in the list; messages that came in since count as loaded.
    const long pending =
        std::max<long>(static_cast<long>(loadedMessageCount) - messageList->messageCount() + kPageCount, 0);
    // With 60 requested and 50 in the list, pending is 20 and a wish for 10 waits. Once all 60 are
    // there, pending is 10 and the wish goes through.
    if (want < pending) {
        return;
    }
    qCDebug(lcRoomService) << "Top in " << secondsFromTop << "secondsFromTop, fetching " << want
                           << "extra messages (to " << want + loadedMessageCount << ")";
    // A wish for 120 goes out as 50, 50 and 20. Exactly 50 skips the loop and is sent as one page.
    for (; want > kLargestScrollPage; want -= kLargestScrollPage) {
        updateMessages(false, kLargestScrollPage);
    }
    updateMessages(false, static_cast<std::uint32_t>(want));
}

void RoomService::fallbackLoadMoreMessages(const QJSValue& doneUpdatingMessages) {
    qCDebug(lcRoomService) << "Hit fallback loading";
    if (!doneUpdatingMessages.isCallable()) {
        qCWarning(lcRoomService) << "fallbackLoadMoreMessages"
                                 << "called with invalid callback";
        return;
    }
    // Only a page that brought older messages moves the view.
    updateMessages(false, kPageCount, [doneUpdatingMessages](const vantorel::GetMessagesRespPtr& page) {
        if (!page->getMessages().isEmpty()) {
            doneUpdatingMessages.call();
        }
    });
}

void RoomService::scrollToMessage(Message* message) {
    if (message == nullptr) {
        qCDebug(lcRoomService) << "Trying to scroll to null message!";
        return;
    }
    scrollToMessage(message->getId());
}

// Centres the message if it is loaded. If not, it shows row 0, asks for an older page and calls
// itself again when that page has come, until the message turns up, the room changes or the
// history ends.
void RoomService::scrollToMessage(const QString& messageId) {
    qCDebug(lcRoomService) << "Scrolling message:" << messageId;
    if (messageId.isNull()) {
        qCDebug(lcRoomService) << "Cannot scroll to nonexistent message";
        return;
    }
    int index = 0;
    while (index < messageList->size() && messageList->at(index)->getId() != messageId) {
        ++index;
    }
    if (index == messageList->size()) {
        qCDebug(lcRoomService) << "Did not find message" << messageId;
        emit MessageListScrollCenter(0);
        // Kept for comparison only. The callback does not read through it, since the view may have
        // been deleted by then.
        Room* room = activeRoom;
        // Each page that holds something brings the search one page further back. An empty
        // page ends it, but a page asked for before it (the first page of a room just opened)
        // may have brought the message meanwhile.
        updateMessages(false, kSearchPage, [this, room, messageId](const vantorel::GetMessagesRespPtr& page) {
            if (activeRoom != room) {
                qCDebug(lcRoomService) << "Bailing, activeRoom changed";
                return;
            }
            if (page->getMessages().isEmpty() && messageList->findMessage(messageId) == nullptr) {
                qCDebug(lcRoomService) << "The room has no message" << messageId;
                return;
            }
            scrollToMessage(messageId);
        });
        return;
    }
    qCDebug(lcRoomService) << "Scrolling to position " << index;
    emit MessageListScrollCenter(index);
    // The page asked for here arrives through a queued signal, so index still names the same row
    // when attention is requested below.
    if (index < kNearTheEnd) {
        updateMessages(false, kNearTheEndPage);
    }
    qCDebug(lcRoomService) << "Will activate attention";
    messageList->at(index)->requestAttention();
}

// ---- Small questions ----

Message* RoomService::getMessage(const QString& messageId) const {
    return findLoadedMessage(messageId);
}

// Serves both questions about a message in the loaded list. An empty result can also mean that the
// message is not loaded, no room is open or the read failed.
QStringList RoomService::readers(const QString& messageId, bool read) const {
    const Message* message = messageId.isEmpty() ? nullptr : messageList->findMessage(messageId);
    const auto room = openSdkRoom();
    if (message == nullptr || !room) {
        return {};
    }
    return callSdk("Reading who read a message", QStringList(), [&] {
        return idsOf(read ? room->getMessageReadBy(message->getSdkMessage())
                          : room->getMessageNotReadBy(message->getSdkMessage()));
    });
}

QStringList RoomService::getMessageReadBy(const QString& messageId) const {
    return readers(messageId, true);
}

QStringList RoomService::getMessageNotReadBy(const QString& messageId) const {
    return readers(messageId, false);
}

QStringList RoomService::getContactIdsForRoom(const QString& roomId) const {
    const Room* room = getRoom(roomId);
    return room != nullptr ? room->getContactIds() : QStringList();
}

void RoomService::activateMessageExpiry(const QString& messageId) {
    if (Message* message = findLoadedMessage(messageId)) {
        message->activateMessageExpiry();
    }
}

bool RoomService::hasTeams() const {
    const auto room = openSdkRoom();
    // A failed read answers false here, while selectBestRoom takes it as true in order to pass the
    // room over.
    return room && callSdk("Reading a room's teams", false, [&] { return room->hasTeams(); });
}

void RoomService::searchForNewRooms() {
    qCDebug(lcRoomService) << "searchForNewRooms";
    // Goes through the rate limiter, so the request may not be sent at once.
    updateRooms();
}
