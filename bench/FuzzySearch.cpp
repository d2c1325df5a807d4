// One keystroke of the phone book search: the scores of one search text over the index of
// 100,000 users, on one core, as the phone book works them out (each distinct field text
// once where the text cannot leave a field). Target: 2 ms per keystroke. The reference in the
// same run: a whole search of every user, as the phone book did it before.

#include "handlers/directory/FuzzyScorer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace {

using vantorel::PhonebookFuzzyData;

constexpr std::size_t kUsers = 100000;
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

// The same synthetic phone book on every run.
const std::vector<PhonebookFuzzyData>& phonebook() {
    static const std::vector<PhonebookFuzzyData> users = [] {
        std::mt19937 random(42);
        const auto store = std::make_shared<PhonebookFuzzyData::Store>();
        std::vector<PhonebookFuzzyData> built;
        built.reserve(kUsers);
        for (std::size_t i = 0; i < kUsers; ++i) {
            const std::string first = pick(kFirstNames, random);
            const std::string last = std::string(pick(kLastNames, random)) + std::to_string(i % 97);
            built.emplace_back(
                std::array<std::string, 7>{first + " " + last, first, last, pick(kDepartments, random),
                                           pick(kCompanies, random), pick(kTitles, random), ""},
                store);
        }
        return built;
    }();
    return users;
}

const char* const kSearchTexts[] = {"j", "jo", "joh", "john s", "schn", "eng", "xyz", "anna müller"};

// Runs the scores of one search text over every user; `score` gives one user's score.
template <typename Score>
void keystroke(benchmark::State& state, const Score& score) {
    const auto& users = phonebook();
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
BENCHMARK(BM_PhonebookKeystroke)->DenseRange(0, std::size(kSearchTexts) - 1)->Unit(benchmark::kMillisecond);

void BM_ReferenceWholeSearchOfEveryUser(benchmark::State& state) {
    keystroke(state, [](vantorel::PhonebookFuzzyScorer&, const PhonebookFuzzyData& user, const auto& query) {
        return vantorel::fuzzySearch(user, query).has_value();
    });
}
BENCHMARK(BM_ReferenceWholeSearchOfEveryUser)
    ->DenseRange(0, std::size(kSearchTexts) - 1)
    ->Unit(benchmark::kMillisecond);

} // namespace
