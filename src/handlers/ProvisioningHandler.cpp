/*
 * Passes the main database and the root-certificate path between threads, each under its own
 * mutex, and reads the SIP account out of the database's systems row.
 */
#include "handlers/ProvisioningHandler.h"

#include "db/Database.h"
#include "messenger/events/AccountInfo.h"

#include <utility>

namespace vantorel {

void ProvisioningHandler::setDatabase(std::shared_ptr<Database> database) {
    std::lock_guard lock(mDatabaseMutex);
    mDatabase = std::move(database);
}

std::shared_ptr<AccountInfo> ProvisioningHandler::getAccountInfo() {
    std::shared_ptr<Database> database;
    {
        // The lock covers just the copy of the pointer: the queries run without it, and the copy
        // keeps the database object alive if setDatabase replaces it meanwhile.
        std::lock_guard lock(mDatabaseMutex);
        database = mDatabase;
    }
    const DatabaseResult systems = database ? database->getSystems() : DatabaseResult{};
    return std::make_shared<AccountInfo>(getFirstRowText(systems, "sipid"),
                                         SecureString(getFirstRowText(systems, "password")),
                                         getFirstRowText(systems, "username"));
}

void ProvisioningHandler::setRootCaFilePath(const std::string& path) {
    std::lock_guard lock(mRootCaMutex);
    mRootCaFilePath = path;
}

std::string ProvisioningHandler::getRootCaFilePath() {
    std::lock_guard lock(mRootCaMutex);
    return mRootCaFilePath;
}

} // namespace vantorel
