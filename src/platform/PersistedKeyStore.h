#pragma once

#include "communication-sdk/SecureString.h"

#include <memory>
#include <optional>
#include <string>

namespace vantorel {

// The name under which the secure storage's RSA key is kept, for this user on this machine.
inline constexpr char kPersistedKeyName[] = "VantorelTavimo";

// Where the RSA key that wraps the secure storage's data keys is kept between runs, as its
// PEM text. Stores report failures through their results.
class PersistedKeyStore {
public:
    virtual ~PersistedKeyStore() = default;

    // Makes the store ready for use; false (logged) when it cannot be reached.
    virtual bool open() = 0;
    // The stored key, empty when none is stored; nullopt when the store cannot be read.
    virtual std::optional<SecureString> load() = 0;
    // Stores the key unless one is stored already. The key now stored (the earlier one, if
    // any); nullopt when it cannot be stored.
    virtual std::optional<SecureString> add(const SecureString& key) = 0;
    // Names the store in log lines.
    virtual std::string describe() const = 0;

    // The desktop's Secret Service when the session bus offers one, otherwise the key file in
    // the folder. A key that sits in the file while the Secret Service holds none stays in
    // use: it wraps the items written while no Secret Service ran. The file serves too (with
    // a warning) while the Secret Service holds no key and has no unlocked default
    // collection to make one in; a key it holds in a locked collection stays its own.
    static std::unique_ptr<PersistedKeyStore> forSession(const std::string& folder);
};

} // namespace vantorel
