#pragma once

#include "communication-sdk/Color.h"
#include "communication-sdk/SecureString.h"

#include <cstddef>
#include <memory>
#include <string>

namespace vantorel::util {

// The text, or "" for a null pointer.
std::string safeString(const char* text);

// Formats into a new buffer from malloc, returned through out (the caller frees it), and
// returns the number of characters. An empty result or a failure gives -1 and a null out.
int asprintf(char** out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Two hexadecimal digits per byte, high digit first; "" for a null pointer or no bytes.
SecureString toHex(const unsigned char* data, std::size_t length, bool upperCase);
// Upper-case digits.
SecureString toHex(const SecureBytes& bytes);
// Decodes pairs of hexadecimal digits (either case). Empty for an empty or odd-length
// text, and (with an error line) for a pair that is not hexadecimal.
SecureBytes getOctets(const SecureString& hex);

// Prints a hex dump with a character column to standard output; returns the length.
std::size_t hexDump(const void* data, std::size_t length);

// Deletes the file (see FileUtils::deleteFile) unless the path is empty.
void removeFile(const std::string& path);

// The avatar colour of an id: one of 30 fixed colours, chosen by the id's FNV-1a hash.
std::shared_ptr<Color> getColorForId(const std::string& id);

} // namespace vantorel::util
