// One keystroke in the contacts page's search box: the fuzzy search proxy over 10,000
// names ranks every row for the new query and announces the change of its rows. Target:
// 5 ms per keystroke. The reference in the same run: the SDK's matcher over the same names
// as UTF-8 text, one whole search per name, without graphemes, ranking or announcements.

#include "handlers/directory/fuzzySearch.h"
#include "tavimo/models/search/FuzzySearchProxyModel.h"

#include <QStringListModel>
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kContacts = 10000;

const char* const kFirstNames[] = {"John",  "Anna",   "Peter",  "Maria",  "Thomas", "Julia",  "Michael",
                                   "Laura", "Daniel", "Sophie", "Jürgen", "Renée",  "Oliver", "Charlotte",
                                   "Ahmed", "Mei",    "Lukas",  "Eva",    "Jonas",  "Hannah"};
const char* const kLastNames[] = {"Smith",   "Müller", "Johnson", "Schneider", "Brown",  "Fischer", "Weber",
                                  "Meyer",   "Wagner", "Becker",  "Schulz",    "Nguyen", "García",  "Rossi",
                                  "Kowalski", "Jensen", "Dubois", "O'Brien",   "Van der Berg"};

// The same synthetic names on every run.
const std::vector<std::string>& names() {
    static const std::vector<std::string> built = [] {
        std::mt19937 random(42);
        std::vector<std::string> result;
        result.reserve(kContacts);
        for (int i = 0; i < kContacts; ++i) {
            result.push_back(std::string(kFirstNames[random() % std::size(kFirstNames)]) + " " +
                             kLastNames[random() % std::size(kLastNames)] + std::to_string(i % 97));
        }
        return result;
    }();
    return built;
}

// Each keystroke types the last character of a query after the one before it.
const char* const kTyped[] = {"j", "jo", "joh", "john", "john s", "Jo", "xyz"};

void BM_ProxyKeystroke(benchmark::State& state) {
    QStringList texts;
    for (const std::string& name : names()) {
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
    state.SetLabel("'" + query.toStdString() + "'");
    state.counters["matches"] = proxy.results();
}
BENCHMARK(BM_ProxyKeystroke)->DenseRange(0, std::size(kTyped) - 1)->Unit(benchmark::kMillisecond);

void BM_ReferenceSdkMatcher(benchmark::State& state) {
    using Data = vantorel::FuzzyData<std::string, 1>;
    const auto store = std::make_shared<Data::Store>();
    std::vector<Data> indexed;
    for (const std::string& name : names()) {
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
    state.SetLabel("'" + text + "'");
    state.counters["matches"] = matches;
}
BENCHMARK(BM_ReferenceSdkMatcher)->DenseRange(0, std::size(kTyped) - 1)->Unit(benchmark::kMillisecond);

} // namespace
