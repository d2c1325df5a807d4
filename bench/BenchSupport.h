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

// Log lines would cost more than what is measured.
inline void quietLog() {
    LogBackend::instance().setStderrVerbosity(logbackend::kVerbosityOff);
}

} // namespace vantorel::bench
