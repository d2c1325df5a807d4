/*
 * Keeps one key share in memory and serves it to a device for download and upload. Both handlers
 * take the mutex first, pass the common admission check and only then touch the share. The setters
 * change the same state under the same mutex, so a request sees maintenance, upload failure and
 * share as they stand together.
 */
#include "KeyEndpoints.h"

#include "MultipartForm.h"

namespace orgserver {

namespace {

constexpr int kStatusOk = 200;
constexpr int kStatusBadRequest = 400;
constexpr int kStatusNotFound = 404;
constexpr int kStatusUnavailable = 503;

} // namespace

std::shared_ptr<KeyEndpoints> KeyEndpoints::install(OrgServer& server, DeviceCredentials credentials) {
    auto family = std::make_shared<KeyEndpoints>(std::move(credentials));
    server.route("GET", kDownloadPath, [family](const httplib::Request& request, httplib::Response& response) {
        family->download(request, response);
    });
    server.route("POST", kUploadPath, [family](const httplib::Request& request, httplib::Response& response) {
        family->upload(request, response);
    });
    return family;
}

void KeyEndpoints::setShare(std::optional<std::string> base64Share) {
    const std::lock_guard lock(mutex_);
    share_ = std::move(base64Share);
}

std::optional<std::string> KeyEndpoints::share() const {
    const std::lock_guard lock(mutex_);
    return share_;
}

void KeyEndpoints::setMaintenance(bool on) {
    const std::lock_guard lock(mutex_);
    maintenance_ = on;
}

void KeyEndpoints::failUploadsWith(int status) {
    const std::lock_guard lock(mutex_);
    uploadFailure_ = status;
}

// The caller must hold mutex_, because maintenance_ is read here; locking again would deadlock, as
// std::mutex is not recursive. Credentials come first, so a wrong password gets 401 even during
// maintenance.
bool KeyEndpoints::admit(const httplib::Request& request, httplib::Response& response) const {
    if (!credentials_.admit(request, response)) {
        return false;
    }
    if (maintenance_) {
        response.status = kStatusUnavailable;
        return false;
    }
    return true;
}

void KeyEndpoints::download(const httplib::Request& request, httplib::Response& response) {
    const std::lock_guard lock(mutex_);
    if (!admit(request, response)) {
        return;
    }
    if (!share_) {
        response.status = kStatusNotFound;
        return;
    }
    response.status = kStatusOk;
    response.set_content(*share_, "text/plain");
}

void KeyEndpoints::upload(const httplib::Request& request, httplib::Response& response) {
    const std::lock_guard lock(mutex_);
    if (!admit(request, response)) {
        return;
    }
    // Decided before the form is read, so even a malformed upload gets the set status and the held
    // share survives.
    if (uploadFailure_ != 0) {
        response.status = uploadFailure_;
        return;
    }
    std::optional<std::string> share = formValue(request, "key");
    if (!share || share->empty()) {
        response.status = kStatusBadRequest;
        return;
    }
    // Replaces the share held so far; the refusals above leave it unchanged.
    share_ = std::move(share);
    response.status = kStatusOk;
}

} // namespace orgserver
