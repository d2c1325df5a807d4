// Whole-database operations on a keyed main database of the current version:
// - importing a downloaded phone book image (format 2.3) of 100,000 people, each in one of 100
//   teams with one device and one capability, into a provisioned main database (the same image
//   again on each run, as a refreshed phone book arrives);
// - exporting a database of 100,000 messages in 100 rooms into a new unkeyed file.

#include "BenchSupport.h"
#include "DataImageBuilder.h"
#include "communication-sdk/SecureString.h"
#include "db/Database.h"
#include "db/SchemaUpgradeChain.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using dataimages::DataImageBuilder;
using vantorel::bench::quietLog;
using vantorel::Database;

const std::string kPassphrase = "benchmark passphrase of the account";
const int kPeople = vantorel::bench::countOrTenth(100000);
const int kMessageCount = vantorel::bench::countOrTenth(100000);
constexpr int kTeams = 100;

const std::string kMessages =
    "INSERT INTO rooms (domain, id, server_roomid, password, cleared, subject, created) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99) "
    "SELECT 'example.org', 'room-' || i, 'server-room-' || i, '', 0, 'Room \"' || i || '\"', 1 FROM n;"
    "INSERT INTO messages (id, roomid, userid, content, status, type, sent, read, format) "
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
    std::to_string(kMessageCount - 1) +
    ") "
    "SELECT 'message-' || i, 'room-' || (i % 100), 'peer@example.org', "
    "'A message body of ordinary length, say sixty bytes, with \"quotes\".', 3, 0, 1700000000000 + i * 1000, "
    "CASE WHEN i % 10 = 0 THEN NULL ELSE 1700000000000 + i * 1000 END, 1 FROM n;";

std::vector<unsigned char> phonebookImage() {
    DataImageBuilder builder;
    builder.phonebook({2, 3}, "example.org", 1700000000000);
    for (int team = 0; team < kTeams; ++team) {
        builder.list({"team-" + std::to_string(team), "team", "Team " + std::to_string(team)});
    }
    for (int i = 0; i < kPeople; ++i) {
        const std::string id = "user-" + std::to_string(i);
        dataimages::Person person;
        person.id = id;
        person.firstName = "First " + std::to_string(i);
        person.lastName = "Last";
        person.sipUri = "sip:" + id + "@vrmq.example.org";
        person.serverUserId = id;
        person.company = "Example Ltd";
        person.department = "Department " + std::to_string(i % 50);
        builder.person(person).listMember(id, "team-" + std::to_string(i % kTeams));
        builder.device(i, id).capability(i, "chat");
    }
    return builder.bytes();
}

// A provisioned main database at the current version in a fresh folder, removed again with
// the object.
class BenchMainDatabase {
public:
    explicit BenchMainDatabase(const std::string& content) {
        const vantorel::SecureBytes key(kPassphrase.begin(), kPassphrase.end());
        db = std::make_shared<Database>(folder.file("vantorel_main.sqlite"), vantorel::schemaCreationScript, key,
                                        false);
        db->upgradeMainDatabase();
        db->ensureIndexes();
        db->executeScript("INSERT INTO systems (domain, name, userid) VALUES ('example.org', 'Example', "
                          "'user-1@example.org');" +
                              content,
                          true);
    }
    Database& get() { return *db; }
    std::string file(const std::string& name) const { return folder.file(name); }

private:
    // Declared first, so that the database closes before its folder goes.
    vantorel::bench::TempFolder folder;
    std::shared_ptr<Database> db;
};

void BM_ImportPhonebook(benchmark::State& state) {
    quietLog();
    static const std::vector<unsigned char> image = phonebookImage();
    BenchMainDatabase db("");
    for (auto _ : state) {
        if (!db.get().importPhonebook(image)) {
            state.SkipWithError("import failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPeople);
    state.counters["image_MB"] = static_cast<double>(image.size()) / 1e6;
}
BENCHMARK(BM_ImportPhonebook)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportDatabase(benchmark::State& state) {
    quietLog();
    BenchMainDatabase db(kMessages);
    int run = 0;
    for (auto _ : state) {
        const std::string path = db.file("export-" + std::to_string(run++) + ".sqlite");
        db.get().exportDatabase(path);
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessageCount);
}
BENCHMARK(BM_ExportDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
