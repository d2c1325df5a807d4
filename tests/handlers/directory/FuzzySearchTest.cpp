// The phone book's fuzzy search: scores of one user for typed search texts, field masks,
// case sensitivity, the matched positions, and the step cap of the search.

#include "handlers/directory/fuzzySearch.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>

namespace vantorel {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

constexpr int kSearchDefaultMask = 126;
constexpr int kSearchAllFields = 127;

PhonebookFuzzyData phonebookUser(const std::string& firstName, const std::string& lastName,
                                 const std::string& department = "", const std::string& company = "",
                                 const std::string& title = "") {
    return PhonebookFuzzyData(
        {firstName + " " + lastName, firstName, lastName, department, company, title, ""});
}

std::optional<int> score(const PhonebookFuzzyData& user, const std::string& searchText,
                         int mask = kSearchDefaultMask, bool caseSensitive = false) {
    const auto match = fuzzySearch(user, makePhonebookFuzzyQuery(searchText, caseSensitive, mask));
    return match ? std::optional(match->score) : std::nullopt;
}

TEST(FuzzySearchTest, ScoresOfOnePhonebookUser) {
    const PhonebookFuzzyData john = phonebookUser("John", "Smith", "Sales", "Acme", "Engineer");
    struct Case {
        std::string searchText;
        int mask;
        std::optional<int> score;
    };
    const Case cases[] = {
        {"john", kSearchDefaultMask, 0},       // the whole first name
        {"smi", kSearchDefaultMask, 200},      // ends before the end of Smith
        {"ith", kSearchDefaultMask, 402},      // starts at position 2
        {"jn", kSearchDefaultMask, 1000},      // one gap, no blank next to the n
        {"john smith", kSearchDefaultMask, 0}, // the blank moves on to the last name
        {"smith john", kSearchDefaultMask, 0},
        {"jo sm", kSearchDefaultMask, 200},
        {"js", kSearchDefaultMask, std::nullopt}, // j and s lie in different fields
        {"sales", kSearchDefaultMask, 3000},
        {"acme", kSearchDefaultMask, 4000},
        {"eng", kSearchDefaultMask, 2200},
        {"xyz", kSearchDefaultMask, std::nullopt},
        {"", kSearchDefaultMask, 0},       // one empty token: the cheapest enabled field
        {"  john", kSearchDefaultMask, 0}, // leading blanks
        {"JOHN", kSearchDefaultMask, 0},   // lower-cased unless case-sensitive
        {"js", kSearchAllFields, 1190},    // full name: gap less the blank before s, ends early
        {"john", 1 << 0, 200},       // only the full name
        {"", 1 << 4, 4000},
        {"john", 0, std::nullopt}, // no field at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.searchText + "' mask " + std::to_string(c.mask));
        EXPECT_EQ(score(john, c.searchText, c.mask), c.score);
    }
}

TEST(FuzzySearchTest, CaseSensitiveSearchMatchesTheTextAsWritten) {
    const PhonebookFuzzyData john = phonebookUser("John", "Smith");
    EXPECT_EQ(score(john, "Jo", kSearchDefaultMask, true), 200);
    EXPECT_EQ(score(john, "jo", kSearchDefaultMask, true), std::nullopt);
    EXPECT_EQ(score(john, "SMITH", kSearchDefaultMask, true), std::nullopt);
}

TEST(FuzzySearchTest, NonAsciiTextMatchesByCodePoint) {
    const PhonebookFuzzyData user = phonebookUser("Ren\xC3\xA9", "M\xC3\xBCller");
    EXPECT_EQ(score(user, "ren\xC3\xA9"), 0);
    EXPECT_EQ(score(user, "m\xC3\xBCl"), 200);
    EXPECT_EQ(score(user, "mul"), std::nullopt);
}

TEST(FuzzySearchTest, MatchListsEveryMatchedCodePointByFieldThenPosition) {
    const PhonebookFuzzyData john = phonebookUser("John", "Smith");
    const auto match = fuzzySearch(john, makePhonebookFuzzyQuery("sm jn", false, kSearchDefaultMask));
    ASSERT_TRUE(match);
    // "sm " in the last name (the blank, not the m, ends the token, so it does not end
    // early), then "jn" in the first name with a gap.
    EXPECT_EQ(match->score, 1000);
    EXPECT_THAT(match->matched, ElementsAre(Pair(0u, 1u), Pair(3u, 1u), Pair(0u, 2u), Pair(1u, 2u)));
}

TEST(FuzzySearchTest, BlanksInsideAFieldLowerTheCostOfAGap) {
    const FuzzyData<std::string, 1> data({"ab cd"});
    const FuzzyQuery<std::string, 1> query("ac", false, {0});
    // a at 0, c at 3: a gap of 1000 less 10 for the blank before c, plus 200 for ending early.
    const auto match = fuzzySearch(data, query);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->score, 1190);
}

// A search of many equally cheap partial matches takes more states than the cap allows
// before it would come to a complete one: it must not answer with a partial match.
TEST(FuzzySearchTest, AtTheStepCapOnlyACompleteMatchCounts) {
    const std::string manyA(250, 'a');
    const FuzzyQuery<std::string, 1> query("aaaaab", false, {0});

    // No field holds a b: there is no match at all.
    EXPECT_FALSE(fuzzySearch(FuzzyData<std::string, 1>({manyA}), query).has_value());

    // The cheapest complete match (the a run from the start, then the b behind a gap) is
    // seen early but costs more than the partial matches that fill the cap.
    const auto match = fuzzySearch(FuzzyData<std::string, 1>({manyA + "b"}), query);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->score, 1000);
    EXPECT_EQ(match->matched.size(), 6u);
    EXPECT_THAT(match->matched.back(), Pair(250u, 0u));
}

// A search's work grows with the length of a field: one user's title of 100,000 letters
// made every keystroke take a second. Only a field's first 256 code points are searched.
TEST(FuzzySearchTest, OnlyTheFirstCodePointsOfALongFieldAreSearched) {
    const std::string longTitle(100'000, 'a');
    EXPECT_EQ((FuzzyData<std::string, 1>({longTitle}).field(0).size()), 256u);
    const FuzzyQuery<std::string, 1> query("aaaa", false, {0});
    const auto match = fuzzySearch(FuzzyData<std::string, 1>({longTitle}), query);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->score, 200);
    EXPECT_FALSE(fuzzySearch(FuzzyData<std::string, 1>({std::string(300, 'x') + "aaaa"}), query).has_value());
}

} // namespace
} // namespace vantorel
