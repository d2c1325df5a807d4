#pragma once

#include "communication-sdk/SecureString.h"

#include <string>

namespace vantorel {

// Keys the SIP stack's own databases. liblinphone opens them itself, through the one
// SQLite of the process, which is the keyed SQLite: a hook that SQLite runs for every new
// connection keys the connections to exactly the registered files, before their first
// read. Files not registered open as they are.
class LinphoneDatabaseKeys {
public:
    // The file's connections open with the key from now on (an empty path is ignored).
    static void add(const std::string& path, const SecureBytes& key);
    static void remove(const std::string& path);
    // Whether the file opens with its registered key; true for a file not there yet.
    static bool opensWithKey(const std::string& path);

private:
    static void installHook();
};

} // namespace vantorel
