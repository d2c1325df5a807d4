/*
 * Answers where and how a named server functionality is reached, by querying the endpoint table
 * for the account's domain. Each lookup takes its own reference to the database under the mutex
 * and queries after the lock is released, so setDatabase can swap the database meanwhile. Nothing
 * is cached: getUrls and getMethod each run a query of their own.
 */
#include "communication-sdk/ServerEndpointLoader.h"

#include "db/Database.h"
#include "http/HttpMethod.h"

#include <utility>

namespace vantorel {

namespace {

// The rows of the functionality in the account's domain; none without a database.
DatabaseResult endpointRows(ServerEndpointLoader& loader, const std::shared_ptr<Database>& database,
                            const std::string& functionality) {
    if (!database) {
        return {};
    }
    return database->getServerEndpoints(loader.getDomain(), functionality);
}

} // namespace

void ServerEndpointLoader::setDatabase(std::shared_ptr<Database> database) {
    std::lock_guard lock(mutex_);
    database_ = std::move(database);
}

std::shared_ptr<Database> ServerEndpointLoader::getDatabase() const {
    std::lock_guard lock(mutex_);
    // The returned copy keeps the database alive for the caller's query even if setDatabase
    // replaces it.
    return database_;
}

std::string ServerEndpointLoader::getDomain() {
    const std::shared_ptr<Database> database = getDatabase();
    return database ? database->getDomain() : std::string();
}

int ServerEndpointLoader::getMethod(const std::string& functionality) {
    const DatabaseResult rows = endpointRows(*this, getDatabase(), functionality);
    // Only the exact text "GET" in the first row selects GET; no rows, or "get", give POST.
    return !rows.empty() && rows.front().getText("method") == "GET" ? HttpMethodGet : HttpMethodPost;
}

std::vector<std::string> ServerEndpointLoader::getUrls(const std::string& functionality) {
    std::vector<std::string> urls;
    for (const DatabaseResultRow& row : endpointRows(*this, getDatabase(), functionality)) {
        urls.push_back(row.getText("url"));
    }
    return urls;
}

std::string ServerEndpointLoader::getUrl(const std::string& functionality) {
    const DatabaseResult rows = endpointRows(*this, getDatabase(), functionality);
    return rows.empty() ? std::string() : rows.front().getText("url");
}

} // namespace vantorel
