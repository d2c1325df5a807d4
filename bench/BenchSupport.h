#pragma once

// What every benchmark program needs besides the code it measures.

#include "communication-sdk/SecureString.h"
#include "db/Database.h"
#include "db/SchemaUpgradeChain.h"
#include "misc/LogBackend.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace vantorel::bench {

// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavimo-bench-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A keyed main database at the current version in a fresh folder, filled by the script and
// with its indexes maintained; removed again with the object.
class BenchMainDatabase {
public:
    explicit BenchMainDatabase(const std::string& content) {
        const std::string passphrase = "benchmark passphrase of the account";
        const SecureBytes key(passphrase.begin(), passphrase.end());
        db =
            std::make_shared<Database>(folder.file("vantorel_main.sqlite"), schemaCreationScript, key, false);
        db->upgradeMainDatabase();
        db->executeScript(content, true);
        db->ensureIndexes();
    }
    Database& get() { return *db; }
    const std::shared_ptr<Database>& shared() const { return db; }

private:
    // Declared first, so that the database closes before its folder goes.
    TempFolder folder;
    std::shared_ptr<Database> db;
};

// The brief run of scripts/test (ctest label "bench") sets TAVIMO_BENCH_BRIEF: it shows that
// each benchmark still works, not how fast it is, so a case's fixed repetitions and minimum
// times shrink to a single pass there, and its large data sets to a tenth.
inline bool briefRun() {
    static const bool brief = std::getenv("TAVIMO_BENCH_BRIEF") != nullptr;
    return brief;
}
inline benchmark::IterationCount iterationsOrOne(benchmark::IterationCount full) {
    return briefRun() ? 1 : full;
}
inline double minTimeOrBrief(double fullSeconds) {
    return briefRun() ? 0.01 : fullSeconds;
}
inline int countOrTenth(int full) {
    return briefRun() ? full / 10 : full;
}

// 1,000 rooms ("room-0" …) of two members each, drawn from 2,000 phone book users
// ("user-0@example.org" …); the subject is an SQL expression of the room's number i.
inline std::string thousandRoomsOfTwo(const std::string& subject) {
    return "INSERT INTO rooms (domain, id, server_roomid, password, cleared, subject, created) "
           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
           "SELECT 'example.org', 'room-' || i, 'server-room-' || i, '', 0, " +
           subject +
           ", 1 FROM n;"
           "INSERT INTO users (id, domain, fromPhonebook, firstname, lastname, sipid, server_userid) "
           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
           "SELECT 'user-' || i || '@example.org', 'example.org', 1, 'First', 'Last', 'sip:user-' || i, "
           "'user-' || i FROM n;"
           "INSERT INTO users_rooms (userid, roomid, admin) "
           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
           "SELECT 'user-' || i || '@example.org', 'room-' || (i % 1000), 1 FROM n;";
}

// Log lines would cost more than what is measured.
inline void quietLog() {
    LogBackend::instance().setStderrVerbosity(logbackend::kVerbosityOff);
}

} // namespace vantorel::bench
