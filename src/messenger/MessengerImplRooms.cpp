// The engine's room operations: room lists, members and administrators, subjects, drafts and
// typing notices go to the chat handler on the core thread; the direct, group and team rooms
// are made and stored here at once, and the chat handler brings them to the server later.

#include "messenger/MessengerImpl.h"

#include "communication-sdk/BaseParticipant.h"
#include "communication-sdk/NameFormat.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "communication-sdk/RoomMessages.h"
#include "communication-sdk/RoomQuery.h"
#include "communication-sdk/Team.h"
#include "db/Database.h"
#include "handlers/chat/ChatHandler.h"
#include "misc/log.h"
#include "misc/unicode.h"

#include <utility>

namespace vantorel {

namespace {

// Turns the application's room calls into request objects for the core thread, and makes new rooms
// directly in the main database. The overloads narrow down to a few methods that post, and on the
// way single people, teams and vectors become a BaseParticipantList, mostly through listOf. New
// rooms all pass through createRoom and storeNewRoom, which write the row and announce the changed
// room list; only then are the members added. The checks on subject and size run before that, so a
// refused group or team room leaves nothing behind in the database.
constexpr std::int32_t kDefaultRoomLimit = 30;
constexpr std::int32_t kLargeRoomLimit = 50;
// Role 0 means administrator; addParticipants treats each other value as an ordinary member.
constexpr std::int32_t kAdminRole = 0;
// Only this one character counts as a space at the edges of a subject. Unicode's other spaces,
// such as the no-break space, do not compare equal to it.
constexpr char32_t kSpace = U' ';

// Shared by isValidSubject and sanitizeSubject, so that what the one refuses the other drops. A
// change here moves both together; a rule added to only one of them would let a sanitized subject
// fail the check.
bool isForbiddenInSubject(char32_t codePoint) {
    return isControlCodePoint(codePoint) || isNonCharacter(codePoint) || isPrivateUseCodePoint(codePoint);
}

using People = std::vector<std::shared_ptr<Participant>>;

// The lists that reach the chat handler hold no empty entries: an empty pointer from the
// application names nobody.
BaseParticipantList listOf(const People& people) {
    // The result can be shorter than the input, or empty: a vector of three with one null adds
    // only two. Code that needs the caller's own count must take it from the vector.
    BaseParticipantList list;
    for (const auto& person : people) {
        if (person) {
            list.add(person);
        }
    }
    return list;
}

// A null entry gives an empty list, not a list holding a null. A shared_ptr to a Team or
// Participant converts to this parameter, so a team goes in as one entry and is not split into its
// members here.
BaseParticipantList listOf(std::shared_ptr<BaseParticipant> entry) {
    return entry ? BaseParticipantList{std::move(entry)} : BaseParticipantList();
}

} // namespace

// ---- Room lists ----

std::string MessengerImpl::getRoomList(bool includeRoomsWithoutMessages, ResultCallback callback) {
    // The getRoomList overloads form a chain: this one passes an empty list, the list becomes a
    // RoomQuery, and the overload that takes the query posts the request. A change to the posting
    // belongs in that last one.
    checkDatabaseOpen("std::string MessengerImpl::getRoomList(bool, ResultCallback)", __LINE__);
    return getRoomList(BaseParticipantList(), includeRoomsWithoutMessages, std::move(callback));
}

std::string MessengerImpl::getRoomList(std::shared_ptr<BaseParticipant> participant, bool includeRoomsWithoutMessages,
                                       ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getRoomList(std::shared_ptr<BaseParticipant>, bool, ResultCallback)",
                      __LINE__);
    // A null participant becomes an empty list, so the call then asks the same as the overload
    // without a participant.
    return getRoomList(listOf(std::move(participant)), includeRoomsWithoutMessages, std::move(callback));
}

std::string MessengerImpl::getRoomList(const BaseParticipantList& participants, bool includeRoomsWithoutMessages,
                                       ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getRoomList(const BaseParticipantList&, bool, ResultCallback)",
                      __LINE__);
    return getRoomList(std::make_shared<RoomQuery>(participants, includeRoomsWithoutMessages), std::move(callback));
}

std::string MessengerImpl::getRoomList(std::shared_ptr<RoomQuery> query, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::getRoomList(std::shared_ptr<RoomQuery>, ResultCallback)", __LINE__);
    return postToCore(std::make_shared<GetRoomListReq>(std::move(query)), std::move(callback));
}

// ---- Members and administrators ----

