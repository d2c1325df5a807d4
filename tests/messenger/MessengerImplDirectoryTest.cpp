// The directory's list requests, answered on the SDK thread through the caller's callback:
// companies with their departments, the emergency lists, the favourites and the teams; and
// the lookups that answer at once.

#include "EngineRequests.h"
#include "communication-sdk/DirectoryMessages.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/PhonebookQuery.h"
#include "communication-sdk/Team.h"

#include <gtest/gtest.h>

namespace vantorel::test {
namespace {

// Fills the list tables directly by SQL, so that each test picks its own list ids, types and
// members without a download from the server.
class EngineDirectory : public EnrolledEngine {
protected:
    // The list comes first in the parameters but second in the row, so the two are bound in
    // swapped order. Both are strings, and the compiler would not notice a mix-up.
    void listMember(const std::string& listId, const std::string& userId) {
        db->executeQuery("INSERT INTO users_lists (userid, listid) VALUES (?, ?);", {userId, listId}, false);
    }
    void storeList(const std::string& id, const std::string& type, const std::string& name) {
        db->executeQuery("INSERT INTO lists (id, domain, type, name, server_defined) VALUES (?, 'example.org', ?, ?, 1);",
                         {id, type, name}, false);
    }
    // Keeps the order and any repeated ids, so a comparison with the result checks sorting and
    // duplicates as well as membership.
    static std::vector<std::string> userIds(const std::vector<std::shared_ptr<Participant>>& participants) {
        std::vector<std::string> ids;
        for (const auto& participant : participants) {
            ids.push_back(participant->getId());
        }
        return ids;
    }
};

// The people are stored as B/x, A, B/a, B/x, so neither companies nor departments arrive sorted.
// The answer must put A before B and a before x, and merge p1 and p4 into a single x. Person p2
// has no department, which shows up as one empty name and not as an empty list.
TEST_F(EngineDirectory, CompaniesAreGroupedWithTheirDepartmentsInByteOrder) {
    person("p1", {.firstName = "P", .lastName = "One", .company = "B", .department = "x"});
    person("p2", {.firstName = "P", .lastName = "Two", .company = "A"});
    person("p3", {.firstName = "P", .lastName = "Three", .company = "B", .department = "a"});
    person("p4", {.firstName = "P", .lastName = "Four", .company = "B", .department = "x"});
    const std::string id = engine().getCompanyAndDepartment(false, answers.callback());
    // The engine returns the request's id at once; the answer is then picked out by that id and
    // type.
    const auto answer = answers.waitFor<GetCompanyAndDepartmentResp>(id);
    ASSERT_NE(answer, nullptr);
    std::vector<std::pair<std::string, std::vector<std::string>>> found;
    for (const auto& entry : answer->getEntries()) {
        found.emplace_back(entry->getCompany(), entry->getDepartments());
    }
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"A", {""}}, {"B", {"a", "x"}}};
    EXPECT_EQ(found, expected);
}

TEST_F(EngineDirectory, EmergencyListsLeaveOutTheOwnUserAndRowsWithoutAUser) {
    const std::string empty = engine().getEmergencyLists(answers.callback());
    const auto none = answers.waitFor<GetEmergencyListsResp>(empty);
    ASSERT_NE(none, nullptr);
    // Without any list the request is still answered, with an empty result, so a caller is not
    // left waiting.
    EXPECT_TRUE(none->getParticipants().empty());

    person("alice", {.firstName = "Alice"});
    person("bob", {.firstName = "Bob"});
    person("carol", {.firstName = "Carol"});
    // Were the own user not stored, Alice's absence from the result could come from a missing row
    // and would say nothing about the exclusion.
    ASSERT_NE(engine().getOwnParticipant(), nullptr) << "the own user is stored";
    storeList("e1", "emergency", "Fire");
    storeList("e2", "emergency", "Medical");
    // Carol is also a member of this team, so a query that ignored the list type would return her
    // twice.
    storeList("t1", "team", "Not an emergency list");
    db->executeQuery("PRAGMA foreign_keys = OFF;", {}, false);
    for (const char* member : {"alice@example.org", "bob@example.org", "gone@example.org"}) {
        listMember("e1", member);
    }
    listMember("e2", "bob@example.org");
    listMember("e2", "carol@example.org");
    listMember("t1", "carol@example.org");

    const std::string id = engine().getEmergencyLists(answers.callback());
    const auto answer = answers.waitFor<GetEmergencyListsResp>(id);
    ASSERT_NE(answer, nullptr);
    // List e1 holds Alice, Bob and the missing user, which leaves Bob; e2 adds Bob and Carol. Bob
    // therefore appears twice, since the lists are joined without removing duplicates.
    EXPECT_EQ(userIds(answer->getParticipants()),
              (std::vector<std::string>{"bob@example.org", "bob@example.org", "carol@example.org"}))
        << "once per list, without the own user and the user that is gone";
}

