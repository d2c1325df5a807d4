/*
 * Checks uploads of a gzip log and acknowledges them without keeping their content. A request must
 * pass the credentials, then the switch that refuses uploads, then logFileName, which matches the
 * form's framing exactly and yields the file name. Only an accepted upload takes the next number
 * for its link. The switch and the counter are atomic, so they need no lock between threads.
 */
#include "CallLogEndpoints.h"

#include <cstdio>
#include <optional>
#include <string_view>

namespace orgserver {

namespace {

constexpr int kStatusOk = 200;
constexpr int kStatusBadRequest = 400;
constexpr int kStatusTooLarge = 413;
constexpr std::string_view kGzipMagic = "\x1f\x8b";
constexpr std::string_view kBoundaryPrefix = "multipart/form-data; boundary=";

// The file name of a form whose one part is the gzip "File"; none for anything else.
std::optional<std::string> logFileName(const httplib::Request& request) {
    const std::string type = request.get_header_value("Content-Type");
    if (type.rfind(kBoundaryPrefix, 0) != 0) {
        return std::nullopt;
    }
    // With the boundary "x", the body must open with "--x" and a line break, and end with a line
    // break, "--x--" and another line break.
    const std::string delimiter = "--" + type.substr(kBoundaryPrefix.size());
    const std::string_view body = request.body;
    const std::string opening = delimiter + "\r\n";
    const std::string closing = "\r\n" + delimiter + "--\r\n";
    if (!body.starts_with(opening) || !body.ends_with(closing)) {
        return std::nullopt;
    }
    const std::string_view part = body.substr(opening.size(), body.size() - opening.size() - closing.size());
    const std::size_t headEnd = part.find("\r\n\r\n");
    // The outer delimiters are already cut off, so a delimiter found here means a second part,
    // which is refused.
    if (headEnd == std::string_view::npos || part.find(delimiter) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view head = part.substr(0, headEnd);
    // Skips the four bytes of the blank line that ends the part's headers.
    const std::string_view content = part.substr(headEnd + 4);
    const std::string_view disposition = "Content-Disposition: form-data; name=\"File\"; filename=\"";
    if (!head.starts_with(disposition) || !content.starts_with(kGzipMagic)) {
        return std::nullopt;
    }
    const std::string_view name = head.substr(disposition.size());
    // Takes the text up to the closing quote; later headers in the head are dropped.
    return std::string(name.substr(0, name.find('"')));
}

} // namespace

std::shared_ptr<CallLogEndpoints> CallLogEndpoints::install(OrgServer& server,
                                                            DeviceCredentials credentials) {
    auto family = std::make_shared<CallLogEndpoints>(std::move(credentials));
    server.route("POST", kUploadPath, [family](const httplib::Request& request, httplib::Response& response) {
        family->upload(request, response);
    });
    return family;
}

void CallLogEndpoints::upload(const httplib::Request& request, httplib::Response& response) {
    if (!credentials_.admit(request, response)) {
        return;
    }
    if (tooLarge_) {
        response.status = kStatusTooLarge;
        return;
    }
    const std::optional<std::string> fileName = logFileName(request);
    if (!fileName) {
        response.status = kStatusBadRequest;
        return;
    }
    char id[16];
    // The first accepted upload gets "00000001". The atomic increment returns the new value, so
    // simultaneous uploads get different ids.
    std::snprintf(id, sizeof id, "%08x", ++stored_);
    response.status = kStatusOk;
    response.set_content("<html><body><p>Stored: <file-name>" + *fileName + "</file-name></p><p><a href=\"/load/" +
                             id + "\">/load/" + id + "</a></p></body></html>\n",
                         "text/html");
}

} // namespace orgserver
