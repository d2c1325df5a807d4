#pragma once

#include "communication-sdk/SecureString.h"

#include <string>

namespace vantorel {

// Keys the SIP stack's own databases. liblinphone opens them itself, through the one
// SQLite of the process, which is the keyed SQLite: a hook that SQLite runs for every new
// connection keys the connections to exactly the registered files, before their first
// read. Files not registered open as they are.
//
// The database key is random key material, not a password: the files are keyed with a raw
// 256-bit key derived from it once, when the file is registered. A passphrase would make
// SQLCipher stretch it at every open, and liblinphone's key library opens a connection for
// each of its operations. Files keyed with the database key as passphrase, as older
// versions wrote them, are rekeyed when they are registered.
//
// A file the SIP stack holds through one long-lived connection can keep a write-ahead log:
// each commit then costs one sync instead of the rollback journal's three, and is as durable.
// liblinphone opens its files through a file layer of its own that has no shared memory, so
// such a connection takes the file for itself (exclusive locking), and the file then opens
// only through connections keyed here.
class LinphoneDatabaseKeys {
public:
    enum class Journal { Rollback, WriteAhead };

    // The file's connections open with the raw key derived from the database key from now
    // on, in the journal mode given (an empty path is ignored).
    static void add(const std::string& path, const SecureBytes& databaseKey, Journal journal = Journal::Rollback);
    static void remove(const std::string& path);
    // Whether the file opens with its registered key; true for a file not there yet.
    static bool opensWithKey(const std::string& path);
    // The raw key SQLCipher is given for the database key: "x'" and 64 hexadecimal digits
    // and "'".
    static SecureBytes rawKeyOf(const SecureBytes& databaseKey);

private:
    static void installHook();
    // Moves a file keyed with the database key as passphrase to the raw key.
    static void rekeyFromPassphrase(const std::string& file, const SecureBytes& passphrase,
                                    const SecureBytes& rawKey);
};

} // namespace vantorel
