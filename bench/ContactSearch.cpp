// One keystroke in the contacts page's search box: the fuzzy search proxy over 10,000
// names ranks every row for the new query and announces the change of its rows. Target:
// 5 ms per keystroke. The reference in the same run: the SDK's matcher over the same names
// as UTF-8 text, one whole search per name, without graphemes, ranking or announcements.
// Both at 1,000, 10,000 and 100,000 names (TAVIMO_BENCH_CONTACTS=... for others), so that
// the growth of a keystroke's cost can be read.

#include "BenchSupport.h"
#include "handlers/directory/fuzzySearch.h"
#include "tavimo/models/search/FuzzySearchProxyModel.h"

#include <QStringListModel>
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {


const char* const kFirstNames[] = {"John",  "Anna",   "Peter",  "Maria",  "Thomas", "Julia",  "Michael",
                                   "Laura", "Daniel", "Sophie", "Jürgen", "Renée",  "Oliver", "Charlotte",
                                   "Ahmed", "Mei",    "Lukas",  "Eva",    "Jonas",  "Hannah"};
const char* const kLastNames[] = {"Smith",   "Müller", "Johnson", "Schneider", "Brown",  "Fischer", "Weber",
                                  "Meyer",   "Wagner", "Becker",  "Schulz",    "Nguyen", "García",  "Rossi",
                                  "Kowalski", "Jensen", "Dubois", "O'Brien",   "Van der Berg"};

// The same synthetic names on every run, count of them.
const std::vector<std::string>& names(int count) {
    static std::map<int, std::vector<std::string>> built;
    std::vector<std::string>& result = built[count];
    if (result.empty()) {
        std::mt19937 random(42);
        result.reserve(count);
        for (int i = 0; i < count; ++i) {
            result.push_back(std::string(kFirstNames[random() % std::size(kFirstNames)]) + " " +
                             kLastNames[random() % std::size(kLastNames)] + std::to_string(i % 97));
        }
    }
    return result;
}

// Each keystroke types the last character of a query after the one before it.
const char* const kTyped[] = {"j", "jo", "joh", "john", "john s", "Jo", "xyz"};

// The query in quotes, as the label shows it.
std::string quoted(const std::string& text) {
    std::string label(1, '\'');
    label.append(text).push_back('\'');
    return label;
}

// Every typed query at every size: (query index, name count).
void typedAtSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"typed", "names"});
    for (const int count : vantorel::bench::sizesFrom("TAVIMO_BENCH_CONTACTS", {1000, 10000, 100000})) {
        for (int typed = 0; typed < int(std::size(kTyped)); ++typed) {
            benchmark->Args({typed, count});
        }
    }
}

void BM_ProxyKeystroke(benchmark::State& state) {
    QStringList texts;
    for (const std::string& name : names(int(state.range(1)))) {
        texts.append(QString::fromStdString(name));
    }
    QStringListModel source(texts);
    FuzzySearchProxyModel proxy;
    proxy.setFilterRole(Qt::DisplayRole);
    proxy.setSourceModel(&source);
    const int typed = int(state.range(0));
    const QString before = typed == 0 ? QString() : QString::fromUtf8(kTyped[typed - 1]);
    const QString query = QString::fromUtf8(kTyped[typed]);
    for (auto _ : state) {
        state.PauseTiming();
        proxy.setQuery(before);
        state.ResumeTiming();
        proxy.setQuery(query);
    }
    state.SetLabel(quoted(query.toStdString()));
    state.counters["matches"] = proxy.results();
}
BENCHMARK(BM_ProxyKeystroke)->Apply(typedAtSizes)->Unit(benchmark::kMillisecond);

void BM_ReferenceSdkMatcher(benchmark::State& state) {
    using Data = vantorel::FuzzyData<std::string, 1>;
    const auto store = std::make_shared<Data::Store>();
    std::vector<Data> indexed;
    for (const std::string& name : names(int(state.range(1)))) {
        indexed.emplace_back(std::array<std::string, 1>{name}, store);
    }
    const std::string text = kTyped[state.range(0)];
    const bool caseSensitive = QString::fromStdString(text).isLower() == false;
    const vantorel::FuzzyQuery<std::string, 1> query(text, caseSensitive, {0});
    int matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const Data& data : indexed) {
            matches += vantorel::fuzzySearch(data, query) ? 1 : 0;
        }
    }
    state.SetLabel(quoted(text));
    state.counters["matches"] = matches;
}
BENCHMARK(BM_ReferenceSdkMatcher)->Apply(typedAtSizes)->Unit(benchmark::kMillisecond);

} // namespace
