#pragma once

// Key material: random keys and IVs, the database key made of two shares, its scheme
// prefix and fingerprint, and HKDF-SHA-512.

#include "communication-sdk/SecureString.h"

#include <cstddef>
#include <string>

namespace vantorel {

// count random bytes from a freshly seeded generator; empty when it cannot be seeded.
SecureBytes generateSymmetricKey(std::size_t count);

// The byte-wise XOR of two shares of equal length. Methods 0 (two fresh shares) and 1 (a
// stored share with the server's) combine alike; shares of different lengths or another
// method give an empty key.
SecureBytes xorKeyShares(const SecureBytes& first, const SecureBytes& second, int method);

// "vox640:", which stands before the database key's bytes in its prefixed form.
std::string dbKeySchemePrefix();

// The first 40 upper-case hexadecimal digits of the SHA-512 digest of the label followed by
// the key: lets two devices compare keys without showing them. Empty when hashing fails.
std::string getDbKeyFingerprint(const SecureBytes& key, const std::string& label);

// RFC 5869 with SHA-512. Lengths outside 16..512 are refused (empty result); lengths other
// than 32 are allowed with a warning.
SecureBytes hkdf_sha512(const SecureBytes& inputKeyMaterial, const SecureBytes& salt, const std::string& info,
                        std::size_t length);

} // namespace vantorel
