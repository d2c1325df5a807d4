// The scores of a query over many records, worked out per distinct field text where the query
// cannot leave a field, against a whole search of every record: the same score or the same
// lack of one, for names, repeated letters that drive the search to its state cap, masks,
// case and queries that do move between fields.

#include "handlers/directory/FuzzyScorer.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vantorel {
namespace {

constexpr int kDefaultMask = 126;
constexpr int kAllFields = 127;

const char* const kNames[] = {
    "John",     "Joan",        "Jo",    "Anna Maria",       "Renée", "Müller", "Van der Berg", "O'Brien",
    "Engineer", "Engineering", "Sales", "Stark Industries", ""};
// Few letters, many repeats: texts with thousands of partial matches of a short token.
const char kRepeats[] = "aAb n";

std::string repeatedLetters(std::mt19937& random) {
    std::string text;
    const std::size_t length = 1 + random() % 60;
    for (std::size_t i = 0; i < length; ++i) {
        text += kRepeats[random() % (sizeof(kRepeats) - 1)];
    }
    return text;
}

std::string fieldText(std::mt19937& random) {
    return random() % 4 == 0 ? repeatedLetters(random) : kNames[random() % std::size(kNames)];
}

std::vector<PhonebookFuzzyData> records(std::size_t count) {
    std::mt19937 random(7);
    const auto store = std::make_shared<PhonebookFuzzyData::Store>();
    std::vector<PhonebookFuzzyData> made;
    for (std::size_t i = 0; i < count; ++i) {
        std::array<std::string, kPhonebookFieldCount> texts;
        for (std::string& text : texts) {
            text = fieldText(random);
        }
        made.emplace_back(texts, store);
    }
    return made;
}

struct ScoreCase {
    std::string searchText;
    int mask;
    bool caseSensitive;
};

// Scores every record of the sets for every case, each checked against the whole search;
// returns how many matched (a first difference ends the check).
std::size_t expectTheWholeSearchsScores(std::initializer_list<const std::vector<PhonebookFuzzyData>*> sets,
                                        std::initializer_list<ScoreCase> cases) {
    std::size_t matched = 0;
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE("'" + c.searchText + "' mask " + std::to_string(c.mask) +
                     (c.caseSensitive ? " case-sensitive" : ""));
        const auto query = makePhonebookFuzzyQuery(c.searchText, c.caseSensitive, c.mask);
        PhonebookFuzzyScorer scorer(query);
        for (const auto* set : sets) {
            for (std::size_t i = 0; i < set->size(); ++i) {
                const auto whole = fuzzySearch((*set)[i], query);
                const auto score = scorer.score((*set)[i]);
                if (score != (whole ? std::optional(whole->score) : std::nullopt)) {
                    ADD_FAILURE() << "record " << i << " scores " << score.value_or(-1)
                                  << ", the whole search " << (whole ? whole->score : -1);
                    return matched;
                }
                matched += score ? 1 : 0;
            }
        }
    }
    return matched;
}

TEST(FuzzyScorerTest, EveryScoreIsTheWholeSearchsScore) {
    const auto users = records(600);
    const std::size_t matched = expectTheWholeSearchsScores({&users}, {
                                                                          {"j", kDefaultMask, false},
                                                                          {"jo", kDefaultMask, false},
                                                                          {"eng", kDefaultMask, false},
                                                                          {"xyz", kDefaultMask, false},
                                                                          {"ren\xC3\xA9", kAllFields, false},
                                                                          {"J", kDefaultMask, true},
                                                                          {"aab", kDefaultMask, false},
                                                                          {"abab", kAllFields, false},
                                                                          {"aaaaab", kDefaultMask, false},
                                                                          {"bnnb", kDefaultMask, true},
                                                                          {"ab\tn", kDefaultMask, false},
                                                                          {"jo sm", kDefaultMask, false},
                                                                          {"a b", kAllFields, false},
                                                                          {"  jo", kDefaultMask, false},
                                                                          {"ngr", 1 << 5, false},
                                                                          {"a", 0, false},
                                                                      });
    // The records hold matches for most queries, not only misses.
    EXPECT_GT(matched, 1000u);
}

