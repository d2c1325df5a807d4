#pragma once

#include "communication-sdk/BaseParticipant.h"
#include "communication-sdk/CommonHeader.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantorel {

class Database;
class Participant;

// A team defined on the organisation's server (a lists row of type 'team'), which can be a
// member of a room as a whole. Its name and whether it exists are read once, when it is made.
class Team : public BaseParticipant {
public:
    // Reads the team from the given (non-null) database. A team id that is not stored gives a
    // team named "Unknown team" that does not exist. Database errors pass to the caller.
    Team(std::string teamId, const std::shared_ptr<Database>& database, std::weak_ptr<MessengerImpl> engine);
    ~Team() override;

    // The team's name, whatever the format.
    std::string getName(NameFormat format) const override;
    bool exists() const;

    // The members that can be messaged, in stored order, loaded on the first call and kept
    // from then on, also when the database or the engine was gone at that time (no members).
    // The engine's errors pass to the caller and leave the members to be loaded later.
    std::vector<std::shared_ptr<Participant>> getMembers() const;
    // Whether a member has the person's SIP id.
    bool hasMember(const std::shared_ptr<Participant>& participant) const;
    // Asks the engine for the members; returns the request id, or empty without an engine.
    // The answer reaches the callback.
    std::string getMembersAsync(ResultCallback callback);

private:
    std::vector<std::shared_ptr<Participant>> loadMembers() const;

    std::string name_;
    std::weak_ptr<Database> database_;
    // Guards members_ and membersLoaded_ only; never held during a database or engine call.
    mutable std::mutex membersMutex_;
    mutable std::vector<std::shared_ptr<Participant>> members_;
    mutable bool membersLoaded_ = false;
    bool exists_ = false;
};

} // namespace vantorel
