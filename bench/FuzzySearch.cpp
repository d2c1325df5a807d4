// One keystroke of the phone book search: the scores of one search text over the index of
// 10,000 and 100,000 users (TAVIMO_BENCH_USERS=10000,100000,1000000 for others), on one core,
// as the phone book works them out (each distinct field text once where the search text has
// at most one blank). Targets: at most 1.5 times the reference at every size, and 2 ms for
// "john s" over 100,000. The reference in the same run: a whole search of every user, as the
// phone book did it before.

#include "BenchSupport.h"
#include "handlers/directory/FuzzyScorer.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cstddef>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using vantorel::PhonebookFuzzyData;

constexpr int kDefaultMask = 126;

const char* const kFirstNames[] = {"John",  "Anna",   "Peter",  "Maria",  "Thomas", "Julia",  "Michael",
                                   "Laura", "Daniel", "Sophie", "Jürgen", "Renée",  "Oliver", "Charlotte",
                                   "Ahmed", "Mei",    "Lukas",  "Eva",    "Jonas",  "Hannah"};
const char* const kLastNames[] = {"Smith",    "Müller",   "Johnson", "Schneider", "Brown",
                                  "Fischer",  "Weber",    "Meyer",   "Wagner",    "Becker",
                                  "Schulz",   "Hoffmann", "Nguyen",  "García",    "Rossi",
                                  "Kowalski", "Jensen",   "Dubois",  "O'Brien",   "Van der Berg"};
const char* const kDepartments[] = {"Sales",   "Engineering", "Finance",   "Human Resources",
                                    "Support", "Legal",       "Marketing", "Operations"};
const char* const kCompanies[] = {"Acme", "Globex", "Initech", "Umbrella", "Stark Industries"};
const char* const kTitles[] = {"Engineer", "Manager", "Director", "Assistant", "Consultant", "Team Lead", ""};

template <std::size_t N>
const char* pick(const char* const (&names)[N], std::mt19937& random) {
    return names[random() % N];
}

// The same synthetic phone book of the size on every run.
const std::vector<PhonebookFuzzyData>& phonebook(std::size_t size) {
    static std::map<std::size_t, std::vector<PhonebookFuzzyData>> books;
    auto& users = books[size];
    if (users.empty()) {
        std::mt19937 random(42);
        const auto store = std::make_shared<PhonebookFuzzyData::Store>();
        users.reserve(size);
        for (std::size_t i = 0; i < size; ++i) {
            const std::string first = pick(kFirstNames, random);
            const std::string last = std::string(pick(kLastNames, random)) + std::to_string(i % 97);
            users.emplace_back(
                std::array<std::string, 7>{first + " " + last, first, last, pick(kDepartments, random),
                                           pick(kCompanies, random), pick(kTitles, random), ""},
                store);
        }
    }
    return users;
}

const char* const kSearchTexts[] = {"j", "jo", "joh", "john s", "schn", "eng", "xyz", "anna müller"};

// Runs the scores of one search text over every user; `score` gives one user's score.
template <typename Score>
void keystroke(benchmark::State& state, const Score& score) {
    const auto& users = phonebook(static_cast<std::size_t>(state.range(1)));
    const std::string searchText = kSearchTexts[state.range(0)];
    const auto query = vantorel::makePhonebookFuzzyQuery(searchText, false, kDefaultMask);
    std::size_t matches = 0;
    for (auto _ : state) {
        vantorel::PhonebookFuzzyScorer scorer(query);
        matches = 0;
        for (const PhonebookFuzzyData& user : users) {
            matches += score(scorer, user, query) ? 1 : 0;
        }
    }
    state.SetLabel("'" + searchText + "'");
    state.counters["matches"] = static_cast<double>(matches);
}

void BM_PhonebookKeystroke(benchmark::State& state) {
    keystroke(state, [](vantorel::PhonebookFuzzyScorer& scorer, const PhonebookFuzzyData& user, const auto&) {
        return scorer.score(user).has_value();
    });
}
// Every search text at every size.
void searchTextsAndSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"text", "users"});
    for (const int users : vantorel::bench::sizesFrom("TAVIMO_BENCH_USERS", {10000, 100000})) {
        for (std::size_t text = 0; text < std::size(kSearchTexts); ++text) {
            benchmark->Args({static_cast<std::int64_t>(text), users});
        }
    }
}

BENCHMARK(BM_PhonebookKeystroke)->Apply(searchTextsAndSizes)->Unit(benchmark::kMillisecond);

void BM_ReferenceWholeSearchOfEveryUser(benchmark::State& state) {
    keystroke(state, [](vantorel::PhonebookFuzzyScorer&, const PhonebookFuzzyData& user, const auto& query) {
        return vantorel::fuzzySearch(user, query).has_value();
    });
}
BENCHMARK(BM_ReferenceWholeSearchOfEveryUser)->Apply(searchTextsAndSizes)->Unit(benchmark::kMillisecond);

} // namespace
