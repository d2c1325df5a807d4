// The query layer on a keyed main database of the current version, with its maintained
// indexes and planner statistics:
// - one page of 50 messages from a room of 100,000: the page of ids as the message list selects
//   it, then each message's row; "offset" 0 is the newest page, 50000 one deep in the history;
// - the unread count over 1,000 rooms of 50 messages each, 5 of them unread, 2 members each,
//   beside the same count in its first form (every room's members, teams and messages grouped
//   and concatenated), run on the same database as the reference.

#include "BenchSupport.h"
#include "ReferenceUnreadCount.h"
#include "db/Database.h"
#include "misc/log.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using vantorel::bench::BenchMainDatabase;
using vantorel::bench::quietLog;
using vantorel::DatabaseValue;
using vantorel::test::kUnreadCountByGrouping;

// The ids of one page of a room's listed messages, newest page first, each page oldest first.
const std::string kPageOfRoom =
    "SELECT m.id as messageid FROM (SELECT * FROM messages WHERE type != 4 AND type != 6 AND type != 8 AND "
    "type != 9 AND type != 10 AND status != 8 AND roomid = ? ORDER BY sent DESC LIMIT ?, ?) m ORDER BY m.sent "
    "ASC;";

const std::string kBigRoom =
    "INSERT INTO rooms (domain, id, server_roomid, password, cleared, subject, created) VALUES ('example.org', "
    "'big-room', NULL, '', 0, '', 1);"
    "INSERT INTO messages (id, roomid, userid, content, status, type, sent, read, format) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
    "SELECT 'message-' || i, 'big-room', CASE WHEN i % 2 = 0 THEN 'me@example.org' ELSE 'peer@example.org' END, "
    "'A message body of ordinary length, say sixty bytes.', 3, 0, 1700000000000 + i * 1000, "
    "1700000000000 + i * 1000, 1 FROM n;";

const std::string kManyRooms =
    vantorel::bench::thousandRoomsOfTwo("''") +
    "INSERT INTO messages (id, roomid, userid, content, status, type, sent, read, format) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999) "
    "SELECT 'message-' || i, 'room-' || (i % 1000), 'peer@example.org', "
    "'A message body of ordinary length, say sixty bytes.', 3, 0, 1700000000000 + i * 1000, "
    "CASE WHEN i >= 45000 THEN NULL ELSE 1700000000000 + i * 1000 END, 1 FROM n;";

void BM_LoadMessagePage(benchmark::State& state) {
    quietLog();
    BenchMainDatabase db(kBigRoom);
    const std::int64_t offset = state.range(0);
    const std::int64_t pageSize = 50;
    for (auto _ : state) {
        const auto ids = db.get().executeQuery(
            kPageOfRoom, {DatabaseValue(std::string("big-room")), DatabaseValue(offset), DatabaseValue(pageSize)});
        for (const auto& id : ids) {
            auto row = db.get().getMessage(id.getText("messageid"));
            benchmark::DoNotOptimize(row);
        }
        if (ids.size() != static_cast<std::size_t>(pageSize)) {
            state.SkipWithError("short page");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * pageSize);
}
BENCHMARK(BM_LoadMessagePage)->ArgName("offset")->Arg(0)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_UnreadCountOverRooms(benchmark::State& state) {
    quietLog();
    BenchMainDatabase db(kManyRooms);
    for (auto _ : state) {
        const int unread = db.get().getNofUnreadMessages();
        if (unread != 5000) {
            state.SkipWithError("unexpected unread count");
            break;
        }
    }
}
BENCHMARK(BM_UnreadCountOverRooms)->Unit(benchmark::kMillisecond);


void BM_ReferenceUnreadCountByGrouping(benchmark::State& state) {
    quietLog();
    BenchMainDatabase db(kManyRooms);
    for (auto _ : state) {
        const auto rows = db.get().executeQuery(kUnreadCountByGrouping);
        if (rows.empty() || rows[0].getInt("unread") != 5000) {
            state.SkipWithError("unexpected unread count");
            break;
        }
    }
}
BENCHMARK(BM_ReferenceUnreadCountByGrouping)->Unit(benchmark::kMillisecond);

} // namespace