// A list without roles goes as such: the chat handler decides who becomes an administrator.
std::string MessengerImpl::setParticipants(std::shared_ptr<Room> room, const BaseParticipantList& participants,
                                           ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::setParticipants(std::shared_ptr<Room>, const BaseParticipantList&, "
                      "ResultCallback)",
                      __LINE__);
    return postToCore(std::make_shared<RoomSetParticipantsReq>(std::move(room), participants), std::move(callback));
}

// Here the caller decides the roles: the two lists stay apart in the request, administrators
// first. Both have the same type, so the compiler does not notice if they are swapped.
std::string MessengerImpl::setParticipants(std::shared_ptr<Room> room, const BaseParticipantList& admins,
                                           const BaseParticipantList& members, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::setParticipants(std::shared_ptr<Room>, const BaseParticipantList&, "
                      "const BaseParticipantList&, ResultCallback)",
                      __LINE__);
    return postToCore(std::make_shared<RoomSetParticipantsReq>(std::move(room), admins, members),
                      std::move(callback));
}

// The one-element vector may hold a null; listOf removes it further down, and the request is then
// posted with an empty list.
std::string MessengerImpl::addParticipant(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                                          ResultCallback callback) {
    return addParticipants(std::move(room), People{std::move(participant)}, std::move(callback));
}

std::string MessengerImpl::addParticipant(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                                          std::int32_t role, ResultCallback callback) {
    return addParticipants(std::move(room), People{std::move(participant)}, role, std::move(callback));
}

std::string MessengerImpl::addParticipants(std::shared_ptr<Room> room,
                                           const std::vector<std::shared_ptr<Participant>>& participants,
                                           ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::addParticipants(std::shared_ptr<Room>, const "
                      "std::vector<std::shared_ptr<Participant>>&, ResultCallback)",
                      __LINE__);
    return postToCore(std::make_shared<RoomAddParticipantsReq>(std::move(room), listOf(participants)),
                      std::move(callback));
}

// The role only chooses which of the two lists receives the people, while the other stays empty.
// With role 0 they are passed as admins; with 1, or with -1, they are passed as members.
std::string MessengerImpl::addParticipants(std::shared_ptr<Room> room,
                                           const std::vector<std::shared_ptr<Participant>>& participants,
                                           std::int32_t role, ResultCallback callback) {
    return role == kAdminRole ? addParticipants(std::move(room), participants, People(), std::move(callback))
                              : addParticipants(std::move(room), People(), participants, std::move(callback));
}

// The vectors are filtered by listOf and then handed to addBaseParticipants, which takes over the
// request and the callback. Either list may be empty, as the overload with a role relies on.
std::string MessengerImpl::addParticipants(std::shared_ptr<Room> room,
                                           const std::vector<std::shared_ptr<Participant>>& admins,
                                           const std::vector<std::shared_ptr<Participant>>& members,
                                           ResultCallback callback) {
    return addBaseParticipants(std::move(room), listOf(admins), listOf(members),
                               std::move(callback));
}

// A team goes without a role, like any list without roles: the chat handler decides.
std::string MessengerImpl::addTeam(std::shared_ptr<Room> room, std::shared_ptr<Team> team, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::addTeam(std::shared_ptr<Room>, std::shared_ptr<Team>, "
                      "ResultCallback)",
                      __LINE__);
    return postToCore(std::make_shared<RoomAddParticipantsReq>(std::move(room), listOf(std::move(team))),
                      std::move(callback));
}

std::string MessengerImpl::removeParticipant(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                                             ResultCallback callback) {
    return removeParticipants(std::move(room), People{std::move(participant)}, std::move(callback));
}

// Removal needs no roles, so people and teams meet in removeBaseParticipants: this method brings a
// filtered list, removeTeam a list with at most one entry.
std::string MessengerImpl::removeParticipants(std::shared_ptr<Room> room,
                                              const std::vector<std::shared_ptr<Participant>>& participants,
                                              ResultCallback callback) {
    return removeBaseParticipants(std::move(room), listOf(participants), std::move(callback));
}

std::string MessengerImpl::removeTeam(std::shared_ptr<Room> room, std::shared_ptr<Team> team,
                                      ResultCallback callback) {
    return removeBaseParticipants(std::move(room), listOf(std::move(team)), std::move(callback));
}

// The admin value goes into the request as given, without a comparison with kAdminRole. The
// participant does not pass through listOf either, so a null one reaches the request.
std::string MessengerImpl::setAdmin(std::shared_ptr<Room> room, std::shared_ptr<Participant> participant,
                                    std::int32_t admin, ResultCallback callback) {
    return postToCore(std::make_shared<RoomSetAdminReq>(std::move(room), std::move(participant), admin),
                      std::move(callback));
}

