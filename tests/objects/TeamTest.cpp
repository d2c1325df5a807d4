// Teams: name and existence read from the lists table when the object is made.

#include "PeopleDatabase.h"

#include "objects/Team.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantorel::test {
namespace {

class TeamTest : public PeopleDatabase {
protected:
    std::shared_ptr<Team> team(const std::string& id) {
        return std::make_shared<Team>(id, db, std::weak_ptr<MessengerImpl>());
    }
};

TEST_F(TeamTest, NameAndExistenceComeFromTheTeamsListRow) {
    storeList("t1", "team", "Alpha");
    storeList("e1", "emergency", "Help");
    sql("INSERT INTO lists (id, domain, type, name, server_defined) VALUES ('t3', 'example.org', 'team', NULL, 1);");
    struct Case {
        std::string id;
        std::string name;
        bool exists;
    };
    const std::vector<Case> cases{
        {"t1", "Alpha", true},
        {"t3", "", true},
        // Only lists of type 'team' are teams.
        {"e1", "Unknown team", false},
        {"nope", "Unknown team", false},
        {"", "Unknown team", false},
    };
    for (const Case& c : cases) {
        const auto made = team(c.id);
        EXPECT_EQ(made->getId(), c.id);
        EXPECT_EQ(made->getBaseParticipantType(), BaseParticipantTypeTeam);
        EXPECT_EQ(made->getName(FirstName), c.name) << c.id;
        EXPECT_EQ(made->exists(), c.exists) << c.id;
    }
}

TEST_F(TeamTest, NameIsTheSameInEveryFormatAndKeptFromWhenTheTeamWasMade) {
    storeList("t1", "team", "Alpha");
    const auto alpha = team("t1");
    sql("UPDATE lists SET name = 'Renamed';");
    for (const NameFormat format : {FirstName, LastName, FirstLast, LastFirst, static_cast<NameFormat>(7)}) {
        EXPECT_EQ(alpha->getName(format), "Alpha") << format;
    }
    const BaseParticipant& base = *alpha;
    EXPECT_EQ(base.getName(LastFirst), "Alpha");
    EXPECT_EQ(team("t1")->getName(FirstName), "Renamed");
}

TEST_F(TeamTest, DatabaseErrorsReachTheCaller) {
    sql("DROP TABLE users_lists;");
    sql("DROP TABLE lists;");
    EXPECT_THROW(team("t1"), std::runtime_error);
}

} // namespace
} // namespace vantorel::test
