/*
 * Keeps a chat room's state and passes requests about it to the messenger engine. The loading
 * constructors read the room row, counts and members once; most questions are then answered from
 * these fields, with the engine or database asked where more is needed. Favourite and mute changes
 * are written straight to the database, while the other requests go through withEngine, which
 * hands the engine a shared pointer to this room and returns the engine's answer. Engine and
 * database are held weakly, and a room must be owned by a shared_ptr before any request is made.
 */
#include "communication-sdk/Room.h"

#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/MessageQuery.h"
#include "communication-sdk/MessageType.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/RoomMessageStatus.h"
#include "communication-sdk/RoomStatus.h"
#include "communication-sdk/Team.h"
#include "communication-sdk/Time.h"
#include "db/Database.h"
#include "db/DatabaseResult.h"
#include "db/DatabaseResultRow.h"
#include "db/DatabaseResultValue.h"
#include "messenger/MessengerImpl.h"
#include "misc/Uuid.h"
#include "misc/log.h"
#include "misc/timetext.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace vantorel {
namespace {

// The largest signed value, because setMutedUntil stores the time as a signed 64-bit number; this
// one survives the way into the database and back.
constexpr std::uint64_t mutedForever = std::numeric_limits<std::int64_t>::max();
constexpr const char* noEngine = "MessengerImplPtr for room was not valid";

// Teams always; persons that are not deleted and either can be messaged or are not
// registered (whose capabilities are not known yet).
BaseParticipantList filterUsableMembers(const BaseParticipantList& members) {
    BaseParticipantList usable;
    for (std::size_t index = 0; index < members.size(); ++index) {
        const std::shared_ptr<BaseParticipant>& entry = members[static_cast<int>(index)];
        if (entry->getBaseParticipantType() == BaseParticipantTypeParticipant) {
            // The cast is unchecked and relies on the type test just above; a team must not get
            // here.
            const auto& person = static_cast<const Participant&>(*entry);
            if (person.isDeleted() || (person.isRegistered() && !person.isUsableFor(Messaging))) {
                continue;
            }
        }
        usable.add(entry);
    }
    return usable;
}

} // namespace

// A new room gets a random local id. It has no database yet, so setFavorite and setMutedUntil only
// log a warning until setDatabase is called.
Room::Room(bool ownAdmin, std::weak_ptr<MessengerImpl> engine)
    : roomId_(Uuid::generate().toString()), engine_(std::move(engine)), ownAdmin_(ownAdmin) {}

Room::Room(std::string subject, bool ownAdmin, std::weak_ptr<MessengerImpl> engine)
    : Room(ownAdmin, std::move(engine)) {
    subject_ = std::move(subject);
}

// Loads a stored room by its id and throws if the id is unknown or the engine is gone. The
// database must not be null, since it is used at once; afterwards only a weak pointer to it
// remains.
Room::Room(std::string roomId, const std::shared_ptr<Database>& database, std::weak_ptr<MessengerImpl> engine)
    : roomId_(std::move(roomId)), engine_(std::move(engine)), database_(database) {
    const DatabaseResult room = database->getRoomById(roomId_);
    if (room.empty()) {
        throwInvalidRoomId();
    }
    readRoomRow(room.front());
    // The parameter was already moved into engine_, so the engine has to come from the member.
    const std::shared_ptr<MessengerImpl> messenger = requireEngine();
    // The feature decides whether deleted messages count: if they stay visible as entries in the
    // message list, the counts include them.
    loadCounts(*database, messenger->isFeatureEnabled(FeatureKeepDeletedMessageEntryInMessageList));
    addMembers(database->getRoomParticipants(roomId_), database->getRoomTeams(roomId_), database, *messenger);
}

