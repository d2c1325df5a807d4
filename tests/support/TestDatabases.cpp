/*
 * Builds the encrypted and plain databases that tests run on, either fully upgraded or stopped at
 * an older schema version. Both kinds start from the same creation script, and the upgrade chain
 * applied afterwards makes them main or login databases. The version in the meta table decides
 * where a partial upgrade stops.
 */
#include "TestDatabases.h"

#include "db/SchemaUpgradeChain.h"

#include <stdexcept>

namespace vantorel::test {

namespace {

std::shared_ptr<Database> createAt(const std::string& path, const SecureBytes& key,
                                   const SchemaUpgradeChain& chain, const std::string& version) {
    auto database = std::make_shared<Database>(path, schemaCreationScript, key, false);
    // The version is read before each step: to stop at the second step's version, steps one and
    // two run and the loop breaks before the third.
    for (const SchemaUpgradeStep& step : chain.steps) {
        if (schemaVersion(*database) == version) {
            break;
        }
        database->executeScript(step.script, true);
    }
    // Also covers the version reached by the last step, after which the loop ends without another
    // look.
    if (schemaVersion(*database) != version) {
        throw std::runtime_error("version " + version + " is not in the chain");
    }
    return database;
}

} // namespace

SecureBytes testKey() {
    return SecureBytes(testKeyText.begin(), testKeyText.end());
}

std::shared_ptr<Database> openMainDatabase(const std::string& path, bool lowMemory) {
    auto database = std::make_shared<Database>(path, schemaCreationScript, testKey(), lowMemory);
    database->upgradeMainDatabase();
    database->ensureIndexes();
    return database;
}

std::shared_ptr<Database> openLoginDatabase(const std::string& path) {
    auto database = std::make_shared<Database>(path, schemaCreationScript, SecureBytes{}, false);
    database->upgradeLoginDatabase();
    return database;
}

// Runs neither the engine's own upgrade nor its index maintenance, so a test can open the file
// later and watch those happen.
std::shared_ptr<Database> createMainDatabaseAt(const std::string& path, const std::string& version) {
    return createAt(path, testKey(), SchemaUpgradeChain::mainDatabase(), version);
}

std::shared_ptr<Database> createMainDatabaseAt(const std::string& path, const std::string& version,
                                               const SecureBytes& key) {
    return createAt(path, key, SchemaUpgradeChain::mainDatabase(), version);
}

std::shared_ptr<Database> createLoginDatabaseAt(const std::string& path, const std::string& version) {
    return createAt(path, SecureBytes{}, SchemaUpgradeChain::loginDatabase(), version);
}

std::string schemaVersion(Database& database) {
    return getFirstRowText(database.executeQuery("SELECT version FROM meta;", {}, false), "version");
}

} // namespace vantorel::test
