#pragma once

#include "platform/PersistedKeyStore.h"

namespace vantorel {

// The key as a secret of the desktop's Secret Service (through libsecret), in the default
// collection, found by its name.
class SecretServiceKeyStore : public PersistedKeyStore {
public:
    // Whether the session bus has a Secret Service running or can start one.
    static bool offered();

    bool open() override;
    std::optional<SecureString> load() override;
    // Another process that stores a key at the same moment may replace this one: the
    // service has no "add unless present".
    std::optional<SecureString> add(const SecureString& key) override;
    std::string describe() const override;
};

} // namespace vantorel
