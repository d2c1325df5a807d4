#pragma once

#include "platform/PersistedKeyStore.h"

namespace vantorel {

// The key as a secret of the desktop's Secret Service (through libsecret), made in the
// default collection and found by its name in any collection. When several are found, the
// one made first is the key. A key in a collection that stays locked (the user dismissed the
// unlock prompt, or none can be shown) is a failure: no second key is made beside it.
class SecretServiceKeyStore : public PersistedKeyStore {
public:
    // Whether the session bus has a Secret Service running or can start one.
    static bool offered();

    // Whether a key can be added now without asking the user: the default collection exists
    // and is unlocked. A keyring daemon that the bus started by itself has none, and making
    // one or unlocking it would wait on a prompt that no one may answer.
    bool canAddWithoutPrompt() const;

    bool open() override;
    std::optional<SecureString> load() override;
    // Never replaces a stored key; of two added at the same moment, both callers get the
    // one made first.
    std::optional<SecureString> add(const SecureString& key) override;
    std::string describe() const override;
};

} // namespace vantorel
