// The phone book SELECT (its text and bound values for every filter combination, and what it
// selects), the test of a narrowing follow-up query and its answer from the previous result.

#include "handlers/directory/CachedSearch.h"

#include "PhonebookDatabase.h"

#include <gmock/gmock.h>
#include <stdexcept>

namespace vantorel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Compared character by character, so the tabs and the doubled spaces count. Its three
// placeholders take the capability, the flag for unregistered users, and the capability again.
// Users of a type other than 1 pass only for VOIP; those of type 1 pass if unregistered and the
// flag is set, or if registered with a device that has the capability. The text ends in a blank to
// which the filter pieces are appended.
const std::string kSelect =
    "SELECT u.id, u.server_userid, u.sipid, u.firstname, u.lastname, u.title, u.company, u.department, u."
    "fromPhonebook, u.lastupdate, CASE WHEN u.registered_vantorel IS NOT NULL THEN u.registered_vantorel "
    "ELSE 0 END as registered_vantorel, u.logoType, u.logoChecksum, CASE WHEN f.userid IS NULL THEN 0 ELS"
    "E 1 END as favorite, 0 as isMe, u.type, u.deleted FROM users u LEFT JOIN favorites f ON f.userid = u"
    ".id LEFT JOIN systems sys ON sys.domain = u.domain LEFT JOIN devices d ON d.userid = u.id LEFT JOIN "
    "capabilities c ON c.deviceid = d.id WHERE u.fromPhonebook = 1 AND u.id != sys.userid AND ((u.type !="
    " 1 AND ? = 'VOIP') OR (u.type = 1 \tAND (u.registered_vantorel = 0 AND ?) \t OR (u.registered_vantor"
    "el = 1 AND c.flag = ?))) ";

class PhonebookSelectTest : public PhonebookDatabase {
protected:
    // The statement compares each user with the account of the user's domain. Without an account
    // that comparison is NULL and filters the user out, so the own user has to be in place before
    // anything can be selected.
    PhonebookSelectTest() { ownUser("me@example.org"); }

    // The defaults ask for VOIP among registered users with no further filter, and relevance adds
    // no ORDER BY. Tests name only the fields that they change, which have to be given in the
    // order declared here.
    struct Filter {
        std::string capability = "VOIP";
        bool includeUnregistered = false;
        std::string company{};
        std::string department{};
        PhonebookSortOrder sortOrder = kRelevance;
        std::vector<int> types{};
    };

    DatabaseResult select(const Filter& filter) {
        return queryPhonebookUsers(*db, filter.capability, filter.includeUnregistered, filter.company,
                                   filter.department, filter.sortOrder, filter.types);
    }
    // Keeps the order of the rows, so the sorting tests can compare the result position by
    // position.
    std::vector<std::string> selectedIds(const Filter& filter) {
        std::vector<std::string> found;
        for (const auto& row : select(filter)) {
            found.push_back(row.getText("id"));
        }
        return found;
    }
    // The one statement that the select runs.
    StatementTrace::Statement statementOf(const Filter& filter) {
        // Clearing first leaves only the statements of this one select in the trace. If none was
        // recorded, an empty statement is returned instead of reading the front of an empty list,
        // and the comparison in the test then fails normally.
        statements.clear();
        select(filter);
        const auto run = statements.statements();
        EXPECT_EQ(run.size(), 1u);
        return run.empty() ? StatementTrace::Statement{} : run.front();
    }
};

TEST_F(PhonebookSelectTest, WithoutFiltersTheStatementIsTheBaseTextGroupedAndSorted) {
    // The base text ends in a blank and the grouping piece starts with one, so two blanks in a row
    // are expected when no filter lies between them.
    const auto byLastName = statementOf({.sortOrder = kLastName});
    EXPECT_EQ(byLastName.sql,
              kSelect + " GROUP BY u.id ORDER BY u.lastname || u.firstname || u.title COLLATE NOCASE ASC;");
    // The expanded text shows the bound values in place: the flag, here 0, stands between the two
    // uses of the capability.
    EXPECT_EQ(byLastName.expanded, withValues(byLastName.sql, {quoted("VOIP"), "0", quoted("VOIP")}));
}