// Builds a room from a row of a room list that already carries the counts and flags, so loadCounts
// and its queries are not needed. The id is set before the check so that the error log can name
// it.
Room::Room(const DatabaseResultRow& listed, std::span<const DatabaseResultRow> members,
           std::span<const DatabaseResultRow> teams, const std::shared_ptr<Database>& database,
           std::weak_ptr<MessengerImpl> engine)
    : roomId_(listed.getText("id")), engine_(std::move(engine)), database_(database) {
    // A row with "stored" 0 has an id without a stored room and is refused just like an unknown id
    // in the other constructor.
    if (listed.getInt("stored") == 0) {
        throwInvalidRoomId();
    }
    readRoomRow(listed);
    const std::shared_ptr<MessengerImpl> messenger = requireEngine();
    readCounts(listed);
    hasOpenAttachments_ = listed.getInt("has_open_attachments") != 0;
    hasDraft_ = listed.getInt("has_draft") != 0;
    addMembers(members, teams, database, *messenger);
}

// Never returns; both loading constructors rely on this and go on to use the row without another
// check.
void Room::throwInvalidRoomId() const {
    VLOG_ERROR("Invalid roomid: %s", roomId_.c_str());
    throw std::runtime_error("Invalid roomid");
}

// The returned strong pointer keeps the engine alive while the constructor works with it.
// Construction fails without an engine, whereas later requests only log and return an empty
// result.
std::shared_ptr<MessengerImpl> Room::requireEngine() const {
    std::shared_ptr<MessengerImpl> messenger = engine_.lock();
    if (!messenger) {
        VLOG_ERROR("Provided implWeak is not valid.");
        throw std::runtime_error("Provided implWeak is not valid");
    }
    return messenger;
}

void Room::readRoomRow(const DatabaseResultRow& row) {
    subject_ = row.getText("subject");
    serverRoomId_ = row.getText("server_roomid");
    status_ = static_cast<int>(row.getInt("created"));
    favorite_ = row.getInt("favorite") != 0;
    hidden_ = row.getInt("hidden") != 0;
    // The signed column is taken over bit by bit, so a stored -1 becomes the largest unsigned
    // value, which isMuted treats as muted without end.
    mutedUntil_ = static_cast<std::uint64_t>(row.getInt("muted"));
    // One column carries two facts: 1 is an admin, -1 is no member at all, and any other value,
    // such as 0, is an ordinary member.
    const auto ownRole = static_cast<std::int32_t>(row.getInt("admin"));
    ownAdmin_ = ownRole == 1;
    ownMember_ = ownRole != -1;
}

// Used for the count queries and for list rows alike, so both must deliver the same column names.
void Room::readCounts(const DatabaseResultRow& row) {
    messageCount_ = static_cast<int>(row.getInt("message_count"));
    unreadCount_ = static_cast<int>(row.getInt("unread_count"));
    hasUnsent_ = row.getInt("has_unsent") != 0;
}

void Room::loadCounts(Database& database, bool keepDeletedMessages) {
    const DatabaseResult counts = keepDeletedMessages ? database.getRoomMessageCounts(roomId_)
                                                      : database.getRoomMessageCountsWithoutDeleted(roomId_);
    // An empty result leaves the counters at their earlier values.
    if (!counts.empty()) {
        readCounts(counts.front());
    }
    hasOpenAttachments_ = getFirstRowInt(database.getRoomOpenAttachmentCount(roomId_), "count") != 0;
    // There is no stored flag for this; a single message with draft status in the room is enough.
    hasDraft_ = !database.getRoomMessagesByStatus(ChatMessageStatusDraft, roomId_).empty();
}

// Columns are read by position: 0 is the id in both lists and 1 the admin flag of a member, so the
// queries must keep this order. Persons are obtained from the engine, while teams are created
// here.
void Room::addMembers(std::span<const DatabaseResultRow> members, std::span<const DatabaseResultRow> teams,
                      const std::shared_ptr<Database>& database, MessengerImpl& engine) {
    std::vector<std::shared_ptr<Participant>> admins;
    std::vector<std::shared_ptr<Participant>> others;
    for (const DatabaseResultRow& row : members) {
        std::shared_ptr<Participant> member =
            engine.getParticipantFromUserIdCreate(row.getTextAt(0), TavimoUser, "", "");
        // An engine that could not make the person gives nobody to list.
        if (!member) {
            continue;
        }
        (row.getIntAt(1) != 0 ? admins : others).push_back(std::move(member));
    }
    admins_.addParticipants(std::move(admins));
    nonAdmins_.addParticipants(std::move(others));

    std::vector<std::shared_ptr<Team>> teamObjects;
    for (const DatabaseResultRow& row : teams) {
        teamObjects.push_back(std::make_shared<Team>(row.getTextAt(0), database, engine_));
    }
    // Teams carry no role in these rows and all go into the admin list; nonAdmins_ gets only
    // persons here.
    admins_.addTeams(std::move(teamObjects));
}

