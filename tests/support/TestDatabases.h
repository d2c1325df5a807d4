#pragma once

#include "db/Database.h"

#include <memory>
#include <string>

namespace vantorel {
struct SchemaUpgradeChain;
}

namespace vantorel::test {

// The key of the keyed test databases; printable, so that a connection of its own can give it
// as a passphrase.
inline const std::string testPassphrase = "tavimo test key";
SecureBytes testKey();

// The engine's sequence for the main database: construct, upgrade, index maintenance.
std::shared_ptr<Database> openMainDatabase(const std::string& path, bool lowMemory = false);
// The engine's sequence for the login database (which has no key): construct, upgrade.
std::shared_ptr<Database> openLoginDatabase(const std::string& path);

// A new file taken through the chain's own steps up to `version` and no further, as an earlier
// program version left it. Main databases get the test key, login databases none.
std::shared_ptr<Database> createMainDatabaseAt(const std::string& path, const std::string& version);
std::shared_ptr<Database> createLoginDatabaseAt(const std::string& path, const std::string& version);

std::string schemaVersion(Database& database);

} // namespace vantorel::test
