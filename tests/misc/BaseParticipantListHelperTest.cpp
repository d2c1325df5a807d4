// The five lists of work between a room's old and new members: matched by id alone, each
// list in ascending id order, with the objects of the lists named first, logged when there is
// work to do.

#include "EntryIds.h"
#include "PeopleDatabase.h"

#include "communication-sdk/Participant.h"
#include "communication-sdk/Team.h"
#include "db/DatabaseResultRow.h"
#include "misc/BaseParticipantListHelper.h"

#include <gmock/gmock.h>

namespace vantorel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class BaseParticipantListHelperTest : public PeopleDatabase {
protected:
    // A person whose user id is the name.
    static std::shared_ptr<BaseParticipant> p(const std::string& id) {
        DatabaseResultRow row;
        row.addText("id", id);
        row.addText("sipid", "sip:" + id);
        // These columns are zero for everyone, so the persons built here differ in nothing but id
        // and sipid.
        for (const char* column : {"registered_vantorel", "fromPhonebook", "isMe", "deleted", "type"}) {
            row.add(column, DatabaseResultValue(std::int64_t{0}));
        }
        return std::make_shared<Participant>(row, nullptr, std::weak_ptr<MessengerImpl>());
    }
    std::shared_ptr<BaseParticipant> team(const std::string& id) {
        return std::make_shared<Team>(id, db, std::weak_ptr<MessengerImpl>());
    }

    // The ids of the helper's five lists. Expected values below are written as bare braces in this
    // member order, so moving a member changes the meaning of each case: {{}, {"d"}, {"c"}, {"b"},
    // {"a"}} adds d as non-admin, removes c, grants b and revokes a.
    struct Work {
        std::vector<std::string> addAdmins;
        std::vector<std::string> addNonAdmins;
        std::vector<std::string> removed;
        std::vector<std::string> grantAdmin;
        std::vector<std::string> revokeAdmin;
        // Compares the five vectors element by element, so the order of ids within a list counts
        // too.
        bool operator==(const Work&) const = default;
        // GoogleTest finds this function by argument-dependent lookup and uses it to print both
        // sides of a failed comparison as named lists.
        friend void PrintTo(const Work& work, std::ostream* out) {
            *out << "add admins " << ::testing::PrintToString(work.addAdmins) << ", add non-admins "
                 << ::testing::PrintToString(work.addNonAdmins) << ", removed " << ::testing::PrintToString(work.removed)
                 << ", grant " << ::testing::PrintToString(work.grantAdmin) << ", revoke "
                 << ::testing::PrintToString(work.revokeAdmin);
        }
    };
    static Work work(const BaseParticipantListHelper& helper) {
        return {ids(helper.getAddAdmins()), ids(helper.getAddNonAdmins()), ids(helper.getRemoved()),
                ids(helper.getGrantAdmin()), ids(helper.getRevokeAdmin())};
    }
    static Work work(const BaseParticipantList& oldAdmins, const BaseParticipantList& oldNonAdmins,
                     const BaseParticipantList& newAdmins, const BaseParticipantList& newNonAdmins) {
        return work(BaseParticipantListHelper(oldAdmins, oldNonAdmins, newAdmins, newNonAdmins));
    }
};

TEST_F(BaseParticipantListHelperTest, RoleChangesAdditionsAndRemovalsAreSortedOutAndLogged) {
    // Traced by id: d is in neither old list, so it is added as non-admin; c is in neither new
    // list, so it is removed; b moves from non-admin to admin and is granted; a moves the other
    // way and is revoked.
    const BaseParticipantListHelper helper({p("a")}, {p("b"), p("c")}, {p("b")}, {p("a"), p("d")});
    EXPECT_EQ(work(helper), (Work{{}, {"d"}, {"c"}, {"b"}, {"a"}}));
    EXPECT_EQ(log.all(), (std::vector<std::string>{"| BaseParticipantListHelper 1 + 2 -> 1 + 2",
                                                   "| Add: 0 + 1, Remove: 1, +A: 1, -A: 1"}));
}