TEST_F(PhonebookSelectTest, CompanyDepartmentAndTwoTypesBindInStatementOrder) {
    // The types are given as 2, 1 and must be bound in just that order, unsorted. They come last,
    // after the three values of the base text, the company and the department.
    const auto statement = statementOf({.capability = "MESSAGE",
                                        .includeUnregistered = true,
                                        .company = "Acme",
                                        .department = "Sales",
                                        .sortOrder = kFirstName,
                                        .types = {2, 1}});
    EXPECT_EQ(statement.sql, kSelect +
                                 "AND u.company = ? AND u.department = ?  AND u.type IN (?,?) GROUP BY u.id "
                                 "ORDER BY u.firstname || u.lastname || u.title COLLATE NOCASE ASC;");
    EXPECT_EQ(statement.expanded, withValues(statement.sql, {quoted("MESSAGE"), "1", quoted("MESSAGE"),
                                                             quoted("Acme"), quoted("Sales"), "2", "1"}));
}

// Runs 2 companies, 2 departments, 3 type lists and 4 sort orders against each other, 48
// statements in all. Each filter contributes a piece of text together with its literals, and an
// empty filter contributes neither.
TEST_F(PhonebookSelectTest, EveryFilterCombinationAddsItsPiecesAndValuesInOrder) {
    struct Piece {
        std::string text;
        std::vector<std::string> literals;
    };
    // The apostrophe appears doubled only in the expanded statement, while the statement text
    // itself keeps a placeholder. That shows the name is bound and not pasted into the SQL.
    const std::vector<std::pair<std::string, Piece>> companies{
        {"", {}}, {"O'Neil & Co", {"AND u.company = ? ", {"'O''Neil & Co'"}}}};
    const std::vector<std::pair<std::string, Piece>> departments{
        {"", {}}, {"Sales", {"AND u.department = ? ", {"'Sales'"}}}};
    // One placeholder is expected for each type. These pieces start with a blank, while the
    // company and department pieces end in one, which explains the doubled blanks where they meet.
    const std::vector<std::pair<std::vector<int>, Piece>> typeLists{
        {{}, {}},
        {{3}, {" AND u.type IN (?)", {"3"}}},
        {{1, 2, 3}, {" AND u.type IN (?,?,?)", {"1", "2", "3"}}}};
    // The value 7 is none of the named sort orders; like relevance it must leave the statement
    // without an ORDER BY.
    const std::vector<std::pair<PhonebookSortOrder, std::string>> orders{
        {kFirstName, " ORDER BY u.firstname || u.lastname || u.title COLLATE NOCASE ASC"},
        {kLastName, " ORDER BY u.lastname || u.firstname || u.title COLLATE NOCASE ASC"},
        {kRelevance, ""},
        {static_cast<PhonebookSortOrder>(7), ""}};
    int combination = 0;
    for (const auto& [company, companyPiece] : companies) {
        for (const auto& [department, departmentPiece] : departments) {
            for (const auto& [types, typesPiece] : typeLists) {
                for (const auto& [sortOrder, orderBy] : orders) {
                    ++combination;
                    // The counter varies the two remaining inputs without further loops. Over six
                    // steps it gives VOIP/0, MESSAGE/0, VOIP/1, MESSAGE/0, VOIP/0 and MESSAGE/1,
                    // so all four pairings occur.
                    const std::string capability = combination % 2 == 0 ? "MESSAGE" : "VOIP";
                    const bool includeUnregistered = combination % 3 == 0;
                    // Names the combination in each failure message, which would otherwise not
                    // tell which of the 48 statements differs.
                    SCOPED_TRACE("company '" + company + "', department '" + department + "', " +
                                 std::to_string(types.size()) + " types, order " +
                                 std::to_string(static_cast<int>(sortOrder)));
                    const auto statement =
                        statementOf({capability, includeUnregistered, company, department, sortOrder, types});
                    // The pieces follow a fixed order: company, department, types, grouping and
                    // then sorting. The values below are collected in the same order, since
                    // placeholders are filled by position.
                    EXPECT_EQ(statement.sql, kSelect + companyPiece.text + departmentPiece.text +
                                                 typesPiece.text + " GROUP BY u.id" + orderBy + ";");
                    std::vector<std::string> literals{quoted(capability), includeUnregistered ? "1" : "0",
                                                      quoted(capability)};
                    for (const Piece* piece : {&companyPiece, &departmentPiece, &typesPiece}) {
                        literals.insert(literals.end(), piece->literals.begin(), piece->literals.end());
                    }
                    EXPECT_EQ(statement.expanded, withValues(statement.sql, literals));
                }
            }
        }
    }
}

