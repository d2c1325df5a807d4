#pragma once

#include "db/Database.h"
#include "db/SchemaUpgradeChain.h"

#include <memory>
#include <string>

namespace vantorel::test {

// The key of the keyed test databases, as text so that a connection of its own can give it
// too. It is a raw 256-bit key ("x'...'"), which SQLCipher uses as it is instead of deriving
// one from a passphrase: the derivation would cost seconds per open under the sanitizers.
inline const std::string testKeyText = "x'2DD29CA851E7B56E4697B0E1F08507293D761A05CE4D1B628663F411A8086D99'";
SecureBytes testKey();

// The engine's sequence for the main database: construct, upgrade, index maintenance.
std::shared_ptr<Database> openMainDatabase(const std::string& path, bool lowMemory = false);
// The engine's sequence for the login database (which has no key): construct, upgrade.
std::shared_ptr<Database> openLoginDatabase(const std::string& path);

// A new file taken through the chain's own steps up to `version` and no further, as an earlier
// program version left it. Main databases get the test key, login databases none.
std::shared_ptr<Database> createMainDatabaseAt(const std::string& path, const std::string& version);
// The same with a key of the caller's, as another device's main database has.
std::shared_ptr<Database> createMainDatabaseAt(const std::string& path, const std::string& version,
                                               const SecureBytes& key);
std::shared_ptr<Database> createLoginDatabaseAt(const std::string& path, const std::string& version);

std::string schemaVersion(Database& database);

} // namespace vantorel::test
