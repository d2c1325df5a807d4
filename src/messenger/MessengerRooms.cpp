// The facade's room membership, subject, draft, deletion and message methods. The
// membership methods and sendMessage log their call by identifiers and list sizes only; a
// message's text never reaches the log.

#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/MessageQuery.h"
#include "communication-sdk/Messenger.h"
#include "messenger/MessengerImpl.h"
#include "messenger/MessengerLogNames.h"
#include "misc/log.h"

namespace vantorel {

using messengerlog::roomId;
using messengerlog::sipId;
using messengerlog::teamId;

namespace {

// Turns the application's room, message and subject calls into calls on the engine. Work that
// takes time returns a string at once and reports through the callback, while plain lookups return
// their object directly. Where a call is logged, the line is written first and the arguments are
// moved afterwards, because a moved shared pointer is empty and would be logged as "(none)". Null
// objects are not refused here: the log helpers tolerate them and the engine receives them as they
// are. Several overloads differ only in a role, a second list or a default.
unsigned long sizeOf(const BaseParticipantList& list) {
    // The cast matches the %lu in the log formats; size_t does not have the width of unsigned long
    // on every platform.
    return static_cast<unsigned long>(list.size());
}

// Same name as the overload above, so the log lines look alike for both kinds of list.
unsigned long sizeOf(const std::vector<std::shared_ptr<Participant>>& list) {
    return static_cast<unsigned long>(list.size());
}

} // namespace

std::string Messenger::setParticipants(std::shared_ptr<Room> room, BaseParticipantList participants,
                                       ResultCallback callback) {
    VLOG_INFO("setParticipants - %lu to %s", sizeOf(participants), roomId(room).c_str());
    // The role-less form: the engine's two-list form would make everybody an admin.
    return engine().setParticipants(std::move(room), participants, std::move(callback));
}

// Both lists have the same type, so swapped arguments compile without a warning: admins come
// first, members second. Two admins and five members are logged as "2 + 5".
std::string Messenger::setParticipants(std::shared_ptr<Room> room, BaseParticipantList admins,
                                       BaseParticipantList members, ResultCallback callback) {
    VLOG_INFO("setParticipants - %lu + %lu to %s", sizeOf(admins), sizeOf(members), roomId(room).c_str());
    return engine().setParticipants(std::move(room), admins, members, std::move(callback));
}

// The form without a role; the overload further down takes one and writes the same log line, so
// the log does not show which of them was called.
std::string Messenger::addParticipant(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                                      ResultCallback callback) {
    VLOG_INFO("addParticipant - %s to %s", sipId(participant).c_str(), roomId(room).c_str());
    return engine().addParticipant(std::move(room), std::move(participant), std::move(callback));
}

std::string Messenger::addParticipants(std::shared_ptr<Room> room,
                                       std::vector<std::shared_ptr<Participant>> participants,
                                       ResultCallback callback) {
    VLOG_INFO("addParticipants - %lu to %s", sizeOf(participants), roomId(room).c_str());
    return engine().addParticipants(std::move(room), participants, std::move(callback));
}

// One role goes along for the whole list. It is not logged, so this line looks the same as that of
// the form without a role.
std::string Messenger::addParticipants(std::shared_ptr<Room> room,
                                       std::vector<std::shared_ptr<Participant>> participants,
                                       std::int32_t role, ResultCallback callback) {
    VLOG_INFO("addParticipants - %lu to %s", sizeOf(participants), roomId(room).c_str());
    return engine().addParticipants(std::move(room), participants, role, std::move(callback));
}

// As with setParticipants(), the two lists share a type and only their order tells admins from
// members.
std::string Messenger::addParticipants(std::shared_ptr<Room> room,
                                       std::vector<std::shared_ptr<Participant>> admins,
                                       std::vector<std::shared_ptr<Participant>> members,
                                       ResultCallback callback) {
    VLOG_INFO("addParticipants - %lu + %lu to %s", sizeOf(admins), sizeOf(members), roomId(room).c_str());
    return engine().addParticipants(std::move(room), admins, members, std::move(callback));
}

// An empty participant is logged as "(none)" and still handed on; the facade itself does not turn
// the call down.
std::string Messenger::removeParticipant(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                                         ResultCallback callback) {
    VLOG_INFO("removeParticipant - %s from %s", sipId(participant).c_str(), roomId(room).c_str());
    return engine().removeParticipant(std::move(room), std::move(participant), std::move(callback));
}

std::string Messenger::removeParticipants(std::shared_ptr<Room> room,
                                          std::vector<std::shared_ptr<Participant>> participants,
                                          ResultCallback callback) {
    VLOG_INFO("removeParticipants - %lu from %s", sizeOf(participants), roomId(room).c_str());
    return engine().removeParticipants(std::move(room), participants, std::move(callback));
}

// The team goes to the engine as one object, not as a list of its members, which is why the log
// names a team id and no count.
std::string Messenger::addTeam(std::shared_ptr<Room> room, std::shared_ptr<Team> team,
                               ResultCallback callback) {
    VLOG_INFO("addTeam - %s to %s", teamId(team).c_str(), roomId(room).c_str());
    return engine().addTeam(std::move(room), std::move(team), std::move(callback));
}

std::string Messenger::removeTeam(std::shared_ptr<Room> room, std::shared_ptr<Team> team,
                                  ResultCallback callback) {
    VLOG_INFO("removeTeam - %s from %s", teamId(team).c_str(), roomId(room).c_str());
    return engine().removeTeam(std::move(room), std::move(team), std::move(callback));
}

std::string Messenger::setAdmin(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                                std::int32_t admin, ResultCallback callback) {
    return engine().setAdmin(std::move(room), std::move(participant), admin, std::move(callback));
}

// The subject goes on as given: isValidSubject() and sanitizeSubject() are separate calls that
// this method does not make.
std::string Messenger::setSubject(std::shared_ptr<Room> room, std::string subject, ResultCallback callback) {
    return engine().setSubject(std::move(room), subject, std::move(callback));
}

// Goes through the overload below with a force value of 0, so both forms reach the engine by one
// path. The cast names the enum type, which selects that overload.
std::string Messenger::deleteRoom(std::shared_ptr<Room> room, ResultCallback callback) {
    return deleteRoom(std::move(room), static_cast<ForceDeleteRoom>(0), std::move(callback));
}

std::string Messenger::deleteRoom(std::shared_ptr<Room> room, ForceDeleteRoom force,
                                  ResultCallback callback) {
    return engine().deleteRoom(std::move(room), force, std::move(callback));
}

// Takes no callback and returns nothing, so the caller does not learn from this call whether the
// notice went out.
void Messenger::sendComposing(std::shared_ptr<Room> room) {
    engine().sendComposing(std::move(room));
}

std::string Messenger::setDraft(std::shared_ptr<Room> room, std::shared_ptr<MessageNormal> draft,
                                ResultCallback callback) {
    return engine().setDraft(std::move(room), std::move(draft), std::move(callback));
}

std::string Messenger::getDraft(std::shared_ptr<Room> room, ResultCallback callback) {
    return engine().getDraft(std::move(room), std::move(callback));
}

std::string Messenger::deleteDraft(std::shared_ptr<Room> room, ResultCallback callback) {
    return engine().deleteDraft(std::move(room), std::move(callback));
}

std::string Messenger::sendMessage(std::shared_ptr<Room> room, std::shared_ptr<MessageNormal> message,
                                   ResultCallback callback) {
    // The asterisks are a fixed part of the line and stand where the text would be; the message
    // object is not read for the log at all.
    VLOG_INFO("sendMessage(%s, '***')", roomId(room).c_str());
    return engine().sendMessage(std::move(room), std::move(message), std::move(callback));
}

std::string Messenger::deleteMessage(std::shared_ptr<MessageNormal> message, ResultCallback callback) {
    return engine().deleteMessage(std::move(message), std::move(callback));
}

std::string Messenger::editMessage(std::shared_ptr<MessageNormal> message, std::string text,
                                   ResultCallback callback) {
    return engine().editMessage(std::move(message), text, std::move(callback));
}

std::string Messenger::toggleEmojiReaction(std::shared_ptr<MessageNormal> message, std::string emoji,
                                           ResultCallback callback) {
    return engine().toggleEmojiReaction(std::move(message), emoji, std::move(callback));
}

std::string Messenger::markRoomAsRead(std::shared_ptr<Room> room, ResultCallback callback) {
    return engine().markRoomAsRead(std::move(room), std::move(callback));
}

// The general form: the query carries the conditions, while offset and count choose the page
// within its result. getOlderMessages() builds such a query itself.
std::string Messenger::getMessages(std::shared_ptr<MessageQuery> query, std::uint32_t offset,
                                   std::uint32_t count, ResultCallback callback) {
    return engine().getMessages(std::move(query), offset, count, std::move(callback));
}

// Pages backwards from a message instead of by offset. To read 20 at a time, call it first without
// olderThan, then with the oldest message of the page just received; new messages arriving in
// between do not shift the pages, as they would with a growing offset.
std::string Messenger::getOlderMessages(std::shared_ptr<Room> room, std::shared_ptr<Message> olderThan,
                                        std::uint32_t count, ResultCallback callback) {
    auto query = std::make_shared<MessageQuery>();
    query->setRoom(std::move(room));
    // The query takes the message by reference, so an empty pointer must not be dereferenced;
    // without it the query is limited by the room alone.
    if (olderThan) {
        query->setOlderThan(*olderThan);
    }
    // The offset stays 0 because olderThan already marks where the page begins.
    return engine().getMessages(std::move(query), 0, count, std::move(callback));
}

std::string Messenger::getRoomList(bool includeRoomsWithoutMessages, ResultCallback callback) {
    return engine().getRoomList(includeRoomsWithoutMessages, std::move(callback));
}

std::string Messenger::getRoomList(std::shared_ptr<BaseParticipant> participant,
                                   bool includeRoomsWithoutMessages, ResultCallback callback) {
    return engine().getRoomList(std::move(participant), includeRoomsWithoutMessages, std::move(callback));
}

// Takes a whole list of participants where the overload above takes one; the flag for rooms
// without messages has the same place in both.
std::string Messenger::getRoomList(BaseParticipantList participants, bool includeRoomsWithoutMessages,
                                   ResultCallback callback) {
    return engine().getRoomList(participants, includeRoomsWithoutMessages, std::move(callback));
}

// Has no flag for rooms without messages, unlike the other forms: whatever narrows the list has to
// be in the query.
std::string Messenger::getRoomList(std::shared_ptr<RoomQuery> query, ResultCallback callback) {
    return engine().getRoomList(std::move(query), std::move(callback));
}

// Answers directly and without a callback, so the lookup is done by the time the call returns.
std::shared_ptr<Room> Messenger::getRoomFromServerId(std::string serverRoomId) {
    return engine().getRoomFromServerId(serverRoomId);
}

std::shared_ptr<Room> Messenger::getDmChatRoom(std::shared_ptr<BaseParticipant> participant) {
    return engine().getDmChatRoom(std::move(participant));
}

// Returns the room object itself, not a string as the posted calls do; the callback is passed on
// for the result. The subject is handed over unchecked.
std::shared_ptr<Room> Messenger::getNewGroupChatRoom(std::string subject,
                                                     std::vector<std::shared_ptr<Participant>> participants,
                                                     ResultCallback callback) {
    return engine().getNewGroupChatRoom(subject, participants, std::move(callback));
}

std::shared_ptr<Room> Messenger::getNewTeamChatRoom(std::string subject, std::shared_ptr<Team> team,
                                                    ResultCallback callback) {
    return engine().getNewTeamChatRoom(subject, std::move(team), std::move(callback));
}

std::string Messenger::getMessages(std::shared_ptr<Room> room, std::uint32_t offset, std::uint32_t count,
                                   ResultCallback callback) {
    // The false is the engine's ignoreOwn argument, so the user's own messages are part of the
    // page.
    return engine().getMessages(std::move(room), offset, count, false, std::move(callback));
}

// Without a room the page spans every room.
std::string Messenger::getMessages(std::uint32_t offset, std::uint32_t count, bool ignoreOwn,
                                   ResultCallback callback) {
    return engine().getMessages(std::shared_ptr<Room>(), offset, count, ignoreOwn, std::move(callback));
}

std::string Messenger::getMessages(std::uint32_t offset, std::uint32_t count, ResultCallback callback) {
    // Keeps the user's own messages and, through the overload above, spans all rooms:
    // getMessages(0, 20, callback) ends in the engine with an empty room, offset 0, count 20 and
    // ignoreOwn false.
    return getMessages(offset, count, false, std::move(callback));
}

// The role is passed on but not logged; the line is the same as that of the form without a role.
std::string Messenger::addParticipant(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                                      std::int32_t role, ResultCallback callback) {
    VLOG_INFO("addParticipant - %s to %s", sipId(participant).c_str(), roomId(room).c_str());
    return engine().addParticipant(std::move(room), std::move(participant), role, std::move(callback));
}

// Asks the class and not engine(), so a subject can be tested without an engine instance, for
// example while the user is typing.
bool Messenger::isValidSubject(std::string subject) {
    return MessengerImpl::isValidSubject(subject);
}

// Also independent of an engine instance. It returns the adjusted text and leaves the caller's
// string alone, so the result has to be passed to setSubject() or to a new room explicitly.
std::string Messenger::sanitizeSubject(std::string subject) {
    return MessengerImpl::sanitizeSubject(subject);
}

std::int32_t Messenger::getMaxRoomParticipantsAllowed() {
    return engine().getMaxRoomParticipantsAllowed();
}

ReadStatusVisibility Messenger::getReadStatusVisibility(std::shared_ptr<Room> room) {
    return engine().getReadStatusVisibility(std::move(room));
}

std::string Messenger::getPendingMessages(ResultCallback callback) {
    return engine().getPendingMessages(std::move(callback));
}

std::shared_ptr<Time> Messenger::getTimestampOfNextMessageBecomingReadable() {
    return engine().getTimestampOfNextMessageBecomingReadable();
}

std::shared_ptr<StandardMessages> Messenger::getStandardMessages() {
    return engine().getStandardMessages();
}

// Like the three methods below, it returns nothing and takes no callback; getStandardMessages() is
// the way to read the texts back.
void Messenger::saveStandardMessages(std::vector<std::shared_ptr<StandardMessage>> messages) {
    engine().saveStandardMessages(messages);
}

void Messenger::addStandardMessage(const std::string& text) {
    engine().addStandardMessage(text);
}

void Messenger::removeStandardMessage(std::shared_ptr<StandardMessage> message) {
    engine().removeStandardMessage(std::move(message));
}

// The object names the entry and the text is its new wording; the facade does not check either of
// them for being empty.
void Messenger::renameStandardMessage(std::shared_ptr<StandardMessage> message, const std::string& text) {
    engine().renameStandardMessage(std::move(message), text);
}

} // namespace vantorel
