/*
 * Assembles a complete multipart/form-data body in memory, file contents included, and returns it
 * with the content type that names its boundary. A form is built either as the log upload or as a
 * general form; both write a part as head, content and line end, and finish with the closing
 * delimiter. The same boundary must go into the parts and the content type, or the receiver cannot
 * split the body. The content is not searched for the boundary: its 120 random bits are what keeps
 * the two from clashing.
 */
#include "http/MultipartForm.h"

#include "misc/log.h"

#include <array>
#include <filesystem>
#include <openssl/rand.h>
#include <stdexcept>
#include <string_view>

namespace vantorel {

namespace {

// Exactly 64 characters (26 + 26 + 10 + 2), so that each 6-bit index from 0 to 63 hits one.
constexpr std::string_view kBoundaryAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";
// Must stay a multiple of kBytesPerGroup, since makeBoundary reads three bytes at each step.
constexpr std::size_t kBoundaryBytes = 15;
constexpr std::size_t kBitsPerCharacter = 6;
constexpr unsigned kCharacterMask = 0x3f;
constexpr std::size_t kBytesPerGroup = 3;
constexpr std::size_t kLogUploadCapacity = 2048;
constexpr std::string_view kLineEnd = "\r\n";
constexpr const char* kLogUploadName = "File";

void append(SecureBytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

void append(SecureBytes& out, const SecureBytes& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Copies straight from the secure string, without a plain std::string in between.
void appendSecret(SecureBytes& out, const SecureString& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// A form name or file name as a quoted parameter: the quote, CR and LF percent-encoded
// (RFC 7578), so that no name can end the parameter or add part headers or content. NUL
// has no encoding there and is refused.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "%22";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        case '\0':
            throw std::runtime_error("A form name or file name holds a NUL");
        default:
            out += c;
        }
    }
    return out + "\"";
}

// Keeps the last path component: "/var/log/a.gz" gives "a.gz", so the local directories stay out
// of the part's head.
std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// "--boundary" CR LF, the part's headers each ending in CR LF, then the empty line.
void appendPartHead(SecureBytes& out, const std::string& boundary, const std::string& disposition,
                    const std::string& contentType) {
    append(out, "--" + boundary);
    append(out, kLineEnd);
    append(out, "Content-Disposition: " + disposition);
    append(out, kLineEnd);
    if (!contentType.empty()) {
        append(out, "Content-Type: " + contentType);
        append(out, kLineEnd);
    }
    append(out, kLineEnd);
}

void appendClosing(SecureBytes& out, const std::string& boundary) {
    append(out, "--" + boundary + "--");
    append(out, kLineEnd);
}

std::string formContentType(const std::string& boundary) {
    return "multipart/form-data; boundary=" + boundary;
}

} // namespace

std::string MultipartForm::makeBoundary() {
    std::array<unsigned char, kBoundaryBytes> random{};
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
        throw std::runtime_error("No random bytes for a form boundary");
    }
    std::string boundary;
    for (std::size_t group = 0; group < random.size(); group += kBytesPerGroup) {
        // Three bytes form 24 bits, read from the top as four 6-bit indexes. The bytes 0x00, 0x10,
        // 0x83 give the indexes 0, 1, 2, 3 and so "ABCD"; five such groups make the 20 characters.
        const unsigned bits = (random[group] << 16) | (random[group + 1] << 8) | random[group + 2];
        for (int shift = 18; shift >= 0; shift -= static_cast<int>(kBitsPerCharacter)) {
            boundary += kBoundaryAlphabet[(bits >> shift) & kCharacterMask];
        }
    }
    return boundary;
}

RequestBody MultipartForm::build(const HttpRequest::FormValues& values, const std::string& boundary) {
    // The size check also keeps begin() from being dereferenced on an empty form. The name must
    // match in case: "file" takes the general way.
    if (values.size() == 1 && values.begin()->first == kLogUploadName) {
        return buildLogUpload(values.begin()->second, boundary);
    }
    return buildParts(values, boundary);
}

RequestBody MultipartForm::buildLogUpload(const PostFormValue& file, const std::string& boundary) {
    // toString gives the path of a file value but the text of a data value, so a data value's text
    // is taken as the path here.
    const std::string path = file.toString();
    RequestBody body;
    // A starting size only; a larger file makes the buffer grow.
    body.bytes.reserve(kLogUploadCapacity);
    appendPartHead(body.bytes, boundary,
                   "form-data; name=" + quoted(kLogUploadName) + "; filename=" + quoted(fileName(path)),
                   "application/gzip");
    append(body.bytes, RequestBody::readFile(path).value_or(SecureBytes()));
    append(body.bytes, kLineEnd);
    appendClosing(body.bytes, boundary);
    body.contentType = formContentType(boundary);
    return body;
}

RequestBody MultipartForm::buildParts(const HttpRequest::FormValues& values, const std::string& boundary) {
    RequestBody body;
    for (const auto& [name, value] : values) {
        std::string disposition = "form-data; name=" + quoted(name);
        if (!value.isFile()) {
            appendPartHead(body.bytes, boundary, disposition, "");
            appendSecret(body.bytes, value.getData());
        } else {
            const std::optional<SecureBytes> content = RequestBody::readFile(value.getFilePath());
            if (!content) {
                throw std::runtime_error("File of form part '" + name +
                                         "' cannot be read: " + value.getFilePath());
            }
            VLOG(1, "Found filePath in multiparts which points to: %s", value.getFilePath().c_str());
            appendPartHead(body.bytes, boundary,
                           disposition + "; filename=" + quoted(fileName(value.getFilePath())), "");
            append(body.bytes, *content);
        }
        // This line end belongs to the delimiter that follows, not to the content; without it the
        // next "--" would be read as part of the value.
        append(body.bytes, kLineEnd);
    }
    appendClosing(body.bytes, boundary);
    body.contentType = formContentType(boundary);
    return body;
}

} // namespace vantorel
