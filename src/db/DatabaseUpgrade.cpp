#include "db/Database.h"
#include "db/SchemaUpgradeChain.h"
#include "db/Transaction.h"

#include <stdexcept>

namespace vantorel {

std::string Database::readSchemaVersion() {
    return getFirstRowText(executeScript("SELECT version FROM meta;", false), "version");
}

void Database::upgradeMainDatabase() {
    upgrade(SchemaUpgradeChain::mainDatabase());
}

void Database::upgradeLoginDatabase() {
    upgrade(SchemaUpgradeChain::loginDatabase());
}

void Database::upgrade(const SchemaUpgradeChain& chain) {
    std::string version = readSchemaVersion();
    if (version == chain.target) {
        return;
    }
    // The tests follow one another rather than exclude each other, so one call walks from any
    // version of the chain to the target. Each step runs as one transaction: a statement or a
    // commit that fails rolls the whole step back and ends the upgrade with the error, leaving
    // the file at the step's starting version with nothing half-changed; the next attempt
    // starts the step afresh.
    for (const SchemaUpgradeStep& step : chain.steps) {
        if (version == step.from) {
            Transaction transaction(*this);
            executeScript(step.script, false);
            version = readSchemaVersion();
            transaction.commit();
        }
    }
    if (version != chain.target) {
        throw std::runtime_error("Wrong database version");
    }
}

} // namespace vantorel
