/*
 * Hands refresh what it needs to bring the Team entries in line with a complete set of SDK teams:
 * the team id as key, a maker that passes on the shared contact cache, and Team::update.
 */
#include "tavimo/models/contacts/TeamList.h"

#include "communication-sdk/Team.h"
#include "tavimo/models/contacts/Team.h"

#include <utility>

TeamList::TeamList(ContactCache* cache, QObject* parent) : BaseList(parent), cache_(cache) {}

TeamList::~TeamList() = default;

bool TeamList::setTeams(std::vector<std::shared_ptr<vantorel::Team>> teams) {
    using Record = std::shared_ptr<vantorel::Team>;
    return refresh(
        teams_, std::move(teams), [](const Record& team) { return Key{team->getId()}; },
        [this](const Record& team) { return new Team(team, cache_, this); },
        [](BaseContact* item, const Record& team) { return static_cast<Team*>(item)->update(team); });
}

Team* TeamList::getTeam(const QString& id) const {
    return itemWithId<Team>(id);
}