bool MessengerImpl::isAdminSupported(const std::vector<std::shared_ptr<BaseParticipant>>& participants) {
    checkDatabaseOpen("bool MessengerImpl::isAdminSupported(const std::vector<std::shared_ptr<BaseParticipant>>&)",
                      __LINE__);
    BaseParticipantList members;
    for (const auto& participant : participants) {
        members.add(participant);
    }
    // The question is put to the participants that getAllParticipants(true) yields, not to the
    // entries as they came in. The function is called on the class, not through mChatHandler, so
    // the answer does not depend on a chat handler being there.
    return ChatHandler::isAdminSupportedByAll(*this, members.getAllParticipants(true));
}

// ---- Subject, deletion, drafts and typing ----

std::string MessengerImpl::setSubject(std::shared_ptr<Room> room, const std::string& subject,
                                      ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::setSubject(std::shared_ptr<Room>, const std::string&, "
                      "ResultCallback)",
                      __LINE__);
    return postToCore(std::make_shared<RoomSetSubjectReq>(std::move(room), subject), std::move(callback));
}

std::string MessengerImpl::deleteRoom(std::shared_ptr<Room> room, ForceDeleteRoom force, ResultCallback callback) {
    checkDatabaseOpen("std::string MessengerImpl::deleteRoom(std::shared_ptr<Room>, ForceDeleteRoom, ResultCallback)",
                      __LINE__);
    // The log line must stay above the post, because the move there leaves room empty.
    VLOG(1, "deleteRoom(%s)", room ? room->getRoomId().c_str() : "");
    return postToCore(std::make_shared<RoomDeleteReq>(std::move(room), force), std::move(callback));
}

std::string MessengerImpl::setDraft(std::shared_ptr<Room> room, std::shared_ptr<MessageNormal> draft,
                                    ResultCallback callback) {
    return postToCore(std::make_shared<RoomSetDraftReq>(std::move(room), std::move(draft)), std::move(callback));
}

std::string MessengerImpl::getDraft(std::shared_ptr<Room> room, ResultCallback callback) {
    return postToCore(std::make_shared<RoomGetDraftReq>(std::move(room)), std::move(callback));
}

std::string MessengerImpl::deleteDraft(std::shared_ptr<Room> room, ResultCallback callback) {
    return postToCore(std::make_shared<RoomDeleteDraftReq>(std::move(room)), std::move(callback));
}

// The notice takes no callback, and the string that postToCore returns is dropped, so the caller
// learns nothing about the outcome.
void MessengerImpl::sendComposing(std::shared_ptr<Room> room) {
    postToCore(std::make_shared<RoomComposeReq>(std::move(room)));
}

// The event is built without any data, so a listener has to fetch the favourite rooms itself.
void MessengerImpl::notifyFavoriteRoomsUpdated() {
    sendEvent(std::make_shared<FavoriteRoomsUpdated>());
}

// ---- Look-ups ----

std::shared_ptr<Room> MessengerImpl::getRoomFromServerId(const std::string& serverRoomId) {
    checkDatabaseOpen("std::shared_ptr<Room> MessengerImpl::getRoomFromServerId(const std::string&)", __LINE__);
    // The chat handler translates the server's id into the local room id, and the room is then
    // fetched by that local id. A missing handler and an unknown id both end as an empty roomId,
    // and so as nullptr.
    const auto chat = underLock(mChatHandler);
    const std::string roomId = chat ? chat->getRoomIdByServerRoomId(serverRoomId) : std::string();
    return roomId.empty() ? nullptr : getRoomFromRoomId(roomId);
}

std::vector<std::shared_ptr<Room>>
MessengerImpl::getRoomsWithParticipants(std::shared_ptr<BaseParticipant> participant) {
    checkDatabaseOpen("std::vector<std::shared_ptr<Room>> "
                      "MessengerImpl::getRoomsWithParticipants(std::shared_ptr<BaseParticipant>)",
                      __LINE__);
    std::vector<std::shared_ptr<Room>> rooms;
    if (!participant) {
        return rooms;
    }
    const auto db = getMainDatabase();
    // Teams and single people are looked up by different queries, each with the participant's own
    // id. Whatever is not a team takes the direct room query.
    const DatabaseResult rows = participant->getBaseParticipantType() == BaseParticipantTypeTeam
                                    ? db->findTeamRoom(participant->getId())
                                    : db->findDirectRoom(participant->getId());
    for (const auto& row : rows) {
        const std::string roomId = row.getText("id");
        if (roomId.empty()) {
            continue;
        }
        // Only rooms whose send state is 0 are returned, so a row can exist and still yield no
        // room. The order of the rows is kept, which getRoomWithParticipant relies on when it
        // takes the first.
        if (auto room = getRoomFromRoomId(roomId); room && room->getSendState() == 0) {
            rooms.push_back(std::move(room));
        }
    }
    return rooms;
}

