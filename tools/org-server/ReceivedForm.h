#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orgserver {

// A multipart/form-data body as a client sent it, split into its parts. Parsed from the
// request's content type (for the boundary) and its raw body; anything malformed gives no
// form rather than a partial one.
class ReceivedForm {
public:
    struct Part {
        std::string name;        // the Content-Disposition's name
        std::string fileName;    // its filename, "" without one
        std::string contentType; // the part's Content-Type, "" without one
        std::string data;
    };

    // No form when the content type is not multipart/form-data with a boundary, or the body
    // does not follow it (missing delimiters, a part without a blank line after its headers
    // or without a form-data name).
    static std::optional<ReceivedForm> parse(std::string_view contentType, std::string_view body);

    const std::vector<Part>& parts() const { return parts_; }
    // The first part of the name, nullptr when there is none.
    const Part* part(std::string_view name) const;

private:
    static std::optional<std::string> boundaryOf(std::string_view contentType);
    static std::optional<Part> parsePart(std::string_view text);

    std::vector<Part> parts_;
};

} // namespace orgserver
