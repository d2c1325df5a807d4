#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantorel {

class Database;

// Reads the endpoint table of the database it was last given: per functionality name
// the method and every URL of the servers that offer it. Applications may hand the
// engine a loader of their own. Without a database every functionality is unknown.
class ServerEndpointLoader {
public:
    ServerEndpointLoader() = default;
    virtual ~ServerEndpointLoader() = default;

    ServerEndpointLoader(const ServerEndpointLoader&) = delete;
    ServerEndpointLoader& operator=(const ServerEndpointLoader&) = delete;

    // The engine switches databases while other threads ask.
    void setDatabase(std::shared_ptr<Database> database);

    // The account's domain, "" without one.
    virtual std::string getDomain();
    // HttpMethodGet when the first row says exactly "GET", else HttpMethodPost (also
    // without a row).
    virtual int getMethod(const std::string& functionality);
    // Every URL of the functionality, in row order.
    virtual std::vector<std::string> getUrls(const std::string& functionality);
    // The first URL, "" without one.
    virtual std::string getUrl(const std::string& functionality);

protected:
    std::shared_ptr<Database> getDatabase() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<Database> database_;
};

} // namespace vantorel
