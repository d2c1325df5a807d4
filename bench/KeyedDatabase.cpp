// Cost of the keyed database connection against the same connection on a plain file:
// single-row inserts and indexed single-row selects per second, both in WAL mode.
// Argument "keyed": 1 keyed with a passphrase, 0 plain (empty key). Wall time counts:
// an insert commits, and its sync is most of its cost.

#include "BenchSupport.h"
#include "communication-sdk/SecureString.h"
#include "db/GenericDatabase.h"
#include "misc/log.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using vantorel::bench::quietLog;
using vantorel::DatabaseValue;
using vantorel::GenericDatabase;

const std::string kPassphrase = "benchmark passphrase of the account";
const std::string kSchema = "CREATE TABLE messages(id INTEGER PRIMARY KEY, msgid TEXT NOT NULL, room TEXT, body TEXT,"
                            " sent INTEGER);"
                            "CREATE UNIQUE INDEX messages_msgid ON messages(msgid);";
const std::string kInsert = "INSERT INTO messages(msgid, room, body, sent) VALUES (?, ?, ?, ?);";
const std::string kSelect = "SELECT body, sent FROM messages WHERE msgid = ?;";
constexpr int kPrefilledRows = 10000;

// A database in a fresh folder, removed again with the object.
class BenchDatabase {
public:
    explicit BenchDatabase(bool keyed) {
        vantorel::SecureBytes key;
        if (keyed) {
            key.assign(kPassphrase.begin(), kPassphrase.end());
        }
        db = std::make_unique<GenericDatabase>(folder.file("bench.sqlite"), kSchema, key, false);
        db->executeScript("PRAGMA journal_mode=WAL;");
    }
    void insert(int64_t number) {
        db->executeQuery(kInsert, {DatabaseValue(messageId(number)), DatabaseValue(std::string("room-1")),
                                   DatabaseValue(std::string("A message body of ordinary length, say sixty bytes.")),
                                   DatabaseValue(number)});
    }

    GenericDatabase& get() { return *db; }

    static std::string messageId(int64_t number) { return "message-" + std::to_string(number); }

private:
    // Declared first, so that the database closes before its folder goes.
    vantorel::bench::TempFolder folder;
    std::unique_ptr<GenericDatabase> db;
};

void BM_InsertRow(benchmark::State& state) {
    quietLog();
    BenchDatabase db(state.range(0) != 0);
    int64_t number = 0;
    for (auto _ : state) {
        db.insert(number++);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertRow)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SelectRowByIndex(benchmark::State& state) {
    quietLog();
    BenchDatabase db(state.range(0) != 0);
    db.get().beginTransaction();
    for (int64_t number = 0; number < kPrefilledRows; ++number) {
        db.insert(number);
    }
    db.get().commitTransaction();
    int64_t number = 0;
    for (auto _ : state) {
        // Spread over the table so that pages come from all of it.
        const int64_t wanted = (number++ * 7919) % kPrefilledRows;
        auto rows = db.get().executeQuery(kSelect, {DatabaseValue(BenchDatabase::messageId(wanted))});
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelectRowByIndex)
    ->ArgName("keyed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
