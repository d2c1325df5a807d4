#include "objects/Team.h"

#include "db/Database.h"
#include "db/DatabaseResult.h"

#include <utility>

namespace vantorel {

Team::Team(std::string teamId, const std::shared_ptr<Database>& database, std::weak_ptr<MessengerImpl> engine)
    : BaseParticipant(std::move(engine), BaseParticipantTypeTeam, std::move(teamId)) {
    const DatabaseResult rows = database->getTeam(getId());
    exists_ = !rows.empty();
    name_ = exists_ ? getFirstRowText(rows, "listname") : "Unknown team";
}

Team::~Team() = default;

std::string Team::getName(NameFormat /*format*/) const {
    return name_;
}

bool Team::exists() const {
    return exists_;
}

} // namespace vantorel