// Only a weak pointer is kept, so the caller must keep the database alive.
void Room::setDatabase(const std::shared_ptr<Database>& database) {
    database_ = database;
}

// A stored subject wins; otherwise the members' names are joined, as in "Ann Lee, Bob Ray". With
// storedOnly the result may be empty, which isDirectMessage depends on.
std::string Room::getSubject(bool storedOnly) const {
    if (!subject_.empty() || storedOnly) {
        return subject_;
    }
    std::string names;
    const BaseParticipantList members = getBaseParticipants();
    for (std::size_t index = 0; index < members.size(); ++index) {
        const std::shared_ptr<BaseParticipant>& entry = members[static_cast<int>(index)];
        if (entry->getBaseParticipantType() == BaseParticipantTypeParticipant) {
            const auto& person = static_cast<const Participant&>(*entry);
            if (person.isDeleted() || person.hasNoServerUserId()) {
                continue;
            }
        }
        names += entry->getName(FirstLast) + ", ";
    }
    // Cuts the last ", ": the 18 characters of "Ann Lee, Bob Ray, " become 16. Without the test
    // for empty, 0 minus 2 would wrap to a huge size.
    if (!names.empty()) {
        names.resize(names.size() - 2);
    }
    return names;
}

// Unfiltered, so deleted persons are still in it; getAdmins and getNonAdmins leave them out.
BaseParticipantList Room::getBaseParticipants() const {
    return BaseParticipantList::merge(admins_, nonAdmins_);
}

BaseParticipantList Room::getAdmins() const {
    return filterUsableMembers(admins_);
}

BaseParticipantList Room::getNonAdmins() const {
    return filterUsableMembers(nonAdmins_);
}

// Starts from the filtered lists. The permission checks, the send state and the read status rest
// on this list, so a change to filterUsableMembers changes them too.
std::vector<std::shared_ptr<Participant>> Room::getParticipants() const {
    return BaseParticipantList::merge(getAdmins(), getNonAdmins()).getAllParticipants(true);
}

bool Room::hasTeams() const {
    return getBaseParticipants().hasTeams();
}

// In a room with a team everybody counts as an admin, even a person who is not in the member
// lists.
bool Room::isAdmin(const std::shared_ptr<Participant>& participant) const {
    return hasTeams() || getAdmins().contains(participant, false);
}

// Asks for the stored subject only, because the generated one is made of member names and would
// hide a direct chat. The size is taken from the unfiltered lists, so a deleted partner still
// counts; a room with no entry at all also passes.
bool Room::isDirectMessage() const {
    return getSubject(true).empty() && admins_.size() + nonAdmins_.size() < 2;
}

// Either sign is enough to rule membership out: the room's status or the own role of -1.
bool Room::isMember() const {
    return status_ != RoomStatusNotMember && ownMember_;
}

bool Room::canLeave() const {
    return isMember() && !isDirectMessage() && !hasTeams();
}

// Refused only when three things meet: a direct chat or team room, own membership, and an id on
// the server. A direct chat without a server id can be deleted, and so can a group without teams
// while one is still a member.
bool Room::canBeDeleted() const {
    return !((isDirectMessage() || hasTeams()) && isMember() && !serverRoomId_.empty());
}

bool Room::isMemberListEditable() const {
    return ownAdmin_ && !isDirectMessage() && !hasTeams();
}

