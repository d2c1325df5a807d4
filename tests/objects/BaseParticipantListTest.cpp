// Lists of participants and teams: order of entries, adding and removing, the direct
// participants and teams, comparison, sorting, logging and merging; teams expanded into their
// members and the membership test.

#include "EntryIds.h"
#include "PeopleDatabase.h"
#include "PeopleEngine.h"

#include "communication-sdk/BaseParticipantList.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Team.h"

#include <gmock/gmock.h>

namespace vantorel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The people and teams made here carry an empty engine pointer. That is enough for order,
// comparison and direct entries; expanding teams needs the engine and is tested with
// ExpandedListTest.
class BaseParticipantListTest : public PeopleDatabase {
protected:
    // A stored phone book user "<name>@example.org".
    std::shared_ptr<Participant> participant(const std::string& name, const std::string& firstName = "",
                                             const std::string& lastName = "") {
        // Stored on the first call for a name only. Later calls build another object over the same
        // row and ignore the names passed, which lets tests compare separate objects of one
        // person.
        if (db->getUser(name + "@example.org").empty()) {
            person(name, firstName, lastName);
        }
        return std::make_shared<Participant>(UserId, name + "@example.org", db, std::weak_ptr<MessengerImpl>());
    }
    // As with participant, the row is stored once and each call returns a new object. Without a
    // name, the id serves as the name.
    std::shared_ptr<Team> team(const std::string& id, const std::string& name = "") {
        if (db->getTeam(id).empty()) {
            storeList(id, "team", name.empty() ? id : name);
        }
        return std::make_shared<Team>(id, db, std::weak_ptr<MessengerImpl>());
    }
};

TEST_F(BaseParticipantListTest, ConstructorsKeepTheGivenOrder) {
    const auto ann = participant("ann");
    const auto bob = participant("bob");
    const auto alpha = team("alpha");
    const auto beta = team("beta");

    EXPECT_EQ(BaseParticipantList().size(), 0u);
    // The vector's element type is deduced as a pointer to Participant, so this takes the
    // constructor for people; the next check does the same for teams. Repeated entries are kept.
    EXPECT_THAT(ids(BaseParticipantList(std::vector{bob, ann, bob})),
                ElementsAre("bob@example.org", "ann@example.org", "bob@example.org"));
    EXPECT_THAT(ids(BaseParticipantList(std::vector{beta, alpha})), ElementsAre("beta", "alpha"));
    // Mixed kinds have no common deduced type, so the braces go directly to the list, where both
    // convert to the base type.
    const BaseParticipantList mixed{alpha, ann, beta};
    EXPECT_THAT(ids(mixed), ElementsAre("alpha", "ann@example.org", "beta"));
    EXPECT_EQ(mixed[1], ann);
    EXPECT_EQ(mixed[0]->getBaseParticipantType(), BaseParticipantTypeTeam);
}

TEST_F(BaseParticipantListTest, AddingAppendsAndAssigningReplaces) {
    const auto ann = participant("ann");
    const auto bob = participant("bob");
    const auto cid = participant("cid");
    const auto alpha = team("alpha");

    // Ends as alpha, bob, cid, ann, beta, alpha: nothing is sorted, and adding alpha again is not
    // suppressed.
    BaseParticipantList list{alpha};
    list.add(bob);
    list.addParticipants({cid, ann});
    list.addTeams({team("beta"), alpha});
    EXPECT_THAT(ids(list), ElementsAre("alpha", "bob@example.org", "cid@example.org", "ann@example.org", "beta",
                                       "alpha"));

    // Replaces the whole list, teams included, and not just the participants in it. An empty
    // argument therefore empties the list.
    list.assignParticipants({ann, bob});
    EXPECT_THAT(ids(list), ElementsAre("ann@example.org", "bob@example.org"));
    EXPECT_FALSE(list.hasTeams());
    list.assignParticipants({});
    EXPECT_EQ(list.size(), 0u);
}

