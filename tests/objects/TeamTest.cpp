// Teams: name and existence read from the lists table when the object is made; members read
// once, on first use.

#include "EntryIds.h"
#include "PeopleDatabase.h"
#include "PeopleEngine.h"

#include "communication-sdk/Participant.h"
#include "communication-sdk/Team.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace vantorel::test {
namespace {

using ::testing::_;
using ::testing::IsEmpty;

class TeamTest : public PeopleDatabase {
protected:
    // An empty engine pointer is enough here: id, name and existence come from the database alone.
    // Loading members needs a live engine.
    std::shared_ptr<Team> team(const std::string& id) {
        return std::make_shared<Team>(id, db, std::weak_ptr<MessengerImpl>());
    }
};

TEST_F(TeamTest, NameAndExistenceComeFromTheTeamsListRow) {
    storeList("t1", "team", "Alpha");
    storeList("e1", "emergency", "Help");
    // A row with a NULL name still makes an existing team, with an empty name; a missing row gives
    // 'Unknown team' and exists() false instead.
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
    // A second object for the same id reads the changed row, so the update did take effect and
    // alpha holds its own copy from before it.
    EXPECT_EQ(team("t1")->getName(FirstName), "Renamed");
}

TEST_F(TeamTest, DatabaseErrorsReachTheCaller) {
    sql("DROP TABLE users_lists;");
    sql("DROP TABLE lists;");
    // The lists table is read while the object is being made, so the error comes out of
    // make_shared and no team is left behind.
    EXPECT_THROW(team("t1"), std::runtime_error);
}

class TeamMembersTest : public PeopleEngine {
protected:
    // A stored user "<name>@example.org" on the team t1, who can be messaged when asked.
    void member(const std::string& name, bool messaging, const std::string& firstName = "") {
        person(name, firstName, "Smith");
        // A device with the MESSAGE capability is what makes the user count as reachable; a user
        // without one is dropped when the members are loaded.
        if (messaging) {
            device(name + "@example.org", {"MESSAGE"});
        }
        sql("INSERT INTO users_lists (userid, listid) VALUES (?, 't1');", {name + "@example.org"});
    }
};

TEST_F(TeamMembersTest, MembersWhoCannotBeMessagedAreLeftOutAndLogged) {
    storeList("t1", "team", "Alpha");
    member("ann", true);
    member("bob", false, "Bob");
    member("cid", true);
    // An entry without a users row names nobody.
    sql("INSERT INTO users_lists (userid, listid) VALUES ('ghost@example.org', 't1');");
    const auto alpha = std::make_shared<Team>("t1", db, engine);

    // Bob has no device and ghost has no users row, so two of the four entries remain, in an order
    // the test leaves open.
    EXPECT_THAT(ids(alpha->getMembers()),
                ::testing::UnorderedElementsAre("ann@example.org", "cid@example.org"));
    EXPECT_TRUE(
        log.has("Participant 'Bob Smith' is removed from team 'Alpha' for lack of messaging support"));
}

TEST_F(TeamMembersTest, MembersAreLoadedOnceWhateverTheFirstLoadFound) {
    storeList("t1", "team", "Alpha");
    member("ann", true);
    const auto alpha = std::make_shared<Team>("t1", db, engine);
    // With this expectation set, a call for another user id fails the test as well. A second load
    // after bob is stored would show up as an unexpected call, not just as a wrong size.
    EXPECT_CALL(*engine, getParticipantFromUserId("ann@example.org")).Times(1);
    EXPECT_EQ(alpha->getMembers().size(), 1u);
    member("bob", true);
    EXPECT_EQ(alpha->getMembers().size(), 1u);

    // Without an engine at the first use the team stays without members, silently.
    const auto orphan = std::make_shared<Team>("t1", db, std::weak_ptr<MessengerImpl>());
    // Both ann and bob are stored by now, so the empty result comes from the missing engine and
    // not from missing rows.
    EXPECT_THAT(orphan->getMembers(), IsEmpty());
    EXPECT_THAT(log.all(), IsEmpty());
}

TEST_F(TeamMembersTest, UnknownTeamHasNoMembersAndAsksNobody) {
    EXPECT_CALL(*engine, getParticipantFromUserId(_)).Times(0);
    EXPECT_THAT(std::make_shared<Team>("nope", db, engine)->getMembers(), IsEmpty());
}

TEST_F(TeamMembersTest, GoneDatabaseGivesNoMembersWithAWarning) {
    storeList("t1", "team", "Alpha");
    member("ann", true);
    const auto alpha = std::make_shared<Team>("t1", db, engine);
    // The team must not keep the database alive: if it shared ownership, this reset would change
    // nothing and ann would still be loaded.
    db.reset();
    EXPECT_THAT(alpha->getMembers(), IsEmpty());
    EXPECT_TRUE(log.has("Trying to load members for a team with invalid DatabasePtr"));
}

TEST_F(TeamMembersTest, EngineErrorReachesTheCallerAndTheMembersAreLoadedLater) {
    storeList("t1", "team", "Alpha");
    member("ann", true);
    const auto alpha = std::make_shared<Team>("t1", db, engine);
    // The first call throws and later ones fall back to the fixture's default action. WillOnce
    // alone would allow just one call, and the retry would then fail.
    EXPECT_CALL(*engine, getParticipantFromUserId(_))
        .WillOnce(::testing::Throw(std::runtime_error("Calling interface while DB is not open.")))
        .WillRepeatedly(::testing::DoDefault());
    EXPECT_THROW(alpha->getMembers(), std::runtime_error);
    // A load that ended in an exception does not count as the one load, so this call starts again
    // and finds ann.
    EXPECT_EQ(alpha->getMembers().size(), 1u);
}

TEST_F(TeamMembersTest, TwoThreadsLoadingAtOnceSeeTheSameMembers) {
    storeList("t1", "team", "Alpha");
    member("ann", true);
    member("bob", true);
    const auto alpha = std::make_shared<Team>("t1", db, engine);
    std::vector<std::shared_ptr<Participant>> first;
    std::vector<std::shared_ptr<Participant>> second;
    // Each thread writes its own vector, and second is read only after the join, so the test adds
    // no data race of its own, whichever thread does the load.
    std::thread other([&] { second = alpha->getMembers(); });
    first = alpha->getMembers();
    other.join();
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(ids(first), ids(second));
    EXPECT_EQ(ids(alpha->getMembers()), ids(first));
}

} // namespace
} // namespace vantorel::test