std::shared_ptr<Room> MessengerImpl::getRoomWithParticipant(std::shared_ptr<BaseParticipant> participant) {
    const auto rooms = getRoomsWithParticipants(std::move(participant));
    return rooms.empty() ? nullptr : rooms.front();
}

// ---- Rooms made here ----

// The look-up and the creation are one step: two callers asking for the same person at once
// end with one room.
std::shared_ptr<Room> MessengerImpl::getDmChatRoom(std::shared_ptr<BaseParticipant> participant) {
    checkDatabaseOpen("std::shared_ptr<Room> MessengerImpl::getDmChatRoom(std::shared_ptr<BaseParticipant>)",
                      __LINE__);
    if (!participant) {
        VLOG_WARNING("getDmChatRoom called without a participant. Return nullptr.");
        return nullptr;
    }
    // The lock is held until the member has been written and the room fetched. Released after the
    // look-up, it would let a second caller find no room and make another. The group and team
    // methods take no such lock, as they make a new room on each accepted call.
    std::lock_guard lock(mDirectRoomMutex);
    if (auto existing = getRoomWithParticipant(participant)) {
        return existing;
    }
    VLOG(1, "No DM room exists for %s - create a new one.", participant->getName(FirstName).c_str());
    // The room starts with an empty subject and the own user as administrator. Only its id is
    // kept: the member is written straight to the database below, and the room is then fetched by
    // id, because the object made here was built before that member was added.
    const std::string roomId = createRoom(true, "")->getRoomId();
    VLOG(1, "New room has id '%s'", roomId.c_str());
    const auto db = getMainDatabase();
    if (participant->getBaseParticipantType() == BaseParticipantTypeTeam) {
        db->addTeamToRoom(participant->getId(), roomId);
    } else {
        db->addUserToRoom(participant->getId(), roomId, 1);
    }
    return getRoomFromRoomId(roomId);
}

// Both checks come before createRoom. On refusal the caller gets nullptr and the callback is not
// called, so the return value is the only sign of it.
std::shared_ptr<Room> MessengerImpl::getNewGroupChatRoom(const std::string& subject,
                                                         const std::vector<std::shared_ptr<Participant>>& participants,
                                                         ResultCallback callback) {
    if (!isValidSubject(subject)) {
        VLOG_WARNING("getNewGroupChatRoom called with invalid subject (%s). This is not allowed. Return nullptr.",
                     subject.c_str());
        return nullptr;
    }
    const std::int32_t limit = getMaxRoomParticipantsAllowed();
    // The size is that of the vector as given, before listOf drops null entries, and the own user
    // is not added to it. With a limit of 30, a vector of 30 passes and one of 31 is refused.
    if (participants.size() > static_cast<std::size_t>(limit)) {
        VLOG_WARNING("getNewGroupChatRoom called with more participants (%lu) than allowed (%d). Return nullptr.",
                     static_cast<unsigned long>(participants.size()), limit);
        return nullptr;
    }
    const auto room = createRoom(true, subject);
    // The room is already stored when its members are set, so the callback concerns this second
    // step and not the creation. The caller gets the room without waiting for it.
    room->setParticipants(listOf(participants), std::move(callback));
    return room;
}

std::shared_ptr<Room> MessengerImpl::getNewTeamChatRoom(const std::string& subject, std::shared_ptr<Team> team,
                                                        ResultCallback callback) {
    if (!isValidSubject(subject)) {
        VLOG_WARNING("getNewTeamChatRoom called with invalid subject (%s). This is not allowed. Return nullptr.",
                     subject.c_str());
        return nullptr;
    }
    const std::int32_t limit = getMaxRoomParticipantsAllowed();
    if (!team) {
        VLOG_WARNING("getNewTeamChatRoom called without a team. Return nullptr.");
        return nullptr;
    }
    // The limit applies to the people in the team, although the room receives the team as a single
    // entry. The count is taken here, while team still holds its pointer; the call to
    // setParticipants moves it away. A team without members passes.
    const std::size_t members = team->getMembers().size();
    if (members > static_cast<std::size_t>(limit)) {
        VLOG_WARNING("getNewTeamChatRoom called with a team with more participants (%lu) than allowed (%d). Return "
                     "nullptr.",
                     static_cast<unsigned long>(members), limit);
        return nullptr;
    }
    const auto room = createRoom(true, subject);
    room->setParticipants(listOf(std::move(team)), std::move(callback));
    return room;
}

