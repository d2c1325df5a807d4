#pragma once

#include "communication-sdk/SecureString.h"

#include <span>
#include <string>

namespace vantorel {

// The key a database file is opened with. The SDK's database key is random key material, not
// a password: given as a passphrase, SQLCipher would stretch it with hundreds of thousands of
// PBKDF2 rounds at every open, which made opening the main database most of the start-up.
// Files are therefore keyed with a raw 256-bit key derived from it once, with HKDF.
//
// A file that still opens with the key as passphrase, as earlier versions wrote it, is moved to
// the raw key when it is opened, once. The move is crash-safe: the file is copied under the
// raw key beside itself and the copy renamed over it, so that a kill at any point leaves at
// the path a database that opens with one of the two keys (and a stray copy that the next
// open removes).
class RawDatabaseKey {
public:
    // "x'" and 64 hexadecimal digits and "'", the form SQLCipher takes as a raw key; empty for
    // an empty key (a plain file). A key already in that form is its own raw key.
    static SecureBytes of(std::span<const unsigned char> key);
    // The raw key, in that form, of 32 bytes derived from key with HKDF-SHA512 under label;
    // empty when the derivation failed.
    static SecureBytes derive(const SecureBytes& key, const char* label);
    // The key to open the file at path with: the raw key of key, after moving a file keyed with
    // key as passphrase to it. A missing file is left to be created; a file that opens with
    // neither is left as it is, so that opening it fails as with a wrong key. Throws
    // DatabaseError when a move that began cannot be completed (the file is then unchanged).
    static SecureBytes adopt(const std::string& path, std::span<const unsigned char> key);

private:
    static void moveToRawKey(const std::string& path, std::span<const unsigned char> passphrase,
                             const SecureBytes& rawKey);
};

} // namespace vantorel
