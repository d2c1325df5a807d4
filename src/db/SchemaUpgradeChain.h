#pragma once

#include <span>

namespace vantorel {

// Gives a new database file its one-row version table at version "init". Whoever constructs a
// main, login or imported chat database passes it as the creation script; the connection runs
// it only for a file that did not exist yet, so an existing file never loses its version.
inline constexpr const char* schemaCreationScript =
    "DROP TABLE IF EXISTS meta;CREATE TABLE meta(version TEXT NOT NULL);INSERT INTO meta (version) VALUES "
    "('init');";

// One schema step: the script that takes a database from version `from` to version `to`.
// Its last statement writes `to` into meta, so the version moves only when everything before
// it went through.
struct SchemaUpgradeStep {
    const char* from;
    const char* to;
    const char* script;
};

// The fixed list of versions a database walks through, and the version it ends at. Versions
// are compared as exact texts ("2.9" is followed by "2.10").
struct SchemaUpgradeChain {
    const char* target;
    std::span<const SchemaUpgradeStep> steps;

    static const SchemaUpgradeChain& mainDatabase();
    static const SchemaUpgradeChain& loginDatabase();
};

} // namespace vantorel