// The Room object gets only a weak pointer to the engine, and is stored before it is returned, so
// a caller never holds a room from here that has no row yet.
std::shared_ptr<Room> MessengerImpl::createRoom(bool ownAdmin, const std::string& subject) {
    checkDatabaseOpen("std::shared_ptr<Room> MessengerImpl::createRoom(bool, const std::string&)", __LINE__);
    const auto room = std::make_shared<Room>(subject, ownAdmin, weak_from_this());
    storeNewRoom(room);
    return room;
}

// Expects a room that is not null. The row is inserted first, because the subject and the
// administrator flag are then set on it by roomId. The event goes out last, so that a listener
// reading the list finds the row with both values, and the room with its database.
void MessengerImpl::storeNewRoom(std::shared_ptr<Room> room) {
    checkDatabaseOpen("void MessengerImpl::storeNewRoom(std::shared_ptr<Room>)", __LINE__);
    const auto db = getMainDatabase();
    const std::string roomId = room->getRoomId();
    db->insertRoom(db->getDomain(), roomId, "");
    db->setRoomSubject(room->getSubject(true), roomId);
    VLOG(1, "Create room - %s", room->isOwnUserAdmin() ? "admin" : "not admin");
    db->setRoomAdmin(room->isOwnUserAdmin() ? 1 : 0, roomId);
    room->setDatabase(db);
    sendEvent(std::make_shared<RoomListUpdated>());
}

// ---- Subjects and limits ----

bool MessengerImpl::isValidSubject(const std::string& subject) {
    // Decoding comes after the UTF-8 check, and the edge tests after the empty test, since front()
    // and back() need at least one code point. "a b" is valid, while " ab" and "ab " are not.
    if (subject.empty() || !isValidUtf8(subject)) {
        return false;
    }
    const std::optional<std::u32string> codePoints = utf8ToUtf32(subject);
    if (!codePoints || codePoints->empty() || codePoints->front() == kSpace || codePoints->back() == kSpace) {
        return false;
    }
    for (const char32_t codePoint : *codePoints) {
        if (isForbiddenInSubject(codePoint)) {
            return false;
        }
    }
    return true;
}

// Broken UTF-8 is not repaired: the whole subject becomes empty. Otherwise forbidden code points
// and spaces at the edges go, while spaces inside stay. An empty result is possible, for instance
// from a subject of spaces only, and isValidSubject refuses it, so the caller has to test for it.
std::string MessengerImpl::sanitizeSubject(const std::string& subject) {
    if (!isValidUtf8(subject)) {
        return {};
    }
    const std::optional<std::u32string> codePoints = utf8ToUtf32(subject);
    if (!codePoints) {
        return {};
    }
    std::u32string kept;
    for (const char32_t codePoint : *codePoints) {
        // Testing kept rather than the position also catches a space that follows a dropped
        // character: a line feed, a space and "ab" give "ab".
        if (isForbiddenInSubject(codePoint) || (codePoint == kSpace && kept.empty())) {
            continue;
        }
        kept.push_back(codePoint);
    }
    // Trailing spaces can only be cut once the loop is done, as a dropped character may have
    // hidden them: "ab", a space and a line feed leave "ab " in kept, and this makes it "ab".
    while (!kept.empty() && kept.back() == kSpace) {
        kept.pop_back();
    }
    return utf32ToUtf8(kept).value_or(std::string());
}

// Gives 50 with the feature switched on and 30 without it. The feature is asked on each call, so a
// change applies to the next room made, and rooms that exist are not measured again here.
std::int32_t MessengerImpl::getMaxRoomParticipantsAllowed() {
    checkDatabaseOpen("std::int32_t MessengerImpl::getMaxRoomParticipantsAllowed()", __LINE__);
    return isFeatureEnabled(FeatureRoomSizeLimit50) ? kLargeRoomLimit : kDefaultRoomLimit;
}

// The room is used only for the log line and may be null. The answer depends on the feature alone
// and is the same for all rooms.
ReadStatusVisibility MessengerImpl::getReadStatusVisibility(std::shared_ptr<Room> room) {
    checkDatabaseOpen("ReadStatusVisibility MessengerImpl::getReadStatusVisibility(std::shared_ptr<Room>)", __LINE__);
    VLOG(1, "getReadStatusVisibility(%s)", room ? room->getRoomId().c_str() : "null");
    return isFeatureEnabled(FeatureReadStatusForAll) ? ReadStatusVisibleToAll : ReadStatusVisibleToSender;
}

} // namespace vantorel
