// An X3DH key-server request as a client posts it to the stand-in's "lime" endpoint. Whatever
// the body, the parser ends with an error code or with a request whose keys have the sizes of
// its curve; the seeds are well-formed messages of every request type, written at start-up.

#include "X3dhRequest.h"

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using orgserver::X3dhRequest;

// Writes the lowest `width` bytes of the value, most significant byte first: number(10, 4) gives
// 00 00 00 0a. Higher bytes are dropped, and a width above 4 would shift a 32-bit value too far.
std::string number(std::uint32_t value, int width) {
    std::string bytes;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((value >> shift) & 0xff);
    }
    return bytes;
}

std::string header(std::uint8_t type, std::uint8_t curve) {
    // The braces build the string from a list of characters, so each value becomes one raw byte,
    // not a digit.
    return {static_cast<char>(X3dhRequest::kVersion), static_cast<char>(type), static_cast<char>(curve)};
}

std::vector<std::pair<std::string, std::string>> seeds() {
    std::vector<std::pair<std::string, std::string>> result;
    for (const std::uint8_t curve : {1, 2}) {
        // Dereferenced without a check, so each curve in the loop must be one that sizesOf knows.
        const X3dhRequest::Sizes sizes = *X3dhRequest::sizesOf(curve);
        const std::string key(sizes.publicKey, 'k');
        const std::string signedKey = key + std::string(sizes.signature, 's') + number(1, 4);
        // A two-byte count of 2, then two entries of a key and a four-byte number; the target
        // below counts the same layout back.
        const std::string oneTimeKeys = number(2, 2) + key + number(10, 4) + key + number(11, 4);
        const std::string device = "sip:bob@127.0.0.10;gr=urn:uuid:00000000-0000-4000-8000-00000000000b";
        // Keeps the names apart between the curves, since each name becomes a file name.
        const std::string suffix = "-curve" + std::to_string(curve);
        result.emplace_back("register" + suffix, header(0x09, curve) + std::string(sizes.identityKey, 'i') +
                                                     signedKey + oneTimeKeys);
        result.emplace_back("delete" + suffix, header(0x02, curve));
        result.emplace_back("post-spk" + suffix, header(0x03, curve) + signedKey);
        result.emplace_back("post-opks" + suffix, header(0x04, curve) + oneTimeKeys);
        // One device: a two-byte count, then the text behind its own two-byte length.
        result.emplace_back("get-bundle" + suffix, header(0x05, curve) + number(1, 2) +
                                                       number(static_cast<std::uint32_t>(device.size()), 2) +
                                                       device);
        result.emplace_back("get-self-opks" + suffix, header(0x07, curve));
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // Without the variable no seeds are written and fuzzing starts all the same.
    if (const char* folder = std::getenv("TAVIMO_FUZZ_CORPUS")) {
        for (const auto& [name, body] : seeds()) {
            // Binary mode matters: number(10, 4) ends in 0a, which a text stream may turn into 0d
            // 0a on some platforms.
            std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << body;
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vantorel::fuzz::require;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    X3dhRequest::ErrorCode error = X3dhRequest::ErrorCode::BadRequest;
    const std::optional<X3dhRequest> request = X3dhRequest::parse(body, error);
    if (!request) {
        return 0;
    }
    // Relies on parse refusing any curve that sizesOf does not know.
    const X3dhRequest::Sizes sizes = *X3dhRequest::sizesOf(request->curve);
    // Adds up the size the body must have had from the parsed fields alone. A RegisterUser request
    // passes through three of the branches below, as it carries all those keys.
    std::size_t length = X3dhRequest::kHeaderSize;
    if (request->type == X3dhRequest::Type::RegisterUser) {
        require(request->identityKey.size() == sizes.identityKey, "the identity key has the curve's size");
        length += sizes.identityKey;
    }
    if (request->type == X3dhRequest::Type::RegisterUser || request->type == X3dhRequest::Type::PostSpk) {
        require(request->signedPreKey.size() == sizes.publicKey, "the signed pre-key has the curve's size");
        require(request->signature.size() == sizes.signature, "the signature has the curve's size");
        length += sizes.publicKey + sizes.signature + 4;
    }
    if (request->type == X3dhRequest::Type::RegisterUser || request->type == X3dhRequest::Type::PostOpks) {
        // The count takes its two bytes even when the list is empty.
        length += 2;
        for (const X3dhRequest::OneTimeKey& key : request->oneTimeKeys) {
            require(key.key.size() == sizes.publicKey, "a one-time key has the curve's size");
            length += sizes.publicKey + 4;
        }
    }
    if (request->type == X3dhRequest::Type::GetPeerBundle) {
        length += 2;
        for (const std::string& device : request->deviceIds) {
            length += 2 + device.size();
        }
    }
    // Fails on trailing bytes the parser ignored and on entries it lost. A type without a branch
    // above must be the bare header.
    require(length == size, "the request accounts for every byte of the body");
    return 0;
}