TEST_F(BaseParticipantListHelperTest, CasesAtTheEdges) {
    struct Case {
        std::string what;
        BaseParticipantList oldAdmins, oldNonAdmins, newAdmins, newNonAdmins;
        Work expected;
    };
    // An empty expected value means five empty lists. Being removed outranks losing the role: with
    // old admins a and b and new admin b, a appears under removed but not under revoked.
    const std::vector<Case> cases{
        {"nothing changes", {p("a")}, {p("b")}, {p("a")}, {p("b")}, {}},
        {"a first admin is also granted", {}, {}, {p("a")}, {}, {{"a"}, {}, {}, {"a"}, {}}},
        {"a removed admin is not revoked", {p("a"), p("b")}, {}, {p("b")}, {}, {{}, {}, {"a"}, {}, {}}},
        {"promoted", {}, {p("a")}, {p("a")}, {}, {{}, {}, {}, {"a"}, {}}},
        {"demoted", {p("a")}, {}, {}, {p("a")}, {{}, {}, {}, {}, {"a"}}},
        {"new in both new lists", {}, {}, {p("a")}, {p("a")}, {{}, {}, {}, {"a"}, {}}},
        {"staying in both new lists stays admin", {p("a")}, {}, {p("a")}, {p("a")}, {}},
        {"repeats count once", {}, {}, {}, {p("a"), p("a")}, {{}, {"a"}, {}, {}, {}}},
        {"ids sort whatever the input order", {}, {}, {}, {p("b"), p("a")}, {{}, {"a", "b"}, {}, {}, {}}},
        // Bytes compare unsigned: 0xc3 sorts after 'z'.
        {"unsigned bytes", {}, {}, {}, {p("\xc3\xa4"), p("z"), p("za"), p("Z")},
         {{}, {"Z", "z", "za", "\xc3\xa4"}, {}, {}, {}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(work(c.oldAdmins, c.oldNonAdmins, c.newAdmins, c.newNonAdmins), c.expected) << c.what;
    }
}

TEST_F(BaseParticipantListHelperTest, NoWorkLogsNothingAndRepeatsAreCountedInTheLog) {
    (void)BaseParticipantListHelper({p("a")}, {}, {p("a")}, {});
    EXPECT_THAT(log.all(), IsEmpty());
    (void)BaseParticipantListHelper({}, {}, {}, {p("a"), p("a")});
    // The first log line counts the entries as passed in, 2 for a given twice, while the second
    // counts the resulting work, where the repeat has collapsed to 1.
    EXPECT_TRUE(log.has("BaseParticipantListHelper 0 + 0 -> 0 + 2"));
    EXPECT_TRUE(log.has("Add: 0 + 1, Remove: 0, +A: 0, -A: 0"));
}

TEST_F(BaseParticipantListHelperTest, TeamsAreEntriesMatchedByIdWhateverTheirKind) {
    storeList("t1", "team", "Alpha");
    // This team deliberately has the same id, t1, as the person in the old lists below.
    const std::shared_ptr<BaseParticipant> alpha = team("t1");
    // t1 is admin before and after, so it causes no work although a person became a team; x is
    // gone and t2 is new.
    const BaseParticipantListHelper helper({p("t1")}, {p("x")}, {alpha}, {team("t2")});
    // A team with a person's id stays that member; the entries of the new lists are handed out.
    EXPECT_EQ(work(helper), (Work{{}, {"t2"}, {"x"}, {}, {}}));
    EXPECT_EQ(helper.getAddNonAdmins()[0]->getBaseParticipantType(), BaseParticipantTypeTeam);

    // For a promotion the helper hands out the object from the new list, here the team, and not
    // the person from the old one.
    const BaseParticipantListHelper granted({}, {p("t1")}, {alpha}, {});
    EXPECT_EQ(granted.getGrantAdmin()[0], alpha);
    // For a demotion it is the reverse: the object comes from the old admin list, so the entry is
    // the person although the new list holds the team.
    const BaseParticipantListHelper revoked({p("t1")}, {}, {}, {alpha});
    EXPECT_EQ(revoked.getRevokeAdmin()[0]->getBaseParticipantType(), BaseParticipantTypeParticipant);
}

} // namespace
} // namespace vantorel::test
