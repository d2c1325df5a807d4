/*
 * Splits a raw multipart/form-data body into parts that own their text. parse() takes the boundary
 * from the content type, walks the body from delimiter to delimiter and hands the bytes between
 * two of them to parsePart(), which separates headers from data. A failure at any step discards
 * the parts gathered so far, so a form exists only once the closing delimiter has been reached.
 * The helpers work on views into the caller's text and copy only what they keep.
 */
#include "ReceivedForm.h"

#include <algorithm>
#include <cctype>

namespace orgserver {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeadEnd = "\r\n\r\n";
// RFC 2046: at most 70 characters.
constexpr std::size_t kMaxBoundary = 70;

std::string_view trimmed(std::string_view text) {
    // The cast matters: isspace is undefined for negative values, which bytes above 127 have where
    // char is signed.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.remove_suffix(1);
    }
    return text;
}

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The value of "name=value" or name="value" among the ";"-separated parameters after the
// first field of a header value, case-insensitive in the name.
std::optional<std::string> parameter(std::string_view value, std::string_view name) {
    std::size_t at = value.find(';');
    while (at != std::string_view::npos) {
        const std::size_t next = value.find(';', at + 1);
        const std::string_view field =
            trimmed(value.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
        const std::size_t equals = field.find('=');
        // Only the field's own name is lowered, so callers must pass name in lower case.
        if (equals != std::string_view::npos && lowered(trimmed(field.substr(0, equals))) == name) {
            std::string_view found = trimmed(field.substr(equals + 1));
            // The size check keeps a lone quote from counting as both the opening and the closing
            // one, which would make size() - 2 wrap around.
            if (found.size() >= 2 && found.front() == '"' && found.back() == '"') {
                found = found.substr(1, found.size() - 2);
            }
            return std::string(found);
        }
        at = next;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> ReceivedForm::boundaryOf(std::string_view contentType) {
    const std::string_view type = trimmed(contentType.substr(0, contentType.find(';')));
    if (lowered(type) != "multipart/form-data") {
        return std::nullopt;
    }
    std::optional<std::string> boundary = parameter(contentType, "boundary");
    // A boundary of 70 characters passes, one of 71 gives no form.
    if (!boundary || boundary->empty() || boundary->size() > kMaxBoundary) {
        return std::nullopt;
    }
    return boundary;
}

std::optional<ReceivedForm::Part> ReceivedForm::parsePart(std::string_view text) {
    // The first blank line ends the headers; later ones belong to the data.
    const std::size_t headEnd = text.find(kHeadEnd);
    if (headEnd == std::string_view::npos) {
        return std::nullopt;
    }
    Part part;
    part.data = std::string(text.substr(headEnd + kHeadEnd.size()));
    // Keeps the line end of the last header, so that every header line ends in one and the find in
    // the loop cannot miss. For "A: b", a blank line and the data, headEnd is 4, headers takes 6
    // characters and the data starts at 8.
    std::string_view headers = text.substr(0, headEnd + kLineEnd.size());
    bool formData = false;
    while (!headers.empty()) {
        const std::size_t end = headers.find(kLineEnd);
        const std::string_view line = headers.substr(0, end);
        headers.remove_prefix(end + kLineEnd.size());
        const std::size_t colon = line.find(':');
        // This also refuses a part that starts with its blank line, since its only header line is
        // then empty.
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string name = lowered(trimmed(line.substr(0, colon)));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (name == "content-disposition" &&
            lowered(trimmed(value.substr(0, value.find(';')))) == "form-data") {
            const std::optional<std::string> fieldName = parameter(value, "name");
            // Other headers are passed over, so without a form-data disposition that has a
            // non-empty name the flag stays false and the part is refused.
            formData = fieldName.has_value() && !fieldName->empty();
            part.name = fieldName.value_or("");
            part.fileName = parameter(value, "filename").value_or("");
        } else if (name == "content-type") {
            part.contentType = std::string(value);
        }
    }
    if (!formData) {
        return std::nullopt;
    }
    return part;
}

std::optional<ReceivedForm> ReceivedForm::parse(std::string_view contentType, std::string_view body) {
    const std::optional<std::string> boundary = boundaryOf(contentType);
    if (!boundary) {
        return std::nullopt;
    }
    // The body must open with this line; text ahead of the first delimiter gives no form.
    const std::string first = "--" + *boundary + std::string(kLineEnd);
    // The line end before the dashes belongs to the delimiter, not to the data, so data that
    // itself ends in a line break keeps it.
    const std::string delimiter = std::string(kLineEnd) + "--" + *boundary;
    if (body.substr(0, first.size()) != first) {
        return std::nullopt;
    }
    ReceivedForm form;
    std::size_t at = first.size();
    while (true) {
        // With boundary x and one part whose header is Content-Disposition: form-data; name="a"
        // and whose data is hi, at is 5, end is 51 and the text after the delimiter starts at 56.
        const std::size_t end = body.find(delimiter, at);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        std::optional<Part> part = parsePart(body.substr(at, end - at));
        if (!part) {
            return std::nullopt;
        }
        form.parts_.push_back(std::move(*part));
        const std::string_view after = body.substr(end + delimiter.size());
        // Two dashes close the form; whatever follows them is ignored.
        if (after.substr(0, 2) == "--") {
            return form;
        }
        // Anything else after the delimiter, such as a longer token that merely begins with the
        // boundary, refuses the whole body instead of being read on as data.
        if (after.substr(0, kLineEnd.size()) != kLineEnd) {
            return std::nullopt;
        }
        at = end + delimiter.size() + kLineEnd.size();
    }
}

const ReceivedForm::Part* ReceivedForm::part(std::string_view name) const {
    const auto found = std::find_if(parts_.begin(), parts_.end(),
                                    [name](const Part& candidate) { return candidate.name == name; });
    // Points into parts_, so it must not be used after the form is gone.
    return found != parts_.end() ? &*found : nullptr;
}

} // namespace orgserver