// Needs a stored subject, so a room shown under its members' names is not editable here.
bool Room::isSubjectEditable() const {
    return ownAdmin_ && !subject_.empty();
}

bool Room::isAdminSupported() const {
    const std::shared_ptr<MessengerImpl> engine = engine_.lock();
    if (!engine) {
        VLOG_WARNING("%s", noEngine);
        return false;
    }
    const std::vector<std::shared_ptr<Participant>> participants = getParticipants();
    // A vector of Participant pointers does not convert to a vector of base pointers, so the
    // elements are copied over one by one.
    return engine->isAdminSupported(
        std::vector<std::shared_ptr<BaseParticipant>>(participants.begin(), participants.end()));
}

bool Room::isAdminListEditable() const {
    // The local test comes first, so the engine is asked only if the list could be edited at all.
    return isMemberListEditable() && isAdminSupported();
}

bool Room::canDeleteMessages() const {
    return canChangeMessages(FeatureAllowDeleteMesssage, DELETEMESSAGES);
}

bool Room::canEditMessages() const {
    return canChangeMessages(FeatureAllowEditMesssage, EDITMESSAGES);
}

// Needs own membership, the feature switched on, and the capability with support All for
// everybody, the own account included. One member with support Any is enough for a no.
bool Room::canChangeMessages(Feature feature, Capability capability) const {
    if (!isMember()) {
        return false;
    }
    const std::shared_ptr<MessengerImpl> engine = engine_.lock();
    if (!engine) {
        VLOG_WARNING("%s", noEngine);
        return false;
    }
    return engine->isFeatureEnabled(feature) && allMembersHaveCapability(*engine, capability, All);
}

// Without the own participant (the account is not known yet) nothing can be promised.
bool Room::allMembersHaveCapability(MessengerImpl& engine, Capability capability,
                                    CapabilitySupport support) const {
    const std::shared_ptr<Participant> own = engine.getOwnParticipant();
    if (!own || !own->hasCapability(capability, support)) {
        return false;
    }
    const std::vector<std::shared_ptr<Participant>> participants = getParticipants();
    // The test for empty is needed because all_of is true for an empty list, which would allow the
    // change in a room without usable members.
    return !participants.empty() && std::all_of(participants.begin(), participants.end(),
                                                [capability, support](const auto& participant) {
                                                    return participant->hasCapability(capability, support);
                                                });
}

// Gives 2 for no member, 1 for a member with nobody to reach and 0 if sending makes sense. One
// reachable person is enough: of five participants, four may lack messaging and the result is
// still 0.
int Room::getSendState() const {
    if (!isMember()) {
        return 2;
    }
    const std::vector<std::shared_ptr<Participant>> participants = getParticipants();
    const bool reachable = std::any_of(participants.begin(), participants.end(), [](const auto& participant) {
        return participant->isUsableFor(Messaging);
    });
    return reachable ? 0 : 1;
}

void Room::setFavorite(bool favorite) {
    const std::shared_ptr<Database> database = database_.lock();
    if (!database) {
        VLOG_WARNING("Trying to set favorite on room with invalid DatabasePtr");
        return;
    }
    database->setRoomFavorite(favorite ? 1 : 0, roomId_);
    favorite_ = favorite;
    // Comes last, so that listeners who read the room or the database again see the new value. A
    // missing engine costs only the notification; the change stays.
    if (const std::shared_ptr<MessengerImpl> engine = engine_.lock()) {
        engine->notifyFavoriteRoomsUpdated();
    }
}

// Takes a time in milliseconds on the clock of currentTimeMs; 0 means not muted. Without a
// database the field is left alone as well, so object and stored value do not drift apart.
void Room::setMutedUntil(std::uint64_t mutedUntil) {
    const std::shared_ptr<Database> database = database_.lock();
    if (!database) {
        VLOG_WARNING(
            "Trying to set room muted, but database pointer is not valid. Probably an old room object.");
        return;
    }
    database->setRoomMuted(static_cast<std::int64_t>(mutedUntil), roomId_);
    mutedUntil_ = mutedUntil;
}

