#include "MultipartForm.h"

#include <string_view>

namespace orgserver {

namespace {
constexpr std::string_view kBoundaryPrefix = "multipart/form-data; boundary=";
constexpr std::string_view kDisposition = "Content-Disposition: form-data; name=\"";
} // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> formParts(const httplib::Request& request) {
    const std::string type = request.get_header_value("Content-Type");
    if (type.rfind(kBoundaryPrefix, 0) != 0) {
        return std::nullopt;
    }
    const std::string delimiter = "--" + type.substr(kBoundaryPrefix.size());
    const std::string_view body = request.body;
    if (!body.starts_with(delimiter + "\r\n")) {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string>> parts;
    std::size_t at = delimiter.size() + 2;
    for (;;) {
        const std::size_t headEnd = body.find("\r\n\r\n", at);
        const std::size_t end =
            headEnd == std::string_view::npos ? headEnd : body.find("\r\n" + delimiter, headEnd);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view head = body.substr(at, headEnd - at);
        if (!head.starts_with(kDisposition)) {
            return std::nullopt;
        }
        const std::string_view name = head.substr(kDisposition.size());
        parts.emplace_back(std::string(name.substr(0, name.find('"'))),
                           std::string(body.substr(headEnd + 4, end - headEnd - 4)));
        at = end + 2 + delimiter.size();
        if (body.substr(at) == "--\r\n") {
            return parts;
        }
        if (!body.substr(at).starts_with("\r\n")) {
            return std::nullopt;
        }
        at += 2;
    }
}

std::optional<std::string> formValue(const httplib::Request& request, const std::string& name) {
    const auto parts = formParts(request);
    if (!parts) {
        return std::nullopt;
    }
    for (const auto& [partName, value] : *parts) {
        if (partName == name) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace orgserver
