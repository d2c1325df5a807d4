#pragma once

#include "TempDir.h"
#include "communication-sdk/ServerEndpointLoader.h"
#include "db/Database.h"

#include <memory>
#include <string>

namespace vantorel::test {

// A login database of an account in the domain, holding the endpoint rows a test adds,
// with a loader that reads it.
class EndpointTable {
public:
    explicit EndpointTable(const std::string& domain = "example.org");

    void add(const std::string& functionality, const std::string& method, const std::string& url);

    const std::shared_ptr<Database>& database() const { return database_; }
    const std::shared_ptr<ServerEndpointLoader>& loader() const { return loader_; }

private:
    TempDir dir_;
    std::string domain_;
    std::shared_ptr<Database> database_;
    std::shared_ptr<ServerEndpointLoader> loader_;
};

} // namespace vantorel::test
