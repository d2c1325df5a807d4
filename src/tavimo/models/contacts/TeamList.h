#pragma once

#include "tavimo/models/contacts/BaseList.h"

#include <memory>
#include <vector>

class ContactCache;
class Team;

namespace vantorel {
class Team;
} // namespace vantorel

// The teams of the directory or of a room as Team entries that the list makes and owns.
class TeamList : public BaseList {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
public:
    // The cache is not owned; every team's member list takes its contacts from it.
    TeamList(ContactCache* cache, QObject* parent = nullptr);
    ~TeamList() override;

    // Refreshes the list from the complete set of teams; true when anything changed.
    bool setTeams(std::vector<std::shared_ptr<vantorel::Team>> teams);
    // The team with exactly this id, or null.
    Team* getTeam(const QString& id) const;

private:
    ContactCache* cache_;
    std::vector<std::shared_ptr<vantorel::Team>> teams_;
};
