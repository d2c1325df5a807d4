// The phone book handler on a keyed main database: phone book queries with their filters and
// logs, the narrowing query answered from the previous result without SQL, participant
// look-ups by user id (cached) and SIP id (not cached), creating unknown users, teams,
// conference domains, filling and dropping the participant cache, and all of it from several
// threads at once. The engine does not exist yet: the handler runs without one.

#include "handlers/directory/PhonebookHandler.h"

#include "DataImageBuilder.h"
#include "PhonebookDatabase.h"
#include "QueuingThread.h"
#include "communication-sdk/ConferenceDomain.h"
#include "communication-sdk/Team.h"
#include "handlers/directory/CachedSearch.h"
#include "handlers/directory/PhonebookMembers.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <gmock/gmock.h>
#include <stdexcept>
#include <thread>

namespace vantorel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The levels at which the tests expect the handler's log lines; a line with the right text at
// another level does not count.
constexpr int kWarningLevel = 1;
constexpr int kInfoLevel = 2;
constexpr int kDetailLevel = 3;

class PhonebookHandlerTest : public PhonebookDatabase {
protected:
    PhonebookHandlerTest() {
        // The signed-in user is in the phone book as well, yet the searches below find only the
        // other four.
        ownUser("me@example.org");
        member("me", "My", "Self");
        member("john", "John", "Smith", "Acme", "Sales");
        member("joan", "Joan", "Baker", "Acme", "Legal");
        member("jim", "Jim", "Jones", "Initech", "Sales");
        member("ada", "Ada", "Lovelace", "Initech", "Research");
        handler->setDatabase(db);
    }

    static std::shared_ptr<PhonebookQuery> query(const std::string& searchText,
                                                 const std::function<void(PhonebookQuery&)>& change = {}) {
        // The change runs after the search text is set, so it may replace the text too, as some
        // filter changes further down do.
        auto made = std::make_shared<PhonebookQuery>();
        made->searchText = searchText;
        if (change) {
            change(*made);
        }
        return made;
    }
    std::vector<std::string> search(const std::shared_ptr<PhonebookQuery>& made) {
        return ids(handler->getUsersInPhonebook(made));
    }
    // The statements that the operation runs.
    std::size_t statementsOf(const std::function<void()>& operation) {
        // Clears the trace first and then counts every statement, not only phone book selects. A
        // count of 0 therefore means that the database was not touched at all.
        statements.clear();
        operation();
        return statements.size();
    }
    std::int64_t userCount() { return getFirstRowInt(sql("SELECT COUNT(*) AS n FROM users;"), "n"); }
    std::string column(const std::string& userId, const std::string& name) {
        // A column name cannot be bound as a parameter, so it is joined into the SQL; the callers
        // pass literals. The cast lets number columns be compared as text, such as "1" for a flag.
        return getFirstRowText(
            sql("SELECT CAST(" + name + " AS TEXT) AS v FROM users WHERE id = ?;", {userId}), "v");
    }

    // Held by a pointer so that a test can end the handler early with reset() and look at what is
    // left.
    std::shared_ptr<PhonebookHandler> handler = std::make_shared<PhonebookHandler>();
};

// ---- phone book queries -----------------------------------------------------------------

TEST_F(PhonebookHandlerTest, WithoutSearchTextTheResultIsTheSelectedRowsInTheirOrder) {
    // A query that sets no sort order sorts by last name: Baker, Jones, Lovelace, Smith.
    EXPECT_THAT(search(query("")),
                ElementsAre("joan@example.org", "jim@example.org", "ada@example.org", "john@example.org"));
    EXPECT_THAT(search(query("", [](PhonebookQuery& q) { q.sortOrder = kFirstName; })),
                ElementsAre("ada@example.org", "jim@example.org", "joan@example.org", "john@example.org"));

    // Without ORDER BY the rows come as the database yields them.
    std::vector<std::string> yielded;
    // The same select, run directly with the values that an unfiltered query leads to, gives the
    // order to compare with.
    for (const auto& row : queryPhonebookUsers(*db, "VOIP", false, "", "", kRelevance, {})) {
        yielded.push_back(row.getText("id"));
    }
    EXPECT_EQ(search(query("", [](PhonebookQuery& q) { q.sortOrder = kRelevance; })), yielded);
    // The two blanks after the number are part of the text. Results narrowed from the previous one
    // are logged with a single blank, so the text also tells which way an answer came.
    EXPECT_TRUE(log.mentionsAtLevel(kInfoLevel, "Found 4  users in "));
}

TEST_F(PhonebookHandlerTest, ASearchTextKeepsTheMatchesInSortOrderOrBestFirstByRelevance) {
    // Jim is found by his last name, Jones, and stands between Baker and Smith because the sort
    // goes by last name, not by how well the text matched.
    EXPECT_THAT(search(query("jo")), ElementsAre("joan@example.org", "jim@example.org", "john@example.org"));
    // Smith's "S" costs nothing, Jones' late "s" more, and Research, a department, most.
    EXPECT_THAT(search(query("s", [](PhonebookQuery& q) { q.sortOrder = kRelevance; })),
                ElementsAre("john@example.org", "jim@example.org", "ada@example.org"));
    // The same three users as by relevance, now ordered Jones, Lovelace, Smith. Joan Baker of
    // Legal at Acme has no s in her fields.
    EXPECT_THAT(search(query("s")), ElementsAre("jim@example.org", "ada@example.org", "john@example.org"));
    EXPECT_TRUE(log.mentionsAtLevel(kInfoLevel, "Found 3  users in "));
}

TEST_F(PhonebookHandlerTest, TypingOnRunsTheSelectOnceAndNarrowsThePreviousResultWithoutSql) {
    // The whole first search costs one statement, and the check after it shows that this one is
    // the phone book select.
    EXPECT_EQ(statementsOf([&] {
                  EXPECT_THAT(search(query("j")),
                              ElementsAre("joan@example.org", "jim@example.org", "john@example.org"));
              }),
              1u);
    EXPECT_EQ(phonebookSelects(), 1u);

    // Each text extends the one before it or repeats it. A repeated "john" is answered without SQL
    // too, and so is a text that leaves nobody.
    const std::vector<std::pair<std::string, std::vector<std::string>>> keystrokes{
        {"jo", {"joan@example.org", "jim@example.org", "john@example.org"}},
        {"joh", {"john@example.org"}},
        {"john", {"john@example.org"}},
        {"john", {"john@example.org"}},
        {"john x", {}},
    };
    for (const auto& keystroke : keystrokes) {
        const auto& text = keystroke.first;
        const auto& expected = keystroke.second;
        SCOPED_TRACE(text);
        // Several keystrokes find the same number of users, so an older line would satisfy the
        // check below if the log were not emptied.
        log.clear();
        EXPECT_EQ(statementsOf([&] { EXPECT_EQ(search(query(text)), expected); }), 0u);
        EXPECT_TRUE(
            log.mentionsAtLevel(kInfoLevel, "Found " + std::to_string(expected.size()) + " users in "));
    }
}

