#pragma once

#include "DeviceCredentials.h"
#include "OrgServer.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

namespace orgserver {

// The call-log upload: a multipart form of exactly one gzip part named "File", from an
// enrolled device. The answer is a web page that names the stored file in the element
// "file-name" (the part's file name) and links it as "/load/" and its hexadecimal id. A
// malformed form gets 400, wrong credentials 401, and while the server refuses large
// uploads every upload gets 413.
class CallLogEndpoints {
public:
    static constexpr const char* kUploadPath = "/vrmq/attachment/upload";

    // Adds the family's routes to the server; the routes keep the family alive.
    static std::shared_ptr<CallLogEndpoints> install(OrgServer& server, DeviceCredentials credentials);

    explicit CallLogEndpoints(DeviceCredentials credentials) : credentials_(std::move(credentials)) {}

    void refuseAsTooLarge(bool refuse) { tooLarge_ = refuse; }

private:
    void upload(const httplib::Request& request, httplib::Response& response);

    DeviceCredentials credentials_;
    std::atomic<bool> tooLarge_{false};
    std::atomic<unsigned> stored_{0};
};

} // namespace orgserver