TEST_F(PhonebookSelectTest, TheOwnUserAndUsersOfADomainWithoutAccountAreNeverSelected) {
    // This row has the id of the account itself, so the inequality in the statement removes it.
    member("me", "My", "Self");
    member("ann", "Ann", "Lee");
    member("far", "Far", "Away");
    // No account belongs to other.org, so the left join yields NULL for its user id. Comparing
    // with NULL is not true, and the user drops out, even when unregistered users are included.
    sql("UPDATE users SET domain = 'other.org' WHERE id = 'far@example.org';");

    EXPECT_THAT(selectedIds({}), ElementsAre("ann@example.org"));
    EXPECT_THAT(selectedIds({.includeUnregistered = true}), ElementsAre("ann@example.org"));
}

TEST_F(PhonebookSelectTest, AUserMatchingThroughSeveralDevicesIsSelectedOnce) {
    member("ann", "Ann", "Lee");
    // Each matching capability of each device gives the join a further row for ann. Grouping by
    // the user id folds them into one; without it she would be listed several times.
    device("ann@example.org", {"VOIP", "MESSAGE"});
    device("ann@example.org", {"VOIP"});

    EXPECT_THAT(selectedIds({}), ElementsAre("ann@example.org"));
    EXPECT_THAT(selectedIds({.capability = "MESSAGE"}), ElementsAre("ann@example.org"));
}

TEST_F(PhonebookSelectTest, CapabilityRegistrationAndPhonebookStateDecideWhoIsSelected) {
    // One user for each branch of the condition: registered with both capabilities or with just
    // one, unregistered, of the types 2 and 3, and one that is not from the phone book. The last
    // has both capabilities and must still never appear.
    member("both", "Both", "A");
    store({.id = "voice@example.org", .sipId = "sip:voice@vrmq.example.org", .lastName = "B"});
    device("voice@example.org", {"VOIP"});
    store({.id = "text@example.org", .sipId = "sip:text@vrmq.example.org", .lastName = "C"});
    device("text@example.org", {"MESSAGE"});
    store({.id = "new@example.org", .sipId = "sip:new@vrmq.example.org", .lastName = "D", .registered = 0});
    store({.id = "phone@example.org", .sipId = "sip:phone@vrmq.example.org", .lastName = "E", .type = 2});
    store({.id = "room@example.org", .sipId = "sip:room@vrmq.example.org", .lastName = "F", .type = 3});
    store({.id = "chat@example.org",
           .sipId = "sip:chat@vrmq.example.org",
           .lastName = "G",
           .fromPhonebook = 0});
    device("chat@example.org", {"VOIP", "MESSAGE"});

    // The users of types 2 and 3 have no device stored here; asking for VOIP is enough to select
    // them.
    EXPECT_THAT(selectedIds({.capability = "VOIP"}),
                UnorderedElementsAre("both@example.org", "voice@example.org", "phone@example.org",
                                     "room@example.org"));
    // Only the unregistered user is added by the flag; the others stay the same.
    EXPECT_THAT(selectedIds({.capability = "VOIP", .includeUnregistered = true}),
                UnorderedElementsAre("both@example.org", "voice@example.org", "new@example.org",
                                     "phone@example.org", "room@example.org"));
    // With another capability the types 2 and 3 fall out altogether, and a registered user needs a
    // device with MESSAGE.
    EXPECT_THAT(selectedIds({.capability = "MESSAGE"}),
                UnorderedElementsAre("both@example.org", "text@example.org"));
    // The unregistered user comes back although no device with MESSAGE was stored for it: the flag
    // alone decides for users who are not registered.
    EXPECT_THAT(selectedIds({.capability = "MESSAGE", .includeUnregistered = true}),
                UnorderedElementsAre("both@example.org", "text@example.org", "new@example.org"));
}

