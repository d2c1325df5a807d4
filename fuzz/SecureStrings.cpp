// Sequences of SecureString operations, each checked against a plain string that follows
// the same rules.
//
// Input: one operation per line, chosen by the line's first character; the rest of the line
// is its argument (NULs included):
//   b<bytes>  a new current text from pointer and length     c<text>  ... from a C string
//   n<digit><byte>  ... from a count and a byte               a<bytes> append those bytes
//   s  append the text to itself (up to 4096 bytes)   r<digits><byte>  resize
//   f<bytes>  find those bytes
//   k  keep a copy in the store      m  move the text into the store
//   t  take the last text of the store back (moving)          x  toBytes

#include "FuzzSupport.h"
#include "communication-sdk/SecureString.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace vantorel;
using fuzz::require;

namespace {

constexpr std::size_t kLongestSelfAppend = 4096;

// A text and the characters it must hold.
struct Checked {
    SecureString text;
    std::string model;
};

// Bytes that end in a NUL give their terminator: the text holds one NUL less.
std::string modelOfBytes(std::string bytes) {
    if (!bytes.empty() && bytes.back() == '\0') {
        bytes.pop_back();
    }
    return bytes;
}

void requireMatches(const Checked& checked) {
    const SecureString& text = checked.text;
    require(text.size() == checked.model.size(), "size");
    require(std::string(text.begin(), text.end()) == checked.model, "characters");
    require(text.c_str()[text.size()] == '\0', "terminated");
    require(text.empty() == checked.model.empty(), "empty");
}

// The count of a resize: up to three digits.
std::size_t countOf(const std::string& argument, std::size_t& digits) {
    std::size_t count = 0;
    for (digits = 0;
         digits < argument.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(argument[digits]));
         ++digits) {
        count = count * 10 + static_cast<std::size_t>(argument[digits] - '0');
    }
    return count;
}

void apply(char operation, const std::string& argument, Checked& current, std::vector<Checked>& store) {
    switch (operation) {
    case 'b':
        current = {SecureString(argument.data(), argument.size()), modelOfBytes(argument)};
        break;
    case 'c':
        current = {SecureString(argument.c_str()), std::string(argument.c_str())};
        break;
    case 'n': {
        const std::size_t count = argument.empty() ? 0 : static_cast<std::size_t>(argument[0] & 0x0F);
        const char byte = argument.size() > 1 ? argument[1] : 'x';
        current = {SecureString(count, byte), std::string(count, byte)};
        break;
    }
    case 'a': {
        const SecureString other(argument.data(), argument.size());
        current.text.append(other);
        const std::string added = modelOfBytes(argument);
        if (!added.empty()) {
            current.model = modelOfBytes(current.model + added);
        }
        break;
    }
    case 's':
        // Doubling again and again would only measure the allocator.
        if (current.model.size() > kLongestSelfAppend) {
            break;
        }
        current.text.append(current.text);
        if (!current.model.empty()) {
            current.model = modelOfBytes(current.model + current.model);
        }
        break;
    case 'r': {
        std::size_t digits = 0;
        const std::size_t count = countOf(argument, digits);
        const char byte = digits < argument.size() ? argument[digits] : '\0';
        current.text.resize(count, byte);
        current.model.resize(count, byte);
        break;
    }
    case 'f': {
        if (!argument.empty() && argument.back() != '\0') {
            const std::size_t found = current.text.find(SecureString(argument.data(), argument.size()));
            const std::size_t expected = current.model.find(argument);
            require(found == (expected == std::string::npos ? SecureString::npos : expected), "find");
        }
        break;
    }
    case 'k':
        store.push_back(current);
        break;
    case 'm':
        store.push_back({std::move(current.text), current.model});
        current.model.clear();
        break;
    case 't':
        if (!store.empty()) {
            current = std::move(store.back());
            store.pop_back();
        }
        break;
    case 'x': {
        const SecureBytes bytes = current.text.toBytes();
        require(std::string(bytes.begin(), bytes.end()) == current.model, "toBytes");
        break;
    }
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    Checked current{SecureString(), ""};
    std::vector<Checked> store;
    std::size_t start = 0;
    while (start < input.size()) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        if (end > start) {
            apply(input[start], input.substr(start + 1, end - start - 1), current, store);
            requireMatches(current);
        }
        start = end + 1;
    }
    for (const Checked& kept : store) {
        requireMatches(kept);
    }
    return 0;
}
