/*
 * Fills a login database in a temporary folder and shares it with an endpoint loader, with every
 * row under one domain.
 */
#include "EndpointTable.h"

#include "TestDatabases.h"

namespace vantorel::test {

// dir_ is declared before database_, so the folder exists when login.db is opened there.
EndpointTable::EndpointTable(const std::string& domain)
    : domain_(domain), database_(openLoginDatabase(dir_.file("login.db"))),
      loader_(std::make_shared<ServerEndpointLoader>()) {
    database_->executeQuery("INSERT INTO credentials (domain) VALUES (?);", {DatabaseValue(domain)});
    loader_->setDatabase(database_);
}

void EndpointTable::add(const std::string& functionality, const std::string& method, const std::string& url) {
    database_->executeQuery(
        "INSERT INTO server_endpoints (domain, functionality, method, url) VALUES (?, ?, ?, ?);",
        {DatabaseValue(domain_), DatabaseValue(functionality), DatabaseValue(method), DatabaseValue(url)});
}

} // namespace vantorel::test