void Room::muteFor(std::uint32_t seconds) {
    // Widened before multiplying, because 32 bits would overflow above 4,294,967 seconds, about 49
    // days. One hour adds 3,600,000 ms.
    setMutedUntil(currentTimeMs() + std::uint64_t{seconds} * 1000);
}

void Room::muteForever() {
    setMutedUntil(mutedForever);
}

void Room::unmute() {
    setMutedUntil(0);
}

// The end time is compared on each call, so a mute runs out by itself and the field keeps its old
// value. mutedForever needs no case of its own, as the clock does not reach it.
bool Room::isMuted() const {
    if (mutedUntil_ == 0) {
        return false;
    }
    return mutedUntil_ == std::numeric_limits<std::uint64_t>::max() || currentTimeMs() < mutedUntil_;
}

// Empty both for a room that is not muted and for one muted forever; only isMuted tells them
// apart. A time that has already passed is still returned.
std::optional<std::uint64_t> Room::getMutedUntil() const {
    if (mutedUntil_ == 0 || mutedUntil_ == mutedForever) {
        return std::nullopt;
    }
    return mutedUntil_;
}

template <typename Read>
void Room::forEachReadReceipt(const std::shared_ptr<Message>& message, Read read) const {
    // Both are held as strong pointers for the whole loop, since read gets the engine by
    // reference. If either is gone, there are simply no receipts.
    const std::shared_ptr<Database> database = database_.lock();
    const std::shared_ptr<MessengerImpl> engine = engine_.lock();
    if (!database || !engine) {
        return;
    }
    // Statuses are filed under the global id. A message object without one is looked up by its
    // local id, and if the database has none either, nothing is reported.
    std::string globalId = message->getGlobalId();
    if (globalId.empty()) {
        globalId = getFirstRowText(database->getMessage(message->getMessageId()), "globalid");
    }
    if (globalId.empty()) {
        return;
    }
    for (const DatabaseResultRow& row : database->getMessageStatuses(globalId)) {
        const DatabaseResultValue& time = row.findValue("read");
        // A receipt counts only with a whole number other than 0 in "read"; a NULL or 0 stands for
        // delivered to the list but not read.
        if (time.type == DatabaseResultValue::Int && time.integer != 0) {
            read(row.getText("userid"), time.integer, *engine);
        }
    }
}

std::vector<std::shared_ptr<Participant>>
Room::getMessageReadBy(const std::shared_ptr<Message>& message) const {
    std::vector<std::shared_ptr<Participant>> readBy;
    forEachReadReceipt(message, [&readBy](const std::string& userId, std::int64_t, MessengerImpl& engine) {
        // People the engine does not know are left out.
        if (std::shared_ptr<Participant> reader = engine.getParticipantFromUserId(userId)) {
            readBy.push_back(std::move(reader));
        }
    });
    return readBy;
}

std::vector<std::pair<std::shared_ptr<Participant>, std::shared_ptr<Time>>>
Room::getMessageReadTimes(const std::shared_ptr<Message>& message) const {
    std::vector<std::pair<std::shared_ptr<Participant>, std::shared_ptr<Time>>> times;
    forEachReadReceipt(message,
                       [&times](const std::string& userId, std::int64_t read, MessengerImpl& engine) {
                           // Uses the creating form, unlike getMessageReadBy, so a reader missing
                           // there can still appear here and the two results may differ in length.
                           if (std::shared_ptr<Participant> reader =
                                   engine.getParticipantFromUserIdCreate(userId, TavimoUser, "", "")) {
                               times.emplace_back(std::move(reader), std::make_shared<Time>(read));
                           }
                       });
    return times;
}