TEST_F(PhonebookHandlerTest, AnyChangeOfFilterOrATextThatDoesNotExtendThePreviousOneRunsTheSelectAgain) {
    // Each entry changes one thing against the query "jo". The last one shows that the texts are
    // compared exactly: "Jon" does not extend "jo", although the search itself ignores case.
    const std::vector<std::pair<const char*, std::function<void(PhonebookQuery&)>>> changes{
        {"company", [](PhonebookQuery& q) { q.company = "Acme"; }},
        {"department", [](PhonebookQuery& q) { q.department = "Sales"; }},
        {"types", [](PhonebookQuery& q) { q.types = {1}; }},
        {"capability", [](PhonebookQuery& q) { q.setCapability(MESSAGE); }},
        {"unregistered flag", [](PhonebookQuery& q) { q.includeUnregistered = true; }},
        {"sort order", [](PhonebookQuery& q) { q.sortOrder = kFirstName; }},
        {"field mask", [](PhonebookQuery& q) { q.searchFieldMask = 127; }},
        {"case flag", [](PhonebookQuery& q) { q.caseSensitive = true; }},
        {"shorter text", [](PhonebookQuery& q) { q.searchText = "j"; }},
        {"other text", [](PhonebookQuery& q) { q.searchText = "ja"; }},
        {"other case", [](PhonebookQuery& q) { q.searchText = "Jon"; }},
    };
    for (const auto& [change, apply] : changes) {
        SCOPED_TRACE(change);
        // Sets the previous result afresh for every change, so that each one is measured against
        // "jo" and not against the change before it.
        search(query("jo"));
        // The select of the preparing search must not count.
        statements.clear();
        search(query("jo", apply));
        EXPECT_EQ(phonebookSelects(), 1u);
    }
}

