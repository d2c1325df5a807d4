// User, team, favourite and capability queries: person rows, persons met outside the phone
// book, capabilities over a person's devices, logo addresses, data requests, favourites,
// teams, emergency lists and conference domains.

#include "QueryFixture.h"

#include <gmock/gmock.h>
#include <map>

namespace vantorel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// The helpers write rows with plain SQL, so a test can set columns that insertUser gets no value
// for, such as title, server_userid or a fixed lastupdate.
class UserQueries : public QueryTest {
protected:
    void account() {
        sql("INSERT INTO systems (domain, name, userid) VALUES ('example.org', 'Example', "
            "'me@example.org');");
    }
    void phonebookPerson(const std::string& id, const std::string& firstName, const std::string& lastName,
                         const std::string& domain = "example.org") {
        sql("INSERT INTO users (id, domain, fromPhonebook, firstname, lastname, title, sipid, server_userid, "
            "registered_vantorel, lastupdate, type) VALUES (?1, ?2, 1, ?3, ?4, 'Dr', 'sip:' || ?1, 'srv-' || "
            "?1, "
            "NULL, 5, 2);",
            {id, domain, firstName, lastName});
    }
};

TEST_F(UserQueries, PersonRowsTellFavouriteOwnUserAndReadMissingRegistrationAsZero) {
    account();
    phonebookPerson("me@example.org", "Me", "Myself");
    phonebookPerson("pb@example.org", "Pat", "Book");
    phonebookPerson("me@other.org", "Far", "Away", "other.org");
    // Pat gets a registration and a favourite entry, while the own user keeps the stored NULL and
    // no entry, so both outcomes of each column are covered.
    sql("UPDATE users SET registered_vantorel = 1 WHERE id = 'pb@example.org';");
    db->addFavorite("pb@example.org");

    const DatabaseResult me = db->getUser("me@example.org");
    ASSERT_EQ(me.size(), 1u);
    // ElementsAre also fixes the order of the columns. registered_talk and registered_messages are
    // not among them, so a test that needs those two must read the table itself.
    EXPECT_THAT(columnNames(me[0]),
                ElementsAre("id", "server_userid", "sipid", "firstname", "lastname", "title", "company",
                            "department", "fromPhonebook", "lastupdate", "registered_vantorel", "logoType",
                            "logoChecksum", "favorite", "isMe", "type", "deleted"));
    // The row holds NULL here, yet the result carries a value of type 1 that reads as 0, so the
    // type is checked as well as the number.
    EXPECT_EQ(me[0].getType("registered_vantorel"), 1);
    EXPECT_EQ(me[0].getInt("registered_vantorel"), 0);
    EXPECT_EQ(me[0].getInt("isMe"), 1);
    EXPECT_EQ(me[0].getInt("favorite"), 0);
    EXPECT_EQ(me[0].getText("sipid"), "sip:me@example.org");

    const DatabaseResult pat = db->getUserBySipId("SIP:PB@EXAMPLE.ORG");
    ASSERT_EQ(pat.size(), 1u);
    EXPECT_EQ(pat[0].getText("id"), "pb@example.org");
    EXPECT_EQ(pat[0].getInt("registered_vantorel"), 1);
    EXPECT_EQ(pat[0].getInt("favorite"), 1);
    EXPECT_EQ(pat[0].getInt("isMe"), 0);
    // Only a person of the account's own domain can be the own user.
    EXPECT_EQ(getFirstRowInt(db->getUser("me@other.org"), "isMe"), 0);
    EXPECT_TRUE(db->getUser("nobody@example.org").empty());
}

// insertUser on an existing id starts the row afresh instead of merging into it: lastupdate falls
// from 5 to 0, type from 2 to 1, and the title is lost.
TEST_F(UserQueries, PersonMetOutsideThePhoneBookReplacesAStoredRow) {
    phonebookPerson("pb@example.org", "Pat", "Book");
    // These flags are moved away from their default 0 first; otherwise a row that kept its old
    // values would look the same as a replaced one.
    sql("UPDATE users SET registered_talk = 1, registered_messages = 1, deleted = 1 WHERE id = "
        "'pb@example.org';");
    db->insertUser("pb@example.org", "example.org", "Patricia", "Book", "sip:pat@example.org", 1);

    const DatabaseResultRow row = db->getUser("pb@example.org").at(0);
    EXPECT_EQ(row.getText("firstname"), "Patricia");
    EXPECT_EQ(row.getText("sipid"), "sip:pat@example.org");
    EXPECT_EQ(row.getText("server_userid"), "");
    EXPECT_EQ(row.getInt("fromPhonebook"), 0);
    EXPECT_TRUE(row.isNull("title"));
    EXPECT_EQ(row.getInt("lastupdate"), 0);
    EXPECT_EQ(row.getInt("type"), 1);
    EXPECT_EQ(row.getInt("deleted"), 0);
    // Counted in the table because getUser leaves out two of these columns. NULL = 0 is not true
    // in SQL, so the count of 1 also shows that the helper's NULL became a real 0.
    EXPECT_EQ(
        rowCount("users", "registered_talk = 0 AND registered_messages = 0 AND registered_vantorel = 0"), 1);
}

