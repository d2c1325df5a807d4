/*
 * Reads a whole file as binary, and reports a missing, unopenable or failing file as nothing,
 * which stays distinct from the empty bytes of an empty file.
 */
#include "http/RequestBody.h"

#include "misc/FileUtils.h"

#include <fstream>
#include <iterator>

namespace vantorel {

std::optional<SecureBytes> RequestBody::readFile(const std::string& path) {
    if (!FileUtils::fileExists(path)) {
        return std::nullopt;
    }
    std::ifstream in = FileUtils::openInputStream(path, std::ios::in | std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    SecureBytes bytes;
    // The size only saves reallocations; the bytes actually read decide the length.
    const std::int64_t size = FileUtils::getFileSize(path);
    if (size > 0) {
        bytes.reserve(static_cast<std::size_t>(size));
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace vantorel