// The names are chosen so that the two orders are opposite: Anna before Bert by first name, Abel
// before Zorn by last name. Carl is stored but not marked, so he must be missing from both
// answers.
TEST_F(EngineDirectory, FavouritesComeInTheAskedSortOrder) {
    person("anna", {.firstName = "Anna", .lastName = "Zorn"});
    person("bert", {.firstName = "Bert", .lastName = "Abel"});
    person("carl", {.firstName = "Carl", .lastName = "Mann"});
    for (const char* name : {"anna@example.org", "bert@example.org"}) {
        engine().setUserAsFavorite(engine().getParticipantFromUserId(name), true);
    }
    // Two updates, one for each favourite set, must have arrived before the lists are requested,
    // or an answer could miss a favourite.
    EXPECT_TRUE(waitForEvent<FavoriteListUpdated>(2));

    // Both requests are posted before either answer is awaited, so only the ids tell the two
    // answers of the same type apart.
    const std::string byFirst = engine().getFavorites(PhonebookSortOrder::FirstName, answers.callback());
    const std::string byLast = engine().getFavorites(PhonebookSortOrder::LastName, answers.callback());
    const auto first = answers.waitFor<GetFavoritesResp>(byFirst);
    const auto last = answers.waitFor<GetFavoritesResp>(byLast);
    ASSERT_TRUE(first && last);
    EXPECT_EQ(userIds(first->getParticipants()), (std::vector<std::string>{"anna@example.org", "bert@example.org"}));
    EXPECT_EQ(userIds(last->getParticipants()), (std::vector<std::string>{"bert@example.org", "anna@example.org"}));
}

TEST_F(EngineDirectory, TeamsAndTheirMembersAndTheLookups) {
    person("bob", {.firstName = "Bob"});
    storeList("t1", "team", "Support");
    storeList("t2", "team", "Sales");
    listMember("t1", "bob@example.org");
    const std::string one = engine().getTeams(answers.callback());
    const std::string two = engine().getTeams(answers.callback());
    // Two equal requests are not merged: each has its own id, and both are answered below.
    EXPECT_NE(one, two);
    const auto teams = answers.waitFor<GetTeamsResp>(one);
    ASSERT_NE(teams, nullptr);
    ASSERT_EQ(teams->getTeams().size(), 2u);
    EXPECT_NE(answers.waitFor<GetTeamsResp>(two), nullptr);
    // Team t1 comes first although Sales sorts before Support, so the teams are not ordered by
    // name. The member check below relies on this position.
    const auto support = teams->getTeams().front();
    EXPECT_EQ(support->getId(), "t1");
    const auto members = answers.waitFor<GetTeamMembersResp>(engine().getTeamMembers(support, answers.callback()));
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(userIds(members->getParticipants()), std::vector<std::string>{"bob@example.org"});

    // The stored id is the SIP address without its scheme. An unknown address gives null here,
    // whereas the creating variant below returns a participant of the type passed in.
    EXPECT_EQ(engine().getParticipantFromSip("sip:bob@example.org")->getId(), "bob@example.org");
    EXPECT_EQ(engine().getParticipantFromSip("sip:nobody@example.org"), nullptr);
    const auto made = engine().getParticipantFromSipCreate("sip:new@example.org", SipPhone, "New", "Phone");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getType(), SipPhone);
    // Unknown ids give a null result from these direct lookups, not an exception, so callers have
    // to check for it.
    EXPECT_EQ(engine().getRoomFromRoomId("no-such-room"), nullptr);
    EXPECT_EQ(engine().getMessage("no-such-message"), nullptr);
    EXPECT_EQ(engine().getSipUsername("sip:bob@example.org"), "bob");
}

} // namespace
} // namespace vantorel::test