// User u1 has two devices. AUDIO is on both, 2 of 2, and gives ALL; VIDEO is on device 1 alone, 1
// of 2, and gives ANY. A single device, as for u2, is enough for ALL.
TEST_F(UserQueries, CapabilityIsAllWhenEveryDeviceHasItElseAny) {
    sql("INSERT INTO devices (id, userid) VALUES (1, 'u1'), (2, 'u1'), (3, 'u2');");
    sql("INSERT INTO capabilities (deviceid, flag) VALUES (1, 'VIDEO'), (1, 'AUDIO'), (2, 'AUDIO'), (3, "
        "'CHAT');");

    // Collecting the rows in a map keyed by flag makes the comparison independent of the order in
    // which the query returns them.
    const auto support = [&](const std::string& userId) {
        std::map<std::string, std::string> flags;
        for (const auto& row : db->getUserCapabilities(userId)) {
            flags[row.getText("capability_flag")] = row.getText("support");
        }
        return flags;
    };
    EXPECT_EQ(support("u1"), (std::map<std::string, std::string>{{"AUDIO", "ALL"}, {"VIDEO", "ANY"}}));
    EXPECT_EQ(support("u2"), (std::map<std::string, std::string>{{"CHAT", "ALL"}}));
    EXPECT_TRUE(support("u3").empty());
}

TEST_F(UserQueries, LogoAddressComesFromTheDomainsImageEndpoint) {
    // The second endpoint belongs to the same domain but to another functionality, so the query
    // must choose by both. The image address holds the placeholder twice to show that each
    // occurrence is replaced.
    sql("INSERT INTO server_endpoints (domain, functionality, method, url) VALUES ('example.org', 'image', "
        "'GET', "
        "'https://img.example.org/:userid/logo?u=:userid'), ('example.org', 'other', 'GET', "
        "'https://x/:userid');");
    db->insertUser("u1@example.org", "example.org", "U", "One", "sip:u1@example.org", 1);
    db->insertUser("u2@other.org", "other.org", "U", "Two", "sip:u2@other.org", 1);

    EXPECT_THAT(texts(db->getUserLogoUrl("u1@example.org"), "logoUrl"),
                ElementsAre("https://img.example.org/u1@example.org/logo?u=u1@example.org"));
    // A known person whose domain has no image endpoint still gives one row, with a NULL address;
    // an unknown person gives no row. Callers can tell the two apart by the size of the result.
    const DatabaseResult noEndpoint = db->getUserLogoUrl("u2@other.org");
    ASSERT_EQ(noEndpoint.size(), 1u);
    EXPECT_TRUE(noEndpoint[0].isNull("logoUrl"));
    EXPECT_TRUE(db->getUserLogoUrl("nobody@example.org").empty());
}

TEST_F(UserQueries, DataRequestsRunFromNeverToRequestedToTheDownloadTime) {
    for (const char* id : {"a", "b", "c"}) {
        db->insertUser(id, "example.org", "F", "L", std::string("sip:") + id, 1);
    }
    phonebookPerson("pb", "Pat", "Book");
    // With the helper's 5 this person could be passed over for lastupdate alone. At 0 the row is
    // still left out, so another trait, such as being from the phone book, must exclude it.
    sql("UPDATE users SET lastupdate = 0 WHERE id = 'pb';");
    EXPECT_THAT(texts(db->getLimitedUsers(10), "id"), UnorderedElementsAre("a", "b", "c"));
    EXPECT_EQ(db->getLimitedUsers(2).size(), 2u);

    db->markUserDataRequested("a");
    // The two clock readings enclose the update, so the stored time can be checked in milliseconds
    // without knowing its exact value.
    const std::int64_t before = nowMs();
    db->markUserDataUpdated("b");
    const std::int64_t after = nowMs();
    const std::int64_t updated = getFirstRowInt(db->getUser("b"), "lastupdate");
    EXPECT_GE(updated, before);
    EXPECT_LE(updated, after);

    const DatabaseResult limited = db->getLimitedUsers(10);
    // Only b, whose data has arrived, drops out. A person who is merely marked as requested is
    // still returned.
    EXPECT_THAT(texts(limited, "id"), UnorderedElementsAre("a", "c"));
    // The reset takes a back to 0 but must leave the download time of b alone, or finished
    // downloads would be asked for again.
    db->resetUserDataRequests();
    EXPECT_EQ(getFirstRowInt(db->getUser("a"), "lastupdate"), 0);
    EXPECT_EQ(getFirstRowInt(db->getUser("b"), "lastupdate"), updated);

    // Deleting a person sets a flag; the row stays and getUser still finds it.
    db->markUserDeleted("c");
    EXPECT_EQ(getFirstRowInt(db->getUser("c"), "deleted"), 1);
    EXPECT_EQ(getFirstRowInt(db->getUser("a"), "deleted"), 0);
}

