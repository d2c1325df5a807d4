#pragma once

#include "communication-sdk/ServerEndpointLoader.h"
#include "http/HttpRequest.h"

#include <memory>
#include <mutex>
#include <string>

namespace vantorel {

class KeysAndCertificatesHandler;

// Turns a functionality name of the endpoint table into a request for all its URLs,
// carrying the device's credentials as the headers "userid", "password" and "devicekey".
// Every call reads the table and the credentials afresh.
class WebRequestProvider {
public:
    // The host label of the primary server, from which the call-report status URL is
    // made when the table has none.
    static constexpr const char* kDefaultPrimaryHostLabel = "vrmq01";

    explicit WebRequestProvider(std::shared_ptr<KeysAndCertificatesHandler> credentials);
    WebRequestProvider(std::shared_ptr<ServerEndpointLoader> loader,
                       std::shared_ptr<KeysAndCertificatesHandler> credentials);
    ~WebRequestProvider();

    WebRequestProvider(const WebRequestProvider&) = delete;
    WebRequestProvider& operator=(const WebRequestProvider&) = delete;

    void setEndpointLoader(std::shared_ptr<ServerEndpointLoader> loader);
    void setPrimaryHostLabel(const std::string& label);

    // Null when the functionality is unknown (a warning), except "callReportStatus",
    // which falls back to the primary server of the account's domain.
    std::shared_ptr<HttpRequest> createRequest(const std::string& functionality);
    std::shared_ptr<HttpRequest> createRequestForUrl(int method, const std::string& url);
    // Headers already present keep their values.
    void addCredentials(const std::shared_ptr<HttpRequest>& request);
    // The first URL as the table holds it: no sorting, no credentials.
    std::string getUrl(const std::string& functionality);

private:
    std::shared_ptr<ServerEndpointLoader> getLoader() const;
    std::shared_ptr<HttpRequest> makeRequest(ServerEndpointLoader& loader,
                                             const std::string& functionality) const;

    mutable std::mutex mutex_; // the engine sets the loader while handlers ask
    std::shared_ptr<ServerEndpointLoader> loader_;
    std::shared_ptr<KeysAndCertificatesHandler> credentials_;
    std::string primaryHostLabel_ = kDefaultPrimaryHostLabel;
};

} // namespace vantorel
