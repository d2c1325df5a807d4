// Paging through a room of 100,000 messages (TAVIMO_BENCH_MESSAGES, when set) on a keyed main database of the
// current version, with its maintained indexes: one page of 50 listed messages (the page of ids, then each
// message's row) at the newest page and deep in the history, by offset and by anchor.
// "depth" is the number of newer messages above the page. Each run also times the newest
// page of the same form and reports the ratio (counter "vs_newest"): the anchored form is
// meant to stay within 1.5 times of it, and under 1 ms, at any depth. Figures taken on a
// shared, loaded machine vary; compare the forms of one run.

#include "BenchSupport.h"
#include "db/Database.h"
#include "db/MessageIdQuery.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using vantorel::MessageAnchor;
using vantorel::MessageIdQuery;
using vantorel::bench::BenchMainDatabase;
using vantorel::bench::quietLog;

constexpr std::int64_t kPageSize = 50;
constexpr std::int64_t kFirstSent = 1700000000000;

std::int64_t messageCount() {
    static const std::int64_t count = [] {
        const char* text = std::getenv("TAVIMO_BENCH_MESSAGES");
        const long long wanted = text != nullptr ? std::atoll(text) : 0;
        return wanted >= 2 * kPageSize ? static_cast<std::int64_t>(wanted) : std::int64_t{100000};
    }();
    return count;
}

std::string bigRoom() {
    return "INSERT INTO rooms (domain, id, server_roomid, password, cleared, subject, created) VALUES "
           "('example.org', 'big-room', NULL, '', 0, '', 1);"
           "INSERT INTO messages (id, roomid, userid, content, status, type, sent, read, format) "
           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(messageCount() - 1) +
           ") SELECT printf('message-%09d', i), 'big-room', CASE WHEN i % 2 = 0 THEN 'me@example.org' ELSE "
           "'peer@example.org' END, 'A message body of ordinary length, say sixty bytes.', 3, 0, "
           "1700000000000 + "
           "i * 1000, 1700000000000 + i * 1000, 1 FROM n;";
}

enum class Form { Offset, Anchor };

// The page with depth newer messages above it: by offset, or below the message just newer
// than it, as the page shown before would give it.
MessageIdQuery pageQuery(Form form, std::int64_t depth) {
    MessageIdQuery query;
    query.roomId = "big-room";
    query.withoutDeleted = true;
    query.count = kPageSize;
    if (form == Form::Offset) {
        query.offset = depth;
    } else if (depth > 0) {
        const std::int64_t newer = messageCount() - depth;
        char id[32];
        std::snprintf(id, sizeof id, "message-%09lld", static_cast<long long>(newer));
        query.olderThan = MessageAnchor{kFirstSent + newer * 1000, id};
    }
    return query;
}

bool loadPage(vantorel::Database& db, const MessageIdQuery& query) {
    const auto ids = db.queryMessageIds(query);
    for (const auto& id : ids) {
        auto row = db.getMessage(id.getText("messageid"));
        benchmark::DoNotOptimize(row);
    }
    return ids.size() == static_cast<std::size_t>(kPageSize);
}

double secondsPerPage(vantorel::Database& db, const MessageIdQuery& query, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        loadPage(db, query);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void pages(benchmark::State& state, Form form) {
    quietLog();
    static BenchMainDatabase db(bigRoom());
    const MessageIdQuery query = pageQuery(form, state.range(0));
    for (auto _ : state) {
        if (!loadPage(db.get(), query)) {
            state.SkipWithError("short page");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPageSize);
    constexpr int kRounds = 50;
    const double newest = secondsPerPage(db.get(), pageQuery(form, 0), kRounds);
    state.counters["vs_newest"] = secondsPerPage(db.get(), query, kRounds) / newest;
}

void BM_MessagePageByOffset(benchmark::State& state) {
    pages(state, Form::Offset);
}
void BM_MessagePageByAnchor(benchmark::State& state) {
    pages(state, Form::Anchor);
}
// At the newest page, half-way and at the oldest full page.
BENCHMARK(BM_MessagePageByOffset)
    ->ArgName("depth")
    ->Arg(0)
    ->Arg(messageCount() / 2)
    ->Arg(messageCount() - kPageSize)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessagePageByAnchor)
    ->ArgName("depth")
    ->Arg(0)
    ->Arg(messageCount() / 2)
    ->Arg(messageCount() - kPageSize)
    ->Unit(benchmark::kMicrosecond);

} // namespace
