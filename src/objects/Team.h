#pragma once

#include "objects/BaseParticipant.h"

#include <memory>
#include <string>

namespace vantorel {

class Database;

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

private:
    std::string name_;
    bool exists_ = false;
};

} // namespace vantorel