TEST_F(PhonebookSelectTest, CompanyDepartmentAndTypesNarrowTheSelection) {
    member("ann", "Ann", "Lee", "Acme", "Sales");
    member("bob", "Bob", "Ray", "Acme", "Legal");
    member("cyd", "Cyd", "Roe", "Initech", "Sales");
    // Has a company but no department, and a type other than 1. It therefore shows up in the
    // company filter and is missing from the department filter.
    store({.id = "phone@example.org", .sipId = "sip:phone@vrmq.example.org", .company = "Acme", .type = 2});

    EXPECT_THAT(selectedIds({.company = "Acme"}),
                UnorderedElementsAre("ann@example.org", "bob@example.org", "phone@example.org"));
    EXPECT_THAT(selectedIds({.department = "Sales"}),
                UnorderedElementsAre("ann@example.org", "cyd@example.org"));
    EXPECT_THAT(selectedIds({.company = "Acme", .department = "Sales"}), ElementsAre("ann@example.org"));
    EXPECT_THAT(selectedIds({.company = "Acme", .types = {2}}), ElementsAre("phone@example.org"));
    // No user of type 3 is stored, which does no harm: the list accepts any of its types, and only
    // the user of type 2 is left out.
    EXPECT_THAT(selectedIds({.types = {1, 3}}),
                UnorderedElementsAre("ann@example.org", "bob@example.org", "cyd@example.org"));
}

TEST_F(PhonebookSelectTest, SortOrdersJoinTheNamesAndTitleWithoutRegardToCase) {
    store(
        {.id = "a@example.org", .sipId = "sip:a@vrmq.example.org", .firstName = "beth", .lastName = "Zorn"});
    store(
        {.id = "b@example.org", .sipId = "sip:b@vrmq.example.org", .firstName = "Adam", .lastName = "young"});
    store({.id = "c@example.org",
           .sipId = "sip:c@vrmq.example.org",
           .firstName = "Beth",
           .lastName = "Ames",
           .title = "Dr"});
    store(
        {.id = "d@example.org", .sipId = "sip:d@vrmq.example.org", .firstName = "Beth", .lastName = "Ames"});
    // Without a VOIP device these registered users would not pass the default capability filter,
    // and there would be nothing to sort.
    for (const char* id : {"a@example.org", "b@example.org", "c@example.org", "d@example.org"}) {
        device(id, {"VOIP"});
    }

    // First name order compares "bethZorn", "Adamyoung", "BethAmesDr" and "BethAmes".
    EXPECT_THAT(selectedIds({.sortOrder = kFirstName}),
                ElementsAre("b@example.org", "d@example.org", "c@example.org", "a@example.org"));
    // The joined texts are "Zornbeth", "youngAdam", "AmesBethDr" and "AmesBeth". Ignoring case
    // puts "young" before "Zorn", where a comparison by byte value would put the capital Z first.
    // The title only matters between the two Ames, and the shorter text comes first.
    EXPECT_THAT(selectedIds({.sortOrder = kLastName}),
                ElementsAre("d@example.org", "c@example.org", "b@example.org", "a@example.org"));
}

TEST_F(PhonebookSelectTest, RowsCarryFavouriteAndNeverTheOwnUserMark) {
    member("ann", "Ann", "Lee");
    member("bob", "Bob", "Ray");
    db->addFavorite("bob@example.org");

    // Sorting by first name fixes the positions: ann is row 0 and bob row 1.
    const auto rows = select({.sortOrder = kFirstName});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].getInt("favorite"), 0);
    EXPECT_EQ(rows[1].getInt("favorite"), 1);
    // The statement selects a constant 0 for this column, as the own user is never among the rows.
    EXPECT_EQ(rows[1].getInt("isMe"), 0);
    EXPECT_EQ(rows[1].getText("sipid"), "sip:bob@vrmq.example.org");
}

// ---- the narrowing query ----------------------------------------------------------------

class CachedSearchTest : public PhonebookDatabase {
protected:
    // Returns the participant and leaves it in the cache as well. The second part matters, since a
    // follow-up query looks its candidates up there and fails if one is gone.
    std::shared_ptr<Participant> cached(const std::string& userId) {
        return cache
            .get(userId,
                 [&] {
                     // The messenger pointer is empty, so the participants in these tests have
                     // only the database to work with.
                     return std::make_shared<Participant>(UserId, userId, db, std::weak_ptr<MessengerImpl>());
                 })
            .participant;
    }
    // The default order by last name makes a follow-up keep the candidates' order; only relevance
    // ranks them anew.
    static std::shared_ptr<PhonebookQuery> query(const std::string& searchText,
                                                 PhonebookSortOrder sortOrder = kLastName) {
        auto made = std::make_shared<PhonebookQuery>();
        made->searchText = searchText;
        made->sortOrder = sortOrder;
        return made;
    }

    ParticipantCache cache;
};

