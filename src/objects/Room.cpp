#include "objects/Room.h"

#include "communication-sdk/ChatMessageStatus.h"
#include "db/Database.h"
#include "db/DatabaseResult.h"
#include "db/DatabaseResultRow.h"
#include "messenger/MessengerImpl.h"
#include "misc/Uuid.h"
#include "misc/log.h"
#include "objects/Participant.h"
#include "objects/Team.h"

#include <stdexcept>
#include <utility>

namespace vantorel {
namespace {

// Teams always; persons that are not deleted and either can be messaged or are not
// registered (whose capabilities are not known yet).
BaseParticipantList filterUsableMembers(const BaseParticipantList& members) {
    BaseParticipantList usable;
    for (std::size_t index = 0; index < members.size(); ++index) {
        const std::shared_ptr<BaseParticipant>& entry = members[static_cast<int>(index)];
        if (entry->getBaseParticipantType() == BaseParticipantTypeParticipant) {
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

Room::Room(bool ownAdmin, std::weak_ptr<MessengerImpl> engine)
    : roomId_(Uuid::generate().toString()), engine_(std::move(engine)), ownAdmin_(ownAdmin) {}

Room::Room(std::string subject, bool ownAdmin, std::weak_ptr<MessengerImpl> engine)
    : Room(ownAdmin, std::move(engine)) {
    subject_ = std::move(subject);
}

Room::Room(std::string roomId, const std::shared_ptr<Database>& database, std::weak_ptr<MessengerImpl> engine)
    : roomId_(std::move(roomId)), engine_(std::move(engine)), database_(database) {
    const DatabaseResult room = database->getRoomById(roomId_);
    if (room.empty()) {
        VLOG_ERROR("Invalid roomid: %s", roomId_.c_str());
        throw std::runtime_error("Invalid roomid");
    }
    subject_ = getFirstRowText(room, "subject");
    serverRoomId_ = getFirstRowText(room, "server_roomid");
    status_ = static_cast<int>(getFirstRowInt(room, "created"));
    favorite_ = getFirstRowInt(room, "favorite") != 0;
    hidden_ = getFirstRowInt(room, "hidden") != 0;
    mutedUntil_ = static_cast<std::uint64_t>(getFirstRowInt(room, "muted"));
    const auto ownRole = static_cast<std::int32_t>(getFirstRowInt(room, "admin"));
    ownAdmin_ = ownRole == 1;
    ownMember_ = ownRole != -1;

    const std::shared_ptr<MessengerImpl> messenger = engine_.lock();
    if (!messenger) {
        VLOG_ERROR("Provided implWeak is not valid.");
        throw std::runtime_error("Provided implWeak is not valid");
    }
    loadCounts(*database, *messenger);
    loadMembers(database, *messenger);
}

void Room::loadCounts(Database& database, MessengerImpl& engine) {
    const DatabaseResult counts = engine.isFeatureEnabled(FeatureKeepDeletedMessageEntryInMessageList)
                                      ? database.getRoomMessageCounts(roomId_)
                                      : database.getRoomMessageCountsWithoutDeleted(roomId_);
    messageCount_ = static_cast<int>(getFirstRowInt(counts, "message_count"));
    unreadCount_ = static_cast<int>(getFirstRowInt(counts, "unread_count"));
    hasUnsent_ = getFirstRowInt(counts, "has_unsent") != 0;
    hasOpenAttachments_ = getFirstRowInt(database.getRoomOpenAttachmentCount(roomId_), "count") != 0;
    hasDraft_ = !database.getRoomMessagesByStatus(ChatMessageStatusDraft, roomId_).empty();
}

void Room::loadMembers(const std::shared_ptr<Database>& database, MessengerImpl& engine) {
    std::vector<std::shared_ptr<Participant>> admins;
    std::vector<std::shared_ptr<Participant>> others;
    for (const DatabaseResultRow& row : database->getRoomParticipants(roomId_)) {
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

    std::vector<std::shared_ptr<Team>> teams;
    for (const DatabaseResultRow& row : database->getRoomTeams(roomId_)) {
        teams.push_back(std::make_shared<Team>(row.getTextAt(0), database, engine_));
    }
    admins_.addTeams(std::move(teams));
}

void Room::setDatabase(const std::shared_ptr<Database>& database) {
    database_ = database;
}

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
    if (!names.empty()) {
        names.resize(names.size() - 2);
    }
    return names;
}

BaseParticipantList Room::getBaseParticipants() const {
    return BaseParticipantList::merge(admins_, nonAdmins_);
}

BaseParticipantList Room::getAdmins() const {
    return filterUsableMembers(admins_);
}

BaseParticipantList Room::getNonAdmins() const {
    return filterUsableMembers(nonAdmins_);
}

std::vector<std::shared_ptr<Participant>> Room::getParticipants() const {
    return BaseParticipantList::merge(getAdmins(), getNonAdmins()).getAllParticipants(true);
}

bool Room::hasTeams() const {
    return getBaseParticipants().hasTeams();
}

bool Room::isAdmin(const std::shared_ptr<Participant>& participant) const {
    return hasTeams() || getAdmins().contains(participant, false);
}

} // namespace vantorel
