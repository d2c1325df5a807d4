#include "misc/util.h"

#include "misc/FileUtils.h"
#include "misc/log.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vantorel::util {

namespace {

constexpr unsigned char kInvalidDigit = 255;

constexpr std::array<unsigned char, 256> makeDigitTable() {
    std::array<unsigned char, 256> table{};
    for (auto& value : table) {
        value = kInvalidDigit;
    }
    for (int i = 0; i < 10; ++i) {
        table['0' + i] = static_cast<unsigned char>(i);
    }
    for (int i = 0; i < 6; ++i) {
        table['A' + i] = static_cast<unsigned char>(10 + i);
        table['a' + i] = static_cast<unsigned char>(10 + i);
    }
    return table;
}

constexpr std::array<unsigned char, 256> kDigitValues = makeDigitTable();

constexpr Color kAvatarColors[] = {
    {98, 183, 244}, {23, 125, 166},  {48, 74, 64},    {79, 124, 112}, {146, 108, 99}, {253, 156, 99},
    {100, 98, 114}, {7, 202, 15},    {94, 50, 60},    {122, 149, 66}, {154, 151, 160}, {163, 161, 143},
    {21, 179, 166}, {88, 204, 148},  {224, 66, 61},   {12, 153, 88},  {10, 119, 27},  {115, 108, 53},
    {138, 15, 5},   {164, 58, 66},   {192, 99, 46},   {139, 94, 39},  {94, 55, 6},    {229, 18, 215},
    {235, 117, 198}, {229, 85, 130}, {214, 142, 8},   {171, 147, 1},  {107, 84, 173}, {84, 61, 106},
};

constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

constexpr std::size_t kDumpRowLength = 16;
constexpr std::size_t kDumpGroupLength = 8;

} // namespace

std::string safeString(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

int asprintf(char** out, const char* format, ...) {
    *out = nullptr;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) {
        va_end(args);
        return -1;
    }
    char* buffer = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
    if (buffer == nullptr) {
        va_end(args);
        return -1;
    }
    int written = std::vsnprintf(buffer, static_cast<std::size_t>(length) + 1, format, args);
    va_end(args);
    if (written != length) {
        std::free(buffer);
        return -1;
    }
    *out = buffer;
    return length;
}

SecureString toHex(const unsigned char* data, std::size_t length, bool upperCase) {
    if (data == nullptr || length == 0) {
        return SecureString();
    }
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    SecureString hex(length * 2, '0');
    char* out = hex.data();
    for (std::size_t i = 0; i < length; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0x0F];
    }
    return hex;
}

SecureString toHex(const SecureBytes& bytes) {
    return toHex(bytes.data(), bytes.size(), true);
}

SecureBytes getOctets(const SecureString& hex) {
    SecureBytes bytes;
    if (hex.empty() || hex.size() % 2 != 0) {
        return bytes;
    }
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned char high = kDigitValues[static_cast<unsigned char>(hex.data()[i])];
        unsigned char low = kDigitValues[static_cast<unsigned char>(hex.data()[i + 1])];
        if (high == kInvalidDigit || low == kInvalidDigit) {
            VLOG_ERROR("getOctets: Invalid input string because non-hex value detected!");
            return SecureBytes();
        }
        bytes.push_back(static_cast<unsigned char>((high << 4) | low));
    }
    return bytes;
}

std::size_t hexDump(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    char characters[kDumpRowLength + 1] = {};
    for (std::size_t i = 0; i < length; ++i) {
        std::printf("%02X ", bytes[i]);
        bool printable = bytes[i] >= 32 && bytes[i] <= 126;
        characters[i % kDumpRowLength] = printable ? static_cast<char>(bytes[i]) : '.';
        characters[i % kDumpRowLength + 1] = '\0';
        std::size_t inRow = (i + 1) % kDumpRowLength;
        if ((i + 1) % kDumpGroupLength == 0 || i + 1 == length) {
            std::printf(" ");
        }
        if (inRow == 0) {
            std::printf("|  %s \n", characters);
        } else if (i + 1 == length) {
            if (inRow <= kDumpGroupLength) {
                std::printf(" ");
            }
            for (std::size_t missing = inRow; missing < kDumpRowLength; ++missing) {
                std::printf("   ");
            }
            std::printf("|  %s \n", characters);
        }
    }
    return length;
}

void removeFile(const std::string& path) {
    if (path.empty()) {
        return;
    }
    VLOG(1, "Deleting file: '%s'", path.c_str());
    FileUtils::deleteFile(path);
}

std::shared_ptr<Color> getColorForId(const std::string& id) {
    std::uint64_t hash = kFnvOffsetBasis;
    for (char character : id) {
        if (character == '\0') {
            break;
        }
        hash ^= static_cast<unsigned char>(character);
        hash *= kFnvPrime;
    }
    constexpr std::size_t count = sizeof kAvatarColors / sizeof kAvatarColors[0];
    return std::make_shared<Color>(kAvatarColors[hash % count]);
}

} // namespace vantorel::util