// Returns the readers first and the others second. With A, B and C in the room, a message from A
// that B has read gives B as reader and C as not read. The readers come from the receipts, not
// from the member list, so someone who has left can be among them.
std::pair<std::vector<std::shared_ptr<Participant>>, std::vector<std::shared_ptr<Participant>>>
Room::getMessageReadStatus(const std::shared_ptr<Message>& message) const {
    BaseParticipantList notRead(getParticipants());
    // Tolerates a null sender and people who are not in the list, such as former members.
    const auto withdraw = [&notRead](const std::shared_ptr<Participant>& participant) {
        if (participant && notRead.contains(participant, false)) {
            notRead.remove(participant);
        }
    };
    // The sender is taken out of the unread list without needing a receipt, but is not added to
    // the readers.
    if (message->getMessageType() == MessageTypeNormal) {
        if (const auto normal = std::dynamic_pointer_cast<MessageNormal>(message)) {
            withdraw(normal->getSender());
        }
    }
    std::vector<std::shared_ptr<Participant>> readBy = getMessageReadBy(message);
    for (const std::shared_ptr<Participant>& reader : readBy) {
        withdraw(reader);
    }
    return {std::move(readBy), notRead.getAllParticipants(true)};
}

std::vector<std::shared_ptr<Participant>>
Room::getMessageNotReadBy(const std::shared_ptr<Message>& message) const {
    // Does the full work of getMessageReadStatus; callers that need both halves should call that
    // once.
    return getMessageReadStatus(message).second;
}

std::shared_ptr<RoomMessageStatus> Room::getMessageStatus(const std::shared_ptr<Message>& message) const {
    // Either pointer may be null here, if the engine or database is gone.
    return std::make_shared<RoomMessageStatus>(engine_.lock(), database_.lock(), message);
}

template <typename Request> auto Room::withEngine(Request request) {
    using Result = std::invoke_result_t<Request, MessengerImpl&, std::shared_ptr<Room>>;
    // The strong pointer keeps the engine alive until the request has returned.
    const std::shared_ptr<MessengerImpl> engine = engine_.lock();
    if (!engine) {
        VLOG_WARNING("%s", noEngine);
        // An empty string for the requests that return one, nothing for compose. The callback is
        // not called in this case, so callers learn of it only from the empty result.
        return Result();
    }
    // Throws if no shared_ptr owns the room, so requests cannot be made from a constructor.
    return request(*engine, shared_from_this());
}

std::string Room::setParticipants(const BaseParticipantList& participants, ResultCallback callback) {
    // Capturing by reference works here and in the methods below because withEngine runs the
    // lambda before it returns; it must not be stored for later.
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.setParticipants(std::move(self), participants, std::move(callback));
    });
}

std::string Room::setParticipants(const BaseParticipantList& admins, const BaseParticipantList& members,
                                  ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.setParticipants(std::move(self), admins, members, std::move(callback));
    });
}

std::string Room::addParticipant(std::shared_ptr<Participant> participant, ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.addParticipant(std::move(self), std::move(participant), std::move(callback));
    });
}

// The engine's single-person form takes no team, so both kinds go as a one-entry list.
std::string Room::addParticipant(std::shared_ptr<BaseParticipant> participant, bool nonAdmin,
                                 ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        const BaseParticipantList given{std::move(participant)};
        // The empty list stands for the role that gets nobody: admins come first, ordinary members
        // second.
        return nonAdmin ? engine.addBaseParticipants(std::move(self), {}, given, std::move(callback))
                        : engine.addBaseParticipants(std::move(self), given, {}, std::move(callback));
    });
}

std::string Room::addParticipants(const std::vector<std::shared_ptr<Participant>>& participants,
                                  ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.addParticipants(std::move(self), participants, std::move(callback));
    });
}

std::string Room::addParticipants(const std::vector<std::shared_ptr<Participant>>& participants,
                                  bool nonAdmin, ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.addParticipants(std::move(self), participants, nonAdmin ? 1 : 0, std::move(callback));
    });
}

std::string Room::addParticipants(const std::vector<std::shared_ptr<Participant>>& admins,
                                  const std::vector<std::shared_ptr<Participant>>& members,
                                  ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.addParticipants(std::move(self), admins, members, std::move(callback));
    });
}

std::string Room::removeParticipant(std::shared_ptr<Participant> participant, ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.removeParticipant(std::move(self), std::move(participant), std::move(callback));
    });
}