// A query with one blank is scored from its parts before and after the blank in single texts:
// the blank ending a token or inside one, a query that is only a blank and a word, a blank that
// ends the query, one searched field with nowhere to move, letters repeated so often that the
// moves alone drive the search to its state cap, case, and texts of a store that the scorer
// does not keep tables for (the same records once more, in a store of their own). Queries
// with two blanks, which may go back to a field they left, are searched whole.
TEST(FuzzyScorerTest, QueriesWithOneBlankScoreAsTheWholeSearch) {
    const auto users = records(300);
    const auto sameInOwnStore = records(300);
    const std::size_t matched =
        expectTheWholeSearchsScores({&users, &sameInOwnStore}, {
                                                                   {"jo m", kDefaultMask, false},
                                                                   {"anna maria", kAllFields, false},
                                                                   {"van d", kDefaultMask, false},
                                                                   {"jo ", kDefaultMask, false},
                                                                   {" a", kDefaultMask, false},
                                                                   {"a\tb", kDefaultMask, false},
                                                                   {"aa b", kDefaultMask, false},
                                                                   {"ab a", kAllFields, false},
                                                                   {"b aab", kDefaultMask, false},
                                                                   {"n a", 1 << 5, false},
                                                                   {"Jo M", kDefaultMask, true},
                                                                   {"sales s", kAllFields, false},
                                                                   {"a b n", kDefaultMask, false},
                                                                   {"jo  m", kDefaultMask, false},
                                                               });
    EXPECT_GT(matched, 1000u);
}

// The cheapest match of a query with one blank either stays in the field it starts in or moves
// at the blank to a field that holds no match yet, which costs that field's weight.
TEST(FuzzyScorerTest, AQueryWithOneBlankMovesWhereThatIsCheapest) {
    const PhonebookFuzzyData user({"John Smith", "John", "Smith", "Sales", "Acme", "Engineer", ""});
    struct Case {
        std::string searchText;
        int mask;
        std::optional<int> score;
    };
    const Case cases[] = {
        {"john smith", kDefaultMask, 0},      // first name, then the last name
        {"john smith", 1, 605},               // the full name alone: the blank in place, smith late
        {"smith john", kDefaultMask, 0},      // the last name, then the first name
        {"john sales", kDefaultMask, 3000},   // the department's weight
        {"john ", (1 << 1) | (1 << 6), 100},  // on to the empty field, for its weight
        {"john ", 1 << 1, std::nullopt},      // no other field, and no blank in John
        {" john", (1 << 1) | (1 << 5), 2000}, // a start in the title, then a move to John
        {"john x", kDefaultMask, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.searchText + "' mask " + std::to_string(c.mask));
        const auto query = makePhonebookFuzzyQuery(c.searchText, false, c.mask);
        const auto whole = fuzzySearch(user, query);
        ASSERT_EQ(whole ? std::optional(whole->score) : std::nullopt, c.score);
        EXPECT_EQ(PhonebookFuzzyScorer(query).score(user), c.score);
    }
}

// Records of another store than the first one scored are scored as well, without mixing up
// the numbers of their texts.
TEST(FuzzyScorerTest, RecordsOfSeveralStoresKeepTheirOwnScores) {
    const PhonebookFuzzyData john({"John Smith", "John", "Smith", "", "", "", ""});
    const PhonebookFuzzyData jim({"Jim Jones", "Jim", "Jones", "", "", "", ""});
    const auto query = makePhonebookFuzzyQuery("jo", false, kDefaultMask);
    PhonebookFuzzyScorer scorer(query);
    EXPECT_EQ(scorer.score(john), 200);
    EXPECT_EQ(scorer.score(jim), 200); // "Jones" begins with jo
    const PhonebookFuzzyData ann({"Ann Lee", "Ann", "Lee", "", "", "", ""});
    EXPECT_EQ(scorer.score(ann), std::nullopt);
    EXPECT_EQ(scorer.score(john), 200);
}

// The tables that the scorers of one thread reuse: scorers made one after another are the
// test above; here they work side by side, each record scored by all of them in turn, and
// none takes a score that another worked out for its own query.
TEST(FuzzyScorerTest, ScorersSideBySideKeepTheirOwnScores) {
    const auto users = records(300);
    const char* const searchTexts[] = {"jo", "an", "jo s", "eng", "jo"};
    std::vector<PhonebookFuzzyQuery> queries;
    for (const char* searchText : searchTexts) {
        queries.push_back(makePhonebookFuzzyQuery(searchText, false, kDefaultMask));
    }
    std::vector<std::unique_ptr<PhonebookFuzzyScorer>> scorers;
    for (const PhonebookFuzzyQuery& query : queries) {
        scorers.push_back(std::make_unique<PhonebookFuzzyScorer>(query));
    }
    for (std::size_t i = 0; i < users.size(); ++i) {
        for (std::size_t q = 0; q < queries.size(); ++q) {
            SCOPED_TRACE(std::string("'") + searchTexts[q] + "'");
            const auto whole = fuzzySearch(users[i], queries[q]);
            ASSERT_EQ(scorers[q]->score(users[i]), whole ? std::optional(whole->score) : std::nullopt)
                << "record " << i;
        }
    }
}

} // namespace
} // namespace vantorel