TEST_F(CachedSearchTest, AFollowUpQualifiesOnlyWithEqualFiltersAndAnExtendedSearchText) {
    PhonebookQuery previous;
    previous.types = {1, 2};
    previous.company = "Acme";
    previous.department = "Sales";
    previous.searchText = "jo";
    // The result list can stay empty, because whether a follow-up qualifies depends on the two
    // queries alone.
    const CachedSearch search({}, previous);

    struct Case {
        const char* change;
        std::function<void(PhonebookQuery&)> apply;
        bool qualifies;
    };
    // The previous text is "jo": "joh" and "jo smith" begin with it and qualify, while "j", "ja"
    // and "Joh" do not. All other fields have to be equal. For the capability that covers both the
    // field and the filter set with it, so even setting the filter to VOIP disqualifies.
    const std::vector<Case> cases{
        {"same query", [](PhonebookQuery&) {}, true},
        {"one more letter", [](PhonebookQuery& q) { q.searchText = "joh"; }, true},
        {"a blank and a word more", [](PhonebookQuery& q) { q.searchText = "jo smith"; }, true},
        {"shorter text", [](PhonebookQuery& q) { q.searchText = "j"; }, false},
        {"empty text", [](PhonebookQuery& q) { q.searchText = ""; }, false},
        {"other case", [](PhonebookQuery& q) { q.searchText = "Joh"; }, false},
        {"differs inside", [](PhonebookQuery& q) { q.searchText = "ja"; }, false},
        {"company", [](PhonebookQuery& q) { q.company = "Initech"; }, false},
        {"department", [](PhonebookQuery& q) { q.department = ""; }, false},
        {"types in another order",
         [](PhonebookQuery& q) {
             // The lists are compared in order, so the same two types the other way round count as
             // a different filter.
             q.types = {2, 1};
         },
         false},
        {"fewer types", [](PhonebookQuery& q) { q.types = {1}; }, false},
        {"field mask", [](PhonebookQuery& q) { q.searchFieldMask = 127; }, false},
        {"case flag", [](PhonebookQuery& q) { q.caseSensitive = true; }, false},
        {"unregistered flag", [](PhonebookQuery& q) { q.includeUnregistered = true; }, false},
        {"sort order", [](PhonebookQuery& q) { q.sortOrder = kRelevance; }, false},
        {"capability filter", [](PhonebookQuery& q) { q.setCapability(MESSAGE); }, false},
        {"capability without filter", [](PhonebookQuery& q) { q.capability = MESSAGE; }, false},
        {"capability filter on VOIP", [](PhonebookQuery& q) { q.setCapability(VOIP); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Each case starts from a fresh copy of the previous query and changes one thing, so a
        // failure points to the field named in the trace.
        auto next = std::make_shared<PhonebookQuery>(previous);
        c.apply(*next);
        EXPECT_EQ(search.isSubSetQuery(next), c.qualifies);
    }
}

TEST_F(CachedSearchTest, AnEmptyPreviousSearchTextQualifiesAnyText) {
    // Every text starts with the empty one. The remaining fields match because the helper changes
    // only the text and the sort order, and its order by last name equals the one a new query has.
    const CachedSearch search({}, PhonebookQuery());
    EXPECT_TRUE(search.isSubSetQuery(query("x")));
    EXPECT_TRUE(search.isSubSetQuery(query("")));
}

TEST_F(CachedSearchTest, TheFollowUpKeepsTheMatchesOfThePreviousResultInItsOrderWithoutSql) {
    member("john", "John", "Smith");
    member("joan", "Joan", "Baker");
    member("jim", "Jim", "Jones");
    // The candidates are deliberately out of order by last name: Smith, Baker, Jones. The expected
    // results keep this order, which shows that the follow-up does not sort again.
    const CachedSearch search(
        {cached("john@example.org"), cached("joan@example.org"), cached("jim@example.org")}, *query("j"));
    // Storing the users and filling the cache may run SQL of their own, so the trace is emptied
    // just before the follow-ups.
    statements.clear();

    // Jim matches "jo" through his last name Jones, and falls out once the text becomes "joh".
    EXPECT_THAT(ids(search.doSubSetQuery(query("jo"), cache)),
                ElementsAre("john@example.org", "joan@example.org", "jim@example.org"));
    EXPECT_THAT(ids(search.doSubSetQuery(query("joh"), cache)), ElementsAre("john@example.org"));
    EXPECT_THAT(ids(search.doSubSetQuery(query("xyz"), cache)), IsEmpty());
    // Covers all three follow-ups together, including the one without a match: none may touch the
    // database.
    EXPECT_EQ(statements.size(), 0u);
}

TEST_F(CachedSearchTest, ByRelevanceTheBestMatchComesFirst) {
    member("amy", "Amy", "Johnson");
    member("john", "John", "Smith");
    // The candidates start with amy, so the relevance result below can only come from ranking: the
    // whole first name "John" beats the beginning of "Johnson".
    const CachedSearch search({cached("amy@example.org"), cached("john@example.org")},
                              *query("", kRelevance));

    EXPECT_THAT(ids(search.doSubSetQuery(query("john", kRelevance), cache)),
                ElementsAre("john@example.org", "amy@example.org"));
    // The same candidates and text by last name keep the given order, so ranking is tied to the
    // relevance order.
    EXPECT_THAT(ids(search.doSubSetQuery(query("john", kLastName), cache)),
                ElementsAre("amy@example.org", "john@example.org"));
}

// The narrowing search takes its candidates in the previous result's order, the full search
// in the database's: equal scores go by user id either way, so the list keeps its order.
TEST_F(CachedSearchTest, ByRelevanceEqualScoresGoByUserIdWhateverTheCandidateOrder) {
    // Both users match "jo" through the same first name and score alike, leaving only the user id
    // to decide. Running both candidate orders makes sure that the result does not just repeat the
    // input.
    member("bob", "Jo", "Baker");
    member("amy", "Jo", "Adams");
    for (const auto& candidates : {std::vector{cached("bob@example.org"), cached("amy@example.org")},
                                   std::vector{cached("amy@example.org"), cached("bob@example.org")}}) {
        const CachedSearch search(candidates, *query("", kRelevance));
        EXPECT_THAT(ids(search.doSubSetQuery(query("jo", kRelevance), cache)),
                    ElementsAre("amy@example.org", "bob@example.org"));
    }
}

// A text that ends inside a UTF-8 sequence was searched with a stand-in for its last bytes.
TEST_F(CachedSearchTest, APreviousTextThatEndsInsideACodePointDoesNotQualify) {
    // The byte C3 opens a two-byte sequence that A9 completes. Byte by byte the old text is a
    // beginning of the new one, so a plain prefix test would accept it; the cut sequence has to be
    // noticed separately.
    const CachedSearch broken({}, *query("Jos\xC3"));
    EXPECT_FALSE(broken.isSubSetQuery(query("Jos\xC3\xA9")));
    // This text ends between two characters, so adding the complete two-byte letter is an ordinary
    // extension and qualifies.
    const CachedSearch whole({}, *query("Jos"));
    EXPECT_TRUE(whole.isSubSetQuery(query("Jos\xC3\xA9")));
}

TEST_F(CachedSearchTest, TheFollowUpAnswersWithTheCachedParticipantWhichMayBeNewer) {
    member("john", "John", "Smith");
    // The search holds on to this object, while the cache drops it below and then builds another
    // from the updated row.
    const auto old = cached("john@example.org");
    const CachedSearch search({old}, *query("j"));
    cache.invalidate("john@example.org");
    sql("UPDATE users SET title = 'Dr' WHERE id = 'john@example.org';");
    const auto newer = cached("john@example.org");

    const auto result = search.doSubSetQuery(query("jo"), cache);
    ASSERT_EQ(result.size(), 1u);
    // Compares the pointers: the previous result only supplies the user ids, and the answer
    // consists of the objects now in the cache, with the title "Dr" that was stored after the
    // first search.
    EXPECT_EQ(result[0], newer);
    EXPECT_EQ(result[0]->getTitle(), "Dr");
}

TEST_F(CachedSearchTest, APreviousUserThatLeftTheCacheFailsTheFollowUp) {
    member("john", "John", "Smith");
    const CachedSearch search({cached("john@example.org")}, *query("j"));

    // Invalidating without an id removes john as well, although the search still holds his object.
    cache.invalidate(std::nullopt);

    try {
        // A candidate missing from the cache makes the follow-up throw instead of returning a list
        // that silently lacks a user.
        search.doSubSetQuery(query("jo"), cache);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Phonebook updated since search");
    }
    // The failed follow-up must not put the old object back into the cache, where later queries
    // would find outdated data.
    EXPECT_FALSE(cache.find("john@example.org"));
}

} // namespace
} // namespace vantorel::test
