#include "db/Database.h"
#include "db/SchemaUpgradeChain.h"

#include <stdexcept>

namespace vantorel {

std::string Database::readSchemaVersion(bool inTransaction) {
    return getFirstRowText(executeScript("SELECT version FROM meta;", inTransaction), "version");
}

void Database::upgradeMainDatabase() {
    upgrade(SchemaUpgradeChain::mainDatabase());
}

void Database::upgradeLoginDatabase() {
    upgrade(SchemaUpgradeChain::loginDatabase());
}

void Database::upgrade(const SchemaUpgradeChain& chain) {
    std::string version = readSchemaVersion(false);
    if (version == chain.target) {
        return;
    }
    // The tests follow one another rather than exclude each other, so one call walks from any
    // version of the chain to the target. Each step runs as one transaction: a statement that
    // fails rolls the whole step back, leaving the file at the step's starting version with
    // nothing half-changed, and the next attempt starts the step afresh.
    for (const SchemaUpgradeStep& step : chain.steps) {
        if (version == step.from) {
            runScriptInTransaction(step.script);
            version = readSchemaVersion(true);
        }
    }
    if (version != chain.target) {
        throw std::runtime_error("Wrong database version");
    }
}

} // namespace vantorel