std::string Room::removeParticipants(const std::vector<std::shared_ptr<Participant>>& participants,
                                     ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.removeParticipants(std::move(self), participants, std::move(callback));
    });
}

std::string Room::addTeam(std::shared_ptr<Team> team, ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.addTeam(std::move(self), std::move(team), std::move(callback));
    });
}

std::string Room::removeTeam(std::shared_ptr<Team> team, ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.removeTeam(std::move(self), std::move(team), std::move(callback));
    });
}

// Only passes the wish on; the room's own lists and ownAdmin_ are not changed here.
std::string Room::setAdmin(std::shared_ptr<Participant> participant, bool admin, ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.setAdmin(std::move(self), std::move(participant), admin ? 1 : 0, std::move(callback));
    });
}

// The chat handling brings its freshly loaded rooms up to date this way, on the core thread.
std::string Room::setSubject(const std::string& subject, ResultCallback callback) {
    // On the core thread only this object changes: the engine is not asked, the callback is not
    // called and the result is empty. On other threads the engine gets the request and the subject
    // here is left as it is.
    if (isRunningOnThread("Core")) {
        updateSubject(subject);
        return {};
    }
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.setSubject(std::move(self), subject, std::move(callback));
    });
}

std::string Room::sendMessage(std::shared_ptr<MessageNormal> message, ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.sendMessage(std::move(self), std::move(message), std::move(callback));
    });
}

// A query without a room, or for another one, is pointed at this room, which changes the caller's
// query object. Only the second case is logged. The query must not be null.
std::string Room::getMessages(std::shared_ptr<MessageQuery> query, std::uint32_t count, std::uint32_t offset,
                              ResultCallback callback) {
    const std::shared_ptr<Room> queried = query->getRoom();
    if (queried && queried->getRoomId() != roomId_) {
        VLOG_WARNING("Query for Room::getMessages was for another room.");
    }
    if (!queried || queried->getRoomId() != roomId_) {
        query->setRoom(shared_from_this());
    }
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room>) {
        // The engine takes offset before count, the reverse of this method. Both are plain
        // numbers, so the compiler would not notice a swap.
        return engine.getMessages(std::move(query), offset, count, std::move(callback));
    });
}

std::string Room::getMessages(std::uint32_t count, std::uint32_t offset, ResultCallback callback) {
    auto query = std::make_shared<MessageQuery>();
    // Set beforehand, so the other overload finds its own room and leaves the query alone.
    query->setRoom(shared_from_this());
    return getMessages(std::move(query), count, offset, std::move(callback));
}

std::string Room::getAttachments(bool includeLocations, ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.getAttachments(std::move(self), includeLocations, std::move(callback));
    });
}

std::string Room::getAttachments(ResultCallback callback) {
    // Locations are included unless the caller says otherwise.
    return getAttachments(true, std::move(callback));
}

std::string Room::markAsRead(ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.markRoomAsRead(std::move(self), std::move(callback));
    });
}

std::string Room::deleteRoom(ForceDeleteRoom force, ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.deleteRoom(std::move(self), force, std::move(callback));
    });
}

std::string Room::deleteRoom(ResultCallback callback) {
    return deleteRoom(static_cast<ForceDeleteRoom>(0), std::move(callback));
}

// Does not touch hasDraft_, which the loading constructors fill.
std::string Room::setDraft(std::shared_ptr<MessageNormal> draft, ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.setDraft(std::move(self), std::move(draft), std::move(callback));
    });
}

std::string Room::getDraft(ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.getDraft(std::move(self), std::move(callback));
    });
}

std::string Room::deleteDraft(ResultCallback callback) {
    return withEngine([&](MessengerImpl& engine, std::shared_ptr<Room> self) {
        return engine.deleteDraft(std::move(self), std::move(callback));
    });
}

// Has no callback and no result, so a missing engine shows only in the log.
void Room::compose() {
    withEngine(
        [](MessengerImpl& engine, std::shared_ptr<Room> self) { engine.sendComposing(std::move(self)); });
}

} // namespace vantorel
