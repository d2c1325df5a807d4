#pragma once

#include "DeviceCredentials.h"
#include "OrgServer.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace orgserver {

// The key service that holds the server's share of an account's database key, as the
// Base64 text the device uploaded. The download answers 200 with that text, 404 while no
// share is held, and 503 in maintenance; the upload takes the multipart form value "key"
// (400 without one). Both serve enrolled devices only (401 otherwise). A device whose
// client certificate is revoked is refused in the TLS handshake, by the server's
// revocation list, before it reaches an endpoint.
class KeyEndpoints {
public:
    static constexpr const char* kDownloadPath = "/vrmq/key/download";
    static constexpr const char* kUploadPath = "/vrmq/key/upload";

    // Adds the family's routes to the server; the routes keep the family alive.
    static std::shared_ptr<KeyEndpoints> install(OrgServer& server, DeviceCredentials credentials);

    explicit KeyEndpoints(DeviceCredentials credentials) : credentials_(std::move(credentials)) {}

    // The share the service holds (none: it holds nothing).
    void setShare(std::optional<std::string> base64Share);
    std::optional<std::string> share() const;
    // While on, both endpoints answer 503.
    void setMaintenance(bool on);
    // While set, uploads are answered with the status and store nothing (0: stored again).
    void failUploadsWith(int status);

private:
    void download(const httplib::Request& request, httplib::Response& response);
    void upload(const httplib::Request& request, httplib::Response& response);
    bool admit(const httplib::Request& request, httplib::Response& response) const;

    DeviceCredentials credentials_;
    mutable std::mutex mutex_;
    std::optional<std::string> share_;
    bool maintenance_ = false;
    int uploadFailure_ = 0;
};

} // namespace orgserver
