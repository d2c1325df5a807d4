/*
 * Represents a team whose name and existence are read on construction, while its members are
 * loaded at first need and then kept. Member lookups share that one list under a mutex, and the
 * asynchronous request is handed to the engine instead. The database is held weakly, so a team
 * does not keep it open.
 */
#include "communication-sdk/Team.h"

#include "communication-sdk/Participant.h"
#include "db/Database.h"
#include "db/DatabaseResult.h"
#include "db/DatabaseResultRow.h"
#include "messenger/MessengerImpl.h"
#include "misc/log.h"

#include <algorithm>
#include <utility>

namespace vantorel {

Team::Team(std::string teamId, const std::shared_ptr<Database>& database, std::weak_ptr<MessengerImpl> engine)
    : BaseParticipant(std::move(engine), BaseParticipantTypeTeam, std::move(teamId)), database_(database) {
    // Asks with getId() because teamId has already been moved into the base class.
    const DatabaseResult rows = database->getTeam(getId());
    exists_ = !rows.empty();
    name_ = exists_ ? getFirstRowText(rows, "listname") : "Unknown team";
    // A team that is not stored has no members to ask for.
    membersLoaded_ = !exists_;
}

Team::~Team() = default;

std::string Team::getName(NameFormat /*format*/) const {
    return name_;
}

bool Team::exists() const {
    return exists_;
}

std::vector<std::shared_ptr<Participant>> Team::getMembers() const {
    {
        // The inner scope releases the mutex before loading: the database and engine are called
        // without it, and the second lock below would deadlock if this one were still held.
        std::lock_guard<std::mutex> lock(membersMutex_);
        if (membersLoaded_) {
            return members_;
        }
    }
    std::vector<std::shared_ptr<Participant>> loaded = loadMembers();
    std::lock_guard<std::mutex> lock(membersMutex_);
    // Two threads may have loaded at once; the first to finish sets the members for good.
    if (!membersLoaded_) {
        members_ = std::move(loaded);
        membersLoaded_ = true;
    }
    return members_;
}

// Compares the participants themselves, not the pointers, so another object for the same person
// can match. The participant must not be null.
bool Team::hasMember(const std::shared_ptr<Participant>& participant) const {
    const std::vector<std::shared_ptr<Participant>> members = getMembers();
    return std::any_of(members.begin(), members.end(),
                       [&participant](const std::shared_ptr<Participant>& member) { return *member == *participant; });
}

std::string Team::getMembersAsync(ResultCallback callback) {
    const std::shared_ptr<MessengerImpl> engine = getMessengerImpl();
    if (!engine) {
        VLOG_WARNING("Team was used without valid impl ptr - probably an old team object.");
        // The callback is not called in this case; the empty string is the caller's sign that
        // nothing was started.
        return "";
    }
    // shared_from_this() needs the team to be owned by a shared_ptr already.
    return engine->getTeamMembers(std::static_pointer_cast<Team>(shared_from_this()), std::move(callback));
}

std::vector<std::shared_ptr<Participant>> Team::loadMembers() const {
    std::vector<std::shared_ptr<Participant>> members;
    const std::shared_ptr<Database> database = database_.lock();
    if (!database) {
        VLOG_WARNING("Trying to load members for a team with invalid DatabasePtr");
        return members;
    }
    const std::shared_ptr<MessengerImpl> engine = getMessengerImpl();
    if (!engine) {
        return members;
    }
    for (const DatabaseResultRow& row : database->getTeamMembers(getId())) {
        std::shared_ptr<Participant> member = engine->getParticipantFromUserId(row.getText("id"));
        // A users_lists entry whose user row is missing names nobody.
        if (!member) {
            continue;
        }
        // Members who cannot receive messages are dropped here, so hasMember is false for them
        // too.
        if (member->isUsableFor(Messaging)) {
            members.push_back(std::move(member));
        } else {
            VLOG_WARNING("Participant '%s' is removed from team '%s' for lack of messaging support",
                         member->getName(FirstLast).c_str(), name_.c_str());
        }
    }
    return members;
}

} // namespace vantorel