TEST_F(PhonebookHandlerTest, TheFilterIsLoggedAndADepartmentAloneStillFilters) {
    struct Case {
        std::string company;
        std::string department;
        const char* logged;
        std::vector<std::string> found;
    };
    // The third and fourth rows log the same words but find different users: the log line speaks
    // of the company alone, while the department still goes into the filter.
    const std::vector<Case> cases{
        {"Acme", "Sales", "Company + department: 'Acme'/'Sales'", {"john@example.org"}},
        {"Acme", "", "Company only: 'Acme'", {"joan@example.org", "john@example.org"}},
        {"", "Sales", "No company or department", {"jim@example.org", "john@example.org"}},
        {"",
         "",
         "No company or department",
         {"joan@example.org", "jim@example.org", "ada@example.org", "john@example.org"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        // Two rows expect the same line, so the line of an earlier row must not be left over.
        log.clear();
        EXPECT_EQ(search(query("",
                               [&](PhonebookQuery& q) {
                                   q.company = c.company;
                                   q.department = c.department;
                               })),
                  c.found);
        EXPECT_TRUE(log.mentionsAtLevel(kInfoLevel, c.logged));
        EXPECT_TRUE(log.mentionsAtLevel(kInfoLevel, "PhonebookHandler::getUsersInPhonebook"));
    }
}

TEST_F(PhonebookHandlerTest, OnlyTheMessageCapabilityFilterAsksForMessageEverythingElseForVoip) {
    // Setting the capability field alone changes nothing; it counts only once setCapability() has
    // turned the filter on, as the last row shows. Video is treated like VOIP.
    const std::vector<std::pair<std::function<void(PhonebookQuery&)>, std::string>> cases{
        {[](PhonebookQuery&) {}, "'VOIP'"},
        {[](PhonebookQuery& q) { q.setCapability(MESSAGE); }, "'MESSAGE'"},
        {[](PhonebookQuery& q) { q.setCapability(VIDEO); }, "'VOIP'"},
        {[](PhonebookQuery& q) { q.capability = MESSAGE; }, "'VOIP'"},
    };
    for (const auto& [apply, word] : cases) {
        SCOPED_TRACE(word);
        statements.clear();
        search(query("", apply));
        const auto run = statements.statements();
        // Exactly one statement ran, so the first is the select, and reading it by index is valid.
        ASSERT_EQ(run.size(), 1u);
        // The expanded text has the bound values filled in. The word appears twice: compared with
        // 'VOIP', which is true only for a VOIP query, and as the flag that a device must have.
        EXPECT_NE(run[0].expanded.find("AND " + word + " = 'VOIP'"), std::string::npos) << run[0].expanded;
        EXPECT_NE(run[0].expanded.find("c.flag = " + word + ")"), std::string::npos) << run[0].expanded;
    }
}

TEST_F(PhonebookHandlerTest, AFollowUpOnUsersThatAreNotCachedFallsBackToTheSelect) {
    // A query without search text leaves the participant cache alone, so its users are
    // missing there when the next query narrows it.
    search(query(""));
    statements.clear();

    EXPECT_THAT(search(query("jo")), ElementsAre("joan@example.org", "jim@example.org", "john@example.org"));

    // The attempt to narrow finds its users absent from the cache, so the query goes to the
    // database once, as if it were a first one.
    EXPECT_EQ(phonebookSelects(), 1u);
    EXPECT_TRUE(
        log.mentionsAtLevel(kWarningLevel, "Phonebook updated between queries, discarding cached query"));
    EXPECT_TRUE(log.mentionsAtLevel(kInfoLevel, "Found 3  users in "));
    // The fallback's result answers the next keystroke.
    EXPECT_EQ(statementsOf([&] { search(query("joh")); }), 0u);
}

TEST_F(PhonebookHandlerTest, DatabaseErrorsOfTheSelectReachTheCaller) {
    // Without this table the select cannot be prepared, as it joins the devices' capabilities.
    sql("DROP TABLE capabilities;");
    EXPECT_THROW(handler->getUsersInPhonebook(query("j")), std::runtime_error);
}

// ---- a filled cache answers a first search text in memory ---------------------------------

TEST_F(PhonebookHandlerTest, AFilledCacheRunsNoSelectForAFirstSearchText) {
    // Filling for everyone also makes the members, the in-memory form of the phone book that first
    // searches are answered from.
    handler->fillParticipantCache(std::nullopt);
    statements.clear();

    EXPECT_THAT(search(query("j")), ElementsAre("joan@example.org", "jim@example.org", "john@example.org"));
    EXPECT_THAT(search(query("s", [](PhonebookQuery& q) { q.sortOrder = kRelevance; })),
                ElementsAre("john@example.org", "jim@example.org", "ada@example.org"));
    // The company filter is applied in memory as well, not only the search text.
    EXPECT_THAT(search(query("ad", [](PhonebookQuery& q) { q.company = "Initech"; })),
                ElementsAre("ada@example.org"));
    // Covers all three searches together: not a single statement of any kind, although none of
    // their texts extends the one before.
    EXPECT_EQ(statements.size(), 0u);
    EXPECT_TRUE(log.mentionsAtLevel(kInfoLevel, "Found 1  users in "));
    EXPECT_TRUE(log.mentionsAtLevel(kInfoLevel, "Company only: 'Initech'"));

    // A user data update drops the members until the user is cached again.
    handler->invalidateParticipantCache("ada@example.org");
    statements.clear();
    EXPECT_THAT(search(query("ad")), ElementsAre("ada@example.org"));
    // Ada is still found, but through the select: with one user's data out of date, the members as
    // a whole are not used.
    EXPECT_EQ(phonebookSelects(), 1u);
    // Caching this one user again is enough to make the members usable; no full fill is needed.
    handler->fillParticipantCache("ada@example.org");
    statements.clear();
    // "ji" does not extend "ad", so the answer cannot come from narrowing and has to come from the
    // members.
    EXPECT_THAT(search(query("ji")), ElementsAre("jim@example.org"));
    EXPECT_EQ(statements.size(), 0u);
}

// Varied users: NULLs, case and type variants, own and foreign domains, registration states
// and devices of every kind, names that tie in the sort orders. A handler whose cache was
// filled answers every query as a handler that runs the SELECT.
TEST_F(PhonebookHandlerTest, TheMembersAnswerAsTheSelectDoesOnVariedData) {
    using namespace std::string_literals;
    // The sequence of mt19937 is fixed by the standard for a given seed, and the picks in a braced
    // list run from left to right, so every run tests the same users.
    std::mt19937 random(11);
    const auto pick = [&](const std::vector<DatabaseValue>& values) { return values[random() % values.size()]; };
    const std::vector<DatabaseValue> names{"Anna"s, "anna"s, "ANNA"s, "Jo"s, "Jon"s, "Björn"s, ""s, DatabaseValue()};
    const std::vector<DatabaseValue> titles{"Dr"s, "dr"s, ""s, DatabaseValue()};
    const std::vector<DatabaseValue> places{"Acme"s, "acme"s, "Initech"s, ""s, DatabaseValue()};
    const std::vector<DatabaseValue> flags{"VOIP"s, "MESSAGE"s, "voip"s, "VIDEO"s};
    for (int i = 0; i < 240; ++i) {
        // Every seventh id starts with a capital letter, so the ids vary in case as the names do.
        const std::string id = (i % 7 == 0 ? "User" : "user") + std::to_string(i) + "@example.org";
        sql("INSERT INTO users (id, domain, sipid, server_userid, fromPhonebook, firstname, lastname, title, "
            "company, department, registered_vantorel, type) VALUES (?, ?, ?, 's', ?, ?, ?, ?, ?, ?, ?, ?);",
            {id, pick({"example.org"s, "example.org"s, "example.org"s, "other.org"s}), "sip:" + id,
             pick({1, 1, 1, 0, DatabaseValue()}), pick(names), pick(names), pick(titles), pick(places),
             pick(places), pick({0, 1, 1, 2, DatabaseValue()}), pick({0, 1, 1, 2})});
        // Each user gets 0 to 2 devices. The condition is drawn once, in the loop's start, and d
        // then counts down to 1.
        for (std::uint32_t d = random() % 3; d > 0; --d) {
            // Three numbers are reserved per user, so device ids cannot collide: user 0 may have
            // 1001 and 1002, user 1 may have 1004 and 1005.
            sql("INSERT INTO devices (id, userid) VALUES (?, ?);", {1000 + i * 3 + static_cast<int>(d), id});
            // Each device gets 0 to 2 flags, and the same flag may be drawn twice. Such a user
            // must still appear in both answers alike.
            for (std::uint32_t f = random() % 3; f > 0; --f) {
                sql("INSERT INTO capabilities (deviceid, flag) VALUES (?, ?);",
                    {1000 + i * 3 + static_cast<int>(d), pick(flags)});
            }
        }
    }
    handler->fillParticipantCache(std::nullopt);

    // Nine filters with three sort orders and five texts make 135 queries.
    const std::vector<std::function<void(PhonebookQuery&)>> filters{
        [](PhonebookQuery&) {},
        [](PhonebookQuery& q) { q.includeUnregistered = true; },
        [](PhonebookQuery& q) { q.setCapability(MESSAGE); },
        [](PhonebookQuery& q) {
            q.setCapability(MESSAGE);
            q.includeUnregistered = true;
        },
        [](PhonebookQuery& q) { q.company = "Acme"; },
        [](PhonebookQuery& q) {
            q.company = "acme";
            q.department = "Initech";
        },
        [](PhonebookQuery& q) { q.department = "nowhere"; },
        [](PhonebookQuery& q) { q.types = {0, 2}; },
        [](PhonebookQuery& q) { q.types = {1}; },
    };
    std::size_t inMemory = 0;
    std::size_t found = 0;
    for (const auto& filter : filters) {
        for (const auto sortOrder : {kFirstName, PhonebookSortOrder::LastName, kRelevance}) {
            for (const char* text : {"a", "jo", "N", "an d", "x"}) {
                const auto made = query(text, [&](PhonebookQuery& q) {
                    filter(q);
                    q.sortOrder = sortOrder;
                    // Only "N" is searched with case. Of the names, titles and places above, just
                    // "ANNA" holds a capital N, so an answer that ignored the flag would differ.
                    q.caseSensitive = std::string(text) == "N";
                });
                SCOPED_TRACE(std::string("'") + text + "' sort " + std::to_string(static_cast<int>(sortOrder)) +
                             " filter " + std::to_string(&filter - filters.data()));
                // A handler with an empty cache has no members and no previous result, so it must
                // run the select; its answer is the reference.
                PhonebookHandler selecting;
                selecting.setDatabase(db);
                const auto expected = ids(selecting.getUsersInPhonebook(made));
                // Another query before, so that this one is a first query.
                search(query("", [](PhonebookQuery& q) { q.department = "nowhere"; }));
                // Drops the statements of the reference and of the query in between, so that only
                // the search under test is counted.
                statements.clear();
                // Compares the ids in order, so a tie that the two ways break differently fails
                // here as well.
                EXPECT_EQ(search(made), expected);
                // Every user that a VOIP query selects is cached.
                EXPECT_TRUE(phonebookSelects() == 0 || made->hasCapabilityFilter);
                // Read again after the check, which is fine because nothing runs in between.
                inMemory += phonebookSelects() == 0 ? 1 : 0;
                found += expected.empty() ? 0 : 1;
            }
        }
    }
    // Most queries were answered in memory, and many found users.
    EXPECT_GT(inMemory, 100u);
    // Guards against both sides agreeing on nothing: with the department "nowhere" alone, 15
    // queries have nothing to find. The bound before it is reachable without the two message
    // filters, since 135 less their 30 leaves 105.
    EXPECT_GT(found, 50u);
}

// Typing on with a filled cache searches only the members that the last text matched; each
// keystroke answers as the SELECT does, in every sort order, also for names that the NOCASE
// collation compares only up to a NUL or leaves unfolded. A new fill makes new members: the
// next keystroke does not take the old members' matches for theirs.
TEST_F(PhonebookHandlerTest, TypingOnWithAFilledCacheAnswersAsTheSelectDoes) {
    member("joanna", "Joanna", "Abbot", "Acme", "Sales");
    member("johan", "Johan", "de Jong");
    // The literal is split because a hex escape takes in all hex digits that follow, and the c of
    // "cole" is one. NOCASE folds only ASCII letters, so this capital stays as it is.
    member("jos", "JOS", "\xC3\x89" "cole");
    // The length is given because the constructor would otherwise stop at the NUL and store just
    // "Jo". Together with the next user this makes two names that NOCASE takes as equal, with
    // equal last names.
    member("nulb", std::string("Jo\0b", 4), "Zed");
    member("nula", std::string("Jo\0a", 4), "Zed");
    handler->fillParticipantCache(std::nullopt);
    // A new handler for every call, so that nothing carries over from one reference answer to the
    // next.
    const auto selected = [&](const std::shared_ptr<PhonebookQuery>& made) {
        PhonebookHandler selecting;
        selecting.setDatabase(db);
        return ids(selecting.getUsersInPhonebook(made));
    };
    for (const auto sortOrder : {kFirstName, kLastName, kRelevance}) {
        // The texts grow, jump back to nothing, start again and change altogether, so the handler
        // has to narrow, to start over, and to drop matches that no longer apply.
        for (const char* text : {"j", "jo", "joh", "john", "", "jo", "joa", "a"}) {
            SCOPED_TRACE(std::string("'") + text + "' sort " + std::to_string(static_cast<int>(sortOrder)));
            const auto made = query(text, [&](PhonebookQuery& q) { q.sortOrder = sortOrder; });
            const auto expected = selected(made);
            // Cleared after the reference has run, because its select would otherwise be counted
            // for the search under test.
            statements.clear();
            EXPECT_EQ(search(made), expected);
            // Without a search text the handler runs the select even with a filled cache; every
            // other text is answered in memory.
            EXPECT_EQ(phonebookSelects(), std::string(text).empty() ? 1u : 0u);
        }
    }

    EXPECT_THAT(search(query("jo")), ::testing::Contains("joanna@example.org"));
    // Jonathan was not among the matches of "jo" just searched, so he can only be found if the
    // next search looks at the new members.
    member("jonathan", "Jonathan", "Aaron");
    handler->fillParticipantCache(std::nullopt);
    statements.clear();
    // "jon" extends "jo", which is exactly the case where the matches of the old members could be
    // picked up.
    const std::vector<std::string> typed = search(query("jon"));
    EXPECT_EQ(phonebookSelects(), 0u);
    // The reference runs a select of its own, so it comes after the count of selects has been
    // checked.
    EXPECT_EQ(typed, selected(query("jon")));
    EXPECT_THAT(typed, ::testing::Contains("jonathan@example.org"));
}

// A search from storage scores the users that are cached on the cache's index and the others
// on one of its own: what part of the phone book is cached (nothing, some users, all of them
// without the members) changes nothing in the answer or its order.
TEST_F(PhonebookHandlerTest, ASearchFromStorageAnswersAlikeWhateverPartOfThePhonebookIsCached) {
    member("joanna", "Joanna", "Abbot", "Acme", "Sales");
    member("johan", "Johan", "de Jong");
    member("jos", "JOS", "\xC3\x89" "cole");
    // Each call has its own handler, whose cache the given step brings into the wanted state
    // before the one search. The result therefore depends on that state alone.
    const auto searchedBy = [&](const std::function<void(PhonebookHandler&)>& prepare,
                                const std::shared_ptr<PhonebookQuery>& made) {
        PhonebookHandler searching;
        searching.setDatabase(db);
        prepare(searching);
        return ids(searching.getUsersInPhonebook(made));
    };
    const std::vector<std::pair<const char*, std::function<void(PhonebookHandler&)>>> caches{
        {"some users", [](PhonebookHandler& h) {
             for (const char* user : {"joan@example.org", "johan@example.org", "ada@example.org"}) {
                 // A look-up by user id leaves the user in the cache, so just these three are
                 // cached and the others have to be read.
                 h.getParticipantIfExists(UserId, user);
             }
         }},
        {"all users, no members", [](PhonebookHandler& h) {
             h.fillParticipantCache(std::nullopt);
             // The id matches nobody, so all users stay cached, but the members are dropped, which
             // sends the search to the database.
             h.invalidateParticipantCache("nobody@example.org");
         }},
    };
    for (const auto sortOrder : {kFirstName, kLastName, kRelevance}) {
        for (const char* text : {"j", "jo", "s", "jo s", "ac"}) {
            const auto made = query(text, [&](PhonebookQuery& q) { q.sortOrder = sortOrder; });
            const auto uncached = searchedBy([](PhonebookHandler&) {}, made);
            // Ensures that the comparison below is about found users and not about two empty
            // lists.
            EXPECT_FALSE(uncached.empty()) << text;
            for (const auto& [name, prepare] : caches) {
                SCOPED_TRACE(std::string("'") + text + "' sort " +
                             std::to_string(static_cast<int>(sortOrder)) + ", cached: " + name);
                EXPECT_EQ(searchedBy(prepare, made), uncached);
            }
        }
    }

    // The users found are cached, and the next keystroke narrows them without a statement.
    EXPECT_THAT(search(query("jo")), ::testing::Contains("johan@example.org"));
    // "joha" keeps Johan alone, and costs nothing because the search before it cached everyone it
    // found.
    EXPECT_EQ(statementsOf([&] { EXPECT_THAT(search(query("joha")), ElementsAre("johan@example.org")); }),
              0u);
}

// ---- a phone book update between queries -------------------------------------------------

TEST_F(PhonebookHandlerTest, ANarrowingQueryAfterAPhonebookUpdateFindsTheNewUsers) {
    // Makes a previous result that "joa" extends. Narrowing that one would miss Joanna, who is
    // added only afterwards.
    EXPECT_THAT(search(query("jo")), ElementsAre("joan@example.org", "jim@example.org", "john@example.org"));
    member("joanna", "Joanna", "Abbot");
    handler->invalidateParticipantCache(std::nullopt);
    // The engine refills the cache after the update, before the user types on.
    handler->fillParticipantCache(std::nullopt);
    statements.clear();

    // Abbot sorts before Baker, so the new user comes first.
    EXPECT_THAT(search(query("joa")), ElementsAre("joanna@example.org", "joan@example.org"));
    // Not narrowed from the result before the update: the refilled cache answers it.
    EXPECT_EQ(phonebookSelects(), 0u);
}

TEST_F(PhonebookHandlerTest, ANarrowingQueryAfterAnEmptyResultAndAPhonebookUpdateFindsTheNewUsers) {
    // An empty result lists no user whose absence from the cache could give the update away, so it
    // has to be given up by the update itself.
    EXPECT_THAT(search(query("zo")), IsEmpty());
    member("zoe", "Zoe", "Adams");
    handler->invalidateParticipantCache(std::nullopt);

    // Narrowing nothing would give nothing; finding Zoe shows that the query was run anew.
    EXPECT_THAT(search(query("zoe")), ElementsAre("zoe@example.org"));
}

TEST_F(PhonebookHandlerTest, ANarrowingQueryAfterOneUsersUpdateSeesTheUpdate) {
    EXPECT_THAT(search(query("jo")), ElementsAre("joan@example.org", "jim@example.org", "john@example.org"));
    // Ada did not match "jo" before. Her new last name makes her match, which narrowing the old
    // result could not show.
    sql("UPDATE users SET lastname = 'Jonas' WHERE id = 'ada@example.org';");
    handler->invalidateParticipantCache("ada@example.org");

    // By last name: Baker, Jonas, Jones, Smith. Joan and John match "jon" with a gap before the n.
    EXPECT_THAT(search(query("jon")),
                ElementsAre("joan@example.org", "ada@example.org", "jim@example.org", "john@example.org"));
}

TEST_F(PhonebookHandlerTest, AResultReadBeforeAPhonebookUpdateDoesNotAnswerTheQueriesAfterIt) {
    // The update lands while the select runs, as it may from the downloading thread.
    statements.setListener([&](const StatementTrace::Statement& statement) {
        // Waits for the phone book select, so that the update falls between the start of the
        // search and the keeping of its result.
        if (statement.sql.find("LEFT JOIN capabilities c") != std::string::npos) {
            // Taken out first, so that the update happens once and later selects run undisturbed.
            statements.setListener({});
            handler->invalidateParticipantCache(std::nullopt);
        }
    });
    // This result was read before the update and is stored after it, so it must not count as a
    // previous result.
    search(query("jo"));
    member("joanna", "Joanna", "Abbot");
    statements.clear();

    EXPECT_THAT(search(query("joa")), ElementsAre("joanna@example.org", "joan@example.org"));
    // Neither the outdated result nor the members, which were never filled, may answer here.
    EXPECT_EQ(phonebookSelects(), 1u);
}

// ---- participant look-ups ----------------------------------------------------------------

TEST_F(PhonebookHandlerTest, UsersLookedUpByUserIdAreCachedAndBySipIdLoadedEachTime) {
    std::shared_ptr<Participant> first;
    // The first look-up by user id costs one statement; the next gives the same object and costs
    // none.
    EXPECT_EQ(statementsOf([&] { first = handler->getParticipantIfExists(UserId, "john@example.org"); }), 1u);
    EXPECT_EQ(
        statementsOf([&] { EXPECT_EQ(handler->getParticipantIfExists(UserId, "john@example.org"), first); }),
        0u);

    std::shared_ptr<Participant> bySip;
    // John is cached by now, yet a look-up by SIP id goes to the database and makes an object of
    // its own.
    EXPECT_EQ(
        statementsOf([&] { bySip = handler->getParticipantIfExists(SipId, "sip:john@vrmq.example.org"); }),
        1u);
    ASSERT_TRUE(bySip);
    EXPECT_EQ(bySip->getId(), "john@example.org");
    EXPECT_NE(bySip, first);
    // An address in angle brackets is looked up as well, and again costs a statement.
    EXPECT_EQ(statementsOf([&] { handler->getParticipantIfExists(SipId, "<sip:john@vrmq.example.org>"); }),
              1u);
}

TEST_F(PhonebookHandlerTest, AnUnknownUserIsEmptyAndNotCached) {
    const std::vector<std::pair<ParticipantIdType, std::string>> unknown{
        {UserId, "nobody@example.org"}, {SipId, "sip:nobody@vrmq.example.org"}, {SipId, "not an address"}};
    for (const auto& [idType, id] : unknown) {
        SCOPED_TRACE(id);
        log.clear();
        // An id that is no address at all ends like an unknown one: an empty pointer and a log
        // line, no exception.
        EXPECT_FALSE(handler->getParticipantIfExists(idType, id));
        EXPECT_TRUE(log.mentionsAtLevel(kDetailLevel, "User is not in database"));
    }
    // The look-up in the loop left no trace of the unknown user, so asking again costs a statement
    // again.
    EXPECT_EQ(statementsOf([&] { handler->getParticipantIfExists(UserId, "nobody@example.org"); }), 1u);
}

TEST_F(PhonebookHandlerTest, BeforeTheDatabaseIsSetLookUpsFindNobody) {
    PhonebookHandler early;
    // Without a database a look-up of one user or team comes back empty, while a phone book query
    // throws, so callers have to expect both.
    EXPECT_FALSE(early.getParticipantIfExists(UserId, "john@example.org"));
    EXPECT_FALSE(early.getTeam("team-1"));
    EXPECT_THROW(early.getUsersInPhonebook(query("")), std::runtime_error);
}

TEST_F(PhonebookHandlerTest, AKnownUserIsReturnedAsItIsStored) {
    // The names and the type passed here serve only for creating a user. John exists, so they are
    // ignored and nothing is written.
    const auto john = handler->getOrCreateParticipant(UserId, "john@example.org", "Other", "Name", SipPhone);
    ASSERT_TRUE(john);
    EXPECT_EQ(john->getFirstName(), "John");
    EXPECT_FALSE(log.mentions("Insert user"));
}

TEST_F(PhonebookHandlerTest, AnUnknownUserIsStoredWithTheGivenNamesOrTheUserIdAsFirstName) {
    struct Case {
        ParticipantIdType idType;
        std::string id;
        std::string firstName;
        std::string lastName;
        std::string userId;
        std::string sipId;
        std::string storedFirstName;
    };
    // The stored SIP id is the bare address, without display name, brackets and parameters. The
    // user id lacks the "vrmq." of the host, and the last row goes the other way and adds it. The
    // user id becomes the first name only if both names are empty: with just "Lee" as last name,
    // the first name stays empty.
    const std::vector<Case> cases{
        {SipId, "\"Pat\" <sip:pat@vrmq.example.org;transport=tls>", "Pat", "Doe", "pat@example.org",
         "sip:pat@vrmq.example.org", "Pat"},
        {SipId, "sip:lee@vrmq.example.org", "", "Lee", "lee@example.org", "sip:lee@vrmq.example.org", ""},
        {SipId, "sip:kim@vrmq.example.org", "Kim", "", "kim@example.org", "sip:kim@vrmq.example.org", "Kim"},
        {SipId, "sip:anon@vrmq.example.org", "", "", "anon@example.org", "sip:anon@vrmq.example.org",
         "anon@example.org"},
        {UserId, "max@example.org", "", "", "max@example.org", "sip:max@vrmq.example.org", "max@example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        log.clear();
        const auto created =
            handler->getOrCreateParticipant(c.idType, c.id, c.firstName, c.lastName, SipPhone);
        ASSERT_TRUE(created);
        EXPECT_EQ(created->getId(), c.userId);
        EXPECT_EQ(created->getSipId(), c.sipId);
        EXPECT_EQ(created->getFirstName(), c.storedFirstName);
        EXPECT_EQ(created->getLastName(), c.lastName);
        EXPECT_EQ(created->getType(), SipPhone);
        // A user created from a call or message is stored as not being from the phone book.
        EXPECT_FALSE(created->isFromPhonebook());
        EXPECT_EQ(column(c.userId, "domain"), "example.org");
        EXPECT_TRUE(log.mentionsAtLevel(kDetailLevel, "Insert user: " + c.userId + "/" + c.sipId));
        // The load is logged with the id as the caller gave it, not in its converted form.
        EXPECT_TRUE(log.mentionsAtLevel(kDetailLevel, "Load user: " + c.id));
        EXPECT_TRUE(log.mentionsAtLevel(kDetailLevel, "User loaded"));
        EXPECT_TRUE(log.mentions("No engine yet"));
    }
}

TEST_F(PhonebookHandlerTest, AnIdThatIsNoUserIdOrSipIdCreatesNobody) {
    // Taken before the attempts, so that the count at the end shows that none of them left a row
    // behind.
    const auto users = userCount();
    // Covers both kinds of id: text that is no address, a number with another scheme, a user id
    // without a domain, and an empty one.
    for (const auto& [idType, id] : std::vector<std::pair<ParticipantIdType, std::string>>{
             {SipId, "not an address"}, {SipId, "tel:+4912345"}, {UserId, "no domain"}, {UserId, ""}}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(handler->getOrCreateParticipant(idType, id, "A", "B", TavimoUser));
    }
    EXPECT_EQ(userCount(), users);
}

TEST_F(PhonebookHandlerTest, ASipIdOfAnotherFormNeverOverwritesTheStoredUserOfItsUserId) {
    // The phone book stores "sip:john@vrmq.example.org"; the same user without the prefix is
    // not found by SIP id but converts to the same user id.
    const auto john =
        handler->getOrCreateParticipant(SipId, "sip:john@example.org", "Someone", "Else", SipPhone);

    ASSERT_TRUE(john);
    EXPECT_EQ(john->getId(), "john@example.org");
    EXPECT_EQ(john->getFirstName(), "John");
    EXPECT_TRUE(john->isFromPhonebook());
    // From here on the row itself is read, since the returned object alone would not show that
    // stored values were overwritten.
    EXPECT_EQ(column("john@example.org", "fromPhonebook"), "1");
    EXPECT_EQ(column("john@example.org", "registered_vantorel"), "1");
    EXPECT_EQ(column("john@example.org", "firstname"), "John");
    EXPECT_EQ(column("john@example.org", "sipid"), "sip:john@vrmq.example.org");
    EXPECT_EQ(column("john@example.org", "server_userid"), "server-id");
    // No insert was even tried: the user id converted from the address led to the stored user
    // first.
    EXPECT_FALSE(log.mentions("Insert user"));
}

// ---- teams, conference domains -----------------------------------------------------------

TEST_F(PhonebookHandlerTest, TeamsAreReadFromTheDatabaseAndAFailureGivesNone) {
    storeList("team-1", "team", "Night shift");

    const auto team = handler->getTeam("team-1");
    ASSERT_TRUE(team);
    EXPECT_EQ(team->getName(FirstLast), "Night shift");
    // An id without a row still gives a team, only with a placeholder name, so the pointer alone
    // does not tell whether the team exists.
    EXPECT_EQ(handler->getTeam("team-9")->getName(FirstLast), "Unknown team");

    sql("DROP TABLE users_lists;");
    sql("DROP TABLE lists;");
    // With its tables gone the read fails. The handler turns that into an empty pointer, unlike
    // the phone book query, whose errors reach the caller.
    EXPECT_FALSE(handler->getTeam("team-1"));
    EXPECT_TRUE(log.mentionsAtLevel(kDetailLevel, "Team is not in database"));
}

TEST_F(PhonebookHandlerTest, ConferenceDomainsComeInTableOrder) {
    // "b" is inserted before "a", so sorting by id would show in the checks.
    sql("INSERT INTO conference_domains (id, domain) VALUES ('b', 'conf-b.example.org'), ('a', "
        "'conf-a.example.org');");

    const auto domains = handler->getConferenceDomains();
    // Ends the test on a wrong count, as the lines below index into the list.
    ASSERT_EQ(domains.size(), 2u);
    EXPECT_EQ(domains[0]->getId(), "b");
    EXPECT_EQ(domains[0]->getDomain(), "conf-b.example.org");
    EXPECT_EQ(domains[1]->getId(), "a");
}

// ---- the participant cache ----------------------------------------------------------------

TEST_F(PhonebookHandlerTest, FillingTheCacheLoadsThePhonebookButNotTheOwnUserAndKeepsCachedUsers) {
    // Cached before the fill, so that the fill meets a user it already has.
    const auto john = handler->getParticipantIfExists(UserId, "john@example.org");
    // Not registered and without a device; the fill has to take such users too.
    store({.id = "new@example.org", .sipId = "sip:new@vrmq.example.org", .lastName = "New", .registered = 0});

    handler->fillParticipantCache(std::nullopt);

    EXPECT_TRUE(log.mentionsAtLevel(kDetailLevel, "fillParticipantCache start"));
    EXPECT_TRUE(log.mentionsAtLevel(kDetailLevel, "fillParticipantCache done"));
    for (const char* userId : {"joan@example.org", "jim@example.org", "ada@example.org", "new@example.org"}) {
        SCOPED_TRACE(userId);
        EXPECT_EQ(statementsOf([&] { EXPECT_TRUE(handler->getParticipantIfExists(UserId, userId)); }), 0u);
    }
    // Still the object from before: the fill kept the cached participant instead of building a
    // second one.
    EXPECT_EQ(
        statementsOf([&] { EXPECT_EQ(handler->getParticipantIfExists(UserId, "john@example.org"), john); }),
        0u);
    // The one statement shows that the fill left the own user out.
    EXPECT_EQ(statementsOf([&] { handler->getParticipantIfExists(UserId, "me@example.org"); }), 1u);
}

// The whole phone book filled on a thread of its own: a search made meanwhile gets the whole
// answer (from the SELECT and what is cached so far), and once the fill has ended the members
// answer without SQL.
TEST_F(PhonebookHandlerTest, SearchesDuringABackgroundFillGetWholeAnswersAndTheMembersAnswerAfterIt) {
    for (int i = 0; i < 300; ++i) {
        member("user" + std::to_string(i), "Name" + std::to_string(i), "Family");
    }
    handler->fillParticipantCacheInBackground();
    // The fill may be at any point here, so the answer must be whole however many users are cached
    // already.
    EXPECT_THAT(search(query("jo")), ElementsAre("joan@example.org", "jim@example.org", "john@example.org"));
    const std::vector<std::string> bySelect = search(query("name29"));
    // Without waiting, the count of statements below would depend on how far the fill has come.
    handler->waitForBackgroundFill();

    EXPECT_TRUE(log.mentionsAtLevel(kDetailLevel, "fillParticipantCache done"));
    EXPECT_GT(bySelect.size(), 10u); // Name29 and Name290 to Name299 at least
    EXPECT_EQ(statementsOf([&] {
                  // "joh" does not extend "name29", nor the other way round, so both answers have
                  // to come from the members.
                  EXPECT_THAT(search(query("joh")), ElementsAre("john@example.org"));
                  EXPECT_EQ(search(query("name29")), bySelect);
              }),
              0u);
}

// More users than the fill reads at once: it reads them a page at a time, caching each page's
// on several threads, while a search runs its SELECT between two pages. The members then
// answer as the SELECT does, across the pages' bounds, in both name orders.
TEST_F(PhonebookHandlerTest, AFillOfSeveralPagesAnswersAsTheSelectDoes) {
    // 9000 users with 97 different last names, two first names and two titles. Many tie in either
    // name order, so the order within ties is tested as well. Every fifth id starts with a capital
    // letter.
    sql("INSERT INTO users (id, domain, fromPhonebook, firstname, lastname, title, sipid, server_userid, "
        "registered_vantorel, type) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 8999) "
        "SELECT CASE WHEN i % 5 = 0 THEN 'Bulk' ELSE 'bulk' END || i || '@example.org', 'example.org', 1, "
        "CASE WHEN i % 3 = 0 THEN 'Jo' ELSE 'Al' END, 'Name' || (i % 97), 'T' || (i % 2), 'sip:bulk' || i, 's', "
        "1, 1 FROM n;");
    // LIKE ignores the case of ASCII letters, so the ids starting with "Bulk" get their devices
    // too.
    sql("INSERT INTO devices (id, userid) SELECT 100000 + rowid, id FROM users WHERE id LIKE 'bulk%';");
    // Gives each new device the VOIP flag that the default query asks for.
    sql("INSERT INTO capabilities (deviceid, flag) SELECT id, 'VOIP' FROM devices WHERE id >= 100000;");
    handler->fillParticipantCacheInBackground();
    // Asked while the fill is under way; its answer is compared once the fill has ended.
    const std::vector<std::string> during = search(query("name9"));
    handler->waitForBackgroundFill();

    // This handler is never filled, so each of its answers comes from the select or from narrowing
    // what a select gave.
    PhonebookHandler selecting;
    selecting.setDatabase(db);
    EXPECT_EQ(during, ids(selecting.getUsersInPhonebook(query("name9"))));
    for (const auto sortOrder : {kFirstName, kLastName}) {
        // "al t1" has one word for the first name and one for the title, so the match spans two
        // fields.
        for (const char* text : {"jo", "name42", "al t1"}) {
            SCOPED_TRACE(std::string(text) + " sort " + std::to_string(static_cast<int>(sortOrder)));
            const auto made = query(text, [&](PhonebookQuery& q) { q.sortOrder = sortOrder; });
            const auto expected = ids(selecting.getUsersInPhonebook(made));
            // Far more than a handful, so that the users found spread over the pages: Name42 alone
            // belongs to the 93 users 42, 139, 236 and so on.
            EXPECT_GT(expected.size(), 50u);
            EXPECT_EQ(statementsOf([&] { EXPECT_EQ(search(made), expected); }), 0u);
        }
    }
}

// A search asked while the fill reads its first page runs its SELECT before the fill's next
// page: the fill does not keep the database to itself from its first page to its last, so a
// search at start is not answered only once the whole phone book is cached.
TEST_F(PhonebookHandlerTest, ASearchAskedWhileTheFillReadsAPageRunsItsSelectBeforeTheNextPage) {
    sql("INSERT INTO users (id, domain, fromPhonebook, firstname, lastname, sipid, server_userid, "
        "registered_vantorel, type) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 8999) "
        "SELECT 'bulk' || i || '@example.org', 'example.org', 1, 'Al', 'Name' || i, 'sip:bulk' || i, 's', 0, 2 "
        "FROM n;");
    // Empty until the listener starts the search, which also serves as the mark that it has been
    // started.
    std::optional<QueuingThread> searching;
    std::vector<std::string> found;
    statements.setListener([&](const StatementTrace::Statement& statement) {
        // Reacts to the first page only; for later pages the search exists already.
        if (!searching && statement.sql.find("ORDER BY u.id LIMIT ?") != std::string::npos) {
            searching.emplace([&] { found = search(query("name77")); });
            // The page's statement is held up here until the search is in the queue for the
            // database. Otherwise the fill might reach its next page before the search has asked,
            // and the order would be left to chance.
            EXPECT_TRUE(searching->waitUntilQueued());
        }
    });
    handler->fillParticipantCacheInBackground();
    handler->waitForBackgroundFill();
    // Without a page there would be no thread to join, and reading the empty optional would be
    // undefined.
    ASSERT_TRUE(searching);
    // The search writes its result on its own thread, so it has to end before that result is read.
    searching->join();
    // The listener refers to local variables of this test and must not outlive them.
    statements.setListener({});

    std::vector<std::string> order;
    for (const auto& statement : statements.statements()) {
        // Sorts the traced statements into the two kinds of interest and leaves out all others.
        if (statement.sql.find("LEFT JOIN capabilities c ON c.deviceid = d.id") != std::string::npos) {
            order.push_back("search");
        } else if (statement.sql.find("ORDER BY u.id LIMIT ?") != std::string::npos) {
            order.push_back("fill page");
        }
    }
    // The users fill exactly two pages, with the search between them. A fill that held the
    // database throughout would give both pages first.
    EXPECT_THAT(order, ElementsAre("fill page", "search", "fill page"));
    PhonebookHandler selecting;
    selecting.setDatabase(db);
    EXPECT_EQ(found, ids(selecting.getUsersInPhonebook(query("name77"))));
    // Name77 and Name7700 to Name7799 are 101 users already.
    EXPECT_GT(found.size(), 100u);
}

// A phone book update lands while the fill is between two pages (from the fill's first new
// participant, which it makes between them): the fill holds no statement open there, so the
// image attaches, merges in its transaction and detaches; the fill reads on, and the updated
// user is looked up afterwards.
TEST_F(PhonebookHandlerTest, APhonebookUpdateBetweenTwoPagesOfTheFillIsImported) {
    // Enough users for a second page, since the update has to land between two of them.
    sql("INSERT INTO users (id, domain, fromPhonebook, firstname, lastname, sipid, server_userid, "
        "registered_vantorel, type) "
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 8999) "
        "SELECT 'bulk' || i || '@example.org', 'example.org', 1, 'Al', 'Name' || i, 'sip:bulk' || i, 's', 1, 2 "
        "FROM n;");
    dataimages::Person grace;
    grace.id = "grace@example.org";
    grace.firstName = "Grace";
    grace.lastName = "Hopper";
    grace.sipUri = "sip:grace@vrmq.example.org";
    grace.serverUserId = "grace";
    dataimages::DataImageBuilder image;
    image.phonebook({2, 3}, "example.org", 1700000000123).person(grace);
    // The fill makes its participants on several threads: one of them imports.
    std::once_flag importing;
    bool imported = false;
    ParticipantCache cache;
    // load() is called directly with a factory of the test's own, which gives a place to step in
    // between the pages.
    const auto members =
        PhonebookMembers::load(*db, cache, [&](const DatabaseResultRow& row) -> std::shared_ptr<Participant> {
            std::call_once(importing, [&] { imported = db->importPhonebook(image.bytes()); });
            return std::make_shared<Participant>(row, db, std::weak_ptr<MessengerImpl>());
        });
    // The update did not make the load give up: it read on to the end.
    ASSERT_TRUE(members);
    EXPECT_TRUE(imported);
    // "DL" is the name under which the image is attached; no entry means that it was detached
    // again.
    EXPECT_TRUE(sql("SELECT 1 FROM pragma_database_list WHERE name = 'DL';").empty());
    const auto found = handler->getParticipantIfExists(UserId, "grace@example.org");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->getName(FirstLast), "Grace Hopper");
}

// A new fill, or the handler's end, stops a fill still running; a fill that fails is logged.
TEST_F(PhonebookHandlerTest, ABackgroundFillStopsForTheNextOrTheHandlersEndAndLogsItsFailure) {
    for (int i = 0; i < 300; ++i) {
        member("user" + std::to_string(i), "Name" + std::to_string(i), "Family");
    }
    const std::vector<std::string> bySelect = search(query("name7"));
    handler->fillParticipantCacheInBackground();
    // Started right after the first, which may not have ended. The second fill has to stop it and
    // still end with complete members.
    handler->fillParticipantCacheInBackground();
    handler->waitForBackgroundFill();
    // The answer is the one found before any fill, now without a statement.
    EXPECT_EQ(statementsOf([&] { EXPECT_EQ(search(query("name7")), bySelect); }), 0u);
    handler->invalidateParticipantCache(std::nullopt);
    // Left running on purpose: the next line ends the handler, which has to stop the fill's thread
    // before its own data goes.
    handler->fillParticipantCacheInBackground();
    handler.reset();

    PhonebookHandler withoutDatabase;
    // The failure happens on the fill's thread, so it cannot reach this caller as an exception; it
    // ends as a warning in the log.
    withoutDatabase.fillParticipantCacheInBackground();
    // The log line is certain to be there only once the fill has ended.
    withoutDatabase.waitForBackgroundFill();
    EXPECT_TRUE(log.mentionsAtLevel(kWarningLevel,
                                    "Filling the participant cache failed: Main database is not open"));
}

TEST_F(PhonebookHandlerTest, FillingTheCacheForOneUserLoadsThatUserWhateverItsPhonebookState) {
    // Not from the phone book, so a full fill is not what would bring this user into the cache.
    store({.id = "chat@example.org", .sipId = "sip:chat@vrmq.example.org", .fromPhonebook = 0});

    handler->fillParticipantCache("chat@example.org");

    EXPECT_EQ(statementsOf([&] { EXPECT_TRUE(handler->getParticipantIfExists(UserId, "chat@example.org")); }),
              0u);
    // John still costs a statement: a fill for one user leaves the others alone.
    EXPECT_EQ(statementsOf([&] { handler->getParticipantIfExists(UserId, "john@example.org"); }), 1u);
}

TEST_F(PhonebookHandlerTest, InvalidatingDropsTheUserAndWithoutEngineOnlyLogsTheRefill) {
    const auto john = handler->getParticipantIfExists(UserId, "john@example.org");
    const auto jim = handler->getParticipantIfExists(UserId, "jim@example.org");

    handler->invalidateParticipantCache("john@example.org");

    // Dropping a user also asks for a refill through the engine, which is not there, so all that
    // shows is this line.
    EXPECT_TRUE(log.mentions("No engine yet"));
    // A different object, since the old one was dropped. The pointer held here keeps the old one
    // alive, so the new one cannot have the same address by chance.
    EXPECT_EQ(
        statementsOf([&] { EXPECT_NE(handler->getParticipantIfExists(UserId, "john@example.org"), john); }),
        1u);
    // Jim's entry is untouched by the drop of John's.
    EXPECT_EQ(
        statementsOf([&] { EXPECT_EQ(handler->getParticipantIfExists(UserId, "jim@example.org"), jim); }),
        0u);
}

TEST_F(PhonebookHandlerTest, TheHandlerLogsItsEndAroundReleasingItsPointers) {
    std::weak_ptr<Database> database = db;
    // Puts a participant into the cache that was built with the database pointer, so the cache is
    // part of what has to be released.
    handler->getParticipantIfExists(UserId, "john@example.org");
    // Gives up the fixture's own pointer, so that what the handler and its cache hold decides
    // whether the database stays.
    db.reset();

    handler.reset();

    // The database is gone as soon as the handler is, so nothing the handler kept still owns it.
    EXPECT_TRUE(database.expired());
    EXPECT_TRUE(log.mentionsAtLevel(kDetailLevel, "~PhonebookHandler 1"));
    EXPECT_TRUE(log.mentionsAtLevel(kDetailLevel, "~PhonebookHandler 2"));
}

// ---- several threads --------------------------------------------------------------------

TEST_F(PhonebookHandlerTest, LookUpsQueriesAndUpdatesOnSeveralThreadsAtOnceGiveWholeAnswers) {
    const std::vector<std::string> userIds{"john@example.org", "joan@example.org", "jim@example.org",
                                           "ada@example.org"};
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round) {
                // Every thread starts one user further on, so the threads ask for different users
                // in the same round and for the same ones soon after.
                const std::string& userId = userIds[static_cast<std::size_t>(round + t) % userIds.size()];
                const auto participant = handler->getParticipantIfExists(UserId, userId);
                // A dropped user is loaded again from its row, so an empty or wrong answer is an
                // error at any moment.
                if (!participant || participant->getId() != userId) {
                    ++wrong;
                }
            }
        });
    }
    threads.emplace_back([&] {
        for (int round = 0; round < 25; ++round) {
            // Every round creates another user, so rows are written while the other threads read.
            const auto created = handler->getOrCreateParticipant(
                SipId, "sip:caller" + std::to_string(round) + "@vrmq.example.org", "", "", TavimoUser);
            if (!created) {
                ++wrong;
            }
        }
    });
    threads.emplace_back([&] {
        // The texts partly extend each other and partly start anew, so narrowing, falling back and
        // selecting all meet the drops of the last thread. Each text matches one of the four
        // users, whose rows stay, so an empty answer is wrong whatever the cache holds.
        for (const char* text : {"j", "jo", "joh", "john", "a", "ad", "ada", "j", "ji", "jim"}) {
            if (handler->getUsersInPhonebook(query(text)).empty()) {
                ++wrong;
            }
        }
    });
    threads.emplace_back([&] {
        for (int round = 0; round < 25; ++round) {
            // Rounds 0, 5, 10, 15 and 20 drop everyone, the others one user in turn: round 6 drops
            // userIds[2], Jim.
            handler->invalidateParticipantCache(
                round % 5 == 0 ? std::nullopt : std::optional(userIds[round % userIds.size()]));
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    // The threads only count what went wrong; the check is made once, after all of them have
    // ended.
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace vantorel::test