TEST_F(BaseParticipantListTest, RemoveTakesEveryEntryOfTheSameKindAndId) {
    const auto ann = participant("ann");
    const auto bob = participant("bob");
    // Shares its id with the person ann, so that removing by id alone would take out the wrong
    // entry.
    const auto annTeam = team("ann@example.org");

    // Removing ann takes positions 0 and 3 and leaves bob, the team, bob in their old order.
    // Removing the team then leaves the two bobs, and removing cid, who is not in the list,
    // changes nothing.
    BaseParticipantList list{ann, bob, annTeam, ann, bob};
    // Another object of the same person counts as that person.
    list.remove(participant("ann"));
    EXPECT_THAT(ids(list), ElementsAre("bob@example.org", "ann@example.org", "bob@example.org"));
    EXPECT_EQ(list[1]->getBaseParticipantType(), BaseParticipantTypeTeam);

    list.remove(annTeam);
    EXPECT_THAT(ids(list), ElementsAre("bob@example.org", "bob@example.org"));
    list.remove(participant("cid"));
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(BaseParticipantListTest, ParticipantsAndTeamsComeOutInListOrderWithoutExpandingTeams) {
    ownUser("me@example.org");
    const auto me = participant("me");
    const auto ann = participant("ann");
    const auto bob = participant("bob");
    const auto alpha = team("alpha");
    const auto beta = team("beta");
    // Guards the test: if me were not recognised as the own user, the check that skips it would
    // say nothing.
    ASSERT_TRUE(me->isMe());

    const BaseParticipantList list{bob, alpha, me, ann, beta};
    // The flag means "skip me": false keeps the own user at its place, true drops it. The teams
    // are left out either way, and their members are not added.
    EXPECT_THAT(ids(list.getParticipants(false)),
                ElementsAre("bob@example.org", "me@example.org", "ann@example.org"));
    EXPECT_THAT(ids(list.getParticipants(true)), ElementsAre("bob@example.org", "ann@example.org"));
    EXPECT_THAT(ids(list.getTeams()), ElementsAre("alpha", "beta"));
    EXPECT_EQ(list.getTeams().front(), alpha);
    EXPECT_TRUE(list.hasTeams());

    const BaseParticipantList onlyPeople{bob, me};
    EXPECT_THAT(onlyPeople.getTeams(), IsEmpty());
    EXPECT_FALSE(onlyPeople.hasTeams());
    EXPECT_THAT(BaseParticipantList{alpha}.getParticipants(false), IsEmpty());
}

TEST_F(BaseParticipantListTest, ListsAreEqualWithTheSameKindsAndIdsInTheSameOrder) {
    const auto ann = participant("ann");
    const auto bob = participant("bob");
    const auto alpha = team("alpha");
    // Has bob's id but is a team, for the case where only the kind differs.
    const auto bobTeam = team("bob@example.org");

    const BaseParticipantList list{ann, alpha, bob};
    // Fresh objects for all three entries, so equality cannot rest on pointers. The extra
    // parentheses are needed because the macro would otherwise split its argument at the commas
    // inside the braces.
    EXPECT_TRUE(list == (BaseParticipantList{participant("ann"), team("alpha"), participant("bob")}));
    EXPECT_FALSE(list == (BaseParticipantList{ann, bob, alpha}));
    EXPECT_FALSE(list == (BaseParticipantList{ann, alpha}));
    // The list is a prefix of the longer one here, so comparing entries up to the shorter length
    // would not be enough.
    EXPECT_FALSE(list == (BaseParticipantList{ann, alpha, bob, bob}));
    EXPECT_FALSE(list == (BaseParticipantList{ann, alpha, bobTeam}));
    EXPECT_TRUE(BaseParticipantList() == BaseParticipantList());
}

TEST_F(BaseParticipantListTest, SortByIdComparesBytesAsUnsignedValues) {
    // The first id is an a-umlaut in UTF-8. Its bytes lie above 0x7F and would be negative as
    // signed chars, which would put it before "B"; as unsigned values they come last. "B" (0x42)
    // precedes "a" (0x61), and "a" precedes the longer "ab".
    BaseParticipantList list{team("\xC3\xA4"), team("b"), team("ab"), team("a"), team("B"), team("")};
    list.sortById();
    EXPECT_THAT(ids(list), ElementsAre("", "B", "a", "ab", "b", "\xC3\xA4"));
}

TEST_F(BaseParticipantListTest, SortByNameUsesTheGivenFormatForPeopleAndTheNameForTeams) {
    const auto ann = participant("ann", "Ann", "Zed");
    const auto bob = participant("bob", "Bob", "Young");
    const auto cid = participant("cid", "Cid", "Able");
    const auto team1 = team("t1", "Bravo");

    // Begins in neither of the expected orders. By first name the keys are Ann, Bob, Bravo, Cid;
    // with the last name first they are Able, Bravo, Young, Zed. The team sorts as "Bravo" both
    // times.
    BaseParticipantList list{team1, cid, bob, ann};
    list.sortByName(FirstName);
    EXPECT_THAT(ids(list), ElementsAre("ann@example.org", "bob@example.org", "t1", "cid@example.org"));
    list.sortByName(LastFirst);
    EXPECT_THAT(ids(list), ElementsAre("cid@example.org", "t1", "bob@example.org", "ann@example.org"));
}

TEST_F(BaseParticipantListTest, PrintLogsTheTitleAndEachIdIndented) {
    const BaseParticipantList list{participant("ann"), team("alpha")};
    // Storing the members may log a slow query on a busy machine: only the print counts.
    log.clear();
    list.print("members");
    // The level at which print writes its lines; captured lines of other levels are filtered out
    // below.
    constexpr int kDetailLevel1 = 3;
    std::vector<std::string> printed;
    for (const LogLines::Line& line : log.captured()) {
        if (line.level == kDetailLevel1) {
            printed.push_back(line.text);
        }
    }
    EXPECT_THAT(printed, ElementsAre("| members", "|   ann@example.org", "|   alpha"));
}

TEST_F(BaseParticipantListTest, MergeAppendsTheSecondListKeepingRepeats) {
    const auto ann = participant("ann");
    const auto bob = participant("bob");
    const auto alpha = team("alpha");
    // Ann is in both lists and appears twice in the result, as merge only joins the two. The last
    // check shows that the first list is not changed by it.
    const BaseParticipantList first{ann, alpha};
    const BaseParticipantList second{bob, ann};

    EXPECT_THAT(ids(BaseParticipantList::merge(first, second)),
                ElementsAre("ann@example.org", "alpha", "bob@example.org", "ann@example.org"));
    EXPECT_THAT(ids(BaseParticipantList::merge(BaseParticipantList(), second)),
                ElementsAre("bob@example.org", "ann@example.org"));
    EXPECT_THAT(ids(first), ElementsAre("ann@example.org", "alpha"));
}

// Teams that know their members: the engine looks them up.
class ExpandedListTest : public PeopleEngine {
protected:
    // A stored user "<name>@example.org" who can be messaged.
    std::shared_ptr<Participant> participant(const std::string& name) {
        // The device is stored together with the user, so a second call for the same name does not
        // add another one.
        if (db->getUser(name + "@example.org").empty()) {
            person(name);
            device(name + "@example.org", {"MESSAGE"});
        }
        return storedPerson(name + "@example.org");
    }
    std::shared_ptr<Team> team(const std::string& id, const std::vector<std::string>& members) {
        if (db->getTeam(id).empty()) {
            storeList(id, "team", id);
        }
        // Runs on every call, even when the team is already stored, and inserts a membership row
        // per name. To get another object of a stored team, pass an empty member list, as the
        // membership test does for t1. Each member is stored before the row that links it.
        for (const std::string& name : members) {
            participant(name);
            sql("INSERT INTO users_lists (userid, listid) VALUES (?, ?);", {name + "@example.org", id});
        }
        // Gets the engine, unlike the teams of the other fixture, so that its members can be
        // looked up.
        return std::make_shared<Team>(id, db, engine);
    }
};

TEST_F(ExpandedListTest, AllParticipantsAreSortedBySipIdOnceEachWithTeamsExpanded) {
    // b is listed directly and is also a member of t1, yet comes out once. a comes first although
    // it is reached only through the team.
    const BaseParticipantList list{participant("b"), team("t1", {"a", "b"})};
    EXPECT_THAT(ids(list.getAllParticipants(false)), ElementsAre("a@example.org", "b@example.org"));
}

TEST_F(ExpandedListTest, SkipMeDropsTheOwnUserEvenWhenOnlyATeamHoldsIt) {
    ownUser("me@example.org");
    // The own user is not an entry of the list, so the skip has to apply after the teams are
    // expanded.
    const BaseParticipantList list{participant("b"), team("t1", {"me", "a"})};
    EXPECT_THAT(ids(list.getAllParticipants(true)), ElementsAre("a@example.org", "b@example.org"));
    EXPECT_THAT(ids(list.getAllParticipants(false)),
                ElementsAre("a@example.org", "b@example.org", "me@example.org"));
}

TEST_F(ExpandedListTest, ContainsMatchesKindAndIdAndReachesTeamMembersOnlyWhenAsked) {
    const auto t1 = team("t1", {"a"});
    const BaseParticipantList list{participant("b"), t1};
    // Same SIP id as b, another user id.
    store({.id = "other@example.org", .sipId = "sip:b@example.org"});
    struct Case {
        std::string what;
        std::shared_ptr<BaseParticipant> entry;
        bool direct;
        bool expanded;
    };
    // All entries are made, and their rows stored, before the loop runs. Asking for expansion adds
    // members without losing direct matches: t1 itself is found both ways. t2 is not contained
    // although its member b is listed, since a team matches by its own id and not through its
    // members.
    const std::vector<Case> cases{
        {"listed participant", participant("b"), true, true},
        {"team member", participant("a"), false, true},
        {"stranger", participant("c"), false, false},
        {"same SIP id, other user id", storedPerson("other@example.org"), false, false},
        {"listed team", team("t1", {}), true, true},
        {"other team", team("t2", {"b"}), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(list.contains(c.entry, false), c.direct);
        EXPECT_EQ(list.contains(c.entry, true), c.expanded);
    }
}

} // namespace
} // namespace vantorel::test