// Comparing bytes would put Bob Young before anna, as B is 66 and a is 97. Without regard to case
// anna comes first, and bob and Bob tie, so the last names decide: Adams before Young.
TEST_F(UserQueries, FavouritesAreKnownPhoneBookPersonsSortedWithoutRegardToCase) {
    phonebookPerson("anna", "anna", "Zed");
    phonebookPerson("bobY", "Bob", "Young");
    phonebookPerson("bobA", "bob", "Adams");
    phonebookPerson("carl", "Carl", "Xu");
    db->insertUser("met", "example.org", "Aaron", "Met", "sip:met", 1);
    for (const char* id : {"anna", "bobY", "bobA", "met", "unknown"}) {
        db->addFavorite(id);
    }
    // Adding the same person twice must neither fail nor list her twice.
    db->addFavorite("anna");

    EXPECT_EQ(db->isFavorite("anna"), 1);
    EXPECT_EQ(db->isFavorite("carl"), 0);
    // The favorites table accepts an id without a person row, as the count below shows, but
    // isFavorite reports 1 only when the person is known too.
    EXPECT_EQ(db->isFavorite("unknown"), 0);
    EXPECT_EQ(rowCount("favorites", "userid = 'unknown'"), 1);

    const DatabaseResult byFirstName = db->getFavoritesByFirstName();
    EXPECT_THAT(texts(byFirstName, "id"), ElementsAre("anna", "bobA", "bobY"));
    EXPECT_THAT(ints(byFirstName, "favorite"), ElementsAre(1, 1, 1));
    ASSERT_FALSE(byFirstName.empty());
    // Favourites have the same columns in the same order as getUser, so one reader can handle both
    // results.
    EXPECT_EQ(columnNames(byFirstName[0]), columnNames(db->getUser("anna").at(0)));
    EXPECT_THAT(texts(db->getFavoritesByLastName(), "id"), ElementsAre("bobA", "bobY", "anna"));

    db->removeFavorite("anna");
    EXPECT_EQ(db->isFavorite("anna"), 0);
    EXPECT_THAT(texts(db->getFavoritesByFirstName(), "id"), ElementsAre("bobA", "bobY"));
}

TEST_F(UserQueries, TeamsEmergencyListsMembersAndConferenceDomains) {
    sql("INSERT INTO lists (id, domain, type, name, server_defined) VALUES ('t1', 'example.org', 'team', "
        "'Alpha', 1), "
        "('t2', 'example.org', 'team', 'Beta', 1), ('e1', 'example.org', 'emergency', 'Help', 1);");
    for (const char* id : {"u1", "u2", "u3"}) {
        db->insertUser(id, "example.org", "F", "L", std::string("sip:") + id, 1);
    }
    sql("INSERT INTO users_lists (userid, listid) VALUES ('u1', 't1'), ('u2', 't1'), ('u3', 'e1');");

    const DatabaseResult team = db->getTeam("t1");
    ASSERT_EQ(team.size(), 1u);
    EXPECT_EQ(team[0].getText("listid"), "t1");
    EXPECT_EQ(team[0].getText("listname"), "Alpha");
    // getTeam looks at the list type, so the id of an emergency list finds nothing. getTeamMembers
    // does not, and returns u3 for e1 further down.
    EXPECT_TRUE(db->getTeam("e1").empty());
    EXPECT_THAT(texts(db->getTeams(), "listname"), UnorderedElementsAre("Alpha", "Beta"));
    EXPECT_THAT(texts(db->getEmergencyLists(), "listid"), ElementsAre("e1"));
    EXPECT_THAT(texts(db->getTeamMembers("t1"), "sipid"), UnorderedElementsAre("sip:u1", "sip:u2"));
    EXPECT_THAT(texts(db->getTeamMembers("e1"), "id"), ElementsAre("u3"));

    // c2 is inserted before c1 so that the expected order, c2 then c1, differs from a sort by id
    // or by domain.
    sql("INSERT INTO conference_domains (id, domain) VALUES ('c2', 'conf2.example.org'), ('c1', "
        "'conf1.example.org');");
    EXPECT_THAT(texts(db->getConferenceDomains(), "id"), ElementsAre("c2", "c1"));
    EXPECT_THAT(texts(db->getConferenceDomains(), "domain"),
                ElementsAre("conf2.example.org", "conf1.example.org"));
}

} // namespace
} // namespace vantorel::test
